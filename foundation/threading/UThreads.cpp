/*
 * Provides thread naming and priority helpers, a plain thread with a terminate flag, a thread that
 * runs a message loop, and a worker pool. TWorkerThreadsScheduler starts its TSystemThread pool on
 * the first Enqueue; each pool thread repeatedly dequeues one TWorkerThread whose delay has passed
 * and runs one Execute step on it. A queued item is taken by only one pool thread at a time,
 * guarded by its FRunning flag. TWorkerThread::Terminate removes the item and waits for its
 * running step through StepEnded and WaitForStepEnd. TWorkerExecuteThread turns queued procedures
 * into one step each, and TExecuteSync tells a waiter that a procedure has finished or was
 * dropped.
 */
#include "UThreads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "UFuncoes.h"
#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UTicks.h"
#include "UWakeSignal.h"

namespace roamlens {

const char* const KThreadPriorityNames[7] = {"tpIdle",   "tpLowest",  "tpLower",       "tpNormal",
                                             "tpHigher", "tpHighest", "tpTimeCritical"};

namespace {

const char* const KMsgSchedulerNotSupplied = "Scheduler not supplied";
const char* const KSystemThreadName = "System Thread";
// Linux caps thread names at 16 bytes including the terminator, so 15 bytes are kept.
constexpr size_t KMaxThreadName = 15;
// A pool thread waits this long for work before it looks at the queue again anyway.
constexpr uint32_t KIdleWaitMs = 5000;

// Niceness per priority. Raising above normal needs privileges; without them the thread stays normal.
int NiceOf(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::tpIdle: return 19;
    case TThreadPriority::tpLowest: return 10;
    case TThreadPriority::tpLower: return 5;
    case TThreadPriority::tpNormal: return 0;
    case TThreadPriority::tpHigher: return -5;
    case TThreadPriority::tpHighest: return -10;
    case TThreadPriority::tpTimeCritical: return -15;
  }
  // Reached only for a value outside the enumerators; it keeps normal niceness.
  return 0;
}

void ApplyPriority(TThreadPriority priority) {
  // Normal makes no call, so the thread keeps the niceness it started with.
  if (priority == TThreadPriority::tpNormal) return;
  // On Linux, setpriority with a kernel thread id changes only that thread; the result is ignored,
  // so a raise refused for lack of privilege leaves the thread unchanged.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  (void)setpriority(PRIO_PROCESS, tid, NiceOf(priority));
}

}  // namespace

std::string CutThreadName(std::string_view name) {
  // Example: the 3-byte character starts at byte 13 of a longer name. name[15] and name[14] are
  // continuation bytes, so cut goes 15→14→13 and the result is the first 13 bytes, dropping the
  // whole character.
  if (name.size() <= KMaxThreadName) return std::string(name);
  size_t cut = KMaxThreadName;
  // Step back over continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void SetCurrentThreadName(std::string_view name) {
  (void)pthread_setname_np(pthread_self(), CutThreadName(name).c_str());
}

std::string CurrentThreadName() {
  char buffer[KMaxThreadName + 1] = {};
  // The buffer holds the longest name the kernel keeps; a failing call yields an empty name.
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return std::string();
  return buffer;
}

// ---- TSimpleThread ----------------------------------------------------------------------------

TSimpleThread::TSimpleThread(std::string debugName, TThreadPriority priority)
    : FDebugName(std::move(debugName)), FPriority(priority) {}

// Stop sets the flag and joins, so the thread never outlives the object that holds its Execute.
TSimpleThread::~TSimpleThread() { Stop(); }

void TSimpleThread::Start() {
  std::lock_guard<std::mutex> g(FJoinLock);
  // Start runs only once; later calls do nothing, even after the thread has ended.
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread([this] {
    FThreadID.store(std::this_thread::get_id(), std::memory_order_release);
    SetCurrentThreadName(FDebugName);
    ApplyPriority(FPriority);
    try {
      Execute();
    } catch (...) {
      // A thread's failure ends the thread, never the process.
    }
    // This is set even when Execute raised, because the catch above swallows the exception.
    FFinished.store(true, std::memory_order_release);
  });
  // Stored here as well, so ThreadID answers before the new thread has run its first line; both
  // stores write the same id.
  FThreadID.store(FThread.get_id(), std::memory_order_release);
}

void TSimpleThread::Terminate() {
  FTerminated.store(true, std::memory_order_release);
  // WakeUp lets a thread blocked in its own wait notice the flag; TMessageLoopThread quits its
  // loop here.
  WakeUp();
}

void TSimpleThread::WaitFor() {
  std::lock_guard<std::mutex> g(FJoinLock);
  // A thread that was never started, or the thread itself calling, returns without joining. The
  // lock makes a second concurrent caller wait, and it then finds the thread already joined.
  if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
  FThread.join();
}

void TSimpleThread::Stop() {
  Terminate();
  WaitFor();
}

std::thread::id TSimpleThread::ThreadID() const { return FThreadID.load(std::memory_order_acquire); }

// ---- TMessageLoopThread -----------------------------------------------------------------------

TMessageLoopThread::TMessageLoopThread(std::string debugName, TThreadPriority priority)
    : TSimpleThread(std::move(debugName), priority) {}

// The thread runs the derived Execute, so it must end before the derived members go; the base
// destructor's Stop then finds nothing to join.
TMessageLoopThread::~TMessageLoopThread() { Stop(); }

void TMessageLoopThread::StartLoop() {
  Start();
  std::unique_lock<std::mutex> g(FReadyLock);
  // Returns once Execute has created the loop and set FLoop, even when LoopStarted raised.
  FReady.wait(g, [this] { return FLoopReady; });
}

void TMessageLoopThread::Execute() {
  // Creates this thread's loop, owned by this thread.
  TMessageLoop& loop = TMessageLoop::Current();
  try {
    LoopStarted();
  } catch (...) {
    // The loop still runs: a thread whose set-up failed must still end when asked.
  }
  {
    std::lock_guard<std::mutex> g(FReadyLock);
    FLoop = loop.Ref();
    // Lets WakeUp quit the loop from other threads; it is read and written only under FReadyLock.
    FLoopObject = &loop;
    FLoopReady = true;
  }
  FReady.notify_all();
  // A Terminate that came before the loop existed found nothing to quit.
  if (!Terminated()) loop.Run();
  try {
    LoopEnded();
  } catch (...) {
  }
  {
    std::lock_guard<std::mutex> g(FReadyLock);
    // Cleared before the loop is freed, so a later WakeUp no longer touches it.
    FLoopObject = nullptr;
  }
  // Queued procedures are dropped here, and senders waiting on them get EMessageLoop.
  TMessageLoop::ReleaseCurrent();
}

void TMessageLoopThread::WakeUp() {
  std::lock_guard<std::mutex> g(FReadyLock);
  // Quit ends the single Run in Execute, whether or not Terminate set the flag.
  if (FLoopObject != nullptr) FLoopObject->Quit();
}

// ---- TCountingSemaphore -----------------------------------------------------------------------

void TCountingSemaphore::Release(uint32_t count) {
  {
    std::lock_guard<std::mutex> g(FLock);
    // The count only wakes waiters; past this bound more releases would change nothing.
    FCount = count > 0x7FFFFFFFu - FCount ? 0x7FFFFFFFu : FCount + count;
  }
  // One release wakes one waiter; more wake all, and each takes a unit under the lock, so surplus
  // waiters sleep again. Example: FCount 0x7FFFFFFE plus 5 saturates at 0x7FFFFFFF.
  if (count == 1) {
    FSignal.notify_one();
  } else {
    FSignal.notify_all();
  }
}

bool TCountingSemaphore::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> g(FLock);
  // The predicate guards against spurious wakeups; a unit is taken only when the wait succeeds.
  if (!FSignal.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return FCount > 0; })) return false;
  --FCount;
  return true;
}

// ---- TSystemThread ----------------------------------------------------------------------------

TSystemThread::TSystemThread(TWorkerThreadsScheduler& scheduler, int32_t id)
    : TSimpleThread(scheduler.ThreadDebugName() + " #" + std::to_string(id + 1), scheduler.ThreadPriority()),
      FScheduler(scheduler),
      FID(id) {}

TSystemThread::~TSystemThread() { Stop(); }

void TSystemThread::Execute() {
  // Runs once on the pool thread before it serves any item.
  if (FScheduler.FInitializationProc) {
    try {
      FScheduler.FInitializationProc(*this);
    } catch (...) {
      // A failing per-thread set-up does not keep the pool thread from serving.
    }
  }
  while (!Terminated()) {
    // Null after a timeout or when another pool thread took the work; the loop then checks
    // Terminated again.
    TWorkerThread* item = FScheduler.Dequeue(*this);
    if (item == nullptr) continue;
    try {
      item->Execute();
    } catch (...) {
      // The pool thread carries on with the next item.
    }
    // Taken before Running drops, because after that the item may already be freed.
    std::shared_ptr<TWorkerThread> release = std::move(item->FReleaseAfterStep);
    item->FExecutingThread.store(nullptr, std::memory_order_release);
    item->FExecutingThreadID.store(std::thread::id(), std::memory_order_release);
    // Last touch of the item: once Running drops, Terminate may return and the item be freed.
    item->FRunning.store(false, std::memory_order_seq_cst);
    // Wakes Terminate callers waiting on this item's step.
    FScheduler.StepEnded();
    // A share the step handed over may be the last one: it goes only now.
    release.reset();
  }
  if (FScheduler.FFinalizationProc) {
    try {
      FScheduler.FFinalizationProc(*this);
    } catch (...) {
      // Nothing is left to report to.
    }
  }
}

// ---- TWorkerThreadsScheduler ------------------------------------------------------------------

TWorkerThreadsScheduler::TWorkerThreadsScheduler(int32_t SystemThreads, TThreadPriority SystemThreadPriority,
                                                 std::string SystemThreadDebugName,
                                                 TSystemThreadProc InitializationProc,
                                                 TSystemThreadProc FinalizationProc)
    : TWorkerThreadsScheduler(SystemThreads, SystemThreadPriority, std::move(SystemThreadDebugName),
                              TInitializeCOM::icNo, std::move(InitializationProc), std::move(FinalizationProc)) {}

TWorkerThreadsScheduler::TWorkerThreadsScheduler(int32_t SystemThreads, TThreadPriority SystemThreadPriority,
                                                 std::string SystemThreadDebugName, TInitializeCOM InitializeCOM,
                                                 TSystemThreadProc InitializationProc,
                                                 TSystemThreadProc FinalizationProc)
    : FThreadCount(SystemThreads < 1 ? 1 : SystemThreads),
      FThreadPriority(SystemThreadPriority),
      FThreadDebugName(std::move(SystemThreadDebugName)),
      FInitializeCOM(InitializeCOM),
      FInitializationProc(std::move(InitializationProc)),
      FFinalizationProc(std::move(FinalizationProc)) {}

TWorkerThreadsScheduler::~TWorkerThreadsScheduler() {
  std::vector<std::unique_ptr<TSystemThread>> threads;
  {
    std::lock_guard<std::recursive_mutex> g(FQueueLock);
    // Swapped out under the lock, so the threads are stopped and joined without holding it.
    threads.swap(FThreads);
  }
  // All threads are flagged first, so they stop in parallel instead of one by one.
  for (auto& t : threads) t->Terminate();
  // One unit per thread, so each pool thread blocked in the semaphore wakes and sees its flag;
  // clear then joins each through its destructor.
  FSemaphore.Release(static_cast<uint32_t>(threads.size()));
  threads.clear();
}

size_t TWorkerThreadsScheduler::StartedThreads() const {
  std::lock_guard<std::recursive_mutex> g(FQueueLock);
  return FThreads.size();
}

size_t TWorkerThreadsScheduler::QueuedItems() const {
  std::lock_guard<std::recursive_mutex> g(FQueueLock);
  return FQueue.size();
}

void TWorkerThreadsScheduler::Enqueue(TWorkerThread& item, bool hasInterval, uint32_t interval) {
  {
    std::lock_guard<std::recursive_mutex> g(FQueueLock);
    // The pool starts lazily; FThreadCount is at least 1 by the constructor.
    if (FThreads.empty()) {
      for (int32_t id = 0; id < FThreadCount; ++id) {
        FThreads.push_back(std::make_unique<TSystemThread>(*this, id));
        FThreads.back()->Start();
      }
    }
    item.FHasInterval = hasInterval;
    if (hasInterval) {
      // The delay counts from this Enqueue: Work(100) at tick 1000 makes the item eligible at tick
      // 1100, and a new Work restarts it.
      item.FStartTick = GetTickCount();
      item.FInterval = interval;
    }
    bool queued = false;
    // Each item is queued at most once; a repeated Work only updates its delay.
    for (TWorkerThread* q : FQueue) queued = queued || q == &item;
    if (!queued) FQueue.push_back(&item);
  }
  // Also for an item already queued: its new delay may move the moment a pool thread must look.
  FSemaphore.Release();
}

void TWorkerThreadsScheduler::Remove(TWorkerThread& item) {
  std::lock_guard<std::recursive_mutex> g(FQueueLock);
  for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
    if (*it == &item) {
      FQueue.erase(it);
      return;
    }
  }
}

// Returns 0 when an item is ready now, else the shortest remaining delay, capped at 5000. Example:
// delays 300 and 1000 with 100 and 950 elapsed give min(200, 50) = 50.
uint32_t TWorkerThreadsScheduler::NextWait() const {
  std::lock_guard<std::recursive_mutex> g(FQueueLock);
  uint32_t wait = KIdleWaitMs;
  for (const TWorkerThread* item : FQueue) {
    // A running item queued again is taken by its own thread once the step has ended.
    if (item->FRunning.load(std::memory_order_acquire)) continue;
    if (!item->FHasInterval) return 0;
    const uint32_t elapsed = GetTicksElapsed(item->FStartTick);
    if (elapsed >= item->FInterval) return 0;
    wait = std::min(wait, item->FInterval - elapsed);
  }
  return wait;
}

void TWorkerThreadsScheduler::StepEnded() {
  // Running dropped (sequentially consistent) before the waiters are counted here, and a waiter counts
  // itself before it looks at Running: one of the two always sees the other.
  if (FStepEndWaiters.load(std::memory_order_seq_cst) == 0) return;
  { std::lock_guard<std::mutex> g(FStepEndLock); }
  // The empty lock above makes a waiter that has checked Running but not yet slept finish sleeping
  // first, so it cannot miss this notify.
  FStepEnd.notify_all();
}

void TWorkerThreadsScheduler::WaitForStepEnd(const TWorkerThread& item) {
  std::unique_lock<std::mutex> g(FStepEndLock);
  FStepEndWaiters.fetch_add(1, std::memory_order_seq_cst);
  FStepEnd.wait(g, [&item] { return !item.FRunning.load(std::memory_order_seq_cst); });
  FStepEndWaiters.fetch_sub(1, std::memory_order_seq_cst);
}

TWorkerThread* TWorkerThreadsScheduler::Dequeue(TSystemThread& thread) {
  // Sleeps until work is queued or the earliest delayed item becomes eligible.
  const uint32_t wait = NextWait();
  // The result is ignored: the queue is scanned either way, and a zero wait skips sleeping.
  if (wait > 0) (void)FSemaphore.Wait(static_cast<uint32_t>(PollTimeoutFor(wait)));
  TWorkerThread* taken = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(FQueueLock);
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
      TWorkerThread* item = *it;
      // Skipping running items keeps one item from running on two pool threads at once.
      if (item->FRunning.load(std::memory_order_acquire)) continue;
      if (item->FHasInterval && GetTicksElapsed(item->FStartTick) < item->FInterval) continue;
      // Set under the queue lock, so NextWait and other pool threads skip the item from now on.
      item->FRunning.store(true, std::memory_order_release);
      item->FExecutingThread.store(&thread, std::memory_order_release);
      item->FExecutingThreadID.store(std::this_thread::get_id(), std::memory_order_release);
      FQueue.erase(it);
      taken = item;
      break;
    }
  }
  return taken;
}

// ---- TWorkerThread ----------------------------------------------------------------------------

TWorkerThread::TWorkerThread(TWorkerThreadsScheduler* Scheduler)
    : FScheduler(Scheduler != nullptr ? *Scheduler : throw EWorkerThread(KMsgSchedulerNotSupplied)) {}

// Waits for a running step, so the item is not freed under a pool thread, except when called from
// that step.
TWorkerThread::~TWorkerThread() { Terminate(); }

void TWorkerThread::Work(uint32_t Interval) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  // FLock is shared with Terminate, so no Work can queue the item again after Terminate removed
  // it.
  if (Terminated()) return;
  FScheduler.Enqueue(*this, Interval > 0, Interval);
}

void TWorkerThread::Terminate() {
  {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (!Terminated()) {
      FTerminated.store(true, std::memory_order_release);
      FScheduler.Remove(*this);
    }
  }
  // Waiting for our own step would never end.
  if (FRunning.load(std::memory_order_acquire) &&
      FExecutingThreadID.load(std::memory_order_acquire) == std::this_thread::get_id())
    return;
  // After the removal, no new step can begin; this waits only for one already running.
  FScheduler.WaitForStepEnd(*this);
}

// Only takes effect from inside the item's own step; elsewhere the share is dropped when this call
// returns. The pool thread keeps it until after StepEnded.
void TWorkerThread::ReleaseAfterStep(std::shared_ptr<TWorkerThread> Owner) {
  if (FRunning.load(std::memory_order_acquire) &&
      FExecutingThreadID.load(std::memory_order_acquire) == std::this_thread::get_id())
    FReleaseAfterStep = std::move(Owner);
}

void TWorkerThread::Execute() {
  if (OnExecute) OnExecute(*this);
}

// ---- TWorkerExecuteThread ---------------------------------------------------------------------

TWorkerExecuteThread::TWorkerExecuteThread(TWorkerThreadsScheduler* Scheduler) : TWorkerThread(Scheduler) {}

TWorkerExecuteThread::~TWorkerExecuteThread() {
  Terminate();
  // After Terminate no step runs again; pending procedures are dropped and their Sync still
  // signalled.
  CancelPending();
}

void TWorkerExecuteThread::ThreadExecute(TExecuteProc Method, bool Priority) {
  ThreadExecute(std::move(Method), nullptr, Priority);
}

void TWorkerExecuteThread::ThreadExecute(TExecuteProc Method, std::shared_ptr<TExecuteSync> Sync, bool Priority) {
  {
    std::lock_guard<std::recursive_mutex> g(FProcsLock);
    TExecuteProcData entry{std::move(Method), std::move(Sync)};
    if (Priority) {
      // Goes ahead of queued procedures, but not ahead of one already running.
      FProcs.push_front(std::move(entry));
    } else {
      FProcs.push_back(std::move(entry));
    }
  }
  // An already queued item stays queued once, so several procedures need one step each, chained by
  // TFinish.
  Work(0);
}

void TWorkerExecuteThread::CancelPending() {
  std::deque<TExecuteProcData> dropped;
  {
    std::lock_guard<std::recursive_mutex> g(FProcsLock);
    dropped.swap(FProcs);
  }
  // Signalled outside the lock; a waiter sees the same signal as for a procedure that ran.
  for (auto& entry : dropped)
    if (entry.Sync) entry.Sync->SetEvent();
}

size_t TWorkerExecuteThread::PendingCount() const {
  std::lock_guard<std::recursive_mutex> g(FProcsLock);
  return FProcs.size();
}

void TWorkerExecuteThread::Execute() {
  TExecuteProcData entry;
  {
    std::lock_guard<std::recursive_mutex> g(FProcsLock);
    if (FProcs.empty()) return;
    entry = std::move(FProcs.front());
    FProcs.pop_front();
  }
  // The waiter hears of the end and the next procedure runs in a later step, also when this one raises.
  struct TFinish {
    TWorkerExecuteThread& self;
    TExecuteProcData& entry;
    ~TFinish() {
      if (entry.Sync) entry.Sync->SetEvent();
      // Queues the item again even when the list is empty; that step then returns at once.
      if (!self.Terminated()) self.Work(0);
    }
  } finish{*this, entry};
  if (entry.Proc) entry.Proc();
}

// ---- TExecuteSync -----------------------------------------------------------------------------

void TExecuteSync::SetEvent() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FSet = true;
  }
  FSignal.notify_all();
}

bool TExecuteSync::WaitFor(uint32_t TimeoutMs) {
  std::unique_lock<std::mutex> g(FLock);
  // False on timeout; the predicate covers a SetEvent that came before the wait.
  return FSignal.wait_for(g, std::chrono::milliseconds(TimeoutMs), [this] { return FSet; });
}

bool TExecuteSync::Signalled() const {
  std::lock_guard<std::mutex> g(FLock);
  return FSet;
}

// ---- The "System Thread" scheduler ------------------------------------------------------------

namespace {
TStartupSingleton<TWorkerThreadsScheduler> g_systemScheduler;

void CreateSystemThreadScheduler() { (void)SystemThreadScheduler(); }
void FreeSystemThreadScheduler() { g_systemScheduler.Free(); }
}  // namespace

TWorkerThreadsScheduler& SystemThreadScheduler() {
  // The process-wide scheduler has a single pool thread at normal priority.
  return g_systemScheduler.Create(1, TThreadPriority::tpNormal, KSystemThreadName);
}

void RegisterSystemThreadStartup() {
  // Library initialization creates the system scheduler, and library finalization frees it.
  AddLibraryInitialization(&CreateSystemThreadScheduler);
  AddLibraryFinalization(&FreeSystemThreadScheduler);
}

}  // namespace roamlens
