// roamlens-bench-fanout: how the service fans device frames out to GetStream viewers, against a
// minimal relay that moves the same bytes through loopback sockets in the same run.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "UBaselineRelay.h"
#include "UDevicePicture.h"
#include "UFanoutLoad.h"
#include "UNativeLibraries.h"
#include "UFanoutWire.h"
#include "UProcessStats.h"
#include "UWakeFloor.h"

namespace {

using namespace roamlens;

// Printed by --help and nothing else. The defaults it lists are the ones that ParseOptions and
// TOptions set.
const char Usage[] =
    "Usage: roamlens-bench-fanout [options]\n"
    "Streams JPEG frames from D devices to V GetStream viewers per device through a running service, then\n"
    "the same through a minimal loopback relay, and prints both with their ratio.\n"
    "\n"
    "  --pid PID              the service's process (CPU time and VmHWM are read from /proc/PID)\n"
    "  --host HOST            the service's address (default 127.0.0.1)\n"
    "  --stream-port PORT     its stream port (default 8652)\n"
    "  --http-port PORT       its HTTP API port (default 8651)\n"
    "  --device NAME:PASSWORD a registered, active device (repeat for more; the password may be empty)\n"
    "  --devices-file FILE    one NAME:PASSWORD a line (# starts a comment)\n"
    "  --device-count N       without --device: devices bench-1 .. bench-N without password (default 2)\n"
    "  --viewers N            viewers per device (default 4)\n"
    "  --fps N                frames per second per device (default 15)\n"
    "  --frame-kb N           JPEG frame size to aim at, in KiB (default 45)\n"
    "  --width N, --height N  picture size (default 1280 x 720)\n"
    "  --warmup SECONDS       before measuring (default 2)\n"
    "  --seconds SECONDS      measured window (default 10)\n"
    "  --sweep V1,V2,...      one run per total of viewers (say 100,1000,4000,10000), spread over the devices\n"
    "                         (at most one device per viewer); prints each and a summary of the ratios\n"
    "  --load-threads N       threads that hold the viewers, on epoll sets (default 4)\n"
    "  --relay-threads N      the relay's threads (default 4, as many as the service's stream loops)\n"
    "  --baseline-only        measure only the relay (no service needed)\n"
    "  --idle-viewers N       idle mode: N clients of the first device, which does not stream (0: none);\n"
    "                         reports the service's CPU share, threads and memory (--seconds defaults\n"
    "                         to 60 here); start a fresh service for each such run\n"
    "  --kind stream|events   the idle clients' request: GetStream (default) or MonitorEvents\n"
    "  --floor N              no service: N threads that each sleep in poll and send one part per pace\n"
    "                         over loopback, the least one thread per idle client costs this machine\n"
    "  --floor-loop N         no service: one thread that sends one part to each of N clients per pace,\n"
    "                         the least the sends themselves cost this machine\n"
    "  --part-bytes N, --pace-ms N   the floor's part size and pace (default 100 bytes, 1000 ms)\n"
    "  --help                 this text\n"
    "\n"
    "Frames carry their send time, so the fan-out run also reports the device-to-viewer latency.\n";

// The command line of a run.
struct TOptions {
  // Host, ports and Pid of the service under test, filled by ParseOptions.
  TFanoutTarget Service;
  TFanoutLoadSettings Load;
  // Used only when no --device or --devices-file named any device: bench-1 to bench-N are then
  // made up.
  int DeviceCount = 2;
  int Width = 1280;
  int Height = 720;
  double FrameKB = 45;
  bool BaselineOnly = false;
  // 0 or more selects idle mode, and 0 means a run with no clients at all.
  int IdleClients = -1;  // -1: the fan-out run
  bool IdleEvents = false;
  // Lets the idle and floor modes default to 60 s when --seconds was not given.
  bool SecondsGiven = false;
  // Above 0 selects the floor run, which needs no service.
  int FloorThreads = -1;  // the floor's clients
  // Once set by --floor-loop, this stays set even if a later --floor changes the count.
  bool FloorOneThread = false;
  // Held as double because it comes from ParseNumber; it is converted when RunWakeFloor is called.
  double FloorPartBytes = 100;
  double FloorPaceMs = 1000;
  std::vector<int> Sweep;  // total viewers of each run; empty: one run
  int RelayThreads = 4;
};

// Accepts only text that strtod consumes whole and that is finite and not negative. "1e3" gives
// 1000, while "", "12x", "-1" and "inf" are refused.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0) return false;
  value = v;
  return true;
}

// Splits at the first colon, so "cam:a:b" has password "a:b" and a name with no colon gets an
// empty password. Empty text, or text that starts with a colon (an empty name), is refused.
bool AddDevice(const std::string& text, std::vector<TBenchDevice>& devices) {
  const size_t colon = text.find(':');
  if (text.empty() || colon == 0) return false;
  devices.push_back({text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 1)});
  return true;
}

// Returns 1 so that callers can return its result as the exit code.
int Fail(const std::string& text) {
  std::fprintf(stderr, "roamlens-bench-fanout: %s\n", text.c_str());
  return 1;
}

// Parses the command line; a non-negative answer is the exit code to leave with.
int ParseOptions(int argc, char** argv, TOptions& o) {
  // Port defaults are set here, before any option is read, so that --stream-port and --http-port
  // can override them.
  o.Service.StreamPort = 8652;
  o.Service.HttpPort = 8651;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (name == "--baseline-only") {
      o.BaselineOnly = true;
      continue;
    }
    // Every option but --help and --baseline-only takes the next argument as its value, and ++i
    // skips past it.
    if (i + 1 >= argc) return Fail(name + " needs a value (see --help)");
    const std::string value = argv[++i];
    double n = 0;
    const bool numeric = ParseNumber(value, n);
    // True for a number with no fraction that is at most max. For example, --viewers 2.5 fails,
    // falls through every branch and reaches the error at the end.
    auto whole = [&](double max) { return numeric && n == std::floor(n) && n <= max; };
    if (name == "--host") {
      o.Service.Host = value;
    } else if (name == "--pid" && whole(1e9) && n > 0) {
      o.Service.Pid = static_cast<pid_t>(n);
    } else if (name == "--stream-port" && whole(65535) && n > 0) {
      o.Service.StreamPort = static_cast<uint16_t>(n);
    } else if (name == "--http-port" && whole(65535) && n > 0) {
      o.Service.HttpPort = static_cast<uint16_t>(n);
    } else if (name == "--device") {
      if (!AddDevice(value, o.Load.Devices)) return Fail("--device NAME:PASSWORD, not " + value);
    } else if (name == "--devices-file") {
      std::ifstream in(value);
      if (!in) return Fail("cannot read " + value);
      std::string line;
      while (std::getline(in, line)) {
        // Drops a trailing carriage return so that files with CRLF line ends parse.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!AddDevice(line, o.Load.Devices)) return Fail(value + ": NAME:PASSWORD a line, not " + line);
      }
    } else if (name == "--device-count" && whole(10000) && n > 0) {
      o.DeviceCount = static_cast<int>(n);
    } else if (name == "--viewers" && whole(100000) && n > 0) {
      o.Load.ViewersPerDevice = static_cast<int>(n);
    } else if (name == "--fps" && numeric && n > 0 && n <= 1000) {
      o.Load.FramesPerSecond = n;
    } else if (name == "--frame-kb" && numeric && n >= 1 && n <= 4096) {
      o.FrameKB = n;
    } else if (name == "--width" && whole(4096) && n >= 16) {
      o.Width = static_cast<int>(n);
    } else if (name == "--height" && whole(4096) && n >= 16) {
      o.Height = static_cast<int>(n);
    } else if (name == "--warmup" && numeric) {
      o.Load.WarmupSeconds = n;
    } else if (name == "--seconds" && numeric && n > 0) {
      o.Load.MeasureSeconds = n;
      o.SecondsGiven = true;
    } else if (name == "--idle-viewers" && whole(100000)) {
      o.IdleClients = static_cast<int>(n);
    } else if (name == "--floor" && whole(100000) && n > 0) {
      o.FloorThreads = static_cast<int>(n);
    } else if (name == "--floor-loop" && whole(100000) && n > 0) {
      o.FloorThreads = static_cast<int>(n);
      o.FloorOneThread = true;
    } else if (name == "--part-bytes" && whole(16 * 1024 * 1024) && n > 0) {
      o.FloorPartBytes = n;
    } else if (name == "--pace-ms" && whole(60000) && n > 0) {
      o.FloorPaceMs = n;
    } else if (name == "--sweep") {
      size_t at = 0;
      // The loop runs while at <= size, so a trailing comma yields an empty item, which fails.
      // "100,1000" takes 100, then 1000, and leaves at = 9, past the 8 characters.
      while (at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        double viewers = 0;
        if (!ParseNumber(value.substr(at, comma - at), viewers) || viewers < 1 || viewers > 100000 || viewers != std::floor(viewers))
          return Fail("--sweep takes totals of viewers such as 100,1000,4000,10000, not " + value);
        o.Sweep.push_back(static_cast<int>(viewers));
        at = comma + 1;
      }
    } else if (name == "--load-threads" && whole(64) && n > 0) {
      o.Load.LoadThreads = static_cast<int>(n);
    } else if (name == "--relay-threads" && whole(64) && n > 0) {
      o.RelayThreads = static_cast<int>(n);
    } else if (name == "--kind" && (value == "stream" || value == "events")) {
      o.IdleEvents = value == "events";
    } else {
      return Fail("bad option or value: " + name + " " + value + " (see --help)");
    }
  }
  // Only the relay-only and floor runs may go without the service's pid. Idle mode needs it as
  // much as the fan-out run does.
  if (!o.BaselineOnly && o.FloorThreads < 0 && o.Service.Pid == 0) return Fail("--pid PID of the running service is required (or --baseline-only)");
  // Made-up devices are added only when none was named. An explicit list therefore overrides
  // --device-count.
  if (o.Load.Devices.empty())
    for (int d = 1; d <= o.DeviceCount; ++d) o.Load.Devices.push_back({"bench-" + std::to_string(d), ""});
  // -1 tells main to go on with the run.
  return -1;
}

// Frames with as much grain as brings them nearest the wanted size; one second's worth, all different.
bool PrepareFrames(const TOptions& o, std::vector<TBytes>& frames, std::string& error) {
  // The wanted size in bytes, for example 45 KiB gives 46080.
  const size_t target = static_cast<size_t>(o.FrameKB * 1024);
  auto encodeWith = [&](int detail, int count, std::vector<TBytes>& out) {
    TDevicePictureSettings settings;
    settings.Width = o.Width;
    settings.Height = o.Height;
    settings.Detail = detail;
    settings.Label = "fan-out";
    TDevicePictureSource source(settings);
    if (!source.Open(error)) return false;
    out.clear();
    for (int i = 0; i < count; ++i) {
      uint16_t format = 0;
      TBytes frame;
      if (!source.Next(format, frame) || frame.empty()) {
        error = "the JPEG encoder failed";
        return false;
      }
      out.push_back(std::move(frame));
    }
    return true;
  };
  int low = 0, high = 100;
  std::vector<TBytes> probe;
  // A binary search over detail 0 to 100 that probes one frame per step. It finds the lowest
  // detail whose frame is at least target when sizes grow with detail, and it ends at 100 if even
  // that is smaller.
  while (low < high) {
    const int mid = (low + high) / 2;
    if (!encodeWith(mid, 1, probe)) return false;
    if (probe[0].size() < target)
      low = mid + 1;
    else
      high = mid;
  }
  // Compares the frame at low, which is at or above target, with the one at low - 1, which is
  // below, and keeps the nearer. For example, with target 46080, 47000 is 920 above and 45500 is
  // 580 below, so low - 1 wins.
  if (low > 0) {
    if (!encodeWith(low, 1, probe)) return false;
    const size_t above = probe[0].size();
    if (!encodeWith(low - 1, 1, probe)) return false;
    if (target - std::min(target, probe[0].size()) < above - std::min(above, target)) --low;
  }
  // Encodes ceil(fps) frames at the chosen detail, and never fewer than one: 15 fps gives 15
  // frames, and 7.5 gives 8.
  if (!encodeWith(low, std::max(1, static_cast<int>(std::ceil(o.Load.FramesPerSecond))), frames)) return false;
  // Each frame gets room for the send stamp, with a zero time until it is written.
  for (TBytes& frame : frames) frame = WithSendStampRoom(frame);
  return true;
}

// A thousand viewers need more descriptors than the usual soft limit; the relay inherits this.
void RaiseDescriptorLimit() {
  rlimit limit{};
  // Leaves the limit alone when it cannot be read or when the soft limit already equals the hard
  // one.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

// Idle mode uses only the first device. Its window defaults to 60 s unless --seconds was given.
int RunIdle(const TOptions& o) {
  TIdleLoadSettings settings;
  settings.Device = o.Load.Devices.front();
  settings.Clients = o.IdleClients;
  settings.Events = o.IdleEvents;
  settings.WarmupSeconds = o.Load.WarmupSeconds;
  settings.MeasureSeconds = o.SecondsGiven ? o.Load.MeasureSeconds : 60;
  std::printf("idle: %d %s clients of %s, %g s measured after %g s\n", settings.Clients,
              settings.Events ? "MonitorEvents" : "GetStream", settings.Device.Name.c_str(), settings.MeasureSeconds,
              settings.WarmupSeconds);
  std::fflush(stdout);
  const TIdleResult r = RunIdleLoad(o.Service, settings);
  if (!r.Error.empty()) return Fail("service: " + r.Error);
  // Turns seconds into a percentage of one core over the window, for example 0.6 s over 60 s gives
  // 1 %. A negative figure stays -1.
  auto share = [&](double seconds) { return seconds >= 0 ? 100.0 * seconds / r.WindowSeconds : -1.0; };
  std::printf("\n%-40s %14.3f\n", "CPU % of one core (scheduler counters)", share(r.ScheduledSeconds));
  std::printf("%-40s %14.3f\n", "CPU % of one core (clock ticks)", share(r.CpuSeconds));
  std::printf("%-40s %14lld\n", "threads", static_cast<long long>(r.Threads));
  std::printf("%-40s %14.1f\n", "resident memory VmRSS (MiB)", r.ResidentKB / 1024.0);
  std::printf("%-40s %14.1f\n", "peak memory VmHWM (MiB)", r.PeakMemoryKB / 1024.0);
  std::printf("%-40s %14.3f\n", "received by the clients (MB/s)", r.BytesReceived / r.WindowSeconds / 1e6);
  return 0;
}

// NaN when the denominator is not positive or the numerator is negative, and PrintRow then shows
// "-".
double Ratio(double a, double b) { return b > 0 && a >= 0 ? a / b : NAN; }

// A cell stays "-" when its value is negative. The service and ratio cells are filled only when a
// service run took place.
void PrintRow(const char* label, double service, double baseline, bool haveService, const char* format) {
  char s[32] = "-", b[32] = "-", r[32] = "-";
  if (haveService && service >= 0) std::snprintf(s, sizeof(s), format, service);
  if (baseline >= 0) std::snprintf(b, sizeof(b), format, baseline);
  const double ratio = Ratio(service, baseline);
  if (haveService && !std::isnan(ratio)) std::snprintf(r, sizeof(r), "%.2f", ratio);
  std::printf("%-30s %14s %14s %10s\n", label, s, b, r);
}

// One scale of a run: the service and the relay under the same load.
struct TScaleRow {
  int Viewers = 0;
  TFanoutResult Service;
  TFanoutResult Baseline;
};

// -1 when the window has no length, which PrintRow shows as "-".
double PerSecond(uint64_t n, const TFanoutResult& r) { return r.WindowSeconds > 0 ? n / r.WindowSeconds : -1.0; }

// Frames sent within the window that reached their viewers, whenever they arrived.
double DeliveredShare(const TFanoutResult& r, int viewersPerDevice) {
  // Every frame a device sends should reach each of its viewers. For example, 150 frames with 4
  // viewers expect 600 deliveries, and 540 delivered gives 90 %.
  const double expected = static_cast<double>(r.FramesSent) * viewersPerDevice;
  return expected > 0 ? 100.0 * r.FramesDeliveredOfSent / expected : -1.0;
}

double CpuMsPerMB(const TFanoutResult& r) {
  // Seconds times 1e9 over bytes is milliseconds per megabyte (1e3 ms per s, 1e6 bytes per MB).
  // For example, 0.5 s for 100e6 bytes gives 5 ms/MB.
  return r.BytesDelivered > 0 && r.CpuSeconds >= 0 ? r.CpuSeconds * 1e9 / r.BytesDelivered : -1;
}

void PrintScale(const TScaleRow& row, int viewersPerDevice, bool haveService) {
  const TFanoutResult& service = row.Service;
  const TFanoutResult& baseline = row.Baseline;
  std::printf("\n%-30s %14s %14s %10s\n", "", "service", "baseline", "ratio");
  PrintRow("delivered frames/s", PerSecond(service.FramesDelivered, service), PerSecond(baseline.FramesDelivered, baseline),
           haveService, "%.1f");
  PrintRow("delivered MB/s", PerSecond(service.BytesDelivered, service) / 1e6, PerSecond(baseline.BytesDelivered, baseline) / 1e6,
           haveService, "%.2f");
  PrintRow("frames delivered of sent (%)", DeliveredShare(service, viewersPerDevice), DeliveredShare(baseline, viewersPerDevice),
           haveService, "%.1f");
  PrintRow("other parts/s (waiting)", PerSecond(service.OtherParts, service), PerSecond(baseline.OtherParts, baseline),
           haveService, "%.1f");
  PrintRow("CPU seconds per second", service.CpuSeconds >= 0 ? service.CpuSeconds / service.WindowSeconds : -1,
           baseline.CpuSeconds / baseline.WindowSeconds, haveService, "%.3f");
  PrintRow("CPU ms per MB delivered", CpuMsPerMB(service), CpuMsPerMB(baseline), haveService, "%.2f");
  PrintRow("peak memory VmHWM (MiB)", service.PeakMemoryKB >= 0 ? service.PeakMemoryKB / 1024.0 : -1,
           baseline.PeakMemoryKB / 1024.0, haveService, "%.1f");
  PrintRow("threads", static_cast<double>(service.Threads), static_cast<double>(baseline.Threads), haveService, "%.0f");
  PrintRow("latency p50 (ms)", service.LatencyP50Ms, baseline.LatencyP50Ms, haveService, "%.2f");
  PrintRow("latency p99 (ms)", service.LatencyP99Ms, baseline.LatencyP99Ms, haveService, "%.2f");
  std::fflush(stdout);
}

// The sweep's ratios, service to relay, one line per scale.
void PrintSummary(const std::vector<TScaleRow>& rows) {
  std::printf("\n%8s %12s %12s %10s %10s %12s %12s %9s %9s\n", "viewers", "frames/s", "delivered", "CPU/MB", "p99",
              "service MiB", "relay MiB", "threads", "relay");
  std::printf("%8s %12s %12s %10s %10s %12s %12s %9s %9s\n", "", "(service)", "(of relay)", "(x relay)", "(x relay)",
              "(peak)", "(peak)", "(service)", "threads");
  for (const TScaleRow& row : rows) {
    // Of the frames sent within the window, the share that reached the viewers, against the relay's.
    const double serviceShare = row.Service.FramesSent > 0 ? 1.0 * row.Service.FramesDeliveredOfSent / row.Service.FramesSent : NAN;
    const double relayShare = row.Baseline.FramesSent > 0 ? 1.0 * row.Baseline.FramesDeliveredOfSent / row.Baseline.FramesSent : NAN;
    // The service's delivered share relative to the relay's, for example 0.9 against 1.0 prints 90
    // %.
    const double delivered = 100.0 * serviceShare / relayShare;
    std::printf("%8d %12.1f %11.1f%% %10.2f %10.2f %12.1f %12.1f %9lld %9lld\n", row.Viewers,
                PerSecond(row.Service.FramesDelivered, row.Service), delivered,
                Ratio(CpuMsPerMB(row.Service), CpuMsPerMB(row.Baseline)),
                Ratio(row.Service.LatencyP99Ms, row.Baseline.LatencyP99Ms), row.Service.PeakMemoryKB / 1024.0,
                row.Baseline.PeakMemoryKB / 1024.0, static_cast<long long>(row.Service.Threads),
                static_cast<long long>(row.Baseline.Threads));
  }
  std::printf("(peak memory is the process's peak so far: each scale's includes the smaller ones before it)\n");
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  // A non-negative code ends the program at once: help (0) or a parse failure (1).
  if (const int code = ParseOptions(argc, argv, o); code >= 0) return code;
  // Raised before any fork, so the floor's readers and the relay inherit the higher limit.
  RaiseDescriptorLimit();
  if (o.FloorThreads > 0) {
    // With SIGPIPE ignored, a send to a closed peer returns an error instead of killing the bench.
    signal(SIGPIPE, SIG_IGN);
    // The floor run ignores warmup and defaults to 60 s unless --seconds was given.
    const double seconds = o.SecondsGiven ? o.Load.MeasureSeconds : 60;
    const TWakeFloorResult floor =
        RunWakeFloor(o.FloorThreads, static_cast<size_t>(o.FloorPartBytes), static_cast<int>(o.FloorPaceMs), seconds,
                     o.FloorOneThread);
    if (!floor.Error.empty()) return Fail("floor: " + floor.Error);
    std::printf("floor: %d clients on %s, %g bytes every %g ms, %g s: %.3f %% of one core\n", o.FloorThreads,
                o.FloorOneThread ? "one thread" : "a thread each", o.FloorPartBytes, o.FloorPaceMs, seconds,
                floor.CpuShare);
    return 0;
  }
  if (o.IdleClients >= 0) {
    // Idle mode measures only the service, so it cannot be combined with --baseline-only.
    if (o.BaselineOnly) return Fail("--idle-viewers measures the service: not with --baseline-only");
    signal(SIGPIPE, SIG_IGN);
    return RunIdle(o);
  }

  // The relay is forked before this process starts any thread; it serves every run.
  TFanoutTarget relay;
  std::string error;
  // The relay's ports come back through the references; a negative pid means it failed, with error
  // set.
  relay.Pid = StartBaselineRelayProcess(relay.StreamPort, relay.HttpPort, error, o.RelayThreads);
  if (relay.Pid < 0) return Fail("baseline relay: " + error);
  relay.Host = "127.0.0.1";
  signal(SIGPIPE, SIG_IGN);
  // Every exit after the relay has started goes through this, so the relay is killed and reaped.
  auto stopRelay = [&] {
    kill(relay.Pid, SIGKILL);
    waitpid(relay.Pid, nullptr, 0);
  };

  LoadNativeLibraries();
  if (!PrepareFrames(o, o.Load.Frames, error)) {
    stopRelay();
    return Fail(error);
  }
  size_t total = 0;
  for (const TBytes& f : o.Load.Frames) total += f.size();
  // Averages the stamped frames, so it includes the room made for the send stamp.
  const double averageKB = static_cast<double>(total) / o.Load.Frames.size() / 1024.0;
  std::vector<int> scales = o.Sweep;
  // Without --sweep there is one scale: every device times its viewers.
  if (scales.empty()) scales.push_back(static_cast<int>(o.Load.Devices.size()) * o.Load.ViewersPerDevice);
  std::vector<TScaleRow> rows;
  for (int viewers : scales) {
    TFanoutLoadSettings load = o.Load;
    if (!o.Sweep.empty()) {
      // In a sweep, devices are cut to at most the total of viewers, which is then split evenly
      // with at least one each. For example, 1000 over 3 devices gives 333 each.
      load.Devices.resize(std::min<size_t>(load.Devices.size(), static_cast<size_t>(viewers)));
      load.ViewersPerDevice = std::max(1, viewers / static_cast<int>(load.Devices.size()));
    }
    std::printf("\nfan-out: %zu devices x %d viewers, %g fps, JPEG %dx%d averaging %.1f KiB, %g s measured after %g s\n",
                load.Devices.size(), load.ViewersPerDevice, load.FramesPerSecond, o.Width, o.Height, averageKB,
                load.MeasureSeconds, load.WarmupSeconds);
    std::fflush(stdout);
    TScaleRow row;
    // The total actually loaded after rounding, for example 999 rather than 1000.
    row.Viewers = static_cast<int>(load.Devices.size()) * load.ViewersPerDevice;
    // The relay runs first on the same copy of the load settings. The service then runs with those
    // settings unless only the relay is measured.
    row.Baseline = RunFanoutLoad(relay, load);
    if (!row.Baseline.Error.empty()) {
      stopRelay();
      return Fail("baseline: " + row.Baseline.Error);
    }
    if (!o.BaselineOnly) {
      row.Service = RunFanoutLoad(o.Service, load);
      if (!row.Service.Error.empty()) {
        stopRelay();
        return Fail("service: " + row.Service.Error);
      }
    }
    PrintScale(row, load.ViewersPerDevice, !o.BaselineOnly);
    rows.push_back(row);
  }
  stopRelay();
  // The summary compares scales, so it is printed only when a sweep gave more than one row and the
  // service was measured.
  if (rows.size() > 1 && !o.BaselineOnly) PrintSummary(rows);
  return 0;
}
