#pragma once
// What a benchmark reads about a process from /proc: its CPU time and its peak resident memory.

#include <cstdint>
#include <sys/types.h>

namespace roamlens {

// User plus system CPU seconds the process has used so far; negative when it cannot be read.
double ProcessCpuSeconds(pid_t Pid);
// VmHWM, the peak resident set, in KiB; negative when it cannot be read.
int64_t ProcessPeakMemoryKB(pid_t Pid);
// VmRSS, the resident set now, in KiB; negative when it cannot be read.
int64_t ProcessResidentKB(pid_t Pid);
// The process's threads now; negative when it cannot be read.
int64_t ProcessThreadCount(pid_t Pid);
// Seconds its present threads have run on a CPU, from the scheduler's own nanosecond counters
// (/proc/PID/task/*/schedstat): finer than the clock-tick CPU times for a nearly idle process.
// Negative when they cannot be read.
double ProcessScheduledSeconds(pid_t Pid);

}  // namespace roamlens
