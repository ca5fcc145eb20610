#pragma once
// The fan-out benchmark's load: devices that send prepared JPEG frames at a set rate to a stream port,
// and viewers that read the frames back as multipart GetStream answers, with the target process's CPU
// time and peak memory taken over a measured window.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "UBaseTypes.h"

namespace roamlens {

// A registered device the benchmark streams as.
struct TBenchDevice {
  std::string Name;
  std::string Password;  // plain
};

// Where the devices and viewers connect, and the process that serves them.
struct TFanoutTarget {
  std::string Host = "127.0.0.1";
  uint16_t StreamPort = 0;
  uint16_t HttpPort = 0;
  pid_t Pid = 0;  // whose CPU time and memory are measured
};

// The size and pace of the load.
struct TFanoutLoadSettings {
  std::vector<TBenchDevice> Devices;
  int ViewersPerDevice = 4;
  double FramesPerSecond = 15;
  double WarmupSeconds = 2;
  double MeasureSeconds = 10;
  // Threads that hold the viewers, each on an epoll set of its own.
  int LoadThreads = 4;
  // The JPEG frames each device sends in turn.
  std::vector<TBytes> Frames;
};

// What one load run measured.
struct TFanoutResult {
  std::string Error;  // empty when the run took place
  double WindowSeconds = 0;
  uint64_t FramesSent = 0;  // by all devices within the window
  uint64_t FramesDeliveredOfSent = 0;  // of those, to all viewers, whenever they arrived
  uint64_t FramesDelivered = 0;  // to all viewers within the window
  uint64_t BytesDelivered = 0;
  uint64_t OtherParts = 0;  // parts that were none of the frames sent (waiting pictures)
  double CpuSeconds = -1;  // the target's, within the window
  int64_t PeakMemoryKB = -1;  // the target's VmHWM at the end of the window
  int64_t Threads = -1;  // the target's threads at the end of the window
  // Device-to-viewer latency of the frames sent within the window (from the send time each frame
  // carries to the arrival of its last byte), in milliseconds; negative without samples.
  uint64_t LatencySamples = 0;
  double LatencyP50Ms = -1;
  double LatencyP99Ms = -1;
};

// Connects the viewers, then logs the devices in and streams for the warm-up and the measured window.
// The frames must have room for a send stamp (WithSendStampRoom) for latencies to be measured.
TFanoutResult RunFanoutLoad(const TFanoutTarget& Target, const TFanoutLoadSettings& Settings);

// Idle clients of a device that does not stream: GetStream viewers (waiting pictures only) or
// MonitorEvents clients (keep-alives only), or none at all.
struct TIdleLoadSettings {
  TBenchDevice Device;
  int Clients = 0;
  bool Events = false;
  double WarmupSeconds = 5;
  double MeasureSeconds = 60;
};

// What an idle run measured of the target.
struct TIdleResult {
  std::string Error;  // empty when the run took place
  double WindowSeconds = 0;
  double ScheduledSeconds = -1;  // CPU time of its threads within the window (scheduler counters)
  double CpuSeconds = -1;  // the same from the clock-tick CPU times
  int64_t Threads = -1;
  int64_t ResidentKB = -1;
  int64_t PeakMemoryKB = -1;
  uint64_t BytesReceived = 0;  // by all clients within the window
};

TIdleResult RunIdleLoad(const TFanoutTarget& Target, const TIdleLoadSettings& Settings);

}  // namespace roamlens
