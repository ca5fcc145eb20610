#pragma once
// Timers: TThreadTimer runs its handler on a thread of its own; TSharedTimer runs its handler on the
// thread that created it, driven by the one process-wide "Shared Timer Engine".

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UExceptions.h"
#include "USharedHandle.h"
#include "UThreads.h"
#include "UWakeSignal.h"

namespace roamlens {

enum class TThreadTimerPrecision { pcLow, pcMedium, pcHigh, pcHighest };
extern const char* const KThreadTimerPrecisionNames[4];
// The sleep step of a thread timer: 500, 100, 10 or 1 ms.
uint32_t SleepStepOf(TThreadTimerPrecision Precision);

// A thread that calls its handler on that thread once its interval has elapsed; the next period is
// measured from the end of the handler. It sleeps until the period ends (or, disabled, until it is
// enabled) rather than waking at every step of its precision.
class TThreadTimer : public TSimpleThread {
public:
  using TTimerEvent = std::function<void(TThreadTimer& Sender)>;

  // Starts the thread at once (unless RunThread is false: then only Check moves it), disabled, with
  // Interval 1000.
  TThreadTimer(TThreadTimerPrecision Precision, std::string DebugName, bool RunThread = true);
  ~TThreadTimer() override;

  bool Enabled() const { return FEnabled.load(std::memory_order_acquire); }
  // Nothing when unchanged; otherwise the period restarts now and the thread wakes.
  void SetEnabled(bool Value);
  uint32_t Interval() const { return FInterval.load(std::memory_order_acquire); }
  // The thread wakes to measure the period anew.
  void SetInterval(uint32_t Value);
  TThreadTimerPrecision Precision() const { return FPrecision; }
  void SetOnTimer(TTimerEvent Handler);

  // One look at the timer, as the thread takes it after each sleep step: runs the handler when enabled
  // and due. Returns whether it ran. Tests call it to move the timer with the manual tick source.
  bool Check();

protected:
  void Execute() override;
  void WakeUp() override;

private:
  const TThreadTimerPrecision FPrecision;
  std::atomic<uint32_t> FInterval{1000};
  std::atomic<bool> FEnabled{false};
  std::atomic<uint32_t> FStartTick{0};
  std::mutex FHandlerLock;
  TTimerEvent FOnTimer;
  std::mutex FCheckLock;
  std::mutex FWakeLock;
  std::condition_variable FWake;
  bool FWoken = false;
};

class TSharedTimerEngine;
class TSharedTimer;

// Disposes of a timer when its owner lets go of it (ReleaseSharedTimer without the thread check).
struct TSharedTimerReleaser {
  void operator()(TSharedTimer* Timer) const;
};
using TSharedTimerRef = std::unique_ptr<TSharedTimer, TSharedTimerReleaser>;

// A millisecond timer whose handler runs on the thread that created it. Create it with
// CreateSharedTimer and dispose of it with ReleaseSharedTimer (or by dropping its TSharedTimerRef) on
// that thread; the engine frees the object.
class TSharedTimer {
public:
  using TTimerEvent = std::function<void(TSharedTimer& Sender)>;

  // Only CreateSharedTimer can make the key.
  class TKey {
    friend TSharedTimerRef CreateSharedTimer(TSharedTimerEngine*);
    TKey() = default;
  };
  TSharedTimer(TKey, TSharedTimerEngine* engine);
  TSharedTimer(const TSharedTimer&) = delete;
  TSharedTimer& operator=(const TSharedTimer&) = delete;
  ~TSharedTimer();

  bool Enabled() const { return FEnabled.load(std::memory_order_acquire); }
  // Nothing when unchanged; otherwise the period restarts now and the engine is told.
  void SetEnabled(bool Value);
  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // Milliseconds; a negative value means every engine tick. The engine reads it at every check and
  // is woken by a change, since it sleeps until the next due time.
  int32_t Interval() const { return FInterval.load(std::memory_order_acquire); }
  void SetInterval(int32_t Value);
  void SetOnTimer(TTimerEvent Handler);
  std::thread::id OwnerThread() const { return FOwnerThread; }

private:
  friend class TSharedTimerEngine;
  friend struct TSharedTimerReleaser;
  friend TSharedTimerRef CreateSharedTimer(TSharedTimerEngine*);
  friend void ReleaseSharedTimer(TSharedTimerRef&);

  // The engine given at creation, else the process-wide one once it exists.
  TSharedTimerEngine* Engine() const;
  bool OnTimerMessage();
  bool HasOnTimer() const { return FHasOnTimer.load(std::memory_order_acquire); }
  // Engine thread: the due check of one tick; false when the timer was due but could not be posted.
  bool CheckDue();
  // Engine thread: milliseconds until this timer is due (0: now), or InfiniteWait when it takes no
  // part (disabled, no handler, a message outstanding). Intervals of 0 or less give 0.
  uint32_t DueIn() const;
  // Tells the engine (when there is one and it knows this timer) to look at its timers again.
  void WakeEngine();
  // Owner thread: stops the handler and gives the timer to the engine to free.
  void Dispose();

  TSharedTimerEngine* const FEngine;
  const std::thread::id FOwnerThread;
  std::atomic<bool> FEnabled{false};
  std::atomic<int32_t> FInterval{1000};
  std::recursive_mutex FLock;  // guards FHandle and FOnTimer
  std::unique_ptr<TSharedHandle> FHandle;
  uint32_t FMsgTimer = 0;
  std::atomic<bool> FRegistered{false};
  std::atomic<bool> FPending{false};
  std::atomic<uint32_t> FStartTick{0};
  TTimerEvent FOnTimer;
  std::atomic<bool> FHasOnTimer{false};
  // Owner thread only.
  bool FInHandler = false;
  bool FReleaseRequested = false;
};

// Posts each due shared timer to its owner thread. Its thread sleeps until the earliest enabled timer
// is due and is woken by whatever may move that moment (a timer added, enabled, disabled, released or
// given a new interval or handler, a handler that finished); while a timer with an interval of 0 or
// less is enabled it ticks every 10 ms. Its own lists belong to the engine thread; other threads hand
// timers over through one queue of changes, taken in the order they were made.
class TSharedTimerEngine {
public:
  // With RunThread false nothing ticks until Tick is called (tests drive the engine by hand).
  explicit TSharedTimerEngine(bool RunThread = true);
  TSharedTimerEngine(const TSharedTimerEngine&) = delete;
  TSharedTimerEngine& operator=(const TSharedTimerEngine&) = delete;
  // Stops the thread and frees the timers handed back to it.
  ~TSharedTimerEngine();

  // One engine tick: the due check of every active timer, then the queued changes.
  void Tick();

  // A timer joins the engine's timers, active at once when it is enabled then.
  void AddTimer(TSharedTimer* Timer);
  // The engine looks at whether the timer is enabled; a timer it does not know yet is left alone.
  void UpdateTimer(TSharedTimer* Timer);
  void RemoveTimer(std::unique_ptr<TSharedTimer> Timer);
  // Makes the engine thread look at its timers again now; from any thread.
  void WakeUp();

  // Engine thread (or the thread calling Tick).
  size_t TimerCount() const { return FTimers.size(); }
  size_t ActiveTimerCount() const { return FActiveTimers.size(); }

private:
  class TEngineThread;

  std::unique_ptr<TEngineThread> FTimerThread;
  std::vector<TSharedTimer*> FTimers;
  std::vector<TSharedTimer*> FActiveTimers;
  enum class TChangeKind { ckAdd, ckUpdate, ckRemove };
  struct TChange {
    TChangeKind Kind;
    TSharedTimer* Timer;
    // ckRemove: the timer to free.
    std::unique_ptr<TSharedTimer> Owned;
  };
  std::mutex FChangesLock;
  std::vector<TChange> FChanges;
  // Engine thread: a due timer could not be posted at the last tick (tried again a tick later).
  bool FPostFailed = false;
  std::mutex FWakeLock;
  std::condition_variable FWake;
  bool FWoken = false;

  // The engine thread's loop.
  void Run(const TSimpleThread& Thread);
  void ProcessQueues();
  void QueueChange(TChange Change);
  // Engine thread: the timer in or out of the active list as it is enabled or not.
  void ApplyEnabled(TSharedTimer* Timer);
  // Engine thread: milliseconds until the next tick is needed, LastTick being the last tick's time.
  uint32_t NextTickIn(uint32_t LastTick) const;
};

extern const char* const KSharedTimerEngineName;

// Creates the process-wide engine (once; later calls do nothing). It lives until the process ends.
void CreateSharedTimerEngine();
// The process-wide engine, or nullptr before CreateSharedTimerEngine.
TSharedTimerEngine* SharedTimerEngine();

// A new timer bound to the calling thread, driven by Engine (default: the process-wide engine). A
// timer enabled while no engine exists is not driven until it is enabled again once one exists.
TSharedTimerRef CreateSharedTimer(TSharedTimerEngine* Engine = nullptr);
// The checked disposal: on the creating thread clears the handler and hands the timer to the engine;
// elsewhere raises "Handle must be destroyed from the same thread that has created it" and the timer
// stays with the caller.
void ReleaseSharedTimer(TSharedTimerRef& Timer);

}  // namespace roamlens
