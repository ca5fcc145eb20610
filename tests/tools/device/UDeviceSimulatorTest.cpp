/*
 * Runs the device simulator against FakeStreamService, a loopback stream server that decodes
 * packets with the service's own protocol object and records what each connection sent. Each
 * test's script answers as the service would (login results, audio) or closes the connection, and
 * decides from the snapshot it is given. Because a simulator run returns as soon as its last
 * packet is written, tests read the record through ConnectionsOnceEnded, which waits until the
 * service has read those connections to their end. The command-line test checks
 * ParseDeviceSimulatorOptions on its own, with no connection.
 */
#include "UDeviceSimulator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UMobileDevicePasswordManager.h"
#include "UNativeLibraries.h"
#include "UStreamProtocol.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

// What a fake service saw on one device connection.
struct Seen {
  // Each list is in arrival order; frameDevices, frames and frameTypes hold one entry per media
  // frame, at the same index.
  std::vector<std::string> authHashes;
  std::vector<std::string> frameDevices;
  std::vector<TBytes> frames;
  std::vector<uint16_t> frameTypes;
  std::vector<std::string> texts;
};

// A stream port on 127.0.0.1 served by the service's own protocol object. Each connection runs Script
// after every packet batch; the script may answer or end the connection.
class FakeStreamService {
public:
  using TScript = std::function<bool(TStreamProtocol& protocol, const Seen& seen, int connection)>;

  explicit FakeStreamService(TScript script) : FScript(std::move(script)) {
    // Bound to port 0 on the loopback address, so the system chooses a free port, which
    // getsockname then reads back.
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t len = sizeof(address);
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &len);
    FPort = ntohs(address.sin_port);
    ::listen(FListener, 4);
    FThread = std::thread([this] { Serve(); });
  }
  // Closing the listener makes accept fail, which ends Serve so the join can return.
  ~FakeStreamService() {
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
  }

  uint16_t Port() const { return FPort; }
  std::vector<Seen> Connections() {
    std::lock_guard<std::mutex> g(FLock);
    return FSeen;
  }
  // What was seen once `count` connections have been read to their end: a device's run returns as soon as
  // its last packet is written, before this side has read it.
  std::vector<Seen> ConnectionsOnceEnded(size_t count) {
    std::unique_lock<std::mutex> g(FLock);
    // Returns after 60 s even if fewer connections have ended, with whatever was seen by then.
    FEndedChanged.wait_for(g, std::chrono::seconds(60), [&] { return FEnded >= count; });
    return FSeen;
  }

private:
  void Serve() {
    // Connections are served one at a time on this thread; n is the index the script receives, 0
    // for the first accepted.
    for (int n = 0;; ++n) {
      const int s = ::accept(FListener, nullptr, nullptr);
      if (s < 0) return;
      {
        std::lock_guard<std::mutex> g(FLock);
        // The record is added at accept time, so Connections counts a connection before it sends
        // anything; the callbacks below write to back(), the current connection's record.
        FSeen.emplace_back();
      }
      TStreamProtocol protocol;
      // MSG_NOSIGNAL keeps a write to a device that has hung up from raising SIGPIPE.
      protocol.OnSendData = [s](TStreamProtocol&, const uint8_t* data, int32_t len) { ::send(s, data, static_cast<size_t>(len), MSG_NOSIGNAL); };
      protocol.OnAuth = [&](TStreamProtocol&, const std::string&, const std::string& hash) {
        std::lock_guard<std::mutex> g(FLock);
        FSeen.back().authHashes.push_back(hash);
      };
      protocol.OnMediaFrame = [&](TStreamProtocol&, const std::string& name, const TMediaFrame& frame) {
        std::lock_guard<std::mutex> g(FLock);
        FSeen.back().frameDevices.push_back(name);
        const auto* bytes = static_cast<const uint8_t*>(frame.Data);
        FSeen.back().frames.emplace_back(bytes, bytes + frame.Len);
        FSeen.back().frameTypes.push_back(frame.VideoFrameType());
      };
      protocol.OnMessage = [&](TStreamProtocol&, const std::string& text) {
        std::lock_guard<std::mutex> g(FLock);
        FSeen.back().texts.push_back(text);
      };
      TBytes pending;
      uint8_t chunk[65536];
      for (;;) {
        const ssize_t got = ::recv(s, chunk, sizeof(chunk), 0);
        if (got <= 0) break;
        pending.insert(pending.end(), chunk, chunk + got);
        // InputData reports how many bytes it consumed, or a negative value on bad input, which
        // ends the connection; unconsumed bytes, such as half a packet, stay in pending for the
        // next read.
        const int32_t used = protocol.InputData(pending.data(), static_cast<int32_t>(pending.size()));
        if (used < 0) break;
        pending.erase(pending.begin(), pending.begin() + used);
        Seen snapshot;
        {
          std::lock_guard<std::mutex> g(FLock);
          // A copy, so the script reads it without holding the lock.
          snapshot = FSeen.back();
        }
        if (!FScript(protocol, snapshot, n)) break;
      }
      ::close(s);
      {
        std::lock_guard<std::mutex> g(FLock);
        // Counted only after the socket is closed, which is what ConnectionsOnceEnded waits on.
        ++FEnded;
      }
      FEndedChanged.notify_all();
    }
  }

  TScript FScript;
  int FListener = -1;
  uint16_t FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FEndedChanged;
  size_t FEnded = 0;
  std::vector<Seen> FSeen;
};

// Settings shared by the tests: a high frame rate and small pictures keep runs short, and Quiet
// keeps console output off.
TDeviceSimulatorOptions Options(uint16_t port) {
  TDeviceSimulatorOptions o;
  o.Port = port;
  o.DeviceName = "Phone 1";
  o.Password = "secret";
  o.FramesPerSecond = 200;
  o.Picture.Width = 160;
  o.Picture.Height = 120;
  o.Quiet = true;
  return o;
}

TEST(DeviceSimulator, LogsInWithTheRegistryDigestThenSendsPicturesAndItsPosition) {
  FakeStreamService service([&](TStreamProtocol& protocol, const Seen& seen, int) {
    // Acts once, on the first login and before anything else has arrived.
    if (seen.authHashes.size() == 1 && seen.frames.empty() && seen.texts.empty()) {
      // Audio ahead of the login answer: the device has taken it in by the time it streams.
      const TBytes pcm(320, 1);
      protocol.SendAudio(pcm.data(), 320, StreamFormats::AudioPCM8kMono16);
      protocol.SendAudio(pcm.data(), 160, StreamFormats::AudioPCM8kMono16);
      protocol.SendResultMsg(StreamResults::CommandAuth, StreamResults::Accepted);
    }
    return true;
  });
  TDeviceSimulatorOptions o = Options(service.Port());
  o.FrameCount = 12;
  o.SendPosition = true;
  o.Latitude = 52.5;
  o.Longitude = -13.25;
  const testkit::TTemporaryFolder folder{"device-audio"};
  const std::string audio = folder.File("received.pcm");
  o.AudioFile = audio;
  TDeviceSimulator simulator(o);
  EXPECT_EQ(simulator.Run(), DeviceExitCodes::Ok);

  // Waits for the service's side, since Run may return before the last frames were read.
  const std::vector<Seen> seen = service.ConnectionsOnceEnded(1);
  ASSERT_EQ(seen.size(), 1u);
  // The device logs in with MakePasswordHash of its password, sent exactly once.
  EXPECT_EQ(seen[0].authHashes, std::vector<std::string>{TMobileDevicePasswordManager::MakePasswordHash("secret")});
  ASSERT_EQ(seen[0].frames.size(), 12u);
  EXPECT_EQ(seen[0].frameDevices.front(), "Phone 1");
  EXPECT_EQ(seen[0].frames[0][0], 0xFF);
  EXPECT_EQ(seen[0].frames[0][1], 0xD8);  // JPEG start of image
  EXPECT_EQ(seen[0].frameTypes[0], VideoFrameTypes::JPEG);
  EXPECT_NE(seen[0].frames[0], seen[0].frames[1]) << "the pictures move";
  ASSERT_FALSE(seen[0].texts.empty());
  EXPECT_EQ(seen[0].texts[0], "{\"lat\":52.500000,\"long\":-13.250000}");

  EXPECT_EQ(simulator.Stats().Results[0], 1u);
  EXPECT_EQ(simulator.Stats().FramesSent, 12u);
  // Two packets of 320 and 160 bytes give 480 bytes, all of which the simulator writes to
  // AudioFile.
  EXPECT_EQ(simulator.Stats().AudioPackets, 2u);
  EXPECT_EQ(simulator.Stats().AudioBytes, 480u);
  EXPECT_EQ(std::filesystem::file_size(audio), 480u);
}

TEST(DeviceSimulator, StreamsH264ThroughTheCodecLibrary) {
  LoadNativeLibraries();
  SelectH264Codecs();
  // Skipped, not failed, when no encoder can be loaded.
  if (!SelectedH264Encoder().Available) GTEST_SKIP() << "the H.264 codec library is not in the program folder";
  FakeStreamService service([&](TStreamProtocol& protocol, const Seen& seen, int) {
    if (seen.authHashes.size() == 1 && seen.frames.empty()) protocol.SendResultMsg(StreamResults::CommandAuth, StreamResults::Accepted);
    return true;
  });
  TDeviceSimulatorOptions o = Options(service.Port());
  o.FrameCount = 10;
  o.Picture.Codec = TDevicePictureCodec::pcH264;
  TDeviceSimulator simulator(o);
  EXPECT_EQ(simulator.Run(), DeviceExitCodes::Ok);
  const std::vector<Seen> seen = service.ConnectionsOnceEnded(1);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_FALSE(seen[0].frameTypes.empty());
  EXPECT_EQ(seen[0].frameTypes[0], VideoFrameTypes::H264I);
  EXPECT_NE(std::find(seen[0].frameTypes.begin(), seen[0].frameTypes.end(), VideoFrameTypes::H264P), seen[0].frameTypes.end());
}

TEST(DeviceSimulator, RefusedLoginsEndTheRunUnlessAskedToTryAgain) {
  struct Case {
    uint8_t code;
    bool reconnect;
    int exitCode;
    size_t connections;
  };
  const Case cases[] = {
      {StreamResults::WrongPassword, false, DeviceExitCodes::LoginRefused, 1},
      {StreamResults::WrongPassword, true, DeviceExitCodes::LoginRefused, 1},
      {StreamResults::Refused, false, DeviceExitCodes::LoginRefused, 1},
      // Refused while the device is still taken: the second attempt finds it free.
      {StreamResults::Refused, true, DeviceExitCodes::Ok, 2},
  };
  for (const Case& c : cases) {
    FakeStreamService service([&](TStreamProtocol& protocol, const Seen& seen, int connection) {
      // Only the first login packet, before any frames, is answered; the first connection gets the
      // case's code and is closed, later ones are accepted and kept.
      if (seen.authHashes.size() != 1 || !seen.frames.empty()) return true;
      // Connection 0 gets the case's code; later connections are accepted.
      protocol.SendResultMsg(StreamResults::CommandAuth, connection == 0 ? c.code : StreamResults::Accepted);
      return connection != 0;
    });
    TDeviceSimulatorOptions o = Options(service.Port());
    o.FrameCount = 3;
    o.Reconnect = c.reconnect;
    o.ReconnectDelayMs = 10;
    TDeviceSimulator simulator(o);
    EXPECT_EQ(simulator.Run(), c.exitCode) << int(c.code) << c.reconnect;
    // Connections, not ConnectionsOnceEnded: a record exists from accept, so this counts the
    // attempts made.
    EXPECT_EQ(service.Connections().size(), c.connections) << int(c.code) << c.reconnect;
  }
}

TEST(DeviceSimulator, ADroppedConnectionIsResumedWithReconnect) {
  FakeStreamService service([&](TStreamProtocol& protocol, const Seen& seen, int connection) {
    if (seen.authHashes.size() == 1 && seen.frames.empty())
      protocol.SendResultMsg(StreamResults::CommandAuth, StreamResults::Accepted);
    // The first connection is dropped once three frames have arrived; the simulator must log in
    // again and finish on the second.
    return !(connection == 0 && seen.frames.size() >= 3);
  });
  TDeviceSimulatorOptions o = Options(service.Port());
  o.FrameCount = 20;
  o.Reconnect = true;
  o.ReconnectDelayMs = 10;
  TDeviceSimulator simulator(o);
  EXPECT_EQ(simulator.Run(), DeviceExitCodes::Ok);
  const std::vector<Seen> seen = service.ConnectionsOnceEnded(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].authHashes.size(), 1u) << "logs in again";
  EXPECT_EQ(simulator.Stats().Connections, 2u);
}

TEST(DeviceSimulator, NothingListeningEndsWithACleanError) {
  uint16_t port = 0;
  {
    // Built and destroyed just to obtain a loopback port that nothing listens on any more.
    FakeStreamService closed([](TStreamProtocol&, const Seen&, int) { return false; });
    port = closed.Port();
  }
  TDeviceSimulatorOptions o = Options(port);
  TDeviceSimulator simulator(o);
  testing::internal::CaptureStderr();
  EXPECT_EQ(simulator.Run(), DeviceExitCodes::ConnectFailed);
  // The failure is reported on stderr, naming the address and port tried.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot connect to 127.0.0.1:"), std::string::npos);
}

TEST(DeviceSimulator, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* error;
  };
  // Each error is a piece of text the parser's message must contain; the accepted case's empty
  // piece is found in any message.
  const Case cases[] = {
      {{"--device", "A", "--port=9000", "--fps", "25", "--codec", "h264", "--position", "1.5,-2"}, true, ""},
      {{"--port", "9000"}, false, "--device NAME is required"},
      {{"--device", "A", "--port", "70000"}, false, "--port: not a number"},
      {{"--device", "A", "--fps", "nan"}, false, "--fps"},
      {{"--device", "A", "--codec", "vp8"}, false, "--codec"},
      {{"--device", "A", "--position", "91,0"}, false, "--position"},
      {{"--device", "A", "--bogus"}, false, "unknown option --bogus"},
      {{"--device"}, false, "--device needs a value"},
  };
  for (const Case& c : cases) {
    TDeviceSimulatorOptions o;
    bool help = false;
    std::string error;
    // The message names the last argument so a failing case is easy to spot.
    EXPECT_EQ(ParseDeviceSimulatorOptions(c.args, o, help, error), c.ok) << c.args.back();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  TDeviceSimulatorOptions o;
  bool help = false;
  std::string error;
  ASSERT_TRUE(ParseDeviceSimulatorOptions(cases[0].args, o, help, error));
  EXPECT_EQ(o.Port, 9000);
  EXPECT_EQ(o.Picture.Codec, TDevicePictureCodec::pcH264);
  // "--position 1.5,-2" is read as latitude then longitude.
  EXPECT_DOUBLE_EQ(o.Longitude, -2);
  // --help makes the parser return false but set help.
  EXPECT_FALSE(ParseDeviceSimulatorOptions({"--help"}, o, help, error));
  EXPECT_TRUE(help);
}

}  // namespace
}  // namespace roamlens
