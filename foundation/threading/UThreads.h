#pragma once
// Named system threads and the worker-thread schedulers that run short work items on a small pool.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "UExceptions.h"
#include "UMessageLoop.h"

namespace roamlens {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
extern const char* const KThreadPriorityNames[7];

// Linux keeps 15 bytes of a thread's name: the longest prefix that ends on a whole character.
std::string CutThreadName(std::string_view name);
// Names the calling thread for debuggers and ps; names longer than 15 bytes are cut.
void SetCurrentThreadName(std::string_view name);
std::string CurrentThreadName();

// A dedicated system thread that carries a debug name; derived classes give its Execute step.
// Derived destructors call Stop() so that Execute never outlives the members it uses.
class TSimpleThread {
public:
  explicit TSimpleThread(std::string debugName, TThreadPriority priority = TThreadPriority::tpNormal);
  TSimpleThread(const TSimpleThread&) = delete;
  TSimpleThread& operator=(const TSimpleThread&) = delete;
  virtual ~TSimpleThread();

  // Starts the thread once; it names itself, sets its priority and runs Execute.
  void Start();
  // Asks Execute to end (it polls Terminated) and wakes it.
  void Terminate();
  // Waits for the thread to end; nothing when it never started or is the calling thread.
  void WaitFor();
  // Terminate, then WaitFor.
  void Stop();

  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  bool Started() const { return FStarted; }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  const std::string& DebugName() const { return FDebugName; }
  TThreadPriority Priority() const { return FPriority; }
  std::thread::id ThreadID() const;

protected:
  virtual void Execute() = 0;
  // Called by Terminate on the terminating thread: wake Execute from whatever it waits on.
  virtual void WakeUp() {}

private:
  const std::string FDebugName;
  const TThreadPriority FPriority;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  std::atomic<std::thread::id> FThreadID{};
  std::thread FThread;
  mutable std::mutex FJoinLock;
};

// A named thread that runs its own message loop until stopped; the loop is ready when Start returns.
class TMessageLoopThread : public TSimpleThread {
public:
  explicit TMessageLoopThread(std::string debugName, TThreadPriority priority = TThreadPriority::tpNormal);
  ~TMessageLoopThread() override;
  void StartLoop();
  const TMessageLoopRef& Loop() const { return FLoop; }

protected:
  void Execute() override;
  void WakeUp() override;
  // On the thread: LoopStarted once its loop exists, before StartLoop returns; LoopEnded after the
  // loop has stopped, while it still exists. Neither lets an exception out.
  virtual void LoopStarted() {}
  virtual void LoopEnded() {}

private:
  std::mutex FReadyLock;
  std::condition_variable FReady;
  TMessageLoopRef FLoop;
  TMessageLoop* FLoopObject = nullptr;
  bool FLoopReady = false;
};

class TWorkerThreadsScheduler;
class TWorkerThread;
class TSystemThread;

using TSystemThreadProc = std::function<void(TSystemThread&)>;

// A counting semaphore whose waits time out.
class TCountingSemaphore {
public:
  void Release(uint32_t count = 1);
  // True when a count was taken before the time-out.
  bool Wait(uint32_t timeoutMs);

private:
  std::mutex FLock;
  std::condition_variable FSignal;
  uint32_t FCount = 0;
};

// A pool thread of a scheduler: takes eligible work items and runs their steps.
class TSystemThread : public TSimpleThread {
public:
  TSystemThread(TWorkerThreadsScheduler& scheduler, int32_t id);
  ~TSystemThread() override;
  int32_t ID() const { return FID; }
  TWorkerThreadsScheduler& Scheduler() const { return FScheduler; }

protected:
  void Execute() override;

private:
  TWorkerThreadsScheduler& FScheduler;
  const int32_t FID;
};

// Whether a scheduler's pool threads ask for COM. A named type rather than a bool, so that a procedure
// argument can never bind to it by accident.
enum class TInitializeCOM { icNo, icYes };

// A small pool of named threads fed from one queue of work items; the threads start with the first
// queued item. Queued items belong to their creators and must be freed before the scheduler.
class TWorkerThreadsScheduler {
public:
  // SystemThreads below 1 is taken as 1: a pool without threads would never run what is queued.
  TWorkerThreadsScheduler(int32_t SystemThreads, TThreadPriority SystemThreadPriority,
                          std::string SystemThreadDebugName, TSystemThreadProc InitializationProc = {},
                          TSystemThreadProc FinalizationProc = {});
  // Linux has no COM: the request is kept (InitializeCOM) and the pool threads run as without it.
  TWorkerThreadsScheduler(int32_t SystemThreads, TThreadPriority SystemThreadPriority,
                          std::string SystemThreadDebugName, TInitializeCOM InitializeCOM,
                          TSystemThreadProc InitializationProc = {}, TSystemThreadProc FinalizationProc = {});
  TWorkerThreadsScheduler(const TWorkerThreadsScheduler&) = delete;
  TWorkerThreadsScheduler& operator=(const TWorkerThreadsScheduler&) = delete;
  ~TWorkerThreadsScheduler();

  int32_t ThreadCount() const { return FThreadCount; }
  TThreadPriority ThreadPriority() const { return FThreadPriority; }
  const std::string& ThreadDebugName() const { return FThreadDebugName; }
  bool InitializeCOM() const { return FInitializeCOM == TInitializeCOM::icYes; }
  // Threads started so far (0 until the first item is queued).
  size_t StartedThreads() const;
  size_t QueuedItems() const;

private:
  friend class TWorkerThread;
  friend class TSystemThread;

  void Enqueue(TWorkerThread& item, bool hasInterval, uint32_t interval);
  void Remove(TWorkerThread& item);
  TWorkerThread* Dequeue(TSystemThread& thread);
  // Milliseconds until some queued item may be taken: 0 now, at most the idle wait.
  uint32_t NextWait() const;
  void WakeAll();
  // A pool thread has ended an item's step (Running has dropped): wakes whoever waits for one.
  void StepEnded();
  // Sleeps until the item's step has ended.
  void WaitForStepEnd(const TWorkerThread& item);

  const int32_t FThreadCount;
  const TThreadPriority FThreadPriority;
  const std::string FThreadDebugName;
  const TInitializeCOM FInitializeCOM;
  const TSystemThreadProc FInitializationProc;
  const TSystemThreadProc FFinalizationProc;
  std::vector<std::unique_ptr<TSystemThread>> FThreads;
  TCountingSemaphore FSemaphore;
  std::deque<TWorkerThread*> FQueue;
  mutable std::recursive_mutex FQueueLock;
  // Terminate waits here for a step on another thread; the scheduler outlives its items, so the pool
  // thread touches only this after an item's last step.
  std::mutex FStepEndLock;
  std::condition_variable FStepEnd;
  std::atomic<int> FStepEndWaiters{0};
};

// A work item: a step that some pool thread of its scheduler runs, at once or after a delay, and that
// may queue itself again. It never runs on two threads at once. Derived destructors call Terminate().
class TWorkerThread {
public:
  explicit TWorkerThread(TWorkerThreadsScheduler* Scheduler);
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  virtual ~TWorkerThread();

  // Queues the item: Interval 0 as soon as possible, else not before Interval ms from now. An item
  // already queued stays queued once, with the new delay. Nothing after Terminate.
  void Work(uint32_t Interval = 0);
  // Dequeues the item for good and waits until a running step has ended. From the item's own step
  // it cannot wait for itself and returns at once.
  void Terminate();
  // From the item's own step: Owner, a share of the item, is let go by the pool thread once the step
  // has ended and the pool no longer touches the item, so a step may hand over the last share of its
  // own item. Called elsewhere, Owner is simply let go on return.
  void ReleaseAfterStep(std::shared_ptr<TWorkerThread> Owner);

  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  bool Running() const { return FRunning.load(std::memory_order_acquire); }
  // The pool thread running the step, or nullptr.
  TSystemThread* ExecutingThread() const { return FExecutingThread.load(std::memory_order_acquire); }
  TWorkerThreadsScheduler& Scheduler() const { return FScheduler; }

  // The step of the base class; set before the first Work.
  std::function<void(TWorkerThread& Sender)> OnExecute;

protected:
  virtual void Execute();

private:
  friend class TWorkerThreadsScheduler;
  friend class TSystemThread;

  TWorkerThreadsScheduler& FScheduler;
  std::atomic<bool> FTerminated{false};
  std::recursive_mutex FLock;
  std::atomic<bool> FRunning{false};
  std::atomic<TSystemThread*> FExecutingThread{nullptr};
  std::atomic<std::thread::id> FExecutingThreadID{};
  // Touched only by the thread running the item's step.
  std::shared_ptr<TWorkerThread> FReleaseAfterStep;
  // Guarded by the scheduler's queue lock.
  bool FHasInterval = false;
  uint32_t FStartTick = 0;
  uint32_t FInterval = 0;
};

using TExecuteProc = std::function<void()>;

// A signal raised once: the optional completion event of a queued procedure.
class TExecuteSync {
public:
  void SetEvent();
  // True when the event was set before the time-out.
  bool WaitFor(uint32_t TimeoutMs);
  bool Signalled() const;

private:
  mutable std::mutex FLock;
  std::condition_variable FSignal;
  bool FSet = false;
};

// One queued procedure; Sync, when given, is set once the procedure has run (also when it raised)
// or has been dropped by CancelPending, so that a waiter never waits for nothing.
struct TExecuteProcData {
  TExecuteProc Proc;
  std::shared_ptr<TExecuteSync> Sync;
};

// A work item that runs queued procedures one at a time, in order, each in its own step.
class TWorkerExecuteThread : public TWorkerThread {
public:
  explicit TWorkerExecuteThread(TWorkerThreadsScheduler* Scheduler);
  ~TWorkerExecuteThread() override;

  // Priority puts Method at the head of the queue, behind the procedure that is running.
  void ThreadExecute(TExecuteProc Method, bool Priority = false);
  // As above; Sync (may be null) is set when the procedure has run.
  void ThreadExecute(TExecuteProc Method, std::shared_ptr<TExecuteSync> Sync, bool Priority = false);
  // Drops every procedure that has not started.
  void CancelPending();
  size_t PendingCount() const;

protected:
  void Execute() override;

private:
  std::deque<TExecuteProcData> FProcs;
  mutable std::recursive_mutex FProcsLock;
};

ROAMLENS_DECLARE_EXCEPTION(EWorkerThread, Exception);

// The process-wide "System Thread" scheduler (one thread), created on first use or at library start-up.
TWorkerThreadsScheduler& SystemThreadScheduler();
// Registers the start-up procedure that creates the "System Thread" scheduler.
void RegisterSystemThreadStartup();

}  // namespace roamlens
