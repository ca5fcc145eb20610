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
  TFanoutTarget Service;
  TFanoutLoadSettings Load;
  int DeviceCount = 2;
  int Width = 1280;
  int Height = 720;
  double FrameKB = 45;
  bool BaselineOnly = false;
  int IdleClients = -1;  // -1: the fan-out run
  bool IdleEvents = false;
  bool SecondsGiven = false;
  int FloorThreads = -1;  // the floor's clients
  bool FloorOneThread = false;
  double FloorPartBytes = 100;
  double FloorPaceMs = 1000;
};

bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0) return false;
  value = v;
  return true;
}

bool AddDevice(const std::string& text, std::vector<TBenchDevice>& devices) {
  const size_t colon = text.find(':');
  if (text.empty() || colon == 0) return false;
  devices.push_back({text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 1)});
  return true;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "roamlens-bench-fanout: %s\n", text.c_str());
  return 1;
}

// Parses the command line; a non-negative answer is the exit code to leave with.
int ParseOptions(int argc, char** argv, TOptions& o) {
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
    if (i + 1 >= argc) return Fail(name + " needs a value (see --help)");
    const std::string value = argv[++i];
    double n = 0;
    const bool numeric = ParseNumber(value, n);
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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!AddDevice(line, o.Load.Devices)) return Fail(value + ": NAME:PASSWORD a line, not " + line);
      }
    } else if (name == "--device-count" && whole(1000) && n > 0) {
      o.DeviceCount = static_cast<int>(n);
    } else if (name == "--viewers" && whole(1000) && n > 0) {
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
    } else if (name == "--kind" && (value == "stream" || value == "events")) {
      o.IdleEvents = value == "events";
    } else {
      return Fail("bad option or value: " + name + " " + value + " (see --help)");
    }
  }
  if (!o.BaselineOnly && o.FloorThreads < 0 && o.Service.Pid == 0) return Fail("--pid PID of the running service is required (or --baseline-only)");
  if (o.Load.Devices.empty())
    for (int d = 1; d <= o.DeviceCount; ++d) o.Load.Devices.push_back({"bench-" + std::to_string(d), ""});
  return -1;
}

// Frames with as much grain as brings them nearest the wanted size; one second's worth, all different.
bool PrepareFrames(const TOptions& o, std::vector<TBytes>& frames, std::string& error) {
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
  while (low < high) {
    const int mid = (low + high) / 2;
    if (!encodeWith(mid, 1, probe)) return false;
    if (probe[0].size() < target)
      low = mid + 1;
    else
      high = mid;
  }
  if (low > 0) {
    if (!encodeWith(low, 1, probe)) return false;
    const size_t above = probe[0].size();
    if (!encodeWith(low - 1, 1, probe)) return false;
    if (target - std::min(target, probe[0].size()) < above - std::min(above, target)) --low;
  }
  if (!encodeWith(low, std::max(1, static_cast<int>(std::ceil(o.Load.FramesPerSecond))), frames)) return false;
  for (TBytes& frame : frames) frame = WithSendStampRoom(frame);
  return true;
}

// A thousand viewers need more descriptors than the usual soft limit; the relay inherits this.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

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
  auto share = [&](double seconds) { return seconds >= 0 ? 100.0 * seconds / r.WindowSeconds : -1.0; };
  std::printf("\n%-40s %14.3f\n", "CPU % of one core (scheduler counters)", share(r.ScheduledSeconds));
  std::printf("%-40s %14.3f\n", "CPU % of one core (clock ticks)", share(r.CpuSeconds));
  std::printf("%-40s %14lld\n", "threads", static_cast<long long>(r.Threads));
  std::printf("%-40s %14.1f\n", "resident memory VmRSS (MiB)", r.ResidentKB / 1024.0);
  std::printf("%-40s %14.1f\n", "peak memory VmHWM (MiB)", r.PeakMemoryKB / 1024.0);
  std::printf("%-40s %14.3f\n", "received by the clients (MB/s)", r.BytesReceived / r.WindowSeconds / 1e6);
  return 0;
}

double Ratio(double a, double b) { return b > 0 && a >= 0 ? a / b : NAN; }

void PrintRow(const char* label, double service, double baseline, bool haveService, const char* format) {
  char s[32] = "-", b[32] = "-", r[32] = "-";
  if (haveService && service >= 0) std::snprintf(s, sizeof(s), format, service);
  if (baseline >= 0) std::snprintf(b, sizeof(b), format, baseline);
  const double ratio = Ratio(service, baseline);
  if (haveService && !std::isnan(ratio)) std::snprintf(r, sizeof(r), "%.2f", ratio);
  std::printf("%-30s %14s %14s %10s\n", label, s, b, r);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (const int code = ParseOptions(argc, argv, o); code >= 0) return code;
  RaiseDescriptorLimit();
  if (o.FloorThreads > 0) {
    signal(SIGPIPE, SIG_IGN);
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
    if (o.BaselineOnly) return Fail("--idle-viewers measures the service: not with --baseline-only");
    signal(SIGPIPE, SIG_IGN);
    return RunIdle(o);
  }

  // The relay is forked before this process starts any thread.
  TFanoutTarget relay;
  std::string error;
  relay.Pid = StartBaselineRelayProcess(relay.StreamPort, relay.HttpPort, error);
  if (relay.Pid < 0) return Fail("baseline relay: " + error);
  relay.Host = "127.0.0.1";
  signal(SIGPIPE, SIG_IGN);

  LoadNativeLibraries();
  if (!PrepareFrames(o, o.Load.Frames, error)) {
    kill(relay.Pid, SIGKILL);
    return Fail(error);
  }
  size_t total = 0;
  for (const TBytes& f : o.Load.Frames) total += f.size();
  const double averageKB = static_cast<double>(total) / o.Load.Frames.size() / 1024.0;
  std::printf("fan-out: %zu devices x %d viewers, %g fps, JPEG %dx%d averaging %.1f KiB, %g s measured after %g s\n",
              o.Load.Devices.size(), o.Load.ViewersPerDevice, o.Load.FramesPerSecond, o.Width, o.Height, averageKB,
              o.Load.MeasureSeconds, o.Load.WarmupSeconds);
  std::fflush(stdout);

  const TFanoutResult baseline = RunFanoutLoad(relay, o.Load);
  kill(relay.Pid, SIGKILL);
  waitpid(relay.Pid, nullptr, 0);
  if (!baseline.Error.empty()) return Fail("baseline: " + baseline.Error);

  TFanoutResult service;
  if (!o.BaselineOnly) {
    service = RunFanoutLoad(o.Service, o.Load);
    if (!service.Error.empty()) return Fail("service: " + service.Error);
  }
  const bool haveService = !o.BaselineOnly;
  auto perSecond = [](uint64_t n, const TFanoutResult& r) { return r.WindowSeconds > 0 ? n / r.WindowSeconds : -1.0; };
  auto deliveredShare = [&](const TFanoutResult& r) {
    // Frames sent within the window that reached their viewers, whenever they arrived.
    const double expected = static_cast<double>(r.FramesSent) * o.Load.ViewersPerDevice;
    return expected > 0 ? 100.0 * r.FramesDeliveredOfSent / expected : -1.0;
  };

  std::printf("\n%-30s %14s %14s %10s\n", "", "service", "baseline", "ratio");
  PrintRow("delivered frames/s", perSecond(service.FramesDelivered, service), perSecond(baseline.FramesDelivered, baseline),
           haveService, "%.1f");
  PrintRow("delivered MB/s", perSecond(service.BytesDelivered, service) / 1e6, perSecond(baseline.BytesDelivered, baseline) / 1e6,
           haveService, "%.2f");
  PrintRow("frames delivered of sent (%)", deliveredShare(service), deliveredShare(baseline), haveService, "%.1f");
  PrintRow("other parts/s (waiting)", perSecond(service.OtherParts, service), perSecond(baseline.OtherParts, baseline),
           haveService, "%.1f");
  PrintRow("CPU seconds per second", service.CpuSeconds >= 0 ? service.CpuSeconds / service.WindowSeconds : -1,
           baseline.CpuSeconds / baseline.WindowSeconds, haveService, "%.3f");
  const double serviceCpuPerMB = service.BytesDelivered > 0 && service.CpuSeconds >= 0 ? service.CpuSeconds * 1e6 / service.BytesDelivered : -1;
  const double baselineCpuPerMB = baseline.BytesDelivered > 0 ? baseline.CpuSeconds * 1e6 / baseline.BytesDelivered : -1;
  PrintRow("CPU ms per MB delivered", serviceCpuPerMB * 1000, baselineCpuPerMB * 1000, haveService, "%.2f");
  PrintRow("peak memory VmHWM (MiB)", service.PeakMemoryKB >= 0 ? service.PeakMemoryKB / 1024.0 : -1,
           baseline.PeakMemoryKB / 1024.0, haveService, "%.1f");
  PrintRow("latency p50 (ms)", service.LatencyP50Ms, baseline.LatencyP50Ms, haveService, "%.2f");
  PrintRow("latency p99 (ms)", service.LatencyP99Ms, baseline.LatencyP99Ms, haveService, "%.2f");
  return 0;
}
