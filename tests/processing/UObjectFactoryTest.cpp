/*
 * Tests the threaded object factories: TObjectThreadedFactory runs a message loop on its own
 * thread and builds objects there through CreateObject, while TObjectMultiThreadedFactory spreads
 * CreateObject calls over several such factories, choosing the one holding fewest objects, and
 * frees each object on the thread that built it. TTracked and TSocketHolder record in a shared
 * TThreadLog the thread their destructor ran on, and the test factory counts ended loops. Tests
 * use these to check where objects die, that a factory marked terminated takes no more work, and
 * that stopping a thread frees the objects still out on it while its loop stands.
 */
#include "UObjectFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "UWSocket.h"

namespace roamlens {
namespace {

// Where its objects were made and freed.
struct TThreadLog {
  // Guards Freed, which destructors fill from the factory threads.
  std::mutex Lock;
  std::vector<std::thread::id> Freed;
  // Atomic because LoopEnded increments it on each factory's thread while the test reads it.
  std::atomic<int> LoopsEnded{0};
};

struct TTracked {
  // Made records the building thread, which tests compare with the factory's loop thread.
  TTracked(int AValue, TThreadLog& ALog) : Value(AValue), Made(std::this_thread::get_id()), Log(ALog) {}
  ~TTracked() {
    // Destructors may run on several factory threads at once, so each push takes the lock.
    std::lock_guard guard(Log.Lock);
    Log.Freed.push_back(std::this_thread::get_id());
  }
  int Value;
  std::thread::id Made;
  TThreadLog& Log;
};

// Negative data makes nothing; 99 raises.
class TTrackedFactory : public TObjectThreadedFactory<TTracked, int> {
public:
  // Marked, when given, is counted down in WakeUp, letting a test wait until Terminate has set the
  // terminated mark.
  TTrackedFactory(TThreadLog& ALog, std::latch* AMarked = nullptr)
      : TObjectThreadedFactory("Tracked Factory"), Log(ALog), Marked(AMarked) {}
  // Stops the thread while this derived object is still whole, since the loop calls its overrides
  // and uses Log.
  ~TTrackedFactory() override { Stop(); }

  std::unique_ptr<TTracked> CreateObject(const int& Data) override {
    if (Data == 99) throw Exception("refused");
    if (Data < 0) return nullptr;
    return std::make_unique<TTracked>(Data, Log);
  }
  // The thread owning this factory's loop, on which its objects are built and freed.
  std::thread::id ThreadOf() const { return Loop().OwnerThread(); }

protected:
  void LoopEnded() override {
    // The base handling runs first, then the end is counted.
    TObjectThreadedFactory::LoopEnded();
    ++Log.LoopsEnded;
  }
  // Called by Terminate right after the terminated mark.
  void WakeUp() override {
    TObjectThreadedFactory::WakeUp();
    if (Marked) Marked->count_down();
  }

private:
  TThreadLog& Log;
  std::latch* Marked;
};

using TTrackedMulti = TObjectMultiThreadedFactory<TTracked, int>;

// Builds Threads factories sharing one log and hands their ownership to the group.
std::unique_ptr<TTrackedMulti> MakeMulti(TThreadLog& Log, int Threads) {
  std::vector<std::unique_ptr<TTrackedMulti::TFactory>> factories;
  for (int i = 0; i < Threads; ++i) factories.push_back(std::make_unique<TTrackedFactory>(Log));
  return std::make_unique<TTrackedMulti>(std::move(factories));
}

TEST(ObjectThreadedFactory, ARaisingProcedureLeavesTheThreadRunning) {
  TThreadLog log;
  TTrackedFactory factory(log);
  // A raise from a posted or executed procedure stays on the factory thread; only Send passes it
  // back to the caller.
  ASSERT_TRUE(factory.Post([] { throw Exception("posted failure"); }));
  factory.Executor().Execute([] { throw Exception("deferred failure"); });
  EXPECT_THROW(factory.Send([] { throw Exception("sent failure"); }), Exception);
  std::thread::id ranOn;
  factory.Send([&] { ranOn = std::this_thread::get_id(); });
  // The last Send still runs on the factory thread, so the earlier raises did not end it.
  EXPECT_EQ(ranOn, factory.ThreadOf());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(factory.Finished());
}

TEST(ObjectThreadedFactory, WorkQueuedBeforeOrAfterTheTerminatedMarkNeverRuns) {
  TThreadLog log;
  std::latch marked(1);
  auto factory = std::make_unique<TTrackedFactory>(log, &marked);
  std::latch started(1), release(1);
  std::atomic<bool> queuedBefore{false}, queuedAfter{false};
  // This first step blocks the loop until release, so the next post waits in the queue.
  ASSERT_TRUE(factory->Post([&] {
    started.count_down();
    release.wait();
  }));
  started.wait();
  ASSERT_TRUE(factory->Post([&] { queuedBefore = true; }));
  // The object stands until its destructor has joined the blocked thread.
  TTrackedFactory* ending = factory.get();
  // Freed on another thread because the destructor's Stop joins the blocked thread, which only
  // ends after release.
  std::thread freer([&] { factory.reset(); });
  marked.wait();
  // After the mark, posts to the factory and to its loop return false and Send raises
  // EObjectFactory.
  EXPECT_FALSE(ending->Post([&] { queuedAfter = true; }));
  EXPECT_FALSE(ending->Loop().Post([&] { queuedAfter = true; }));
  EXPECT_THROW(ending->Send([&] { queuedAfter = true; }), EObjectFactory);
  release.count_down();
  freer.join();
  // Work queued before the mark is dropped, not run once the loop is released.
  EXPECT_FALSE(queuedBefore);
  EXPECT_FALSE(queuedAfter);
  EXPECT_EQ(log.LoopsEnded, 1);
}

TEST(ObjectMultiThreadedFactory, BuildsOnTheLeastLoadedThreadAndFreesOnTheSameThread) {
  TThreadLog log;
  auto multi = MakeMulti(log, 2);
  auto* first = static_cast<TTrackedFactory*>(multi->Factory(0));
  auto* second = static_cast<TTrackedFactory*>(multi->Factory(1));

  // Placement by load with ties going to the earlier factory: a goes to the first (0 vs 0), b to
  // the second (1 vs 0), c to the first again (1 vs 1).
  TTracked* a = multi->CreateObject(1);
  TTracked* b = multi->CreateObject(2);
  TTracked* c = multi->CreateObject(3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Made, first->ThreadOf());
  EXPECT_EQ(b->Made, second->ThreadOf());
  EXPECT_EQ(c->Made, first->ThreadOf());
  EXPECT_EQ(multi->FactoryOf(b), second);
  EXPECT_EQ(multi->ObjectCount(), 3);

  // ReleaseObject returns only after the destructor has run on the building thread, so the log
  // already holds one entry.
  ASSERT_TRUE(multi->ReleaseObject(b));
  {
    std::lock_guard guard(log.Lock);
    ASSERT_EQ(log.Freed.size(), 1u);
    EXPECT_EQ(log.Freed[0], second->ThreadOf());
  }
  EXPECT_FALSE(multi->ReleaseObject(b));  // already gone
  EXPECT_FALSE(multi->ReleaseObject(nullptr));
  // The second thread is now the emptier one.
  TTracked* d = multi->CreateObject(4);
  EXPECT_EQ(d->Made, second->ThreadOf());

  // A null result and a raise both leave the count at 3: a, c and d.
  EXPECT_EQ(multi->CreateObject(-1), nullptr);
  EXPECT_THROW(multi->CreateObject(99), Exception);
  EXPECT_EQ(multi->ObjectCount(), 3);
  // A released object may be asked for from its own thread too.
  TTracked* e = multi->CreateObject(5);
  bool released = false;
  // Releasing from the object's own thread, inside Send, must not wait on itself.
  static_cast<TTrackedFactory*>(multi->FactoryOf(e))->Send([&] { released = multi->ReleaseObject(e); });
  EXPECT_TRUE(released);
}

TEST(ObjectMultiThreadedFactory, FreeingItFreesWhatIsOutOnItsThreadsAndJoinsEveryThread) {
  TThreadLog log;
  auto multi = MakeMulti(log, 3);
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) threads.push_back(static_cast<TTrackedFactory*>(multi->Factory(i))->ThreadOf());
  // Four objects over three threads, so one thread holds two.
  for (int i = 0; i < 4; ++i) ASSERT_NE(multi->CreateObject(i), nullptr);
  // Freeing the group frees all four on their factory threads and ends each loop once.
  multi.reset();
  EXPECT_EQ(log.LoopsEnded, 3);
  std::lock_guard guard(log.Lock);
  ASSERT_EQ(log.Freed.size(), 4u);
  for (const auto& id : log.Freed) EXPECT_NE(std::find(threads.begin(), threads.end(), id), threads.end());
}

TEST(ObjectMultiThreadedFactory, AReleaseWhileItsThreadEndsNeverFreesBesideThatThreadsLoop) {
  TThreadLog log;
  auto multi = MakeMulti(log, 2);
  auto* ending = static_cast<TTrackedFactory*>(multi->Factory(0));
  auto* gone = static_cast<TTrackedFactory*>(multi->Factory(1));
  const std::thread::id endingThread = ending->ThreadOf();
  TTracked* onEnding = multi->CreateObject(1);
  TTracked* onGone = multi->CreateObject(2);
  ASSERT_EQ(onEnding->Made, endingThread);
  ASSERT_EQ(onGone->Made, gone->ThreadOf());

  // The first thread is held in a step and marked terminated: its loop still runs.
  std::latch held(1), release(1);
  ASSERT_TRUE(ending->Post([&] {
    held.count_down();
    release.wait();
  }));
  held.wait();
  // Terminate marks the thread while the held step keeps its loop running.
  ending->Terminate();
  // The release is accepted, but the freeing waits for the thread's loop rather than running
  // beside it.
  EXPECT_TRUE(multi->ReleaseObject(onEnding));
  {
    std::lock_guard guard(log.Lock);
    EXPECT_TRUE(log.Freed.empty()) << "freed while its thread's loop still ran";
  }
  release.count_down();
  // Once the step ends, the object is freed on its own thread before that thread finishes.
  ending->WaitFor();
  {
    std::lock_guard guard(log.Lock);
    ASSERT_EQ(log.Freed.size(), 1u);
    EXPECT_EQ(log.Freed[0], endingThread);
  }

  // The second thread is gone: its object went with it, and the release finds nothing left to free.
  gone->Stop();
  ASSERT_EQ(log.LoopsEnded, 2);
  // The release still returns true for an object freed by its stopped thread, and frees nothing
  // new.
  EXPECT_TRUE(multi->ReleaseObject(onGone));
  {
    std::lock_guard guard(log.Lock);
    ASSERT_EQ(log.Freed.size(), 2u);
  }
  EXPECT_EQ(multi->ObjectCount(), 0);
}

// An object whose socket lives on its factory thread's loop, as a driver's do.
struct TSocketHolder {
  explicit TSocketHolder(TThreadLog& ALog) : Log(ALog) {
    Socket.Addr = "127.0.0.1";
    // Port "0" lets the system choose any free port.
    Socket.Port = "0";
    // Runs on the factory thread, so the socket belongs to that thread's loop.
    Socket.Listen();
  }
  ~TSocketHolder() {
    std::lock_guard guard(Log.Lock);
    Log.Freed.push_back(std::this_thread::get_id());
  }
  TUDPSocket Socket;
  TThreadLog& Log;
};

class TSocketHolderFactory : public TObjectThreadedFactory<TSocketHolder, int> {
public:
  explicit TSocketHolderFactory(TThreadLog& ALog) : TObjectThreadedFactory("Socket Holder Factory"), Log(ALog) {}
  ~TSocketHolderFactory() override { Stop(); }
  std::unique_ptr<TSocketHolder> CreateObject(const int&) override { return std::make_unique<TSocketHolder>(Log); }

private:
  TThreadLog& Log;
};

TEST(ObjectMultiThreadedFactory, ObjectsStillOutWhenItsThreadEndsAreFreedThereWhileItsLoopStands) {
  TThreadLog log;
  std::vector<std::unique_ptr<TObjectThreadedFactory<TSocketHolder, int>>> factories;
  factories.push_back(std::make_unique<TSocketHolderFactory>(log));
  auto multi = std::make_unique<TObjectMultiThreadedFactory<TSocketHolder, int>>(std::move(factories));
  auto* factory = multi->Factory(0);
  const std::thread::id factoryThread = factory->Loop().OwnerThread();
  TSocketHolder* released = multi->CreateObject(0);
  TSocketHolder* left = multi->CreateObject(0);
  ASSERT_TRUE(released && left);
  TSocketState state = TSocketState::wsClosed;
  // The socket's state is read on the factory thread, where the socket lives.
  factory->Send([&] { state = released->Socket.GetState(); });
  ASSERT_EQ(state, TSocketState::wsListening);

  // Stop frees both objects still out on the factory thread before its loop goes.
  factory->Stop();
  {
    std::lock_guard guard(log.Lock);
    ASSERT_EQ(log.Freed.size(), 2u) << "objects outlived their thread's loop";
    for (const auto& id : log.Freed) EXPECT_EQ(id, factoryThread);
  }
  // Later releases, and freeing the group, have nothing left to free.
  EXPECT_TRUE(multi->ReleaseObject(released));
  // The group still counts left, though Stop has already freed it.
  EXPECT_EQ(multi->ObjectCount(), 1);
  multi.reset();
  std::lock_guard guard(log.Lock);
  EXPECT_EQ(log.Freed.size(), 2u);
}

TEST(ObjectMultiThreadedFactory, WithoutThreadsItMakesNothing) {
  // A group built with no factories has nowhere to build, so CreateObject raises EObjectFactory.
  TObjectMultiThreadedFactory<TTracked, int> empty;
  EXPECT_EQ(empty.FactoryCount(), 0);
  EXPECT_THROW(empty.CreateObject(1), EObjectFactory);
}

}  // namespace
}  // namespace roamlens
