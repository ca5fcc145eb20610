/*
 * Gives the process one 32-bit millisecond clock. It reads CLOCK_MONOTONIC, or, once UseManual has
 * been called, a value that tests set and move by hand. Two atomics hold the mode and the manual
 * value, so any thread may switch the mode or read the clock.
 */
#include "UTicks.h"

#include <atomic>
#include <ctime>

namespace roamlens {

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_value{0};
}  // namespace

uint32_t GetTickCount() {
  if (g_manual.load(std::memory_order_acquire)) return g_value.load(std::memory_order_acquire);
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Keeping only the low 32 bits makes the count wrap every 2^32 ms, about 49.7 days.
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

namespace TickSource {
void UseManual(uint32_t start) {
  // The value is stored before the flag, so a reader that sees manual mode also sees the start
  // value.
  g_value.store(start, std::memory_order_release);
  g_manual.store(true, std::memory_order_release);
}
void Set(uint32_t value) { g_value.store(value, std::memory_order_release); }
void Advance(uint32_t milliseconds) { g_value.fetch_add(milliseconds, std::memory_order_acq_rel); }
void UseSystem() { g_manual.store(false, std::memory_order_release); }
bool IsManual() { return g_manual.load(std::memory_order_acquire); }
}  // namespace TickSource

}  // namespace roamlens
