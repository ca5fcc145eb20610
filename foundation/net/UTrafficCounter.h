#pragma once
// Byte counters: a 64-bit total with a bytes-per-second rate, and the process-wide pair of input and
// output counters that the socket layer feeds.

#include <cstdint>
#include <mutex>

namespace roamlens {

// A byte total and the rate derived from it, sampled at most once a second. Not locked: its owner
// uses it from one thread or guards it.
class TTrafficCounter {
public:
  TTrafficCounter();

  void AddTraffic(uint32_t Amount);
  // Bytes per second over the time since the last sample; a sample covers more than 1000 ms, and
  // asking sooner returns the last sample.
  int32_t GetRate();

  uint64_t Total() const { return FTotal; }
  uint64_t LastTotal() const { return FLastTotal; }
  uint32_t LastTick() const { return FLastTick; }
  int32_t Rate() const { return FRate; }

private:
  uint64_t FTotal = 0;
  uint64_t FLastTotal = 0;
  uint32_t FLastTick;
  int32_t FRate = 0;
};

// The process's input and output byte counters behind one lock.
class TTrafego {
public:
  // A negative amount is ignored.
  void IncInputTraffic(int32_t Amount);
  void IncOutputTraffic(int32_t Amount);

  uint64_t InputTotal() const;
  uint64_t OutputTotal() const;
  int32_t InputRate();
  int32_t OutputRate();

private:
  mutable std::recursive_mutex FLock;
  TTrafficCounter FInputTraffic;
  TTrafficCounter FOutputTraffic;
};

// The process-wide counters, created by the start-up procedure or on first use; never freed.
TTrafego& ProcessTraffic();
// Registers the start-up procedure that creates ProcessTraffic.
void RegisterTrafficCountersStartup();

}  // namespace roamlens
