/*
 * Tests a traffic counter's byte totals and rate sampling against a manual tick source: each test
 * sets the clock, adds traffic, advances the clock and checks the rate that comes back. The
 * fixture switches ticks to manual before each test and back to the system clock after it, so the
 * results depend only on Advance and Set. The last test also checks that the process-wide counters
 * add up correctly when four threads write to them at once.
 */
#include "UTrafficCounter.h"
#include "UTicks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace roamlens {
namespace {

class TrafficCounterTest : public ::testing::Test {
protected:
  // Every test starts its manual clock at 5000 ms; TearDown restores system ticks so that later
  // suites see real time.
  void SetUp() override { TickSource::UseManual(5000); }
  void TearDown() override { TickSource::UseSystem(); }
};

TEST_F(TrafficCounterTest, RateIsSampledOverMoreThanOneSecond) {
  TTrafficCounter counter;
  counter.AddTraffic(4000);
  TickSource::Advance(500);
  EXPECT_EQ(counter.GetRate(), 0);
  TickSource::Advance(500);  // exactly 1000 ms: still no sample
  EXPECT_EQ(counter.GetRate(), 0);
  // Elapsed time is now 2000 ms, past the one-second threshold, so a sample is finally taken: 4000
  // * 1000 / 2000 = 2000.
  TickSource::Advance(1000);
  EXPECT_EQ(counter.GetRate(), 2000);  // 4000 bytes over 2000 ms

  counter.AddTraffic(1000000);
  TickSource::Advance(2000);
  // 1000000 bytes over 2000 ms gives 1000000 * 1000 / 2000 = 500000 per second.
  EXPECT_EQ(counter.GetRate(), 500000);
  counter.AddTraffic(1000000);
  TickSource::Advance(100);
  EXPECT_EQ(counter.GetRate(), 500000);  // asked again too soon: the last sample
  // LastTotal is the total at the last sample, 4000 + 1000000; the second million came after that
  // sample and is not in it.
  EXPECT_EQ(counter.LastTotal(), 1004000u);
}

TEST_F(TrafficCounterTest, RateAcrossTheTickWrapAndTotalsBeyond4GiB) {
  // The clock starts 256 ticks before the 32-bit counter wraps, so the 2000 ms advance crosses
  // zero.
  TickSource::Set(0xFFFFFF00u);
  TTrafficCounter counter;
  // Three adds of 0xFFFFFFFF plus 3 go well past 32 bits, so Total has to be kept in 64 bits.
  for (int i = 0; i < 3; ++i) counter.AddTraffic(0xFFFFFFFFu);
  counter.AddTraffic(3);
  EXPECT_EQ(counter.Total(), 3ull * 0xFFFFFFFFull + 3);
  // 2000 ms later across the wrap; the wrapped difference reads one less: 1999 ms.
  TickSource::Advance(2000);
  EXPECT_EQ(counter.GetRate(), static_cast<int32_t>((3ull * 0xFFFFFFFFull + 3) * 1000 / 1999));
  EXPECT_EQ(counter.LastTick(), GetTickCount());
}

TEST_F(TrafficCounterTest, ProcessCountersIgnoreNegativeAmountsAndAddUpFromManyThreads) {
  TTrafego traffic;
  // Negative amounts are dropped, so both totals stay at zero.
  traffic.IncInputTraffic(-5);
  traffic.IncOutputTraffic(-5);
  EXPECT_EQ(traffic.InputTotal(), 0u);
  EXPECT_EQ(traffic.OutputTotal(), 0u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        traffic.IncInputTraffic(3);
        traffic.IncOutputTraffic(7);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(traffic.InputTotal(), 12000u);
  EXPECT_EQ(traffic.OutputTotal(), 28000u);
  TickSource::Advance(2000);
  // 12000 bytes over 2000 ms is 6000 per second; 28000 bytes over 2000 ms is 14000.
  EXPECT_EQ(traffic.InputRate(), 6000);
  EXPECT_EQ(traffic.OutputRate(), 14000);
  // ProcessTraffic hands back the same instance on every call.
  EXPECT_EQ(&ProcessTraffic(), &ProcessTraffic());
}

}  // namespace
}  // namespace roamlens
