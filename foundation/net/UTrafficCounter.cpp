/*
 * Counts bytes and derives bytes-per-second rates. TTrafficCounter keeps a running total plus the
 * total and tick of its last rate sample, and TTrafego pairs an input and an output counter behind
 * one recursive mutex. ProcessTraffic hands out the single process-wide TTrafego, which the
 * procedure registered by RegisterTrafficCountersStartup creates early.
 */
#include "UTrafficCounter.h"

#include <memory>

#include "UFuncoes.h"
#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UTicks.h"

namespace roamlens {

namespace {
// A rate sample must cover more than this many milliseconds.
constexpr uint32_t KMinSampleMs = 1000;
}  // namespace

TTrafficCounter::TTrafficCounter() : FLastTick(GetTickCount()) {}

void TTrafficCounter::AddTraffic(uint32_t Amount) { FTotal += Amount; }

// Example: 5000 bytes added since a sample taken 2000 ms ago give 5000 * 1000 / 2000 = 2500. A
// call 800 ms after the sample returns the previous rate unchanged, and the stored total and tick
// only move on when a new sample is taken.
int32_t TTrafficCounter::GetRate() {
  const uint32_t elapsed = GetTicksElapsed(FLastTick);
  if (elapsed <= KMinSampleMs) return FRate;
  FRate = static_cast<int32_t>((FTotal - FLastTotal) * 1000u / elapsed);
  FLastTotal = FTotal;
  FLastTick = GetTickCount();
  return FRate;
}

void TTrafego::IncInputTraffic(int32_t Amount) {
  // Dropped before the cast, since a negative int32_t turned into uint32_t would add a huge count.
  if (Amount < 0) return;
  std::lock_guard<std::recursive_mutex> g(FLock);
  FInputTraffic.AddTraffic(static_cast<uint32_t>(Amount));
}

void TTrafego::IncOutputTraffic(int32_t Amount) {
  if (Amount < 0) return;
  std::lock_guard<std::recursive_mutex> g(FLock);
  FOutputTraffic.AddTraffic(static_cast<uint32_t>(Amount));
}

uint64_t TTrafego::InputTotal() const {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FInputTraffic.Total();
}

uint64_t TTrafego::OutputTotal() const {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FOutputTraffic.Total();
}

int32_t TTrafego::InputRate() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FInputTraffic.GetRate();
}

int32_t TTrafego::OutputRate() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FOutputTraffic.GetRate();
}

namespace {
// Never freed: socket threads count bytes until the process ends.
TStartupSingleton<TTrafego> g_processTraffic;
}  // namespace

TTrafego& ProcessTraffic() { return g_processTraffic.Create(); }

namespace {
// Only forces creation; the reference is not needed here.
void CreateProcessTraffic() { (void)ProcessTraffic(); }
}  // namespace

void RegisterTrafficCountersStartup() { AddLibraryInitialization(&CreateProcessTraffic); }

}  // namespace roamlens
