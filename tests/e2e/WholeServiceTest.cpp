// The real service binary, driven from outside the way a surveillance server and a phone would: the
// administration client registers devices and changes the configuration, the device simulator
// streams, and HTTP clients pull the API.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "HTTPTestSupport.h"
#include "UAnnouncementDatagram.h"
#include "UE2ESupport.h"
#include "USanitizerBuild.h"
#include "UServiceProcess.h"
#include "UWaitUntil.h"

namespace roamlens::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t AdminPort = 8650;
constexpr uint16_t HTTPPort = 8651;
constexpr uint16_t StreamPort = 8652;

// Waits on a device's event stream, past its keep-alives, for the device's next start of streaming.
bool NextStartOfStreaming(TMultipartReader& events, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TPart part;
  while (std::chrono::steady_clock::now() < deadline && events.Next(part, timeoutMs))
    if (part.Body.find("START_STREAMING") != std::string::npos) return true;
  return false;
}

class WholeService : public ::testing::Test {
protected:
  void SetUp() override {
    // Only inside the private network namespace that ctest runs this suite in: nothing may leave the machine.
    if (!std::getenv("ROAMLENS_IN_NETNS") || std::getenv("ROAMLENS_NO_NETNS"))
      GTEST_SKIP() << "needs the private network namespace (run through ctest as root)";
    service.Start();
    ASSERT_TRUE(WaitForPort(HTTPPort) && WaitForPort(AdminPort) && WaitForPort(StreamPort)) << service.Stderr();
  }
  void TearDown() override {
    if (service.Running()) {
      EXPECT_EQ(service.Stop(SIGTERM), 0) << service.Stderr();
    }
  }

  std::string Tool(const char* name) const { return (service.Folder() / name).string(); }
  TToolResult Admin(std::vector<std::string> args, uint16_t port = AdminPort) {
    args.insert(args.begin(), {"--host", "127.0.0.1", "--port", std::to_string(port)});
    return RunTool(Tool("roamlens-admin"), args);
  }
  void AddDevice(const std::string& name, const std::string& password) {
    const TToolResult r = Admin({"add-device", name, "--device-password", password});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  }
  std::string Query(const std::string& device, const std::string& password) {
    return "DeviceName=" + device + "&Password=" + DeviceDigestHex(password);
  }
  std::string Url(const std::string& path, uint16_t port = HTTPPort) {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
  }

  TServiceProcess service;
  testing::TCurlClient http;
};

// A loopback client that connects, sends what it is given without waiting and keeps the
// connection until destroyed; a refusal on the server's side is no failure here.
class TFloodClient {
public:
  TFloodClient(uint16_t port, const std::string& bytes) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const timeval timeout{2, 0};
    ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(FSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  ~TFloodClient() { ::close(FSocket); }
  TFloodClient(const TFloodClient&) = delete;
  TFloodClient& operator=(const TFloodClient&) = delete;

private:
  int FSocket = -1;
};

std::string BigEndian32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST_F(WholeService, ClientsThatNeverLogInOrFinishTheirBodiesCostLittleMemory) {
  AddDevice("Locked", "pw");
  const long idle = service.ResidentKiB();
  ASSERT_GT(idle, 0);
  // Generous for the sanitizers' bookkeeping; buffering what these clients send would take over 200 MiB.
  const long bound = idle + 64 * 1024;
  const std::string chunk(1024 * 1024, 'x');

  // Device connections, each announcing a 10 MiB picture of a device with a password and sending
  // 1 MiB of it before any login.
  {
    const uint32_t length = 10 * 1024 * 1024;
    std::string header = BigEndian32(0xD15130CA) + BigEndian32(length) + std::string("\x01\x01", 2);
    std::string name(33, '\0');
    name[0] = 6;
    name.replace(1, 6, "Locked");
    header += name + std::string("\x01\x00\x01", 3) + BigEndian32(length - 50);
    std::vector<std::unique_ptr<TFloodClient>> devices;
    for (int i = 0; i < 100; ++i) devices.push_back(std::make_unique<TFloodClient>(StreamPort, header + chunk));
    if (!sanitizer::ThreadSanitizerBuild) {
      EXPECT_LT(service.ResidentKiB(), bound);
    }
  }
  // HTTP requests announcing 10 MiB bodies to an endpoint that takes none, sending 1 MiB of each.
  {
    const std::string head = "POST /Server/GetInfo HTTP/1.1\r\nContent-Length: 10485760\r\n\r\n";
    std::vector<std::unique_ptr<TFloodClient>> requests;
    for (int i = 0; i < 100; ++i) requests.push_back(std::make_unique<TFloodClient>(HTTPPort, head + chunk));
    if (!sanitizer::ThreadSanitizerBuild) {
      EXPECT_LT(service.ResidentKiB(), bound);
    }
  }
  // The service carries on.
  EXPECT_EQ(http.Request(Url("Server/GetInfo")).Status, 200);
  EXPECT_TRUE(service.Running());
}

// A service started with a descriptor limit of its own (the fixture's service runs with the test's).
class FloodedService : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("ROAMLENS_IN_NETNS") || std::getenv("ROAMLENS_NO_NETNS"))
      GTEST_SKIP() << "needs the private network namespace (run through ctest as root)";
    service.DescriptorLimit = 1024;
    service.Start();
    ASSERT_TRUE(WaitForPort(HTTPPort) && WaitForPort(AdminPort) && WaitForPort(StreamPort)) << service.Stderr();
  }
  void TearDown() override {
    if (service.Running()) {
      EXPECT_EQ(service.Stop(SIGTERM), 0) << service.Stderr();
    }
  }
  TServiceProcess service;
};

TEST_F(FloodedService, IdleConnectionFloodsAreCappedAndEveryPortKeepsAnswering) {
  const double cpuBefore = service.CpuSeconds();
  // One address holding idle connections to every port: the administration and stream ports keep
  // a few of those that have not logged in; the HTTP server serves up to its cap (a quarter of the
  // descriptors here) and answers the rest 503.
  std::vector<std::unique_ptr<TFloodClient>> idle;
  for (uint16_t port : {AdminPort, StreamPort}) {
    for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<TFloodClient>(port, std::string()));
  }
  for (int i = 0; i < 256; ++i) idle.push_back(std::make_unique<TFloodClient>(HTTPPort, std::string()));
  int refused = 0;
  for (int i = 0; i < 20; ++i) {
    testing::TRawClient extra(HTTPPort);
    if (extra.ReadToClose(5000).substr(0, 12) == "HTTP/1.1 503") ++refused;
  }
  EXPECT_EQ(refused, 20);
  // A client from another address logs in and is served all the same.
  const TToolResult admin = RunTool((service.Folder() / "roamlens-admin").string(),
                                    {"--host", "::1", "--port", std::to_string(AdminPort), "add-device", "Phone9",
                                     "--device-password", "pw"});
  EXPECT_EQ(admin.ExitCode, 0) << admin.Output;
  // Idle connections are waited on, not looked at: the whole flood, served and refused, stays cheap.
  if (!sanitizer::ThreadSanitizerBuild) {
    EXPECT_LT(service.CpuSeconds() - cpuBefore, 5.0);
  }

  // Once the flood leaves, HTTP clients are served again.
  idle.clear();
  // The service sees the closes in its own time; until then a request may still be refused.
  testing::TCurlClient http;
  testkit::WaitUntil(
      [&] { return http.Request("http://127.0.0.1:" + std::to_string(HTTPPort) + "/Server/GetInfo").Status == 200; },
      testkit::WaitDeadline, "an HTTP request served once the flood has left");
}

TEST_F(WholeService, GetStreamDeliversThePicturesADeviceSendsInOrder) {
  AddDevice("Phone1", "secret");
  TMultipartReader stream(HTTPPort, "/MobileDevices/GetStream?" + Query("Phone1", "secret"));
  ASSERT_EQ(stream.Status(), 200);
  const fs::path sent = service.Folder() / "sent";
  fs::create_directories(sent);
  TBackgroundTool device(Tool("roamlens-device"), {"--device", "Phone1", "--password", "secret", "--fps", "10",
                                                   "--frames", "20", "--quiet", "--save-sent", sent.string()});

  std::vector<std::string> received;
  TPart part;
  while (received.size() < 20 && stream.Next(part, 15000)) {
    EXPECT_EQ(part.ContentType, "jpeg");
    received.push_back(part.Body);
  }
  const TToolResult r = device.Wait();
  ASSERT_EQ(r.ExitCode, 0) << r.Output;

  // Waiting pictures come first, while the device is silent; then every picture sent, in order.
  std::vector<std::string> pictures;
  for (int i = 1; i <= 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sent-%06d.jpg", i);
    pictures.push_back(ReadFile((sent / name).string()));
    ASSERT_FALSE(pictures.back().empty()) << name;
  }
  size_t next = 0;
  for (const auto& body : received) {
    if (next < pictures.size() && body == pictures[next]) ++next;
  }
  // A viewer that keeps up loses nothing; the two-second drop rule never strikes here.
  while (next < pictures.size() && stream.Next(part, 5000))
    if (part.Body == pictures[next]) ++next;
  EXPECT_EQ(next, pictures.size());
}

TEST_F(WholeService, EventsPositionAndAudioReachTheirClients) {
  AddDevice("Phone2", "pw2");
  TMultipartReader events(HTTPPort, "/MobileDevices/MonitorEvents?" + Query("Phone2", "pw2"));
  ASSERT_EQ(events.Status(), 200);
  const std::string audioFile = (service.Folder() / "audio.pcm").string();
  TBackgroundTool device(Tool("roamlens-device"), {"--device", "Phone2", "--password", "pw2", "--fps", "5",
                                                   "--duration", "4", "--position", "38.736946,-9.142685",
                                                   "--quiet", "--audio-out", audioFile});
  TPart part;
  std::vector<std::string> kinds;
  while (events.Next(part, 10000)) {
    EXPECT_EQ(part.ContentType, "application/event");
    if (part.Body.find("START_STREAMING") != std::string::npos) {
      kinds.push_back("start");
      EXPECT_NE(part.Body.find("38.736946"), std::string::npos) << part.Body;
      break;
    }
  }
  ASSERT_EQ(kinds, std::vector<std::string>{"start"});

  const testing::TCurlResult gps = http.Request(Url("MobileDevices/GetGPS?" + Query("Phone2", "pw2")));
  EXPECT_EQ(gps.Status, 200);
  EXPECT_NE(gps.Body.find("GPS_OK=TRUE"), std::string::npos) << gps.Body;
  EXPECT_NE(gps.Body.find("LATITUDE=38.736946"), std::string::npos) << gps.Body;

  std::string pcm(3200, '\0');
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i * 7);
  const testing::TCurlResult audio = http.Request(Url("MobileDevices/SendAudioStream?" + Query("Phone2", "pw2")), "POST", &pcm);
  EXPECT_EQ(audio.Status, 200) << audio.Reason;

  while (events.Next(part, 10000))
    if (part.Body.find("END_STREAMING") != std::string::npos) {
      kinds.push_back("end");
      break;
    }
  EXPECT_EQ(kinds, (std::vector<std::string>{"start", "end"}));
  const TToolResult r = device.Wait();
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(ReadFile(audioFile), pcm);

  const testing::TCurlResult after = http.Request(Url("MobileDevices/GetGPS?" + Query("Phone2", "pw2")));
  EXPECT_NE(after.Body.find("GPS_OK=FALSE"), std::string::npos) << after.Body;
}

TEST_F(WholeService, AConfigurationChangeMovesTheListenersAndTheDeviceReconnects) {
  AddDevice("Phone3", "pw3");
  TMultipartReader events(HTTPPort, "/MobileDevices/MonitorEvents?" + Query("Phone3", "pw3"));
  ASSERT_EQ(events.Status(), 200);
  // The duration only bounds a run whose reconnection was too quick to be seen below; a seen one ends it.
  TBackgroundTool device(Tool("roamlens-device"), {"--device", "Phone3", "--password", "pw3", "--fps", "5",
                                                   "--duration", "30", "--reconnect", "--reconnect-delay", "1000"});
  ASSERT_TRUE(NextStartOfStreaming(events, 20000)) << "the device never streamed";
  const TToolResult set = Admin({"set-config", "admin-port=9650", "http-port=9651"});
  ASSERT_EQ(set.ExitCode, 0) << set.Output;
  EXPECT_TRUE(WaitForPort(9651));
  TMultipartReader moved(9651, "/MobileDevices/MonitorEvents?" + Query("Phone3", "pw3"));
  EXPECT_TRUE(WaitForPort(9650));
  EXPECT_FALSE(WaitForPort(HTTPPort, 300));
  EXPECT_EQ(http.Request(Url("Server/GetInfo", 9651)).Status, 200);
  EXPECT_EQ(Admin({"config"}, 9650).ExitCode, 0);

  if (NextStartOfStreaming(moved, 10000)) device.Terminate();
  const TToolResult r = device.Wait(60000);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // The reopened stream server dropped the device, which connected again.
  EXPECT_NE(r.Output.find("connections 2"), std::string::npos) << r.Output;
}

TEST_F(WholeService, TlsSwitchedOnOpensTheTlsListenersWithoutARestart) {
  const testing::TTestCertificate certificate = testing::MakeTestCertificate();
  std::ofstream(service.Folder() / "SSLCert") << certificate.CertificatePEM;
  std::ofstream(service.Folder() / "SSLKey") << certificate.PrivateKeyPEM;
  std::ofstream(service.Folder() / "SSLRootCert") << certificate.CertificatePEM;
  fs::permissions(service.Folder() / "SSLKey", fs::perms::owner_read | fs::perms::owner_write);
  AddDevice("Secure", "pw4");

  const TToolResult set = Admin({"set-config", "use-ssl=true"});
  ASSERT_EQ(set.ExitCode, 0) << set.Output;
  ASSERT_TRUE(WaitForPort(8451) && WaitForPort(8452) && WaitForPort(8450));

  http.CAPEM = certificate.CertificatePEM;
  const testing::TCurlResult info = http.Request("https://127.0.0.1:8451/Server/GetInfo");
  EXPECT_EQ(info.Status, 200) << curl_easy_strerror(info.Code);

  const std::string ca = (service.Folder() / "SSLRootCert").string();
  const TToolResult device = RunTool(Tool("roamlens-device"), {"--device", "Secure", "--password", "pw4", "--port",
                                                               "8452", "--tls", "--tls-ca", ca, "--frames", "3"});
  EXPECT_EQ(device.ExitCode, 0) << device.Output;
  EXPECT_NE(device.Output.find("login accepted"), std::string::npos) << device.Output;
}

// Receives the announcement datagrams sent to the group on loopback.
class TAnnouncementListener {
public:
  TAnnouncementListener() {
    FSocket = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(AnnouncementPort);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ip_mreq group{};
    inet_pton(AF_INET, AnnouncementGroup, &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(FSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
  }
  ~TAnnouncementListener() { close(FSocket); }

  // The services of the next announcement (type 1) that arrives within the timeout.
  bool Next(TAnnouncedServicesList& services, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{FSocket, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      uint8_t buf[2048];
      const ssize_t n = recv(FSocket, buf, sizeof buf, 0);
      uint8_t type = 0;
      services.Clear();
      if (n > 0 && DecodeAnnouncement(buf, static_cast<size_t>(n), type, services) == n &&
          type == AnnouncementPacketAnnounce)
        return true;
    }
    return false;
  }

private:
  int FSocket = -1;
};

TEST_F(WholeService, AnnouncesTheAdministrationServiceAndItsTlsVariant) {
  TAnnouncementListener listener;
  TAnnouncedServicesList services;
  ASSERT_TRUE(listener.Next(services, 12000));
  ASSERT_EQ(services.Count(), 1);
  EXPECT_EQ(services.Items(0)->Network, "Telvaris");
  EXPECT_EQ(services.Items(0)->Service, "Telvaris Mobile Camera Service");
  EXPECT_EQ(services.Items(0)->Port, AdminPort);

  const testing::TTestCertificate certificate = testing::MakeTestCertificate();
  std::ofstream(service.Folder() / "SSLCert") << certificate.CertificatePEM;
  std::ofstream(service.Folder() / "SSLKey") << certificate.PrivateKeyPEM;
  ASSERT_EQ(Admin({"set-config", "use-ssl=true"}).ExitCode, 0);
  // The new announcer speaks at once; an older datagram may still be on its way.
  for (int i = 0; i < 3 && services.Count() != 2; ++i) ASSERT_TRUE(listener.Next(services, 12000));
  ASSERT_EQ(services.Count(), 2);
  EXPECT_EQ(services.Items(1)->Service, "Telvaris Mobile Camera Service @SECURE");
  EXPECT_EQ(services.Items(1)->Port, 8450);
}

}  // namespace
}  // namespace roamlens::e2e
