#include "UTimers.h"
#include "UTicks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>
#include <stdexcept>
#include <thread>

#include "UWaitUntil.h"

namespace roamlens {
namespace {

// Shared timers on this thread's loop, an engine moved by hand and the manual tick source.
class SharedTimerTest : public ::testing::Test {
protected:
  void SetUp() override {
    TickSource::UseManual(1000);
    loop.ProcessPending();
  }
  void TearDown() override {
    loop.ProcessPending();
    TickSource::UseSystem();
  }
  // One engine tick, then the owner's loop runs what was posted.
  void TickAndPump() {
    engine.Tick();
    loop.ProcessPending();
  }
  TSharedTimerRef NewTimer(int32_t interval, int& fired) {
    TSharedTimerRef timer = CreateSharedTimer(&engine);
    timer->SetInterval(interval);
    timer->SetOnTimer([&fired](TSharedTimer&) { ++fired; });
    return timer;
  }

  TMessageLoop& loop = TMessageLoop::Current();
  TSharedTimerEngine engine{false};
};

TEST_F(SharedTimerTest, FiresOnceAnIntervalHasElapsedAndNeverStacks) {
  int fired = 0;
  TSharedTimerRef timer = NewTimer(100, fired);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 100);
  timer->Start();
  TickAndPump();
  EXPECT_EQ(engine.ActiveTimerCount(), 1u);
  TickSource::Advance(99);
  TickAndPump();
  EXPECT_EQ(fired, 0);
  TickSource::Advance(1);
  engine.Tick();
  // Due again long before the owner got to it: still only one message outstanding.
  TickSource::Advance(500);
  engine.Tick();
  EXPECT_EQ(loop.ProcessPending(), 1u);
  EXPECT_EQ(fired, 1);
  // Overdue since the last post: fires at the next tick, missed periods are not made up.
  TickAndPump();
  EXPECT_EQ(fired, 2);
  // The period runs from the post.
  TickSource::Advance(99);
  TickAndPump();
  EXPECT_EQ(fired, 2);
  TickSource::Advance(1);
  TickAndPump();
  EXPECT_EQ(fired, 3);

  // A shorter interval set while enabled applies at the next check.
  timer->SetInterval(10);
  TickSource::Advance(10);
  TickAndPump();
  EXPECT_EQ(fired, 4);
}

TEST_F(SharedTimerTest, EnableDisableAndRestart) {
  int fired = 0;
  TSharedTimerRef timer = NewTimer(100, fired);
  timer->Start();
  TickAndPump();
  timer->Stop();
  TickAndPump();
  EXPECT_EQ(engine.ActiveTimerCount(), 0u);
  TickSource::Advance(1000);
  TickAndPump();
  EXPECT_EQ(fired, 0);

  // Stop then Start within one tick: active, with the period restarted at the Start.
  timer->Start();
  TickAndPump();
  TickSource::Advance(60);
  timer->Stop();
  timer->Start();
  TickAndPump();
  EXPECT_EQ(engine.ActiveTimerCount(), 1u);
  TickSource::Advance(60);
  TickAndPump();
  EXPECT_EQ(fired, 0);
  TickSource::Advance(40);
  TickAndPump();
  EXPECT_EQ(fired, 1);

  // Disabled while its message is on the way: the handler does not run.
  TickSource::Advance(100);
  engine.Tick();
  timer->Stop();
  loop.ProcessPending();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(engine.TimerCount(), 1u);
}

TEST_F(SharedTimerTest, NegativeAndZeroIntervalsFireAtEveryTick) {
  for (int32_t interval : {-1, 0}) {
    int fired = 0;
    TSharedTimerRef timer = NewTimer(interval, fired);
    timer->Start();
    TickAndPump();  // registered
    for (int i = 0; i < 3; ++i) TickAndPump();
    EXPECT_EQ(fired, 3) << interval;
  }
}

TEST_F(SharedTimerTest, DueCheckAcrossTheTickWrap) {
  TickSource::Set(0xFFFFFFC0u);
  int fired = 0;
  TSharedTimerRef timer = NewTimer(100, fired);
  timer->Start();
  TickAndPump();
  // 100 ms later the counter has wrapped and reads one less: 99, not due yet.
  TickSource::Advance(100);
  TickAndPump();
  EXPECT_EQ(fired, 0);
  TickSource::Advance(1);
  TickAndPump();
  EXPECT_EQ(fired, 1);
}

TEST_F(SharedTimerTest, HandlerExceptionsAndReleaseRules) {
  int fired = 0;
  TSharedTimerRef timer = CreateSharedTimer(&engine);
  timer->SetInterval(-1);
  timer->SetOnTimer([&](TSharedTimer&) {
    ++fired;
    throw std::runtime_error("discarded");
  });
  timer->Start();
  TickAndPump();  // registered
  TickAndPump();
  TickAndPump();
  EXPECT_EQ(fired, 2);

  std::string message;
  std::thread([&] {
    try {
      ReleaseSharedTimer(timer);
    } catch (const ESharedHandle& e) {
      message = e.Message();
    }
  }).join();
  EXPECT_EQ(message, "Handle must be destroyed from the same thread that has created it");
  ASSERT_NE(timer, nullptr);

  // Released with its message outstanding: no handler runs afterwards; the engine frees it.
  engine.Tick();
  ReleaseSharedTimer(timer);
  EXPECT_EQ(timer, nullptr);
  loop.ProcessPending();
  EXPECT_EQ(fired, 2);
  engine.Tick();
  EXPECT_EQ(engine.TimerCount(), 0u);
  EXPECT_EQ(engine.ActiveTimerCount(), 0u);

  // Released from its own handler.
  TSharedTimerRef self = CreateSharedTimer(&engine);
  int selfFired = 0;
  self->SetInterval(-1);
  self->SetOnTimer([&](TSharedTimer&) {
    ++selfFired;
    ReleaseSharedTimer(self);
  });
  self->Start();
  TickAndPump();
  TickAndPump();
  EXPECT_EQ(selfFired, 1);
  EXPECT_EQ(self, nullptr);
  TickAndPump();
  EXPECT_EQ(engine.TimerCount(), 0u);
}

// Mended: a first start hands the engine the timer's addition, then its change. When both arrived
// while the engine was between taking the additions and taking the changes, it took the change of a
// timer it did not know yet and dropped it, then added the timer inactive: started, it never fired.
// Here the engine is handed the two in that order by hand; the timer's own hand-overs go to an engine
// that nobody ticks.
TEST_F(SharedTimerTest, AStartedTimerFiresWhateverOrderItsFirstChangesArriveIn) {
  TSharedTimerEngine elsewhere{false};
  int fired = 0;
  TSharedTimerRef timer = CreateSharedTimer(&elsewhere);
  timer->SetInterval(10);
  timer->SetOnTimer([&fired](TSharedTimer&) { ++fired; });
  timer->Start();
  engine.UpdateTimer(timer.get());
  TickAndPump();
  engine.AddTimer(timer.get());
  TickAndPump();
  EXPECT_EQ(engine.ActiveTimerCount(), 1u);
  TickSource::Advance(10);
  TickAndPump();
  EXPECT_EQ(fired, 1);
  // Out of this engine's schedule before it goes back to its own engine to be freed.
  timer->Stop();
  engine.UpdateTimer(timer.get());
  TickAndPump();
  EXPECT_EQ(engine.ActiveTimerCount(), 0u);
  ReleaseSharedTimer(timer);
}

TEST_F(SharedTimerTest, FiresOnTheThreadThatCreatedIt) {
  TMessageLoopThread owner("Timer Owner");
  owner.StartLoop();
  testkit::TWaitCount fired;
  std::atomic<std::thread::id> firedOn{};
  TSharedTimerRef timer;
  owner.Loop().Send([&] {
    timer = CreateSharedTimer(&engine);
    timer->SetInterval(50);
    timer->SetOnTimer([&](TSharedTimer&) {
      firedOn = std::this_thread::get_id();
      fired.Add();
    });
    timer->Start();
  });
  engine.Tick();
  TickSource::Advance(50);
  engine.Tick();
  ASSERT_TRUE(fired.Reach(1, "the timer on its owner's loop"));
  EXPECT_EQ(fired.Value(), 1);
  EXPECT_EQ(firedOn.load(), owner.ThreadID());
  owner.Loop().Send([&] { ReleaseSharedTimer(timer); });
  engine.Tick();
  EXPECT_EQ(engine.TimerCount(), 0u);
}

TEST(SharedTimerEngine, ItsThreadTicksOnItsOwn) {
  TMessageLoop& loop = TMessageLoop::Current();
  TSharedTimerEngine engine(true);
  std::atomic<int> fired{0};
  TSharedTimerRef timer = CreateSharedTimer(&engine);
  timer->SetInterval(1);
  timer->SetOnTimer([&](TSharedTimer&) { ++fired; });
  timer->Start();
  EXPECT_TRUE(loop.RunUntil([&] { return fired.load() >= 3; }, 10000));
  ReleaseSharedTimer(timer);
}

TEST(ThreadTimer, ChecksAgainstItsIntervalFromTheEndOfTheHandler) {
  TickSource::UseManual(500);
  TThreadTimer timer(TThreadTimerPrecision::pcLow, "Manual Timer", false);
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_FALSE(timer.Enabled());
  int fired = 0;
  timer.SetOnTimer([&](TThreadTimer&) {
    ++fired;
    TickSource::Advance(300);  // a slow handler
    throw std::runtime_error("discarded");
  });
  EXPECT_FALSE(timer.Check());  // disabled
  timer.SetEnabled(true);
  TickSource::Advance(999);
  EXPECT_FALSE(timer.Check());
  TickSource::Advance(1);
  EXPECT_TRUE(timer.Check());
  EXPECT_EQ(fired, 1);
  TickSource::Advance(999);
  EXPECT_FALSE(timer.Check());
  TickSource::Advance(1);
  EXPECT_TRUE(timer.Check());
  // Re-enabling restarts the period.
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  TickSource::Advance(999);
  EXPECT_FALSE(timer.Check());
  TickSource::UseSystem();
  EXPECT_EQ(SleepStepOf(TThreadTimerPrecision::pcLow), 500u);
  EXPECT_EQ(SleepStepOf(TThreadTimerPrecision::pcMedium), 100u);
  EXPECT_EQ(SleepStepOf(TThreadTimerPrecision::pcHigh), 10u);
  EXPECT_EQ(SleepStepOf(TThreadTimerPrecision::pcHighest), 1u);
}

TEST(ThreadTimer, RunsItsHandlerOnItsOwnNamedThread) {
  TThreadTimer timer(TThreadTimerPrecision::pcHighest, "Shared Timer Engine");
  testkit::TWaitCount fired;
  std::string name;
  std::thread::id ranOn;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer&) {
    if (fired.Value() == 0) {
      name = CurrentThreadName();
      ranOn = std::this_thread::get_id();
    }
    fired.Add();
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(fired.Reach(2, "two runs of the handler"));
  timer.Stop();
  EXPECT_EQ(name, "Shared Timer En");
  EXPECT_EQ(ranOn, timer.ThreadID());
}

// The engine's own thread sleeps until the earliest timer is due; these drive it through the manual
// tick source (its real waits are short then) and the real clock.
TEST(SharedTimerEngine, ASleepingEngineFiresOnTimeAndInOrderAfterChanges) {
  TickSource::UseManual(1000);
  TMessageLoop& loop = TMessageLoop::Current();
  {
    TSharedTimerEngine engine(true);
    std::string order;
    auto make = [&](int32_t interval, char name) {
      TSharedTimerRef timer = CreateSharedTimer(&engine);
      timer->SetInterval(interval);
      timer->SetOnTimer([&order, name](TSharedTimer&) { order += name; });
      return timer;
    };
    auto quietFor50ms = [&] { return !loop.RunUntil([&] { return false; }, 50); };
    auto firedUpTo = [&](const std::string& expected) {
      return loop.RunUntil([&] { return order.size() >= expected.size(); }, 5000) && order == expected;
    };
    TSharedTimerRef a = make(300, 'a');
    TSharedTimerRef b = make(100, 'b');
    a->Start();
    b->Start();
    TickSource::Advance(99);
    EXPECT_TRUE(quietFor50ms());
    EXPECT_EQ(order, "");
    TickSource::Advance(1);
    EXPECT_TRUE(firedUpTo("b"));
    TickSource::Advance(100);
    EXPECT_TRUE(firedUpTo("bb"));
    TickSource::Advance(100);  // both due: in the order they were added
    EXPECT_TRUE(firedUpTo("bbab"));
    b->Stop();

    // Re-enabled while the engine sleeps: the period restarts at the new start.
    TickSource::Advance(50);
    a->Stop();
    a->Start();
    TickSource::Advance(250);
    quietFor50ms();
    EXPECT_EQ(order, "bbab");
    TickSource::Advance(50);
    EXPECT_TRUE(firedUpTo("bbaba"));

    // A new interval while it sleeps counts from the last firing.
    a->SetInterval(1000);
    TickSource::Advance(999);
    quietFor50ms();
    EXPECT_EQ(order, "bbaba");
    TickSource::Advance(1);
    EXPECT_TRUE(firedUpTo("bbabaa"));

    // Added while it sleeps.
    TSharedTimerRef c = make(10, 'c');
    c->Start();
    TickSource::Advance(10);
    EXPECT_TRUE(firedUpTo("bbabaac"));
    ReleaseSharedTimer(a);
    ReleaseSharedTimer(b);
    ReleaseSharedTimer(c);
  }
  loop.ProcessPending();
  TickSource::UseSystem();
}

TEST(SharedTimerEngine, ANewIntervalAndAFinishedHandlerWakeTheEngine) {
  using TClock = std::chrono::steady_clock;
  TMessageLoop& loop = TMessageLoop::Current();
  {
    TSharedTimerEngine engine(true);
    // Due in a minute: the engine sleeps; a shorter interval must wake it, not wait out the minute.
    int fired = 0;
    TSharedTimerRef timer = CreateSharedTimer(&engine);
    timer->SetInterval(60000);
    timer->SetOnTimer([&](TSharedTimer&) { ++fired; });
    timer->Start();
    EXPECT_FALSE(loop.RunUntil([&] { return fired > 0; }, 30));
    const auto changed = TClock::now();
    timer->SetInterval(20);
    EXPECT_TRUE(loop.RunUntil([&] { return fired > 0; }, 5000));
    EXPECT_LT(TClock::now() - changed, std::chrono::seconds(1));
    ReleaseSharedTimer(timer);

    // A handler slower than the interval: the next firing follows the end of the handler, once.
    std::vector<TClock::time_point> firings;
    TSharedTimerRef slow = CreateSharedTimer(&engine);
    slow->SetInterval(50);
    slow->SetOnTimer([&](TSharedTimer&) {
      firings.push_back(TClock::now());
      if (firings.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    slow->Start();
    ASSERT_TRUE(loop.RunUntil([&] { return firings.size() >= 2; }, 5000));
    const auto gap = firings[1] - firings[0];
    EXPECT_GE(gap, std::chrono::milliseconds(200));
    EXPECT_LT(gap, std::chrono::milliseconds(200 + 500));
    ReleaseSharedTimer(slow);
  }
  loop.ProcessPending();
}

TEST(SharedTimerEngine, AReleaseFromInsideAHandlerWaitsForTheHandler) {
  TMessageLoop& loop = TMessageLoop::Current();
  {
    TSharedTimerEngine engine(true);
    TSharedTimerRef timer = CreateSharedTimer(&engine);
    bool done = false;
    timer->SetInterval(5);
    timer->SetOnTimer([&](TSharedTimer& self) {
      ReleaseSharedTimer(timer);
      // The engine keeps ticking meanwhile; the timer must still be there.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = self.Interval() == 5;
    });
    timer->Start();
    EXPECT_TRUE(loop.RunUntil([&] { return done; }, 5000));
    EXPECT_EQ(timer, nullptr);
  }
  loop.ProcessPending();
}

}  // namespace
}  // namespace roamlens
