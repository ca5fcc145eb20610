/*
 * Drives the mobile camera server's HTTP API end to end over loopback. The fixture stores the
 * configuration in a temporary registry file, adds three devices, and starts a stream server and
 * the HTTP server. Both servers share one devices manager, one media fan-out and one device event
 * manager, so a device logged in on the stream port shows up in GetGPS, GetStream and
 * MonitorEvents answers. Plain answers come through a curl client, multipart streams through
 * TMultipartClient, and TTestDevice plays a device on the stream port. Time runs on a manual tick
 * source that tests advance by hand, and counts that change asynchronously are awaited with
 * WaitUntil.
 */
#include "UHTTPServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/http_server/HTTPTestSupport.h"
#include "UMobileCameraDeviceEvents.h"
#include "UMobileCameraServerConfig.h"
#include "UMobileDevicePasswordManager.h"
#include "UMobileDevicesManager.h"
#include "URegistry.h"
#include "UStreamProtocol.h"
#include "UStreamServer.h"
#include "UStreamerInput.h"
#include "UTemporaryFolder.h"
#include "UTicks.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using testing::TCurlClient;
using testing::TCurlResult;

// Value the manual tick source starts from in every test. Tests advance it only relative to this
// value.
constexpr uint32_t StartTick = 5000000;
// Upper bound, in real milliseconds, for each single wait on a socket. It is independent of the
// tick source.
constexpr int ReadTimeoutMs = 10000;

using testkit::WaitDeadline;
using testkit::WaitUntil;

struct TPart {
  std::string ContentType;
  std::string Data;
};

// Reads a multipart/x-mixed-replace answer the way a client of the API does: the status and the
// boundary from the header, then parts, each a boundary line, headers, an empty line and
// Content-Length bytes.
class TMultipartClient {
public:
  // Sends the request and parses the answer's head. If no head arrives in time, Status stays 0 and
  // Boundary stays empty, so every ReadPart then gives nullopt.
  TMultipartClient(uint16_t port, const std::string& path) : FClient(port) {
    FClient.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string head;
    if (!ReadUntil("\r\n\r\n", head)) return;
    // Reads the status line by fixed offsets. For "HTTP/1.1 499 Device not found", characters 9 to
    // 11 give 499, and the text from index 13 to the line end gives the reason "Device not found".
    Status = std::stoi(head.substr(9, 3));
    size_t line = head.find("\r\n");
    Reason = head.substr(13, line - 13);
    // Matches the header text exactly, case included. Without it, Boundary stays empty and the
    // answer is not read as a stream.
    size_t at = head.find("Content-Type: multipart/x-mixed-replace; boundary=");
    if (at != std::string::npos) {
      // The boundary is kept exactly as sent, leading dashes included, so ReadPart compares a
      // part's first line with it as is.
      size_t start = head.find("boundary=", at) + 9;
      Boundary = head.substr(start, head.find("\r\n", start) - start);
    }
    at = head.find("Content-Length: ");
    if (at != std::string::npos) ContentLength = head.substr(at + 16, head.find("\r\n", at) - at - 16);
  }

  // The next part; nullopt when the stream ends, breaks its form or stays silent.
  std::optional<TPart> ReadPart(int timeoutMs = ReadTimeoutMs) {
    std::string line;
    // Each part must begin with exactly the boundary line. Any other line, or no line before the
    // timeout, is taken as the end of the stream.
    if (Boundary.empty() || !ReadUntil("\r\n", line, timeoutMs) || line != Boundary + "\r\n") return std::nullopt;
    std::string headers;
    if (!ReadUntil("\r\n\r\n", headers, timeoutMs)) return std::nullopt;
    TPart part;
    size_t type = headers.find("Content-Type: ");
    size_t length = headers.find("Content-Length: ");
    // Content-Type must be the first header of the part, while Content-Length may come anywhere. A
    // missing length ends the read.
    if (type != 0 || length == std::string::npos) return std::nullopt;
    // The type runs from after "Content-Type: " to the end of that first header line.
    part.ContentType = headers.substr(14, headers.find("\r\n") - 14);
    // stoul stops at the carriage return, so only the digits of the length are taken.
    size_t size = std::stoul(headers.substr(length + 16));
    // Waits until the whole body is buffered. Bytes beyond it stay in FBuffer for the next part.
    if (!Fill(size, timeoutMs)) return std::nullopt;
    part.Data = FBuffer.substr(0, size);
    FBuffer.erase(0, size);
    return part;
  }

  // True when nothing at all arrives for the time given.
  bool Silent(int timeoutMs) { return !Fill(FBuffer.size() + 1, timeoutMs); }

  // Closes the socket. The server side is expected to notice and release its handler.
  void Close() { FClient.Close(); }

  int Status = 0;
  std::string Reason;
  std::string Boundary;
  std::string ContentLength = "<none>";

private:
  testing::TRawClient FClient;
  std::string FBuffer;

  // Appends received chunks until FBuffer holds count bytes. It fails when one wait sees nothing
  // for timeoutMs, on a receive error, or when the server closes the connection. Silent asks for
  // one byte more than is buffered, so any arriving byte makes it report noise.
  bool Fill(size_t count, int timeoutMs = ReadTimeoutMs) {
    char chunk[16384];
    while (FBuffer.size() < count) {
      pollfd p{FClient.Socket(), POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      ssize_t n = recv(FClient.Socket(), chunk, sizeof(chunk), 0);
      if (n <= 0) return false;
      FBuffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }
  // The returned text includes the terminator, and both are removed from the buffer. The next read
  // therefore starts right after it.
  bool ReadUntil(const std::string& end, std::string& text, int timeoutMs = ReadTimeoutMs) {
    size_t at;
    while ((at = FBuffer.find(end)) == std::string::npos) {
      if (!Fill(FBuffer.size() + 1, timeoutMs)) return false;
    }
    text = FBuffer.substr(0, at + end.size());
    FBuffer.erase(0, text.size());
    return true;
  }
};

// A frame of the fan-out; the bytes live in the object.
struct TTestFrame {
  // Declared before Frame so it is constructed first. Frame.Data points into this string, so a
  // copy of a TTestFrame would keep pointing at the original's bytes.
  std::string Bytes;
  TMediaFrame Frame;

  // Len is the string's size narrowed to int32_t.
  TTestFrame(TMediaKind kind, int32_t frameType, std::string bytes) : Bytes(std::move(bytes)) {
    Frame.Data = Bytes.data();
    Frame.Len = static_cast<int32_t>(Bytes.size());
    // One second for every frame: the send buffer never drops what a slow reader left.
    Frame.Timestamp = TDateTime(46000.5);
    Frame.MediaKind = kind;
    Frame.RawFrameType = frameType;
  }
};

// A mobile device on the stream port, driven step by step.
class TTestDevice {
public:
  explicit TTestDevice(uint16_t port) : FClient(port) {}

  // Logs in and answers the result code (-1 when none came).
  int Login(const std::string& name, const std::string& password) {
    // Turns the password into the login digest, then copies it into the fixed-size array that the
    // auth packet builder takes.
    TMobileDeviceLoginDigest digest = TMobileDevicePasswordManager::MakeLoginDigest(password);
    uint8_t raw[StreamPasswordSize];
    std::copy(digest.begin(), digest.end(), raw);
    // -1 is returned both when sending fails and when no result packet comes.
    if (!Send(BuildStreamAuthPacket(name, raw))) return -1;
    std::string packet;
    // Reads the packet header plus two bytes. Byte 9 must be the result packet type, and byte 11
    // holds the result code that is returned.
    if (!Read(StreamPacketHeaderSize + 2, packet) || static_cast<uint8_t>(packet[9]) != sptResult) return -1;
    return static_cast<uint8_t>(packet[11]);
  }
  // Sends the bytes as one JPEG video packet under the given device name.
  bool SendJPEG(const std::string& name, const std::string& bytes) {
    return Send(BuildStreamMediaPacket(name, smtVideo, StreamFormats::VideoJPEG, bytes.data(), bytes.size()));
  }
  bool SendText(const std::string& text) { return Send(BuildStreamTextPacket(text)); }
  // The data of the next audio packet the service sends, with its format; false when none comes.
  bool ReadAudio(uint16_t& format, std::string& data) {
    std::string head;
    if (!Read(StreamPacketHeaderSize + StreamMediaHeaderSize, head)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    if (bytes[9] != sptMedia || bytes[10 + 33] != smtAudio) return false;
    format = static_cast<uint16_t>(bytes[10 + 34] << 8 | bytes[10 + 35]);
    // For example, length bytes 00 00 00 06 give 6, the size of the PCM body in the audio test.
    uint32_t len = static_cast<uint32_t>(bytes[46]) << 24 | static_cast<uint32_t>(bytes[47]) << 16 |
                   static_cast<uint32_t>(bytes[48]) << 8 | bytes[49];
    return Read(len, data);
  }
  void Close() { FClient.Close(); }

private:
  testing::TRawClient FClient;

  // Copies the packet into a string for the raw client.
  bool Send(const TBytes& packet) { return FClient.Send(std::string(packet.begin(), packet.end())); }
  // Blocks until exactly count bytes have arrived. It fails on a receive error, on the peer
  // closing, or on ReadTimeoutMs of silence.
  bool Read(size_t count, std::string& bytes) {
    bytes.resize(count);
    size_t done = 0;
    while (done < count) {
      pollfd p{FClient.Socket(), POLLIN, 0};
      if (poll(&p, 1, ReadTimeoutMs) <= 0) return false;
      ssize_t n = recv(FClient.Socket(), bytes.data() + done, count - done, 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

class HTTPServerTest : public ::testing::Test {
protected:
  const testkit::TTemporaryFolder Folder{"endpoints"};  // first: it outlives what uses it
  std::unique_ptr<TMobileCameraServerConfig> Config;
  TMobileDevicesManager Devices;
  // Shared by both servers: frames from devices on the stream port enter here, and GetStream
  // handlers register as its consumers. ConsumerCount counts those handlers.
  TStreamerInput FanOut;
  // Shared by both servers. Device connections raise events here, and each MonitorEvents handler
  // holds one notificator, counted by NotificatorCount.
  TMobileCameraDeviceEventManager Events;
  std::unique_ptr<TMobileCameraServerStreamServer> StreamServer;
  std::unique_ptr<TMobileCameraServerHTTPServer> Server;
  TCurlClient Client;

  // The manual clock is set first so that every timer starts from StartTick. The registry file is
  // redirected before Config->Load so the configuration is read from and written to the temporary
  // folder.
  void SetUp() override {
    TickSource::UseManual(StartTick);
    TRegistryStore::SetFileName(TRegistryRoot::HKEY_LOCAL_MACHINE, Folder.File("registry.db"));
    Config = std::make_unique<TMobileCameraServerConfig>();
    Config->Load();
    // Two active devices and one inactive one. The tests refer to them by these names and
    // passwords.
    AddDevice("Phone One", "first phone", "secret", true);
    // This device has an empty password. The tests show it accepts an empty or absent digest and
    // refuses any non-empty one.
    AddDevice("phone two", "second phone", "", true);
    AddDevice("Phone Zero", "switched off", "other", false);

    TStreamServerContext context;
    context.DevicesManager = &Devices;
    context.StreamerInput = &FanOut;
    context.EventManager = &Events;
    StreamServer = std::make_unique<TMobileCameraServerStreamServer>(context);
    // Port 0 lets the system pick a free port. StreamPort() reads back the one actually used.
    StreamServer->Port = 0;
    StreamServer->BindAddressV4 = "127.0.0.1";
    StreamServer->BindAddressV6 = "::1";
    StreamServer->SetActive(true);
    // A failed assert in SetUp skips the test body.
    ASSERT_TRUE(StreamServer->Listening());

    TMobileCameraServerHTTPPeers peers;
    peers.Config = Config.get();
    peers.DevicesManager = &Devices;
    peers.StreamerInput = &FanOut;
    peers.DeviceEventManager = &Events;
    peers.StreamServer = StreamServer.get();
    // Returns a fixed status for the admin listener, which GetStatus reports first: port 8650, SSL
    // port 0, active.
    peers.AdminServerStatus = [] { return TListenerStatus{8650, 0, true}; };
    Server = std::make_unique<TMobileCameraServerHTTPServer>(std::move(peers));
    Server->BindAddressV4 = "127.0.0.1";
    Server->BindAddressV6 = "::1";
    Server->AuthRequired = false;
    // No port is set, so the server binds to a free one. Port() asks for it.
    Server->SetActive(true);
    ASSERT_TRUE(Server->Active());
  }

  // Destroys the servers while the devices, fan-out and events they point to still exist. It then
  // clears the registry file name and returns to the system clock for later tests.
  void TearDown() override {
    Server.reset();
    StreamServer.reset();
    TRegistryStore::SetFileName(TRegistryRoot::HKEY_LOCAL_MACHINE, "");
    TickSource::UseSystem();
  }

  // The stored password is encrypted together with the device name. A failed add stops the test.
  void AddDevice(const std::string& name, const std::string& description, const std::string& password, bool active) {
    TMobileDeviceData data;
    data.General.Name = name;
    data.General.Description = description;
    data.General.Password = TMobileDevicePasswordManager::CryptPassword(
        TMobileDevicePasswordManagerOperation::dpEncrypt, name, password);
    data.General.Active = active;
    ASSERT_TRUE(Devices.AddOrUpdate(data));
  }

  // Applies a modified copy of the whole configuration, changing only this flag.
  void SetDoNotShowCameraList(bool value) {
    TMobileCameraServerConfigData data = Config->Data();
    data.Advanced.DoNotShowCameraList = value;
    Config->Apply(data);
  }

  // The digest a client puts in the Password parameter.
  static std::string Hash(const std::string& password) { return TMobileDevicePasswordManager::MakePasswordHash(password); }
  uint16_t Port() const { return Server->BoundPort(); }
  uint16_t StreamPort() const { return StreamServer->ListeningPort(); }
  // Extra header lines are passed to curl as given, for example a User-Agent.
  TCurlResult Get(const std::string& path, const std::vector<std::string>& headers = {}) {
    return Client.Request("http://127.0.0.1:" + std::to_string(Port()) + path, "GET", nullptr, headers);
  }
  TCurlResult Post(const std::string& path, const std::string& body) {
    return Client.Request("http://127.0.0.1:" + std::to_string(Port()) + path, "POST", &body);
  }
};

// The first two path segments choose the endpoint and are matched ignoring case. Further segments
// and a query string are ignored. Any other path gives a 404 with an empty body and Content-Length
// 0.
TEST_F(HTTPServerTest, PathsReachTheirEndpointsIgnoringCaseAndTheRestIsNotFound) {
  const std::string info = "VERSION=7.4.2.0\r\nVERSION_MAJOR=7\r\nVERSION_MINOR=4\r\nVERSION_RELEASE=2\r\nVERSION_BUGFIX=0\r\n";
  for (const char* path : {"/Server/GetInfo", "/server/getinfo", "/Server/GetInfo/anything/else", "/SERVER/GETINFO?x=1"}) {
    SCOPED_TRACE(path);
    TCurlResult result = Get(path);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, info);
  }
  // A single segment, an unknown second segment, or the right words in the wrong order all miss.
  for (const char* path : {"/", "/Server", "/Server/", "/Server/GetStatus", "/Network", "/MobileDevices",
                           "/MobileDevices/Unknown", "/Cameras/GetDevices", "/GetInfo/Server"}) {
    SCOPED_TRACE(path);
    TCurlResult result = Get(path);
    EXPECT_EQ(result.Status, 404);
    EXPECT_EQ(result.Header("Content-Length"), "0");
    EXPECT_EQ(result.Body, "");
  }
}

TEST_F(HTTPServerTest, GetStatusReportsTheThreeListenersInOrder) {
  TCurlResult result = Get("/Network/GetStatus");
  EXPECT_EQ(result.Status, 200);
  // The reported ports are the configured ones. Both servers were asked for port 0, so 0 is
  // reported here even though each is bound to a real port.
  EXPECT_EQ(result.Body,
            "ADMIN_SERVER_PORT=8650\r\nADMIN_SERVER_PORT_SSL=0\r\nADMIN_SERVER_ACTIVE=TRUE\r\n"
            "HTTP_SERVER_PORT=0\r\nHTTP_SERVER_PORT_SSL=0\r\nHTTP_SERVER_ACTIVE=TRUE\r\n"
            "STREAM_SERVER_PORT=0\r\nSTREAM_SERVER_PORT_SSL=0\r\nSTREAM_SERVER_ACTIVE=TRUE\r\n");
  // Asked to listen on a port that is taken, the stream server is not active, whatever was asked.
  StreamServer->SetActive(false);
  // Port() is the HTTP server's bound port, which is surely taken, so the stream server cannot
  // listen on it.
  StreamServer->Port = Port();
  StreamServer->SetActive(true);
  ASSERT_FALSE(StreamServer->Listening());
  std::string status = Get("/Network/GetStatus").Body;
  // The asked port is reported, together with ACTIVE=FALSE.
  EXPECT_NE(status.find("STREAM_SERVER_PORT=" + std::to_string(Port()) + "\r\n"), std::string::npos);
  EXPECT_NE(status.find("STREAM_SERVER_ACTIVE=FALSE\r\n"), std::string::npos);
}

TEST_F(HTTPServerTest, GetDevicesListsActiveDevicesUnlessHiddenFromForeignClients) {
  const std::string listed =
      "1_DEVICE_NAME=Phone One\r\n1_DEVICE_DESCRIPTION=first phone\r\n1_DEVICE_ACTIVE=TRUE\r\n"
      "2_DEVICE_NAME=phone two\r\n2_DEVICE_DESCRIPTION=second phone\r\n2_DEVICE_ACTIVE=TRUE\r\nCOUNT=2\r\n";
  struct Case {
    bool hidden;
    std::vector<std::string> headers;
    std::string body;
  };
  // The inactive device is never listed, and COUNT closes the list. When the list is hidden, only
  // a User-Agent equal to the accepted name, ignoring case, still gets it. A longer agent string
  // containing that name gets COUNT=0.
  const Case cases[] = {
      {false, {}, listed},
      {false, {"User-Agent: curl"}, listed},
      {true, {}, "COUNT=0\r\n"},
      {true, {"User-Agent: Mozilla/5.0 Telvaris"}, "COUNT=0\r\n"},
      {true, {"User-Agent: Telvaris"}, listed},
      {true, {"User-Agent: tElVaRiS"}, listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden ? "hidden" : "shown");
    SetDoNotShowCameraList(c.hidden);
    TCurlResult result = Get("/MobileDevices/GetDevices", c.headers);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, c.body);
  }
}

TEST_F(HTTPServerTest, DeviceChecksRefuseWithTheReasonPhraseAndNoBody) {
  const std::string good = "DeviceName=Phone%20One&Password=" + Hash("secret");
  struct Case {
    std::string query;
    long status;
    std::string reason;
  };
  // An unknown or inactive device gets 499 with its own reason. A wrong or missing digest gets
  // 401. The device without a password refuses a non-empty digest.
  const Case cases[] = {
      {"DeviceName=Nobody&Password=" + Hash("secret"), 499, "Device not found"},
      {"DeviceName=Phone%20Zero&Password=" + Hash("other"), 499, "Device deactivated"},
      {"DeviceName=Phone%20One&Password=" + Hash("wrong"), 401, "Unauthorized"},
      {"DeviceName=Phone%20One", 401, "Unauthorized"},
      {"DeviceName=phone%20two&Password=" + Hash("anything"), 401, "Unauthorized"},
  };
  // Each refusal is checked on all three device endpoints.
  for (const char* endpoint : {"GetStream", "GetGPS", "MonitorEvents"}) {
    for (const Case& c : cases) {
      std::string path = std::string("/MobileDevices/") + endpoint + "?" + c.query;
      SCOPED_TRACE(path);
      TCurlResult result = Get(path);
      EXPECT_EQ(result.Status, c.status);
      EXPECT_EQ(result.Reason, c.reason);
      EXPECT_EQ(result.Header("Content-Length"), "0");
      EXPECT_EQ(result.Body, "");
    }
  }
  // Without a device name GetStream and GetGPS refuse the request itself; MonitorEvents finds no device.
  for (const char* endpoint : {"GetStream", "GetGPS"}) {
    // No DeviceName at all: a 400 with an empty body.
    TCurlResult result = Get(std::string("/MobileDevices/") + endpoint + "?Password=" + Hash("secret"));
    EXPECT_EQ(result.Status, 400);
    EXPECT_EQ(result.Reason, "Bad Request");
    EXPECT_EQ(result.Header("Content-Length"), "0");
  }
  // With no query at all, MonitorEvents answers 499 rather than 400.
  TCurlResult events = Get("/MobileDevices/MonitorEvents");
  EXPECT_EQ(events.Status, 499);
  EXPECT_EQ(events.Reason, "Device not found");
  // The digest is compared ignoring case, the name too.
  std::string lower = Hash("secret");
  // Lower-cases the hex digest so the comparison below checks that case is ignored.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The parameter names in lower case and the device name in upper case are accepted as well.
  EXPECT_EQ(Get("/MobileDevices/GetGPS?devicename=PHONE%20ONE&password=" + lower).Status, 200);
  EXPECT_EQ(Get("/MobileDevices/GetGPS?" + good).Status, 200);
}

TEST_F(HTTPServerTest, GetGPSAnswersThePositionOnlyWhenTheDeviceHasOne) {
  const std::string path = "/MobileDevices/GetGPS?DeviceName=Phone%20One&Password=" + Hash("secret");
  EXPECT_EQ(Get(path).Body, "GPS_OK=FALSE\r\n");
  {
    // The manager is lockable, and Locate is used while it is held.
    std::lock_guard<TMobileDevicesManager> lock(Devices);
    Devices.Locate("Phone One")->SetPosition(TLatLngValues{-23.5f, 46.625f});
  }
  TCurlResult result = Get(path);
  EXPECT_EQ(result.Status, 200);
  // Coordinates are written with six decimals.
  EXPECT_EQ(result.Body, "GPS_OK=TRUE\r\nLATITUDE=-23.500000\r\nLONGITUDE=46.625000\r\n");
}

TEST_F(HTTPServerTest, GetStreamSendsTheWantedMediaAsPartsWithTheirMimeTypes) {
  TTestFrame jpeg(TMediaKind::mkVideo, VideoFrameTypes::JPEG, "jpeg-bytes");
  TTestFrame h264(TMediaKind::mkVideo, VideoFrameTypes::H264P, "h264-bytes");
  TTestFrame aac(TMediaKind::mkAudio, AudioFrameTypes::AAC, "aac-bytes");
  // A metadata frame. The expected part types below do not include it, so neither stream client
  // gets it.
  TTestFrame metadata(TMediaKind::mkMetadata, 1, "metadata");

  // Both kinds when Media is absent; the waiting picture first, as no frame has come yet (without
  // the JPEG codec library it is an empty picture).
  TMultipartClient both(Port(), "/MobileDevices/GetStream?DeviceName=Phone%20One&Password=" + Hash("secret"));
  EXPECT_EQ(both.Status, 200);
  EXPECT_EQ(both.Boundary, "--TelvarisBoundary");
  // A streaming answer carries no Content-Length.
  EXPECT_EQ(both.ContentLength, "<none>");
  std::optional<TPart> waiting = both.ReadPart();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->ContentType, "jpeg");
  EXPECT_EQ(waiting->Data, "");

  // Audio only, the list item in lower case: no waiting picture, no video.
  TMultipartClient audio(Port(), "/MobileDevices/GetStream?DeviceName=Phone%20One&Password=" + Hash("secret") +
                                     "&Media=%20audio%20");
  EXPECT_EQ(audio.Status, 200);
  // Waits until both handlers are consumers. Otherwise frames fed early could reach only one of
  // them.
  ASSERT_TRUE(WaitUntil([&] { return FanOut.ConsumerCount() == 2; }, WaitDeadline, "two stream consumers"));
  // Fed under the name in upper case, so the fan-out matches device names ignoring case.
  for (const TTestFrame* frame : {&jpeg, &aac, &metadata, &h264, &aac}) FanOut.InputMediaFrame("PHONE ONE", frame->Frame);

  // Four parts for the stream that takes both kinds: JPEG, AAC, H.264 P-frame, AAC. The metadata
  // frame is skipped.
  for (const char* type : {"jpeg", "audio/aac", "h.264/P-Frame", "audio/aac"}) {
    std::optional<TPart> part = both.ReadPart();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->ContentType, type);
  }
  for (int i = 0; i < 2; ++i) {
    std::optional<TPart> part = audio.ReadPart();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->ContentType, "audio/aac");
    EXPECT_EQ(part->Data, "aac-bytes");
  }
  // The audio-only stream got just the two AAC frames and nothing more, not even a waiting
  // picture.
  EXPECT_TRUE(audio.Silent(200));
}

TEST_F(HTTPServerTest, GetStreamForADeviceWithoutPasswordAndAnEmptyDigestStreams) {
  // An empty Password parameter works for the device that has no password.
  TMultipartClient stream(Port(), "/MobileDevices/GetStream?DeviceName=phone%20two&Password=&Media=Video");
  EXPECT_EQ(stream.Status, 200);
  std::optional<TPart> waiting = stream.ReadPart();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->ContentType, "jpeg");
}

TEST_F(HTTPServerTest, StreamsGiveTheirConsumerBackWhenTheClientGoesOrTheServerStops) {
  {
    TMultipartClient stream(Port(), "/MobileDevices/GetStream?DeviceName=Phone%20One&Password=" + Hash("secret"));
    ASSERT_TRUE(stream.ReadPart());
    EXPECT_EQ(FanOut.ConsumerCount(), 1);
    stream.Close();
    // The handler notices the closed client asynchronously, so the test waits for the count to
    // drop.
    EXPECT_TRUE(WaitUntil([&] { return FanOut.ConsumerCount() == 0; }, WaitDeadline, "no stream consumer left"));
  }
  TMultipartClient first(Port(), "/MobileDevices/GetStream?DeviceName=Phone%20One&Password=" + Hash("secret"));
  // No Password parameter at all is also accepted for the passwordless device.
  TMultipartClient second(Port(), "/MobileDevices/GetStream?DeviceName=phone%20two");
  ASSERT_TRUE(first.ReadPart());
  ASSERT_TRUE(second.ReadPart());
  EXPECT_EQ(FanOut.ConsumerCount(), 2);
  Server->SetActive(false);
  // Checked without waiting: stopping the server releases every consumer before SetActive returns.
  EXPECT_EQ(FanOut.ConsumerCount(), 0);
}

TEST_F(HTTPServerTest, MonitorEventsSendsKeepAlivesAboutOnceASecondBetweenTheDeviceEvents) {
  TMultipartClient events(Port(), "/MobileDevices/MonitorEvents?DeviceName=Phone%20One&Password=" + Hash("secret"));
  EXPECT_EQ(events.Status, 200);
  EXPECT_EQ(events.Boundary, "--TelvarisBoundary");
  std::optional<TPart> part = events.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->ContentType, "application/event");
  // The first keep-alive is sent as soon as the stream opens.
  EXPECT_EQ(part->Data, "EventType=KEEP_ALIVE\r\n");
  // The clock stands still: no further keep-alive.
  EXPECT_TRUE(events.Silent(200));
  // One tick short of a second: no keep-alive is due yet.
  TickSource::Advance(999);
  EXPECT_TRUE(events.Silent(200));
  // The 1000th tick makes the next keep-alive due.
  TickSource::Advance(1);
  part = events.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "EventType=KEEP_ALIVE\r\n");

  // The event for another device is not delivered, and "PHONE ONE" matches ignoring case. A start
  // with default coordinates is sent without Latitude and Longitude lines.
  Events.NotifyEvent(TMobileCameraDeviceEventStartStreaming("other phone", TLatLngValues{}));
  Events.NotifyEvent(TMobileCameraDeviceEventStartStreaming("PHONE ONE", TLatLngValues{12.25f, -7.5f}));
  Events.NotifyEvent(TMobileCameraDeviceEventEndStreaming("Phone One"));
  Events.NotifyEvent(TMobileCameraDeviceEventStartStreaming("Phone One", TLatLngValues{}));
  for (const char* expected : {"EventType=START_STREAMING\r\nLatitude=12.250000\r\nLongitude=-7.500000\r\n",
                               "EventType=END_STREAMING\r\n", "EventType=START_STREAMING\r\n"}) {
    part = events.ReadPart();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->ContentType, "application/event");
    EXPECT_EQ(part->Data, expected);
  }
  EXPECT_TRUE(events.Silent(200));
}

TEST_F(HTTPServerTest, AMonitorEventsClientThatNeverReadsGivesItsNotificatorBack) {
  Server->SetActive(false);
  // Both settings are changed while the server is stopped and then take effect on restart. An
  // unbounded queue leaves the send deadline as the only way this request can end.
  Server->ConnectionSettings.SendTimeoutMs = 300;
  Server->MaxQueuedEvents = std::numeric_limits<size_t>::max();
  Server->SetActive(true);
  // A client with a small receive window that asks and then reads nothing.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // A small receive buffer makes the server's writes block sooner.
  const int window = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The device without a password, asked with no Password parameter at all.
  const std::string request = "GET /MobileDevices/MonitorEvents?DeviceName=phone%20two HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  // Waits until the handler is registered, so the flood below reaches it.
  ASSERT_TRUE(WaitUntil([&] { return Events.NotificatorCount() == 1; }, WaitDeadline, "one event notificator"));
  // A flood far beyond what the socket buffers hold: the blocked write times out (on the tick
  // source) and the request ends.
  for (int i = 0; i < 100000 && Events.NotificatorCount() == 1; ++i) {
    Events.NotifyEvent(TMobileCameraDeviceEventStartStreaming("phone two", TLatLngValues{12.25f, -7.5f}));
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Each check moves the tick source past the 300 ms send timeout. The deadline is measured
        // in ticks, not wall time.
        TickSource::Advance(301);
        return Events.NotificatorCount() == 0;
      },
      WaitDeadline, "the blocked event request ended by its send deadline"));
  ::close(fd);

  // The backstop: a queue that grows past its bound ends the request, whose client sees the end.
  Server->MaxQueuedEvents = 100;
  TMultipartClient events(Port(), "/MobileDevices/MonitorEvents?DeviceName=phone%20two");
  ASSERT_TRUE(events.ReadPart());
  // Far more events than the bound of 100, so the queue exceeds it and the request ends.
  for (int i = 0; i < 20000; ++i) Events.NotifyEvent(TMobileCameraDeviceEventEndStreaming("phone two"));
  EXPECT_TRUE(WaitUntil([&] { return Events.NotificatorCount() == 0; }, WaitDeadline, "no event notificator left"));
  // Drains whatever was sent before the end. ReadPart gives nullopt once the server closes.
  while (events.ReadPart()) {
  }
}

TEST_F(HTTPServerTest, MonitorEventsFollowsARealDeviceConnection) {
  const std::string query = "?DeviceName=Phone%20One&Password=" + Hash("secret");
  TMultipartClient events(Port(), "/MobileDevices/MonitorEvents" + query);
  std::optional<TPart> part = events.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "EventType=KEEP_ALIVE\r\n");

  // A device that starts with its position: the start carries it, GetGPS reports it.
  {
    TTestDevice device(StreamPort());
    ASSERT_EQ(device.Login("Phone One", "secret"), StreamResults::Accepted);
    // Position text with the coordinates as strings. It is the first thing the device sends after
    // login.
    ASSERT_TRUE(device.SendText(R"({"lat": "-23.5", "long": "46.625"})"));
    part = events.ReadPart();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->Data, "EventType=START_STREAMING\r\nLatitude=-23.500000\r\nLongitude=46.625000\r\n");
    EXPECT_EQ(Get("/MobileDevices/GetGPS" + query).Body, "GPS_OK=TRUE\r\nLATITUDE=-23.500000\r\nLONGITUDE=46.625000\r\n");
    // Closing the device sends END_STREAMING and clears its position for GetGPS.
    device.Close();
    part = events.ReadPart();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->Data, "EventType=END_STREAMING\r\n");
    EXPECT_EQ(Get("/MobileDevices/GetGPS" + query).Body, "GPS_OK=FALSE\r\n");
  }
  // A device that starts with a frame: no coordinates, and a connected device without a position
  // has none to report. Its frames reach a GetStream client.
  TMultipartClient stream(Port(), "/MobileDevices/GetStream" + query);
  ASSERT_TRUE(stream.ReadPart());  // the waiting picture
  TTestDevice device(StreamPort());
  ASSERT_EQ(device.Login("Phone One", "secret"), StreamResults::Accepted);
  // The device starts with a frame instead of a position, so the start event carries no
  // coordinates.
  ASSERT_TRUE(device.SendJPEG("Phone One", "picture"));
  part = events.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "EventType=START_STREAMING\r\n");
  EXPECT_EQ(Get("/MobileDevices/GetGPS" + query).Body, "GPS_OK=FALSE\r\n");
  part = stream.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->ContentType, "jpeg");
  EXPECT_EQ(part->Data, "picture");
  // The previous keep-alive was at the stream's start, so a full second of ticks makes the next
  // one due.
  TickSource::Advance(1000);
  part = events.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "EventType=KEEP_ALIVE\r\n");
}

TEST_F(HTTPServerTest, SendAudioStreamChecksEverythingBeforeRelayingTheBodyToTheDevice) {
  // Built with an explicit length so the zero bytes stay in the body.
  const std::string pcm("\x01\x00\xff\x7f\x00\x80", 6);
  struct Case {
    std::string query;
    std::string body;
  };
  // Every refusal on this endpoint is a 400, unlike the 499 and 401 of the GET endpoints. This
  // includes a correct device with an empty body.
  const Case refused[] = {
      {"", pcm},
      {"?DeviceName=Phone%20One", pcm},
      {"?Password=" + Hash("secret"), pcm},
      {"?DeviceName=Nobody&Password=", pcm},
      {"?DeviceName=Phone%20Zero&Password=" + Hash("other"), pcm},
      {"?DeviceName=Phone%20One&Password=" + Hash("wrong"), pcm},
      {"?DeviceName=phone%20two&Password=" + Hash("x"), pcm},
      {"?DeviceName=Phone%20One&Password=" + Hash("secret"), ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.query + " with " + std::to_string(c.body.size()) + " bytes");
    TCurlResult result = Post("/MobileDevices/SendAudioStream" + c.query, c.body);
    EXPECT_EQ(result.Status, 400);
    EXPECT_EQ(result.Reason, "Bad Request");
    EXPECT_EQ(result.Header("Content-Length"), "0");
  }
  // Accepted also while the device is not connected.
  EXPECT_EQ(Post("/MobileDevices/SendAudioStream?DeviceName=phone%20two&Password=", pcm).Status, 200);
  {
    // The body is asked for only after the check: a refused client is never invited to send it.
    testing::TRawClient raw(Port());
    // The huge Content-Length with an expect-continue header asks the server to invite the body.
    // The answer must be a 400 with no "100 Continue" before it, and then the connection closes.
    ASSERT_TRUE(raw.Send("POST /MobileDevices/SendAudioStream?DeviceName=Phone%20One&Password=" + Hash("wrong") +
                         " HTTP/1.1\r\nContent-Length: 10000000\r\nExpect: 100-continue\r\n\r\n"));
    const std::string answer = raw.ReadToClose();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400");
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
  }

  TTestDevice device(StreamPort());
  ASSERT_EQ(device.Login("Phone One", "secret"), StreamResults::Accepted);
  // The device name in upper case still reaches the logged-in device.
  TCurlResult result = Post("/MobileDevices/SendAudioStream?DeviceName=PHONE%20ONE&Password=" + Hash("secret"), pcm);
  EXPECT_EQ(result.Status, 200);
  uint16_t format = 0;
  std::string data;
  // The body reaches the device unchanged as one audio packet in 8 kHz mono 16-bit PCM format.
  ASSERT_TRUE(device.ReadAudio(format, data));
  EXPECT_EQ(format, StreamFormats::AudioPCM8kMono16);
  EXPECT_EQ(data, pcm);
}

// Idle streams sleep until something happens. On the real clock a stream that has just sent its
// waiting picture has nothing due for 900 ms (and an event stream nothing for 1000 ms until its next
// keep-alive), so each of these answers coming within a fraction of that shows that the handler was
// woken by the event itself rather than by its next due time or a polling step.
TEST_F(HTTPServerTest, IdleStreamsWakeAtOnceOnAFrameAnEventTheClientLeavingOrTheServerStopping) {
  // Uses the real clock for this test only. TearDown restores it anyway.
  TickSource::UseSystem();
  // Well under the 900 ms and 1000 ms a handler would otherwise sleep.
  constexpr auto Prompt = std::chrono::milliseconds(300);
  using TClock = std::chrono::steady_clock;
  const std::string stream = "/MobileDevices/GetStream?DeviceName=Phone%20One&Password=" + Hash("secret");
  TTestFrame jpeg(TMediaKind::mkVideo, VideoFrameTypes::JPEG, "fresh-frame");

  TMultipartClient viewer(Port(), stream);
  ASSERT_TRUE(viewer.ReadPart());  // the waiting picture; the next is 900 ms away
  auto start = TClock::now();
  FanOut.InputMediaFrame("Phone One", jpeg.Frame);
  std::optional<TPart> part = viewer.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "fresh-frame");
  // The frame came long before the next waiting picture was due.
  EXPECT_LT(TClock::now() - start, Prompt);

  TMultipartClient events(Port(), "/MobileDevices/MonitorEvents?DeviceName=Phone%20One&Password=" + Hash("secret"));
  ASSERT_TRUE(events.ReadPart());  // the first keep-alive
  start = TClock::now();
  Events.NotifyEvent(TMobileCameraDeviceEventEndStreaming("Phone One"));
  part = events.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "EventType=END_STREAMING\r\n");
  EXPECT_LT(TClock::now() - start, Prompt);

  // The client goes: its consumer is given back before anything would have been written again.
  TMultipartClient leaving(Port(), stream);
  ASSERT_TRUE(leaving.ReadPart());
  // The viewer from above and this new client.
  ASSERT_EQ(FanOut.ConsumerCount(), 2);
  start = TClock::now();
  leaving.Close();
  ASSERT_TRUE(WaitUntil([&] { return FanOut.ConsumerCount() == 1; }, WaitDeadline, "one stream consumer"));
  EXPECT_LT(TClock::now() - start, Prompt);

  // The server stops: every sleeping handler ends at once.
  start = TClock::now();
  Server->SetActive(false);
  // No wait: the count is already 0 when SetActive returns.
  EXPECT_EQ(FanOut.ConsumerCount(), 0);
  EXPECT_LT(TClock::now() - start, Prompt);
}

TEST_F(HTTPServerTest, ASleepingStreamStillSendsItsWaitingPictureAtItsPace) {
  TTestFrame jpeg(TMediaKind::mkVideo, VideoFrameTypes::JPEG, "frame");
  TMultipartClient viewer(Port(), "/MobileDevices/GetStream?DeviceName=Phone%20One&Password=" + Hash("secret"));
  std::optional<TPart> part = viewer.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "");  // the waiting picture (empty without the JPEG codec library)
  // One tick before the 900 ms pace of the waiting picture, nothing comes. The next tick brings
  // it.
  TickSource::Advance(899);
  EXPECT_TRUE(viewer.Silent(100));
  TickSource::Advance(1);
  ASSERT_TRUE(viewer.ReadPart());

  // A frame, then silence: the next waiting picture comes only once the device has been silent for
  // more than 5000 ms.
  FanOut.InputMediaFrame("Phone One", jpeg.Frame);
  part = viewer.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "frame");
  // After a real frame, 5000 ticks are not enough. The 5001st tick brings a waiting picture, and
  // from then on the 900 tick pace applies again.
  TickSource::Advance(5000);
  EXPECT_TRUE(viewer.Silent(100));
  TickSource::Advance(1);
  part = viewer.ReadPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Data, "");
  TickSource::Advance(899);
  EXPECT_TRUE(viewer.Silent(100));
  TickSource::Advance(1);
  ASSERT_TRUE(viewer.ReadPart());
}

}  // namespace
}  // namespace roamlens
