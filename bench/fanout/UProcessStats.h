#pragma once
// What a benchmark reads about a process from /proc: its CPU time and its peak resident memory.

#include <cstdint>
#include <sys/types.h>

namespace roamlens {

// User plus system CPU seconds the process has used so far; negative when it cannot be read.
double ProcessCpuSeconds(pid_t Pid);
// VmHWM, the peak resident set, in KiB; negative when it cannot be read.
int64_t ProcessPeakMemoryKB(pid_t Pid);

}  // namespace roamlens
