#include "UProcessStats.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace roamlens {

double ProcessCpuSeconds(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  // The command name may hold blanks and parentheses: the fields start behind the last ")".
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Field 3 (state) comes first; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (index == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  // When the line ends before field 15, the stream is left failed, so a short stat line yields -1
  // rather than a partial sum.
  if (!fields) return -1;
  // Converts clock ticks to seconds. For example, with 100 ticks a second, a utime of 250 and a
  // stime of 50 give 3.0 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {
// A numeric field of /proc/PID/status ("VmHWM:", say); negative when absent.
int64_t StatusField(pid_t Pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test. strtoll skips the blanks after the label and stops at
    // the unit, so "VmHWM:   2048 kB" gives 2048.
    if (line.rfind(name, 0) == 0) return std::strtoll(line.c_str() + name.size(), nullptr, 10);
  }
  return -1;
}
}  // namespace

int64_t ProcessPeakMemoryKB(pid_t Pid) { return StatusField(Pid, "VmHWM:"); }
int64_t ProcessResidentKB(pid_t Pid) { return StatusField(Pid, "VmRSS:"); }
int64_t ProcessThreadCount(pid_t Pid) { return StatusField(Pid, "Threads:"); }

double ProcessScheduledSeconds(pid_t Pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(Pid) + "/task";
  std::error_code error;
  unsigned long long total = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ranNs = 0;
    // The first number of schedstat is the thread's time on a CPU in nanoseconds. A thread that
    // exits between the listing and the read is skipped.
    if (in >> ranNs) {
      total += ranNs;
      any = true;
    }
  }
  return any ? static_cast<double>(total) / 1e9 : -1;
}

}  // namespace roamlens
