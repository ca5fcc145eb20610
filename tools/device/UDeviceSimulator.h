#pragma once
// A simulated mobile device: logs in on the service's stream port, films drawn pictures at a set
// rate, reports its position, takes in the audio the service sends and reconnects when asked.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "UDevicePicture.h"

namespace roamlens {

// What the simulated device does, as the command line sets it.
struct TDeviceSimulatorOptions {
  std::string Host = "127.0.0.1";
  uint16_t Port = 8652;
  bool Tls = false;
  std::string TlsCaFile;  // verify the service against these certificates; empty: no verification
  std::string DeviceName;
  std::string Password;  // plain; only its login digest leaves the program
  bool SkipLogin = false;  // stream at once without an authentication packet
  double FramesPerSecond = 10;
  uint64_t FrameCount = 0;  // 0: no limit
  double DurationSeconds = 0;  // 0: no limit
  TDevicePictureSettings Picture;
  bool SendPosition = false;
  double Latitude = 0;
  double Longitude = 0;
  uint32_t PositionIntervalMs = 5000;  // 0: once per connection
  std::string AudioFile;  // received PCM is appended here; empty: one line per audio packet
  std::string SaveSentFolder;  // each picture sent is also written here as sent-NNNNNN.jpg/.h264
  bool PrintResults = false;
  bool Reconnect = false;
  uint32_t ReconnectDelayMs = 1000;
  uint32_t LoginTimeoutMs = 5000;
  bool Quiet = false;
};

// Exit codes of the simulator.
namespace DeviceExitCodes {
constexpr int Ok = 0;
constexpr int Usage = 1;
constexpr int ConnectFailed = 2;
constexpr int LoginRefused = 3;
constexpr int ConnectionLost = 4;
constexpr int EncoderFailed = 5;
}  // namespace DeviceExitCodes

// Reads the command line into Options. False with Error (or with Help set for --help).
bool ParseDeviceSimulatorOptions(const std::vector<std::string>& Args, TDeviceSimulatorOptions& Options, bool& Help,
                                 std::string& Error);
std::string DeviceSimulatorUsage();

// Counters of one simulator run.
struct TDeviceSimulatorStats {
  uint64_t Connections = 0;
  uint64_t FramesSent = 0;
  uint64_t FrameBytesSent = 0;
  uint64_t PositionsSent = 0;
  uint64_t AudioPackets = 0;
  uint64_t AudioBytes = 0;
  uint64_t Results[3] = {0, 0, 0};  // accepted, refused, wrong password
  uint64_t OtherResults = 0;
};

class TDeviceSimulator {
public:
  explicit TDeviceSimulator(TDeviceSimulatorOptions Options);

  // Runs until the frame count or duration is reached, Stop is called or the connection ends (for
  // good, without --reconnect). Answers one of DeviceExitCodes.
  int Run();
  // Any thread (a signal handler included).
  void Stop() { FStop.store(true); }
  const TDeviceSimulatorStats& Stats() const { return FStats; }

private:
  enum class TSessionEnd { seDone, seConnectFailed, seRefused, seWrongPassword, seLost, seEncoderFailed };
  TSessionEnd RunSession(TDevicePictureSource& Pictures);
  bool WaitBeforeRetry();
  bool Finished() const;
  void PrintSummary() const;
  void SaveSentPicture(const TBytes& Picture, uint16_t Format) const;

  TDeviceSimulatorOptions FOptions;
  TDeviceSimulatorStats FStats;
  std::atomic<bool> FStop{false};
  double FStartSeconds = 0;
};

}  // namespace roamlens
