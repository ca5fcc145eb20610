#pragma once
// The 32-bit millisecond tick counter that every timeout and idle test reads. It wraps like the
// Windows counter. Tests switch it to a manual source and move time without sleeping.

#include <cstdint>

namespace roamlens {

// Milliseconds since an arbitrary start (CLOCK_MONOTONIC), or the manual value when one is set.
uint32_t GetTickCount();

namespace TickSource {
// Reads from now on return `start` until moved by Set or Advance. Thread-safe.
void UseManual(uint32_t start);
void Set(uint32_t value);
void Advance(uint32_t milliseconds);
// Back to the monotonic clock.
void UseSystem();
bool IsManual();
}  // namespace TickSource

}  // namespace roamlens
