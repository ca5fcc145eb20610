#include "UStreamServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "UFuncoes.h"
#include "UMobileCameraDeviceEvents.h"
#include "UMobileCameraServerCommands.h"
#include "UMobileDevicePasswordManager.h"
#include "UMobileDevicesManager.h"
#include "URegistry.h"
#include "UReservedPort.h"
#include "USSLContext.h"
#include "UStreamProtocol.h"
#include "UStreamServerConnection.h"
#include "UStreamerInput.h"
#include "UTemporaryFolder.h"
#include "UTicks.h"
#include "UTimers.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using namespace std::chrono_literals;

constexpr int NetworkTimeoutMs = 5000;
// Long enough for a close the server had decided on to reach the peer.
constexpr int QuietMs = 200;

using testkit::WaitDeadline;

uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TBytes LoginPacket(const std::string& device, const std::string& password) {
  const TMobileDeviceLoginDigest digest = TMobileDevicePasswordManager::MakeLoginDigest(password);
  uint8_t raw[StreamPasswordSize];
  std::memcpy(raw, digest.data(), sizeof raw);
  return BuildStreamAuthPacket(device, raw);
}

TBytes FramePacket(const std::string& device, const std::string& payload) {
  return BuildStreamMediaPacket(device, smtVideo, StreamFormats::VideoJPEG, payload.data(), payload.size());
}

TBytes TextPacket(const std::string& text) { return BuildStreamTextPacket(text); }

std::string MemoryText(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

// Writes a fresh self-signed certificate and its key as the keys folder's "SSLCert" and "SSLKey".
void WriteServerCertificate(const std::string& folder) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("stream.test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  BIO* certBio = BIO_new(BIO_s_mem());
  BIO* keyBio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(certBio, cert);
  PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::ofstream(folder + "SSLCert", std::ios::binary) << MemoryText(certBio);
  std::ofstream(folder + "SSLKey", std::ios::binary) << MemoryText(keyBio);
  BIO_free(certBio);
  BIO_free(keyBio);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// Whether something accepts connections on ::1 at the port.
bool AcceptsOnIPv6Loopback(uint16_t port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// A mobile device on a blocking loopback socket.
class TDevice {
public:
  explicit TDevice(uint16_t port) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const timeval timeout{NetworkTimeoutMs / 1000, 0};
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~TDevice() { Disconnect(); }
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  bool Connected() const { return FConnected; }
  int Handle() const { return FSocket; }

  void Send(const TBytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(FSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server closed; what it read is what counts
      sent += static_cast<size_t>(n);
    }
  }

  void Disconnect() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
  }
  // Ends what the device sends; it still reads what the server sends, and sees the server's close.
  void EndSending() { ::shutdown(FSocket, SHUT_WR); }

  // Exactly n bytes; false on a close or time-out first.
  bool Read(size_t n, TBytes& out, int timeoutMs = NetworkTimeoutMs) {
    out.clear();
    while (out.size() < n) {
      if (!FillPending(timeoutMs)) return false;
      const size_t take = std::min(n - out.size(), FPending.size());
      out.insert(out.end(), FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(take));
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return true;
  }

  // The result code of the next packet, which must be a login result; -1 when none comes.
  int LoginResult() {
    TBytes packet;
    if (!Read(12, packet)) return -1;
    EXPECT_EQ(ReadBE32(packet.data()), StreamPacketMagic);
    EXPECT_EQ(ReadBE32(packet.data() + 4), 12u);
    EXPECT_EQ(packet[9], sptResult);
    EXPECT_EQ(packet[10], StreamResults::CommandAuth);
    return packet[11];
  }

  // The samples of the next audio packet; false when none comes.
  bool ReadAudio(TBytes& samples) {
    TBytes head;
    if (!Read(StreamPacketHeaderSize + StreamMediaHeaderSize, head)) return false;
    EXPECT_EQ(ReadBE32(head.data() + 4), 50u);  // the length field covers the headers only
    EXPECT_EQ(head[9], sptMedia);
    EXPECT_EQ(head[10], 0);  // no device name
    EXPECT_EQ(head[10 + 33], smtAudio);
    EXPECT_EQ((head[10 + 34] << 8) | head[10 + 35], StreamFormats::AudioPCM8kMono16);
    return Read(ReadBE32(head.data() + 10 + 36), samples);
  }

  // True when the server closes the connection within the time, whatever it sends before.
  bool ClosedByServer(int timeoutMs = NetworkTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      FPending.clear();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!FillPending(static_cast<int>(left.count()))) return FClosed;
    }
  }

private:
  // Waits for more bytes; false on close, error or time-out.
  bool FillPending(int timeoutMs) {
    if (!FPending.empty()) return true;
    if (FSocket < 0 || FClosed) return false;
    pollfd p{FSocket, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    uint8_t block[65536];
    const ssize_t n = ::recv(FSocket, block, sizeof block, 0);
    if (n <= 0) {
      FClosed = true;
      return false;
    }
    FPending.assign(block, block + n);
    return true;
  }

  int FSocket = -1;
  bool FConnected = false;
  bool FClosed = false;
  TBytes FPending;
};

// A stream server on a loopback port the system picks, with a registry of devices in a temporary
// folder, a fan-out, an event manager and a timer engine that only the test moves.
class StreamServerTest : public ::testing::Test {
protected:
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder FTemporary{"stream"};
  const std::string& FFolder = FTemporary.Path();

  void SetUp() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/machine.db");
    AddDevice("open", "");
    AddDevice("locked", "secret");
    AddDevice("other", "");
    AddDevice("idle", "", false);
    Devices = std::make_unique<TMobileDevicesManager>();
    Devices->Initialize();
    TStreamServerContext context;
    context.DevicesManager = Devices.get();
    context.StreamerInput = &Streamer;
    context.EventManager = &Events;
    context.TimerEngine = &Engine;
    Server = std::make_unique<TMobileCameraServerStreamServer>(context);
    Server->Port = 0;
    Server->BindAddressV4 = "127.0.0.1";
    Server->BindAddressV6 = "::1";
    Server->SetActive(true);
    Port = Server->ListeningPort();
    ASSERT_NE(Port, 0);
  }

  void TearDown() override {
    Server.reset();
    Engine.Tick();  // frees the released sweep timer
    Devices.reset();
    TickSource::UseSystem();
    TSSLSettings::SetKeysRoot("");
    TSSLContextFactory::ClearKeyCache();
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
  }

  static void AddDevice(const std::string& name, const std::string& password, bool active = true) {
    TMobileDevicesManager registry;
    TMobileDeviceData data;
    data.General.Name = name;
    data.General.Active = active;
    data.General.Password =
        TMobileDevicePasswordManager::CryptPassword(TMobileDevicePasswordManagerOperation::dpEncrypt, name, password);
    ASSERT_TRUE(registry.AddOrUpdate(data));
  }

  std::unique_ptr<TDevice> Connect() {
    auto device = std::make_unique<TDevice>(Port);
    EXPECT_TRUE(device->Connected());
    return device;
  }

  // A device logged in with result 0.
  std::unique_ptr<TDevice> LoggedIn(const std::string& name, const std::string& password = "") {
    auto device = Connect();
    device->Send(LoginPacket(name, password));
    EXPECT_EQ(device->LoginResult(), StreamResults::Accepted);
    return device;
  }

  // Whether the device is in use, and by which streamer.
  bool InUse(const std::string& name, int32_t* streamer = nullptr) {
    std::lock_guard<TMobileDevicesManager> g(*Devices);
    const TMobileDevice* device = Devices->Locate(name);
    if (device != nullptr && streamer != nullptr) *streamer = device->StreamerID();
    return device != nullptr && device->InUse();
  }

  TLatLngValues Position(const std::string& name) {
    std::lock_guard<TMobileDevicesManager> g(*Devices);
    return Devices->Locate(name)->Position();
  }

  int32_t ConnectionCount() {
    TMobileCameraServerDeviceConnectionInfoList list;
    Server->GetConnectionInfo(list);
    return list.Count();
  }

  // Runs whatever the stream thread has been handed so far.
  void SyncStreamThread() { Server->Loop().PostAndWait([] {}); }

  // After the device has seen the server close the connection: the server lets a connection go in
  // the same step that closes its socket, so once the stream thread has gone past that step the
  // connection, its device and its events are settled.
  void AfterServerClose() { SyncStreamThread(); }

  // The device leaves: it ends its side and waits (bounded) for the server to close the connection
  // in turn, then for the stream thread to finish the step that did it.
  void Leave(TDevice& device) {
    device.EndSending();
    EXPECT_TRUE(device.ClosedByServer()) << "the server never closed the connection of a device that left";
    AfterServerClose();
  }

  // The payloads of the frames that reach the consumer until there are at least Count of them,
  // sleeping on the consumer's wake-up in between; fewer when the wait runs out (and the test fails).
  static std::vector<std::string> PullFrames(TStreamInput& consumer, size_t Count,
                                             const std::source_location Where = std::source_location::current()) {
    auto wakeUp = std::make_shared<TWorkSignal>();
    consumer.SetWakeUp(wakeUp);
    std::vector<std::string> payloads;
    testkit::WaitOnWakeUp(*wakeUp, [&] {
      for (std::string& p : Pull(consumer)) payloads.push_back(std::move(p));
      return payloads.size() >= Count;
    }, WaitDeadline, "frames at the consumer", Where);
    consumer.SetWakeUp(nullptr);
    return payloads;
  }

  // The payloads of the frames that reached the consumer so far.
  static std::vector<std::string> Pull(TStreamInput& consumer) {
    std::vector<std::string> payloads;
    TMediaFrame frame;
    while (consumer.GetMediaFrame(frame)) payloads.emplace_back(static_cast<const char*>(frame.Data), frame.Len);
    return payloads;
  }

  // The kinds of the events queued for the notificator: 'S' start (with its coordinates), 'E' end.
  static std::string Drain(TMobileCameraDeviceEventNotificator& watcher, TLatLngValues* start = nullptr) {
    std::string kinds;
    while (auto event = watcher.GetBufferedEvent()) {
      if (auto* s = dynamic_cast<TMobileCameraDeviceEventStartStreaming*>(event.get())) {
        kinds += 'S';
        if (start != nullptr) *start = s->Coordinates;
      } else if (dynamic_cast<TMobileCameraDeviceEventEndStreaming*>(event.get()) != nullptr) {
        kinds += 'E';
      }
    }
    return kinds;
  }

  // As Drain, once the first event has come: sleeps on the notificator's wake-up until then.
  static std::string DrainEvents(TMobileCameraDeviceEventNotificator& watcher, TLatLngValues* start = nullptr,
                                 const std::source_location Where = std::source_location::current()) {
    auto wakeUp = std::make_shared<TWorkSignal>();
    watcher.SetWakeUp(wakeUp);
    std::string kinds;
    testkit::WaitOnWakeUp(*wakeUp, [&] {
      kinds += Drain(watcher, start);
      return !kinds.empty();
    }, WaitDeadline, "an event for the notificator", Where);
    watcher.SetWakeUp(nullptr);
    return kinds;
  }

  TSharedTimerEngine Engine{false};
  std::unique_ptr<TMobileDevicesManager> Devices;
  TStreamerInput Streamer;
  TMobileCameraDeviceEventManager Events;
  std::unique_ptr<TMobileCameraServerStreamServer> Server;
  uint16_t Port = 0;
};

TEST_F(StreamServerTest, LoginResults) {
  const struct {
    const char* Name;
    const char* Device;
    const char* Password;
    int Result;
  } cases[] = {
      {"no password, any digest", "open", "whatever", StreamResults::Accepted},
      {"name matched ignoring case", "OPEN", "", StreamResults::Accepted},
      {"right password", "locked", "secret", StreamResults::Accepted},
      {"wrong password", "locked", "wrong", StreamResults::WrongPassword},
      {"empty digest for a password", "locked", "", StreamResults::WrongPassword},
      {"unknown device", "nobody", "", StreamResults::Refused},
      {"inactive device", "idle", "", StreamResults::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto device = Connect();
    device->Send(LoginPacket(c.Device, c.Password));
    EXPECT_EQ(device->LoginResult(), c.Result);
    if (c.Result == StreamResults::Accepted) {
      EXPECT_TRUE(InUse(c.Device));
      Leave(*device);
      EXPECT_FALSE(InUse(c.Device));
    } else {
      EXPECT_TRUE(device->ClosedByServer());
    }
  }
  AfterServerClose();
  EXPECT_EQ(ConnectionCount(), 0);
}

TEST_F(StreamServerTest, MediaWithoutLoginLogsInWithAnEmptyDigest) {
  TStreamInput* openConsumer = Streamer.GetNewMediaStreamer("open");
  TStreamInput* lockedConsumer = Streamer.GetNewMediaStreamer("locked");
  TMobileCameraDeviceEventNotificator* openWatcher = Events.CreateNotificator("open");
  TMobileCameraDeviceEventNotificator* lockedWatcher = Events.CreateNotificator("locked");

  // No stored password: accepted, and the frame streams.
  auto open = Connect();
  open->Send(FramePacket("open", "picture-1"));
  EXPECT_EQ(open->LoginResult(), StreamResults::Accepted);
  EXPECT_FALSE(PullFrames(*openConsumer, 1).empty());
  TLatLngValues start{1.0f, 1.0f};
  EXPECT_EQ(Drain(*openWatcher, &start), "S");
  EXPECT_TRUE(start.IsZeroed());

  // A stored password: refused and closed; nothing reaches the consumer.
  auto locked = Connect();
  locked->Send(ConcatBytes({FramePacket("locked", "picture-1"), FramePacket("locked", "picture-2")}));
  EXPECT_EQ(locked->LoginResult(), StreamResults::WrongPassword);
  EXPECT_TRUE(locked->ClosedByServer());
  EXPECT_TRUE(Pull(*lockedConsumer).empty());
  EXPECT_EQ(Drain(*lockedWatcher), "");
  EXPECT_FALSE(InUse("locked"));
}

TEST_F(StreamServerTest, ASecondConnectionForAStreamingDeviceIsRefused) {
  TStreamInput* consumer = Streamer.GetNewMediaStreamer("open");
  auto first = LoggedIn("open");
  first->Send(FramePacket("open", "first-1"));
  ASSERT_EQ(PullFrames(*consumer, 1), std::vector<std::string>{"first-1"});
  int32_t holder = 0;
  ASSERT_TRUE(InUse("open", &holder));

  // Refused with result 1; the frame it sent before the close never reaches the fan-out, whether it
  // came with the login or ahead of it.
  for (bool explicitLogin : {true, false}) {
    auto second = Connect();
    second->Send(explicitLogin ? ConcatBytes({LoginPacket("open", ""), FramePacket("open", "second")})
                               : FramePacket("open", "second"));
    EXPECT_EQ(second->LoginResult(), StreamResults::Refused);
    EXPECT_TRUE(second->ClosedByServer());
  }

  // The first keeps streaming and keeps the device.
  first->Send(FramePacket("open", "first-2"));
  EXPECT_EQ(PullFrames(*consumer, 1), std::vector<std::string>{"first-2"});
  int32_t after = 0;
  EXPECT_TRUE(InUse("open", &after));
  EXPECT_EQ(after, holder);
  EXPECT_EQ(ConnectionCount(), 1);
}

TEST_F(StreamServerTest, AFrameNamingAnotherDeviceClosesTheConnection) {
  TStreamInput* consumer = Streamer.GetNewMediaStreamer("other");
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("open");
  auto device = LoggedIn("open");
  device->Send(ConcatBytes({FramePacket("other", "stolen"), FramePacket("open", "late")}));
  EXPECT_TRUE(device->ClosedByServer());
  AfterServerClose();
  EXPECT_TRUE(Pull(*consumer).empty());
  EXPECT_FALSE(InUse("open"));
  EXPECT_FALSE(InUse("other"));
  EXPECT_EQ(Drain(*watcher), "");  // it never streamed
}

TEST_F(StreamServerTest, APositionBeforeTheFirstFrameStartsTheStreamWithIt) {
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("open");
  TStreamInput* consumer = Streamer.GetNewMediaStreamer("open");
  auto device = LoggedIn("open");
  // Not JSON objects: no position, no event.
  device->Send(ConcatBytes({TextPacket("[1,2]"), TextPacket("{\"lat\":"), TextPacket("hello")}));
  // Members read as text: numbers and numeric strings; anything else is 0.
  device->Send(TextPacket("{\"lat\": -23.5, \"long\": \"46.625\"}"));
  // The position is stored before the event is queued: wait for the event itself.
  TLatLngValues start;
  ASSERT_EQ(DrainEvents(*watcher, &start), "S");
  EXPECT_FLOAT_EQ(Position("open").Lat, -23.5f);
  EXPECT_FLOAT_EQ(Position("open").Lng, 46.625f);
  EXPECT_FLOAT_EQ(start.Lat, -23.5f);
  EXPECT_FLOAT_EQ(start.Lng, 46.625f);

  device->Send(TextPacket("{\"lat\": true, \"long\": 7}"));
  device->Send(FramePacket("open", "picture"));
  ASSERT_FALSE(PullFrames(*consumer, 1).empty());
  EXPECT_FLOAT_EQ(Position("open").Lat, 0.0f);
  EXPECT_FLOAT_EQ(Position("open").Lng, 7.0f);
  EXPECT_EQ(Drain(*watcher), "");  // neither the later position nor the frame starts it again

  // Leaving releases the device, clears its position and ends the stream once.
  Leave(*device);
  EXPECT_FALSE(InUse("open"));
  EXPECT_TRUE(Position("open").IsZeroed());
  EXPECT_EQ(DrainEvents(*watcher), "E");
}

TEST_F(StreamServerTest, ConnectionsWithoutALoginAreCappedPerAddress) {
  Server->SetActive(false);
  Server->MaxPreLoginConnectionsPerAddress = 2;
  Server->SetActive(true);
  Port = Server->ListeningPort();
  auto first = Connect();
  auto second = Connect();
  auto third = Connect();
  // Taken on in the order they came: the third is turned away while the first two are held.
  EXPECT_TRUE(third->ClosedByServer());
  AfterServerClose();
  EXPECT_EQ(ConnectionCount(), 2);
  // A connection that has logged in no longer counts.
  first->Send(LoginPacket("open", ""));
  EXPECT_EQ(first->LoginResult(), StreamResults::Accepted);
  auto fourth = Connect();
  fourth->Send(LoginPacket("other", ""));
  EXPECT_EQ(fourth->LoginResult(), StreamResults::Accepted);
}

TEST_F(StreamServerTest, BeforeALoginOnlyAPacketThatCanLogInIsBuffered) {
  // The start of a 10 MiB media packet: its header and a little of its body.
  const auto announce = [](const std::string& device) {
    TBytes packet = FramePacket(device, std::string(16384, 'p'));
    const uint32_t length = 10 * 1024 * 1024 - 64;
    packet[4] = static_cast<uint8_t>(length >> 24);
    packet[5] = static_cast<uint8_t>(length >> 16);
    packet[6] = static_cast<uint8_t>(length >> 8);
    packet[7] = static_cast<uint8_t>(length);
    const uint32_t data = length - StreamPacketHeaderSize - StreamMediaHeaderSize;
    uint8_t* media = packet.data() + StreamPacketHeaderSize;
    media[36] = static_cast<uint8_t>(data >> 24);
    media[37] = static_cast<uint8_t>(data >> 16);
    media[38] = static_cast<uint8_t>(data >> 8);
    media[39] = static_cast<uint8_t>(data);
    return packet;
  };
  const struct {
    const char* Device;
    int Result;
  } refused[] = {{"locked", StreamResults::WrongPassword}, {"nobody", StreamResults::Refused}, {"idle", StreamResults::Refused}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Device);
    auto device = Connect();
    device->Send(announce(c.Device));
    EXPECT_EQ(device->LoginResult(), c.Result);
    EXPECT_TRUE(device->ClosedByServer());
  }
  {
    // A large packet of another kind before a login.
    auto device = Connect();
    TBytes text = TextPacket(std::string(16384, 't'));
    text[5] = 0x90;  // announces far more than sent
    device->Send(text);
    EXPECT_TRUE(device->ClosedByServer());
  }
  // A device without a password is taken on from its media packet's header and streams.
  TStreamInput* consumer = Streamer.GetNewMediaStreamer("open");
  const std::string picture(300000, 'j');
  const TBytes whole = FramePacket("open", picture);
  auto device = Connect();
  device->Send(TBytes(whole.begin(), whole.begin() + 20000));
  SyncStreamThread();
  device->Send(TBytes(whole.begin() + 20000, whole.end()));
  EXPECT_EQ(device->LoginResult(), StreamResults::Accepted);
  EXPECT_EQ(PullFrames(*consumer, 1), std::vector<std::string>{picture});
}

TEST(DevicePosition, MembersReadAsTheTextOfTheirValues) {
  const std::string deep = "{\"lat\":" + std::string(60000, '[') + std::string(60000, ']') + "}";
  const std::string deepInOther = "{\"x\":" + std::string(5000, '{') + "}";
  const std::string nested64 = "{\"lat\": 3, \"n\":" + std::string(63, '[') + std::string(63, ']') + "}";
  const std::string nested65 = "{\"lat\": 3, \"n\":" + std::string(64, '[') + std::string(64, ']') + "}";
  const std::string huge = "{\"lat\": \"" + std::string(StreamPositionLimits::MaxText, '1') + "\"}";
  const struct {
    const char* Name;
    std::string Text;
    bool Parsed;
    float Lat, Lng;
  } cases[] = {
      {"numbers", R"({"lat": -23.5, "long": 46.625})", true, -23.5f, 46.625f},
      {"integers and numeric strings", R"({"lat": 12, "long": "-7.25"})", true, 12.0f, -7.25f},
      {"exponent", R"({"lat": 5.2e1})", true, 52.0f, 0.0f},
      {"absent members", R"({"other": 1})", true, 0.0f, 0.0f},
      {"wrong types give 0", R"({"lat": true, "long": [1, 2]})", true, 0.0f, 0.0f},
      {"object and null give 0", R"({"lat": {"lat": 4}, "long": null})", true, 0.0f, 0.0f},
      {"text that is no number", R"({"lat": "north", "long": 8})", true, 0.0f, 8.0f},
      {"the last of repeated members", R"({"lat": 1, "lat": 2})", true, 2.0f, 0.0f},
      {"nesting within the limit", nested64, true, 3.0f, 0.0f},
      {"nesting beyond the limit", nested65, false, 0, 0},
      {"a deep array as a member", deep, false, 0, 0},
      {"deep objects elsewhere", deepInOther, false, 0, 0},
      {"a text beyond the size limit", huge, false, 0, 0},
      {"an array", "[1,2]", false, 0, 0},
      {"a number", "5", false, 0, 0},
      {"unfinished", R"({"lat":)", false, 0, 0},
      {"trailing bytes", R"({"lat": 1} x)", false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLatLngValues position{9.0f, 9.0f};
    ASSERT_EQ(ParseDevicePosition(c.Text, position), c.Parsed);
    if (!c.Parsed) continue;
    EXPECT_FLOAT_EQ(position.Lat, c.Lat);
    EXPECT_FLOAT_EQ(position.Lng, c.Lng);
  }
}

TEST_F(StreamServerTest, DeeplyNestedPositionTextLeavesTheDeviceConnected) {
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("open");
  auto device = LoggedIn("open");
  device->Send(TextPacket("{\"lat\":" + std::string(60000, '[') + std::string(60000, ']') + "}"));
  device->Send(TextPacket("{\"long\":" + std::string(60000, '{') + "}"));
  device->Send(TextPacket("{\"lat\": 1.5, \"long\": 2.5}"));
  TLatLngValues start;
  ASSERT_EQ(DrainEvents(*watcher, &start), "S");
  EXPECT_FLOAT_EQ(start.Lat, 1.5f);
  EXPECT_FLOAT_EQ(start.Lng, 2.5f);
  EXPECT_EQ(ConnectionCount(), 1);
  EXPECT_TRUE(InUse("open"));
}

TEST_F(StreamServerTest, OnlyAConnectionThatStreamedEndsTheStream) {
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("open");
  {
    auto silent = LoggedIn("open");
    Leave(*silent);
    ASSERT_EQ(ConnectionCount(), 0);
    EXPECT_EQ(Drain(*watcher), "");
  }
  auto streaming = LoggedIn("open");
  streaming->Send(FramePacket("open", "picture"));
  ASSERT_EQ(DrainEvents(*watcher), "S");
  Leave(*streaming);
  ASSERT_EQ(ConnectionCount(), 0);
  EXPECT_EQ(Drain(*watcher), "E");
  EXPECT_FALSE(InUse("open"));
}

TEST_F(StreamServerTest, AConnectionSendingOnlyTextIsSweptSixtyToSixtyFiveSecondsAfterItsLogin) {
  constexpr uint32_t Start = 4294967295u - 30000;  // the tick counter wraps while the device is connected
  TickSource::UseManual(Start);
  auto device = Connect();
  // A connection without a login gets no answer: only the server's list shows it has been taken on.
  ASSERT_TRUE(testkit::WaitUntil([&] { return ConnectionCount() == 1; }, WaitDeadline, "the connection taken on"));
  Engine.Tick();  // takes the sweep timer in
  TickSource::Advance(10000);
  device->Send(LoginPacket("open", ""));
  ASSERT_EQ(device->LoginResult(), StreamResults::Accepted);
  // Sweeps every 5000 ms; positions keep coming but do not count as activity.
  for (uint32_t sinceLogin = 5000; sinceLogin <= 60000; sinceLogin += 5000) {
    TickSource::Advance(5000);
    device->Send(TextPacket("{\"lat\": 1, \"long\": 2}"));
    Engine.Tick();
    SyncStreamThread();
    SyncStreamThread();
  }
  EXPECT_FALSE(device->ClosedByServer(QuietMs));  // exactly 60000 ms idle is not yet too long
  EXPECT_TRUE(InUse("open"));
  TickSource::Advance(5000);
  Engine.Tick();
  SyncStreamThread();
  EXPECT_TRUE(device->ClosedByServer());
  AfterServerClose();
  EXPECT_FALSE(InUse("open"));
}

TEST_F(StreamServerTest, StatusListsTheConnectionsInListOrder) {
  EXPECT_EQ(ConnectionCount(), 0);
  TickSource::UseManual(100000);
  TStreamInput* consumer = Streamer.GetNewMediaStreamer("other");
  auto anonymous = Connect();
  auto open = LoggedIn("open");
  auto other = LoggedIn("other");
  other->Send(FramePacket("other", std::string(1000, 'x')));
  // Counted as received before it is handed on; the anonymous connection came first.
  ASSERT_EQ(PullFrames(*consumer, 1).size(), 1u);
  ASSERT_EQ(ConnectionCount(), 3);
  Leave(*anonymous);
  ASSERT_EQ(ConnectionCount(), 2);
  TickSource::Advance(2500);

  TMobileCameraServerDeviceConnectionInfoList list;
  Server->GetConnectionInfo(list);
  ASSERT_EQ(list.Count(), 2);
  std::map<std::string, int32_t> traffic;
  for (int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i].ID, i);
    EXPECT_EQ(list[i].Address, "127.0.0.1");
    EXPECT_EQ(list[i].ConnectionTime, 2u);
    traffic[list[i].Device] = list[i].Traffic;
  }
  // Bytes received per second: the login packet, and the login and frame packets.
  const int32_t login = StreamPacketHeaderSize + StreamAuthPacketSize;
  const int32_t frame = StreamPacketHeaderSize + StreamMediaHeaderSize + 1000;
  EXPECT_EQ(traffic, (std::map<std::string, int32_t>{{"open", login * 1000 / 2500}, {"other", (login + frame) * 1000 / 2500}}));

  // The list is refilled, not added to; deactivation disconnects every device.
  Server->SetActive(false);
  Server->GetConnectionInfo(list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(StreamServerTest, AudioReachesTheDeviceInOrder) {
  auto device = LoggedIn("open");
  auto bystander = LoggedIn("other");
  TPCMAudioData audio;
  audio.Info = {1, 8000, 16};
  // Shapes a device cannot play are dropped, as is audio for a device without connection.
  const TPCMAudioInfo unplayable[] = {{2, 8000, 16}, {1, 16000, 16}, {1, 8000, 8}};
  const std::string dropped = "dropped";
  for (const TPCMAudioInfo& info : unplayable) {
    TPCMAudioData wrong = audio;
    wrong.Info = info;
    wrong.Data = dropped.data();
    wrong.Len = static_cast<int32_t>(dropped.size());
    Server->SendAudioToDevice("open", wrong);
  }
  audio.Data = dropped.data();
  audio.Len = static_cast<int32_t>(dropped.size());
  Server->SendAudioToDevice("locked", audio);

  // Two HTTP threads' worth of audio; each sender's blocks arrive in the order sent.
  constexpr int Blocks = 50;
  auto sender = [&](char tag) {
    for (int i = 0; i < Blocks; ++i) {
      std::string samples(320, tag);
      std::memcpy(samples.data(), &i, sizeof i);
      TPCMAudioData block = audio;
      block.Data = samples.data();
      block.Len = static_cast<int32_t>(samples.size());
      Server->SendAudioToDevice(tag == 'a' ? "OPEN" : "open", block);
    }
  };
  std::thread a(sender, 'a'), b(sender, 'b');
  a.join();
  b.join();
  int next[2] = {0, 0};
  for (int n = 0; n < 2 * Blocks; ++n) {
    TBytes samples;
    ASSERT_TRUE(device->ReadAudio(samples));
    ASSERT_EQ(samples.size(), 320u);
    const int which = samples[319] == 'a' ? 0 : 1;
    int index = 0;
    std::memcpy(&index, samples.data(), sizeof index);
    EXPECT_EQ(index, next[which]++);
  }
  // An empty block is still a packet.
  audio.Data = nullptr;
  audio.Len = 0;
  Server->SendAudioToDevice("open", audio);
  TBytes samples;
  ASSERT_TRUE(device->ReadAudio(samples));
  EXPECT_TRUE(samples.empty());
  TBytes nothing;
  EXPECT_FALSE(bystander->Read(1, nothing, QuietMs));
}

TEST_F(StreamServerTest, ALoginForAnotherDeviceOnAHoldingConnectionIsRefused) {
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("open");
  auto device = LoggedIn("open");
  device->Send(FramePacket("open", "picture"));
  ASSERT_EQ(DrainEvents(*watcher), "S");
  device->Send(LoginPacket("other", ""));
  EXPECT_EQ(device->LoginResult(), StreamResults::Refused);
  EXPECT_TRUE(device->ClosedByServer());
  AfterServerClose();
  ASSERT_EQ(ConnectionCount(), 0);
  EXPECT_FALSE(InUse("open"));  // released, not stranded until restart
  EXPECT_FALSE(InUse("other"));
  EXPECT_EQ(Drain(*watcher), "E");
  // Both can stream again.
  auto again = LoggedIn("open");
  auto other = LoggedIn("other");
}

TEST_F(StreamServerTest, ARepeatedLoginIsCheckedLikeTheFirst) {
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("locked");
  auto device = LoggedIn("locked", "secret");
  int32_t holder = 0;
  ASSERT_TRUE(InUse("locked", &holder));
  device->Send(LoginPacket("LOCKED", "secret"));
  EXPECT_EQ(device->LoginResult(), StreamResults::Accepted);
  int32_t after = 0;
  EXPECT_TRUE(InUse("locked", &after));
  EXPECT_EQ(after, holder);
  device->Send(FramePacket("locked", "picture"));
  ASSERT_EQ(DrainEvents(*watcher), "S");

  device->Send(ConcatBytes({LoginPacket("locked", "wrong"), FramePacket("locked", "after")}));
  EXPECT_EQ(device->LoginResult(), StreamResults::WrongPassword);
  EXPECT_TRUE(device->ClosedByServer());
  AfterServerClose();
  ASSERT_EQ(ConnectionCount(), 0);
  EXPECT_FALSE(InUse("locked"));
  EXPECT_EQ(Drain(*watcher), "E");
}

TEST_F(StreamServerTest, ABurstOfValidPacketsBeyondTheCapIsParsedAsItArrives) {
  TStreamInput* consumer = Streamer.GetNewMediaStreamer("open");
  auto device = LoggedIn("open");
  // Twelve 1 MiB frames in one write: more than the cap in flight, each packet well below it.
  TBytes burst;
  for (int i = 0; i < 12; ++i) {
    const TBytes packet = FramePacket("open", std::string(1024 * 1024, static_cast<char>('a' + i)));
    burst.insert(burst.end(), packet.begin(), packet.end());
  }
  device->Send(ConcatBytes({burst, LoginPacket("open", "")}));
  EXPECT_EQ(device->LoginResult(), StreamResults::Accepted);  // everything before it was handed on
  EXPECT_FALSE(Pull(*consumer).empty());

  // A header announcing more than the cap closes the connection at once, without its body.
  TBytes header = FramePacket("open", "x");
  const uint32_t tooLong = MaxStreamPacketLength + 1;
  header[4] = static_cast<uint8_t>(tooLong >> 24);
  header[5] = static_cast<uint8_t>(tooLong >> 16);
  header[6] = static_cast<uint8_t>(tooLong >> 8);
  header[7] = static_cast<uint8_t>(tooLong);
  header.resize(StreamPacketHeaderSize);
  device->Send(header);
  EXPECT_TRUE(device->ClosedByServer());
}

TEST_F(StreamServerTest, ProtocolErrorsCloseTheConnection) {
  const struct {
    const char* Name;
    TBytes Bytes;
  } cases[] = {
      {"wrong magic", TBytes{0xD1, 0x51, 0x30, 0xCB, 0, 0, 0, 12, 1, 0, 2, 0}},
      {"wrong version", TBytes{0xD1, 0x51, 0x30, 0xCA, 0, 0, 0, 12, 2, 0, 2, 0}},
      {"short login", TBytes{0xD1, 0x51, 0x30, 0xCA, 0, 0, 0, 12, 1, 2, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto device = Connect();
    device->Send(c.Bytes);
    EXPECT_TRUE(device->ClosedByServer());
  }
  AfterServerClose();
  EXPECT_EQ(ConnectionCount(), 0);
}

TEST_F(StreamServerTest, DeactivationDisconnectsEveryDeviceAndReactivationListensAgain) {
  TMobileCameraDeviceEventNotificator* watcher = Events.CreateNotificator("open");
  auto device = LoggedIn("open");
  device->Send(FramePacket("open", "picture"));
  ASSERT_EQ(DrainEvents(*watcher), "S");

  Server->SetActive(false);
  EXPECT_FALSE(Server->Active());
  EXPECT_FALSE(Server->Listening());
  EXPECT_TRUE(device->ClosedByServer());
  EXPECT_FALSE(InUse("open"));
  EXPECT_EQ(Drain(*watcher), "E");
  EXPECT_FALSE(TDevice(Port).Connected());

  Server->SetActive(true);
  ASSERT_TRUE(Server->Listening());
  Port = Server->ListeningPort();
  LoggedIn("open");
}

TEST_F(StreamServerTest, APortInUseLeavesTheServerNotListeningUntilTheNextActivation) {
  Server->SetActive(false);
  Server->Port = Port;
  EXPECT_FALSE(TDevice(Port).Connected());  // nothing listens after the deactivation

  // Occupy the port with a listener of our own.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(Port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  Server->SetActive(true);
  EXPECT_TRUE(Server->Active());
  EXPECT_FALSE(Server->Listening());
  ::close(listener);

  Server->SetActive(false);
  Server->SetActive(true);
  EXPECT_TRUE(Server->Listening());
  EXPECT_EQ(Server->ListeningPort(), Port);
}

TEST_F(StreamServerTest, TheListenersBindTheAddressesOfTheLastActivation) {
  EXPECT_EQ(AcceptsOnIPv6Loopback(Port), IsIPv6Available());

  Server->SetActive(false);
  Server->BindAddressV6 = "";
  Server->SetActive(true);
  ASSERT_TRUE(Server->Listening());
  Port = Server->ListeningPort();
  EXPECT_TRUE(TDevice(Port).Connected());
  EXPECT_FALSE(AcceptsOnIPv6Loopback(Port));

  // An address that does not parse opens nothing rather than every address.
  Server->SetActive(false);
  Server->BindAddressV4 = "localhost";
  Server->SetActive(true);
  EXPECT_TRUE(Server->Active());
  EXPECT_FALSE(Server->Listening());
}

TEST_F(StreamServerTest, DevicesLogInOverTLSOnTheTLSPort) {
  const std::string keys = FFolder + "/keys/";
  std::filesystem::create_directory(keys);
  WriteServerCertificate(keys);
  TSSLSettings::SetKeysRoot(keys);
  TSSLContextFactory::ClearKeyCache();
  Server->SetActive(false);
  // A TLS port of 0 means no TLS listener: one the system picked, held until the server has it.
  const testkit::TReservedPort reserved;
  ASSERT_NE(reserved.Port(), 0);
  Server->SSLPort = reserved.Port();
  Server->SetActive(true);
  ASSERT_TRUE(Server->Listening());
  const uint16_t sslPort = Server->SSLListeningPort();
  EXPECT_EQ(sslPort, Server->SSLPort.load());
  Port = Server->ListeningPort();

  TDevice device(sslPort);
  ASSERT_TRUE(device.Connected());
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, device.Handle());
  ASSERT_EQ(SSL_connect(ssl), 1);
  const TBytes login = LoginPacket("open", "");
  EXPECT_EQ(SSL_write(ssl, login.data(), static_cast<int>(login.size())), static_cast<int>(login.size()));
  uint8_t result[12] = {};
  int got = 0;
  while (got < 12) {
    const int n = SSL_read(ssl, result + got, 12 - got);
    if (n <= 0) break;
    got += n;
  }
  EXPECT_EQ(got, 12);
  EXPECT_EQ(result[11], StreamResults::Accepted);
  EXPECT_TRUE(InUse("open"));
  SSL_free(ssl);
  SSL_CTX_free(context);
  Leave(device);
  EXPECT_FALSE(InUse("open"));
  LoggedIn("other");  // the plain port serves as well
}

TEST(StreamServerConnection, RefusesMissingArguments) {
  try {
    TStreamServerConnection connection(nullptr, nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), SServerNotProvided);
  }
}

TEST(StreamServerThread, RefusesAnIncompleteContext) {
  EXPECT_THROW(TMobileCameraServerStreamServer(TStreamServerContext{}), Exception);
}

}  // namespace
}  // namespace roamlens
