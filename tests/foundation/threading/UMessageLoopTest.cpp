/*
 * Tests TMessageLoop, a per-thread queue of procedures reached through TMessageLoop::Current on
 * the owning thread and through TMessageLoopRef from other threads. Post queues a procedure and
 * reports whether it was accepted. Send runs inline on the owner, or blocks another thread until
 * the owner has run it and hands back its exception. PostAndWait runs behind work already queued,
 * and only the owner may pump the queue with ProcessPending or Run. Quit lets queued work run and
 * then refuses posts; a post limit, a closed dispatch gate and freeing the loop each refuse or
 * drop work, and a sender waiting on dropped work gets EMessageLoop. TLoopThread gives tests a
 * second loop running on its own thread.
 */
#include "UMessageLoop.h"
#include "UMessageLoopAsio.h"
#include "UWaitUntil.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace roamlens {
namespace {

using testkit::CallWithin;
using testkit::TWatchedThread;
using testkit::WaitDeadline;

// A thread that runs its own loop until quit; the test talks to it through the reference.
class TLoopThread {
public:
  // The thread records its loop and ref under FStarted and then runs the loop. The constructor
  // waits until FLoop is set, so Ref and Loop are usable as soon as it returns.
  TLoopThread() {
    FThread.emplace([this] {
      TMessageLoop& loop = TMessageLoop::Current();
      FStarted.Notify([&] {
        FLoop = &loop;
        FRef = loop.Ref();
      });
      loop.Run();
    });
    if (!testkit::WaitUntil(FStarted, [this] { return FLoop != nullptr; }, WaitDeadline, "the loop thread to start"))
      std::abort();  // nothing of the test can go on without its loop
  }
  ~TLoopThread() { Stop(); }
  // Quits the worker's loop and joins the thread once; FStopped stops the destructor from
  // repeating an explicit Stop.
  void Stop() {
    if (!FThread || FStopped) return;
    FStopped = true;
    FLoop->Quit();
    FThread->Join("the loop thread to end after Quit");
  }
  const TMessageLoopRef& Ref() const { return FRef; }
  TMessageLoop& Loop() { return *FLoop; }
  std::thread::id Id() const { return FThread->Id(); }

private:
  testkit::TWaitSignal FStarted;
  TMessageLoop* FLoop = nullptr;  // set under FStarted, then only read
  // Taken on the worker thread, and used from the test thread to post and send to the worker.
  TMessageLoopRef FRef;
  bool FStopped = false;
  std::optional<TWatchedThread> FThread;
};

TEST(MessageLoop, PostsFromSeveralThreadsKeepTheirOrder) {
  TMessageLoop& loop = TMessageLoop::Current();
  constexpr int KThreads = 4;
  constexpr int KPerThread = 500;
  // Posts serialised by a lock must arrive exactly in that order; so must each thread's own posts.
  std::mutex orderLock;
  int nextTicket = 0;
  std::vector<int> received;
  std::vector<std::thread> posters;
  for (int t = 0; t < KThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < KPerThread; ++i) {
        std::lock_guard<std::mutex> g(orderLock);
        const int ticket = nextTicket++;
        // Taking the ticket and posting under the same lock makes ticket order equal post order.
        ASSERT_TRUE(loop.Post([&received, ticket] { received.push_back(ticket); }));
      }
    });
  }
  // The owner posts too, in the middle of the others.
  for (int i = 0; i < 50; ++i) {
    std::lock_guard<std::mutex> g(orderLock);
    const int ticket = nextTicket++;
    ASSERT_TRUE(loop.Post([&received, ticket] { received.push_back(ticket); }));
    // Pumping while the other threads post checks that draining in mid-stream keeps the order.
    loop.ProcessPending();
  }
  for (auto& p : posters) p.join();
  ASSERT_TRUE(loop.RunUntil([&] { return received.size() == KThreads * KPerThread + 50u; }, 10000));
  // Every ticket from 0 to 2049 (4 × 500 + 50) arrives at its own index.
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], static_cast<int>(i));
}

TEST(MessageLoop, PostFromAHandlerRunsBeforeALaterPostOfAnotherThread) {
  TLoopThread worker;
  std::vector<int> order;
  std::thread other;
  // Inside this handler, a post to its own loop (2) must run ahead of a post made afterwards from
  // another thread (3).
  worker.Ref().Post([&] {
    order.push_back(1);
    worker.Loop().Post([&] { order.push_back(2); });
    other = std::thread([&] { worker.Ref().Post([&] { order.push_back(3); }); });
    other.join();
  });
  // Two round trips: the first waits behind the handler, the second behind whatever the handler
  // queued.
  for (int i = 0; i < 2; ++i)
    CallWithin([&] { worker.Ref().PostAndWait([] {}); }, "the worker to run what was queued ahead");
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MessageLoop, SendRunsInlineOnTheOwnerAndWaitsElsewhere) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  std::vector<int> order;
  loop.Post([&] { order.push_back(1); });
  // On the owner, Send runs at once, ahead of the queued post, and its exception reaches the
  // caller.
  loop.Send([&] { order.push_back(2); });
  EXPECT_EQ(order, (std::vector<int>{2}));  // inline, ahead of the queued post
  EXPECT_THROW(loop.Send([] { throw std::runtime_error("inline"); }), std::runtime_error);
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));

  TLoopThread worker;
  std::thread::id ranOn;
  bool ran = false;
  // From this thread the send blocks until the worker has run it, on the worker's thread.
  CallWithin(
      [&] {
        worker.Ref().Send([&] {
          ranOn = std::this_thread::get_id();
          ran = true;
        });
      },
      "a send to the worker to return");
  EXPECT_TRUE(ran);
  EXPECT_EQ(ranOn, worker.Id());
  EXPECT_EQ(worker.Ref().OwnerThread(), worker.Id());
  EXPECT_FALSE(worker.Ref().IsOwnerThread());
  // An exception thrown on the worker is rethrown in the sender with the same type and message.
  try {
    CallWithin([&] { worker.Ref().Send([] { throw std::runtime_error("from the owner"); }); },
               "a raising send to the worker to return");
    FAIL() << "exception not passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "from the owner");
  }
  // The worker carried on after the exception.
  EXPECT_NO_THROW(CallWithin([&] { worker.Ref().Send([] {}); }, "a send to the worker to return"));
}

TEST(MessageLoop, PostAndWaitRunsBehindQueuedWork) {
  TLoopThread worker;
  std::vector<int> order;
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  // The first post blocks the worker until the gate opens, so the wait is queued behind item 1 and
  // must run after it.
  worker.Ref().Post([opened] { opened.wait(); });
  worker.Ref().Post([&] { order.push_back(1); });
  TWatchedThread waiter([&] { worker.Ref().PostAndWait([&] { order.push_back(2); }); });
  gate.set_value();
  waiter.Join("the wait behind the queued work to return");
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // On the owner thread it pumps what is ahead of it.
  TMessageLoop& loop = TMessageLoop::Current();
  std::vector<int> own;
  loop.Post([&] { own.push_back(1); });
  loop.PostAndWait([&] { own.push_back(2); });
  EXPECT_EQ(own, (std::vector<int>{1, 2}));
}

TEST(MessageLoop, QuitRunsPendingWorkThenRefusesPosts) {
  std::atomic<int> ran{0};
  std::promise<TMessageLoopRef> ready;
  std::promise<void> queued;
  auto queuedFuture = queued.get_future();
  std::atomic<bool> postAfterQuit{true};
  std::atomic<bool> postAfterRun{false};
  // On the loop thread: three posts arrive from the test, then Quit, then a post that is refused,
  // then Run, which drains the three and returns.
  TWatchedThread t([&] {
    TMessageLoop& loop = TMessageLoop::Current();
    ready.set_value(loop.Ref());
    queuedFuture.wait();
    loop.Quit();
    postAfterQuit = loop.Post([&] { ran += 100; });
    loop.Run();  // returns once the three earlier procedures ran
    postAfterRun = loop.Post([&] { ran += 1000; });
  });
  TMessageLoopRef ref = ready.get_future().get();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ref.Post([&] { ++ran; }));
  queued.set_value();
  t.Join("the quit loop to run its queued work and end");
  EXPECT_EQ(ran, 3);  // the post accepted after Run was dropped with the thread's loop
  EXPECT_FALSE(postAfterQuit);
  EXPECT_TRUE(postAfterRun);
  // Once the thread has ended, the ref is dead: posts return false and Send throws EMessageLoop.
  EXPECT_FALSE(ref.Alive());
  EXPECT_FALSE(ref.Post([] {}));
  EXPECT_THROW(ref.Send([] {}), EMessageLoop);
}

// A procedure that throws still counts as processed and does not stop the next one.
TEST(MessageLoop, SwallowsExceptionsOfPostedProcedures) {
  TMessageLoop& loop = TMessageLoop::Current();
  int ran = 0;
  loop.Post([] { throw std::runtime_error("ignored"); });
  loop.Post([&] { ++ran; });
  EXPECT_EQ(loop.ProcessPending(), 2u);
  EXPECT_EQ(ran, 1);
}

// While the gate returns false, queued procedures are dropped instead of run, and a Send from
// another thread throws EMessageLoop; a null gate lets work run again.
TEST(MessageLoop, AClosedDispatchGateDropsQueuedWorkAndReleasesItsSender) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  bool open = true;
  int ran = 0;
  loop.SetDispatchGate([&] { return open; });
  loop.Post([&] { ++ran; });
  loop.ProcessPending();
  EXPECT_EQ(ran, 1);

  open = false;
  loop.Post([&] { ++ran; });
  std::atomic<bool> dropped{false};
  TWatchedThread sender([&] {
    try {
      TMessageLoopRef(loop.Ref()).Send([&] { ++ran; });
    } catch (const EMessageLoop&) {
      dropped = true;
    }
  });
  EXPECT_TRUE(loop.RunUntil([&] { return dropped.load(); }, 10000));
  sender.Join("the send behind the closed gate to return");
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(loop.PendingCount(), 0u);

  loop.SetDispatchGate(nullptr);
  loop.Post([&] { ++ran; });
  loop.ProcessPending();
  EXPECT_EQ(ran, 2);
}

// The owner frees its loop, without pumping it, once the send is queued, so the sender must get
// EMessageLoop and its procedure never runs.
TEST(MessageLoop, WaitingSenderIsReleasedWhenTheLoopIsFreed) {
  std::promise<TMessageLoopRef> ready;
  TWatchedThread owner([&] {
    TMessageLoop& loop = TMessageLoop::Current();
    ready.set_value(loop.Ref());
    // Free the loop, unpumped, once the send has been queued.
    testkit::WaitUntil([&] { return loop.PendingCount() != 0; }, WaitDeadline, "the send to be queued");
    TMessageLoop::ReleaseCurrent();
  });
  TMessageLoopRef ref = ready.get_future().get();
  bool ran = false;
  EXPECT_THROW(CallWithin([&] { ref.Send([&] { ran = true; }); }, "the send to be released with its loop"),
               EMessageLoop);
  EXPECT_FALSE(ran);
  owner.Join("the loop's thread to free it and end");
}

// At limit 2 the third post is refused and not queued, and pumping from a thread other than the
// owner throws EMessageLoop.
TEST(MessageLoop, PostLimitRefusesAndOwnerChecks) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  loop.SetPostLimit(2);
  EXPECT_TRUE(loop.Post([] {}));
  EXPECT_TRUE(loop.Post([] {}));
  EXPECT_FALSE(loop.Post([] {}));
  EXPECT_EQ(loop.PendingCount(), 2u);
  loop.SetPostLimit(0);
  EXPECT_EQ(loop.ProcessPending(), 2u);

  bool threw = false;
  std::thread([&] {
    try {
      loop.ProcessPending();
    } catch (const EMessageLoop&) {
      threw = true;
    }
  }).join();
  EXPECT_TRUE(threw);
}

// An asio timer built on the loop's context completes its handler on the owner thread while the
// loop runs.
TEST(MessageLoop, IoObjectsCompleteOnTheOwnerLoop) {
  TMessageLoop& loop = TMessageLoop::Current();
  asio::steady_timer timer(LoopContext(loop), std::chrono::milliseconds(1));
  std::thread::id firedOn;
  timer.async_wait([&](const std::error_code&) { firedOn = std::this_thread::get_id(); });
  EXPECT_TRUE(loop.RunUntil([&] { return firedOn != std::thread::id(); }, 5000));
  EXPECT_EQ(firedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace roamlens
