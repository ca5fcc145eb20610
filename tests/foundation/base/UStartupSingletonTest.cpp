/*
 * Checks a holder that makes at most one object, gives every caller that same object and destroys
 * it only when asked to. A global pair of counters, bumped by the counted type's constructor and
 * destructor, shows how many objects were built and destroyed. The fixture zeroes both counters
 * before each test, and each test frees, releases or withdraws what it placed in the holder before
 * it ends. The cases cover repeated creation, racing creators, replacement, handing ownership out,
 * and borrowed objects the holder must never destroy.
 */
#include "UStartupSingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace roamlens {
namespace {

// Atomic because the racing test builds objects from several threads at once, and global because
// the counted type has no other way to report.
std::atomic<int> g_made{0};
std::atomic<int> g_freed{0};

struct TCounted {
  explicit TCounted(int Value = 0) : Value(Value) { ++g_made; }
  ~TCounted() { ++g_freed; }
  int Value;
};

class StartupSingleton : public ::testing::Test {
protected:
  // The counters outlive each test, so they are reset here; without this, counts from an earlier
  // test would make the exact checks fail.
  void SetUp() override {
    g_made = 0;
    g_freed = 0;
  }
  TStartupSingleton<TCounted> holder;
};

TEST_F(StartupSingleton, CreatesOnceFreesOnceAndIsEmptyAround) {
  EXPECT_EQ(holder.Get(), nullptr);
  // Create passes its argument to the constructor only when the holder is empty; otherwise the
  // argument is ignored, as the 8 on the next call shows.
  TCounted& first = holder.Create(7);
  EXPECT_EQ(holder.Get(), &first);
  EXPECT_EQ(&holder.Create(8), &first);  // a second start-up keeps what the first made
  EXPECT_EQ(first.Value, 7);
  EXPECT_EQ(g_made, 1);
  holder.Free();
  EXPECT_EQ(holder.Get(), nullptr);
  EXPECT_EQ(g_freed, 1);
  holder.Free();  // a shutdown without a start-up frees nothing
  EXPECT_EQ(g_freed, 1);
  // After Free the holder is empty again, so Create builds a fresh object and the destroy count
  // later reaches 2.
  EXPECT_EQ(holder.Create(9).Value, 9);  // a later start-up makes a new one
  holder.Free();
  EXPECT_EQ(g_freed, 2);
}

TEST_F(StartupSingleton, RacingCreatorsMakeOneObjectAndAllReceiveIt) {
  constexpr int Threads = 8;
  // The latch holds all eight threads until the last one arrives, so their calls to CreateWith
  // overlap instead of running one after another.
  std::latch start(Threads);
  std::vector<TCounted*> seen(Threads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread's factory would build a different Value, yet the made count of 1 shows only
      // one factory ran; the others get a reference to that winner.
      seen[i] = &holder.CreateWith([i] { return std::make_unique<TCounted>(i); });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_made, 1);
  for (TCounted* object : seen) EXPECT_EQ(object, holder.Get());
  holder.Free();
  EXPECT_EQ(g_freed, 1);
}

TEST_F(StartupSingleton, ReplaceFreesThePreviousAfterPublishingTheNext) {
  holder.Create(1);
  // The destroy count is already 1 right after Replace, so the old object is gone before Replace
  // returns, while the new one is visible through Get.
  holder.Replace(std::make_unique<TCounted>(2));
  EXPECT_EQ(g_freed, 1);
  ASSERT_NE(holder.Get(), nullptr);
  EXPECT_EQ(holder.Get()->Value, 2);
  // Release empties the holder and returns ownership; the object is destroyed only when taken
  // leaves scope, after the last check.
  std::unique_ptr<TCounted> taken = holder.Release();
  EXPECT_EQ(holder.Get(), nullptr);
  EXPECT_EQ(taken->Value, 2);
  EXPECT_EQ(g_freed, 1);  // the caller frees what it took
}

TEST_F(StartupSingleton, AClaimedObjectIsReferencedNeverFreed) {
  TCounted owned(5);
  TCounted other(6);
  // Claim stores a borrowed object only while the holder is empty, so the second Claim fails and
  // the first object stays.
  EXPECT_TRUE(holder.Claim(owned));
  EXPECT_FALSE(holder.Claim(other));
  EXPECT_EQ(holder.Get(), &owned);
  // Create on a holder with a claimed object returns that object and builds nothing.
  EXPECT_EQ(&holder.Create(7), &owned);
  holder.Withdraw(other);  // not the one held: nothing changes
  EXPECT_EQ(holder.Get(), &owned);
  EXPECT_EQ(holder.Release(), nullptr);  // the holder does not own it, so nothing is handed over
  EXPECT_EQ(holder.Get(), &owned);
  // Withdraw acts only on the object actually held, so passing owned empties the holder without
  // destroying it.
  holder.Withdraw(owned);
  EXPECT_EQ(holder.Get(), nullptr);
  EXPECT_TRUE(holder.Claim(other));
  // Free on a claimed object only empties the holder; the zero destroy count shows that neither
  // stack object was destroyed through it.
  holder.Free();
  EXPECT_EQ(holder.Get(), nullptr);
  EXPECT_EQ(g_freed, 0);
}

}  // namespace
}  // namespace roamlens
