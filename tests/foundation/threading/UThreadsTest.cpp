#include "UThreads.h"
#include "UTicks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "UWaitUntil.h"

namespace roamlens {
namespace {

using testkit::TWaitCount;
using testkit::TWaitSignal;
using testkit::WaitDeadline;

TEST(Threads, NamesAreCutTo15BytesOnWholeCharacters) {
  struct Case {
    std::string name;
    std::string os;
  };
  const Case cases[] = {
      {"", ""},
      {"Stream Server", "Stream Server"},
      {"Socket Thread #1", "Socket Thread #"},
      {"Shared Timer Engine", "Shared Timer En"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutThreadName(c.name), c.os) << c.name;
}

// A thread that reports the name it runs under.
class TNameProbe : public TSimpleThread {
public:
  explicit TNameProbe(std::string name) : TSimpleThread(std::move(name)) {}
  ~TNameProbe() override { Stop(); }
  std::promise<std::string> seen;

protected:
  void Execute() override { seen.set_value(CurrentThreadName()); }
};

TEST(Threads, SimpleThreadNamesItself) {
  TNameProbe probe("Shared Timer Engine");
  auto seen = probe.seen.get_future();
  probe.Start();
  EXPECT_EQ(seen.get(), "Shared Timer En");
  probe.WaitFor();
  EXPECT_TRUE(probe.Finished());
  EXPECT_EQ(probe.DebugName(), "Shared Timer Engine");
}

TEST(Threads, MessageLoopThreadRunsPostsOnItsOwnThread) {
  TMessageLoopThread thread("Stream Server");
  thread.StartLoop();
  std::string name;
  thread.Loop().Send([&] { name = CurrentThreadName(); });
  EXPECT_EQ(name, "Stream Server");
  EXPECT_EQ(thread.Loop().OwnerThread(), thread.ThreadID());
  TMessageLoopRef ref = thread.Loop();
  thread.Stop();
  EXPECT_FALSE(ref.Post([] {}));

  // Stopped before its loop existed, it still ends.
  TMessageLoopThread early("Early");
  early.Terminate();
  early.StartLoop();
  early.WaitFor();
  EXPECT_TRUE(early.Finished());
}

TEST(Scheduler, ThreadsStartWithTheFirstItemAndCarryTheirNumbers) {
  {
    TWorkerThreadsScheduler unused(3, TThreadPriority::tpNormal, "Unused");
    EXPECT_EQ(unused.StartedThreads(), 0u);
  }
  TWorkerThreadsScheduler scheduler(2, TThreadPriority::tpNormal, "Socket Thread");
  std::mutex lock;
  std::set<std::string> debugNames, osNames;
  std::atomic<int> inside{0};
  TWaitCount ended;
  std::promise<void> bothInside;
  std::shared_future<void> gate = bothInside.get_future().share();
  auto step = [&](TWorkerThread& sender) {
    {
      std::lock_guard<std::mutex> g(lock);
      debugNames.insert(sender.ExecutingThread()->DebugName());
      osNames.insert(CurrentThreadName());
    }
    // Hold both pool threads so that each item lands on its own thread.
    if (++inside == 2) bothInside.set_value();
    gate.wait();
    ended.Add();
  };
  TWorkerThread a(&scheduler), b(&scheduler);
  a.OnExecute = step;
  b.OnExecute = step;
  a.Work();
  EXPECT_EQ(scheduler.StartedThreads(), 2u);
  b.Work();
  ASSERT_EQ(gate.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_TRUE(ended.Reach(2, "both steps to end"));
  EXPECT_EQ(debugNames, (std::set<std::string>{"Socket Thread #1", "Socket Thread #2"}));
  EXPECT_EQ(osNames, (std::set<std::string>{"Socket Thread #"}));
  EXPECT_THROW(TWorkerThread(nullptr), EWorkerThread);
  try {
    TWorkerThread orphan(nullptr);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Scheduler not supplied");
  }
}

TEST(Scheduler, QueuesAnItemOnceAndRunsDelayedItemsWhenDue) {
  TickSource::UseManual(4294967200u);  // the delays run across the wrap of the counter
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "Delays");
  TWaitCount delayedRuns, markerRuns;
  std::atomic<int> onceRuns{0};
  TWorkerThread delayed(&scheduler), marker(&scheduler), once(&scheduler);
  delayed.OnExecute = [&](TWorkerThread&) { delayedRuns.Add(); };
  marker.OnExecute = [&](TWorkerThread&) { markerRuns.Add(); };
  once.OnExecute = [&](TWorkerThread&) { ++onceRuns; };

  // The single pool thread is held while `once` is queued twice.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  TWaitCount blocking;
  TWorkerThread blocker(&scheduler);
  blocker.OnExecute = [&](TWorkerThread&) {
    blocking.Add();
    gate.wait();
  };
  blocker.Work();
  ASSERT_TRUE(blocking.Reach(1, "the blocker's step"));
  once.Work();
  once.Work();
  EXPECT_EQ(scheduler.QueuedItems(), 1u);
  release.set_value();

  delayed.Work(100);
  // A marker queued behind the delayed item shows the pool has looked at the queue since.
  auto pass = [&] {
    const int before = markerRuns.Value();
    marker.Work();
    return markerRuns.Reach(before + 1, "the marker's run");
  };
  ASSERT_TRUE(pass());
  EXPECT_EQ(delayedRuns.Value(), 0);
  TickSource::Advance(100);
  // Across the wrap the elapsed time reads one less than the modular difference: 99 here.
  ASSERT_TRUE(pass());
  EXPECT_EQ(delayedRuns.Value(), 0);
  TickSource::Advance(1);
  EXPECT_TRUE(delayedRuns.Reach(1, "the delayed run once due"));
  EXPECT_EQ(delayedRuns.Value(), 1);
  EXPECT_EQ(onceRuns, 1);

  // Work(0) on a waiting item makes it eligible at once.
  delayed.Work(100000);
  ASSERT_TRUE(pass());
  EXPECT_EQ(delayedRuns.Value(), 1);
  delayed.Work(0);
  EXPECT_TRUE(delayedRuns.Reach(2, "the delayed run made eligible at once"));
  EXPECT_EQ(delayedRuns.Value(), 2);
  TickSource::UseSystem();
}

TEST(Scheduler, RequeuedItemNeverRunsOnTwoThreadsAtOnce) {
  TWorkerThreadsScheduler scheduler(4, TThreadPriority::tpNormal, "Requeue");
  std::atomic<int> inside{0}, maxInside{0}, runs{0};
  TWaitCount steps;
  TWorkerThread item(&scheduler);
  item.OnExecute = [&](TWorkerThread& self) {
    const int now = ++inside;
    int seen = maxInside;
    while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
    }
    if (++runs < 200) self.Work();
    self.Work();  // a second queuing inside the step is still one
    std::this_thread::yield();
    --inside;
    steps.Add();
  };
  item.Work();
  EXPECT_TRUE(steps.Reach(200, "200 steps"));
  item.Terminate();
  EXPECT_EQ(maxInside, 1);
}

TEST(Scheduler, TerminateWaitsForTheRunningStepAndStopsFurtherWork) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "Terminate");
  std::promise<void> entered, release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> stepEnded{false};
  std::atomic<int> runs{0};
  TWorkerThread item(&scheduler);
  item.OnExecute = [&](TWorkerThread&) {
    if (++runs == 1) {
      entered.set_value();
      gate.wait();
    }
    stepEnded = true;
  };
  item.Work();
  entered.get_future().wait();
  std::atomic<bool> terminated{false};
  std::thread terminator([&] {
    item.Terminate();
    terminated = true;
  });
  release.set_value();
  terminator.join();
  EXPECT_TRUE(stepEnded);
  EXPECT_TRUE(terminated);
  item.Work();
  EXPECT_EQ(scheduler.QueuedItems(), 0u);
  EXPECT_EQ(runs, 1);

  // Terminate from the item's own step returns instead of waiting for itself.
  TWaitCount selfDone;
  TWorkerThread self(&scheduler);
  self.OnExecute = [&](TWorkerThread& s) {
    s.Terminate();
    selfDone.Add();
  };
  self.Work();
  EXPECT_TRUE(selfDone.Reach(1, "the step that terminated its own item to go on"));
}

TEST(Scheduler, AStepMayHandOverTheLastShareOfItsOwnItem) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "Handover");
  struct TItem final : TWorkerThread {
    using TWorkerThread::TWorkerThread;
    ~TItem() override {
      Terminate();
      Freed.set_value(StepEnded.load());
    }
    std::shared_ptr<TItem> Self;
    std::atomic<bool> StepEnded{false};
    std::promise<bool> Freed;  // whether the step had ended when the item went
  };
  auto item = std::make_shared<TItem>(&scheduler);
  std::future<bool> freed = item->Freed.get_future();
  item->Self = item;
  item->OnExecute = [](TWorkerThread& s) {
    auto& self = static_cast<TItem&>(s);
    self.ReleaseAfterStep(std::move(self.Self));
    // Still there: the pool thread lets the item go only once the step is over.
    self.StepEnded = true;
  };
  item->Work();
  item.reset();  // the share the step hands over is the last one
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(freed.get());
}

TEST(Scheduler, ExecuteThreadRunsProceduresInOrderWithPriorityFirst) {
  TWorkerThreadsScheduler scheduler(3, TThreadPriority::tpNormal, "Procs");
  TWorkerExecuteThread worker(&scheduler);
  TWaitSignal recorded;
  std::vector<int> order;  // guarded by recorded
  std::promise<void> entered, release;
  std::shared_future<void> gate = release.get_future().share();
  auto record = [&](int n) {
    return [&, n] { recorded.Notify([&] { order.push_back(n); }); };
  };
  worker.ThreadExecute([&] {
    entered.set_value();
    gate.wait();
  });
  entered.get_future().wait();
  worker.ThreadExecute(record(1));
  worker.ThreadExecute([] { throw std::runtime_error("ignored"); });
  worker.ThreadExecute(record(2));
  worker.ThreadExecute(record(0), true);
  release.set_value();
  ASSERT_TRUE(testkit::WaitUntil(recorded, [&] { return order.size() == 3; }, WaitDeadline, "three procedures run"));
  recorded.Locked([&] { EXPECT_EQ(order, (std::vector<int>{0, 1, 2})); });

  // Pending procedures of a cancelled or freed worker never run.
  std::promise<void> entered2, release2;
  std::shared_future<void> gate2 = release2.get_future().share();
  std::atomic<int> late{0};
  {
    TWorkerExecuteThread doomed(&scheduler);
    doomed.ThreadExecute([&] {
      entered2.set_value();
      gate2.wait();
    });
    entered2.get_future().wait();
    doomed.ThreadExecute([&] { ++late; });
    doomed.ThreadExecute([&] { ++late; });
    EXPECT_EQ(doomed.PendingCount(), 2u);
    std::thread terminator([&] { doomed.Terminate(); });
    // Nothing tells when the other thread's Terminate has marked the worker before it waits for
    // the running step: its flag is looked at until then.
    ASSERT_TRUE(testkit::WaitUntil([&] { return doomed.Terminated(); }, WaitDeadline, "the worker marked terminated"));
    release2.set_value();
    terminator.join();
  }
  EXPECT_EQ(late, 0);
}

TEST(Scheduler, PoolThreadProceduresRunOncePerThread) {
  std::atomic<int> inits{0}, finals{0};
  {
    TWorkerThreadsScheduler scheduler(
        2, TThreadPriority::tpLower, "Procs",
        [&](TSystemThread&) {
          ++inits;
          throw std::runtime_error("ignored");
        },
        [&](TSystemThread&) { ++finals; });
    TWaitCount ran;
    TWorkerThread item(&scheduler);
    item.OnExecute = [&](TWorkerThread&) { ran.Add(); };
    item.Work();
    EXPECT_TRUE(ran.Reach(1, "the item's step"));
  }
  EXPECT_EQ(inits, 2);
  EXPECT_EQ(finals, 2);
}

TEST(Scheduler, TheCOMRequestIsKeptAndProceduresStillBind) {
  TWaitCount inits;
  // A procedure in the place of the request would not compile: the request is its own type.
  TWorkerThreadsScheduler withCOM(1, TThreadPriority::tpNormal, "COM", TInitializeCOM::icYes,
                                  [&](TSystemThread&) { inits.Add(); });
  TWorkerThreadsScheduler without(1, TThreadPriority::tpNormal, "Plain", [&](TSystemThread&) { inits.Add(); });
  EXPECT_TRUE(withCOM.InitializeCOM());
  EXPECT_FALSE(without.InitializeCOM());
  TWaitCount ran;
  TWorkerThread a(&withCOM), b(&without);
  a.OnExecute = b.OnExecute = [&](TWorkerThread&) { ran.Add(); };
  a.Work();
  b.Work();
  EXPECT_TRUE(ran.Reach(2, "a step on each pool"));
  EXPECT_TRUE(inits.Reach(2, "each pool thread's procedure"));
}

TEST(Scheduler, TheCompletionEventFollowsItsProcedure) {
  TWorkerThreadsScheduler scheduler(2, TThreadPriority::tpNormal, "Sync");
  TWorkerExecuteThread worker(&scheduler);
  std::promise<void> entered, release;
  std::shared_future<void> gate = release.get_future().share();
  worker.ThreadExecute([&] {
    entered.set_value();
    gate.wait();
  });
  entered.get_future().wait();

  std::atomic<bool> ran{false};
  auto done = std::make_shared<TExecuteSync>();
  auto raised = std::make_shared<TExecuteSync>();
  worker.ThreadExecute([&] { ran = true; }, done);
  worker.ThreadExecute([] { throw std::runtime_error("ignored"); }, raised);
  EXPECT_FALSE(done->Signalled());
  release.set_value();
  ASSERT_TRUE(done->WaitFor(10000));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(raised->WaitFor(10000));

  // A dropped procedure releases its waiter instead of leaving it waiting for ever.
  std::promise<void> entered2, release2;
  std::shared_future<void> gate2 = release2.get_future().share();
  worker.ThreadExecute([&] {
    entered2.set_value();
    gate2.wait();
  });
  entered2.get_future().wait();
  auto dropped = std::make_shared<TExecuteSync>();
  std::atomic<bool> lateRan{false};
  worker.ThreadExecute([&] { lateRan = true; }, dropped);
  worker.CancelPending();
  EXPECT_TRUE(dropped->Signalled());
  release2.set_value();
  worker.Terminate();
  EXPECT_FALSE(lateRan);
}

TEST(Scheduler, AnIdlePoolWakesForADelayedItemWhenItIsDue) {
  using TClock = std::chrono::steady_clock;
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "Sleeper");
  TWaitCount runs;
  TClock::time_point ranAt;  // written before each count, read once it is seen
  TWorkerThread item(&scheduler);
  item.OnExecute = [&](TWorkerThread&) {
    ranAt = TClock::now();
    runs.Add();
  };
  // A first run starts the pool, which then sleeps with nothing queued.
  item.Work();
  ASSERT_TRUE(runs.Reach(1, "the first run"));
  auto queued = TClock::now();
  item.Work(50);
  ASSERT_TRUE(runs.Reach(2, "the delayed run"));
  // Delays are counted in whole ticks of 1 ms: up to one of them may be shorter in real time.
  EXPECT_GE(ranAt - queued, std::chrono::milliseconds(49));
  EXPECT_LT(ranAt - queued, std::chrono::milliseconds(50 + 500));

  // A long delay shortened while the pool sleeps on it.
  item.Work(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queued = TClock::now();
  item.Work(30);
  ASSERT_TRUE(runs.Reach(3, "the shortened delay's run"));
  EXPECT_LT(ranAt - queued, std::chrono::milliseconds(30 + 500));
}

}  // namespace
}  // namespace roamlens
