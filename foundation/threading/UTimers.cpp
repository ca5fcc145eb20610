#include "UTimers.h"

#include <algorithm>
#include <chrono>

#include "UFuncoes.h"
#include "UStartupSingleton.h"
#include "UTicks.h"

namespace roamlens {

const char* const KThreadTimerPrecisionNames[4] = {"pcLow", "pcMedium", "pcHigh", "pcHighest"};
const char* const KSharedTimerEngineName = "Shared Timer Engine";

namespace {
// The engine looks at its timers about this often.
constexpr uint32_t KEngineTickMs = 10;

template <typename T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void Erase(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Waits on the condition until Woken holds or TimeoutMs (on the tick source) has passed.
template <typename TPredicate>
void WaitTicks(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, uint32_t TimeoutMs,
               TPredicate Woken) {
  const int realMs = PollTimeoutFor(TimeoutMs);
  if (realMs < 0) {
    signal.wait(lock, Woken);
  } else {
    signal.wait_for(lock, std::chrono::milliseconds(realMs), Woken);
  }
}

// Milliseconds left of Period since Start (0 when it has passed).
uint32_t Remaining(uint32_t Start, uint32_t Period) {
  const uint32_t elapsed = GetTicksElapsed(Start);
  return elapsed >= Period ? 0 : Period - elapsed;
}
}  // namespace

uint32_t SleepStepOf(TThreadTimerPrecision Precision) {
  switch (Precision) {
    case TThreadTimerPrecision::pcLow: return 500;
    case TThreadTimerPrecision::pcMedium: return 100;
    case TThreadTimerPrecision::pcHigh: return 10;
    case TThreadTimerPrecision::pcHighest: return 1;
  }
  return 1;
}

// ---- TThreadTimer -----------------------------------------------------------------------------

TThreadTimer::TThreadTimer(TThreadTimerPrecision Precision, std::string DebugName, bool RunThread)
    : TSimpleThread(std::move(DebugName)), FPrecision(Precision) {
  if (RunThread) Start();
}

TThreadTimer::~TThreadTimer() { Stop(); }

void TThreadTimer::SetEnabled(bool Value) {
  if (FEnabled.load(std::memory_order_acquire) == Value) return;
  FStartTick.store(GetTickCount(), std::memory_order_release);
  FEnabled.store(Value, std::memory_order_release);
  WakeUp();
}

void TThreadTimer::SetInterval(uint32_t Value) {
  FInterval.store(Value, std::memory_order_release);
  WakeUp();
}

void TThreadTimer::SetOnTimer(TTimerEvent Handler) {
  std::lock_guard<std::mutex> g(FHandlerLock);
  FOnTimer = std::move(Handler);
}

bool TThreadTimer::Check() {
  std::lock_guard<std::mutex> g(FCheckLock);
  if (!Enabled()) return false;
  if (GetTicksElapsed(FStartTick.load(std::memory_order_acquire)) < Interval()) return false;
  TTimerEvent handler;
  {
    std::lock_guard<std::mutex> h(FHandlerLock);
    handler = FOnTimer;
  }
  if (handler) {
    try {
      handler(*this);
    } catch (...) {
      // The timer keeps ticking.
    }
  }
  // The next period is measured from the end of the handler.
  FStartTick.store(GetTickCount(), std::memory_order_release);
  return true;
}

void TThreadTimer::Execute() {
  while (!Terminated()) {
    uint32_t wait = InfiniteWait;
    if (Enabled()) {
      const uint32_t interval = Interval();
      // An interval of 0 fires at every step of the precision, as a stepping timer would.
      wait = interval == 0 ? SleepStepOf(FPrecision) : Remaining(FStartTick.load(std::memory_order_acquire), interval);
    }
    {
      std::unique_lock<std::mutex> g(FWakeLock);
      if (wait > 0) WaitTicks(FWake, g, wait, [this] { return FWoken || Terminated(); });
      FWoken = false;
    }
    if (Terminated()) break;
    Check();
  }
}

void TThreadTimer::WakeUp() {
  {
    std::lock_guard<std::mutex> g(FWakeLock);
    FWoken = true;
  }
  FWake.notify_all();
}

// ---- TSharedTimer -----------------------------------------------------------------------------

TSharedTimer::TSharedTimer(TKey, TSharedTimerEngine* engine)
    : FEngine(engine), FOwnerThread(std::this_thread::get_id()) {
  FHandle = std::make_unique<TSharedHandle>(std::initializer_list<uint32_t*>{&FMsgTimer},
                                            [this](TSharedHandle&, TMessage&) { return OnTimerMessage(); });
}

TSharedTimer::~TSharedTimer() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  FHandle.reset();
}

TSharedTimerEngine* TSharedTimer::Engine() const { return FEngine != nullptr ? FEngine : SharedTimerEngine(); }

void TSharedTimer::SetEnabled(bool Value) {
  if (FEnabled.load(std::memory_order_acquire) == Value) return;
  FStartTick.store(GetTickCount(), std::memory_order_release);
  FEnabled.store(Value, std::memory_order_release);
  TSharedTimerEngine* engine = Engine();
  if (engine == nullptr) return;
  if (!FRegistered.exchange(true)) engine->AddTimer(this);
  engine->UpdateTimer(this);
}

void TSharedTimer::SetInterval(int32_t Value) {
  FInterval.store(Value, std::memory_order_release);
  WakeEngine();
}

void TSharedTimer::SetOnTimer(TTimerEvent Handler) {
  {
    std::lock_guard<std::recursive_mutex> g(FLock);
    FOnTimer = std::move(Handler);
    FHasOnTimer.store(static_cast<bool>(FOnTimer), std::memory_order_release);
  }
  WakeEngine();
}

void TSharedTimer::WakeEngine() {
  if (!FRegistered.load(std::memory_order_acquire)) return;
  if (TSharedTimerEngine* engine = Engine()) engine->WakeUp();
}

bool TSharedTimer::CheckDue() {
  // One callback at a time: while a message is outstanding, missed periods are not made up.
  if (!Enabled() || !HasOnTimer() || FPending.load(std::memory_order_acquire)) return true;
  const int32_t interval = Interval();
  if (interval >= 0 && GetTicksElapsed(FStartTick.load(std::memory_order_acquire)) < static_cast<uint32_t>(interval))
    return true;
  std::lock_guard<std::recursive_mutex> g(FLock);
  FPending.store(true, std::memory_order_release);
  if (FHandle && FHandle->PostMessage(FMsgTimer)) {
    FStartTick.store(GetTickCount(), std::memory_order_release);
    return true;
  }
  // Still due: the next tick tries again.
  FPending.store(false, std::memory_order_release);
  return false;
}

uint32_t TSharedTimer::DueIn() const {
  if (!Enabled() || !HasOnTimer() || FPending.load(std::memory_order_acquire)) return InfiniteWait;
  const int32_t interval = Interval();
  if (interval <= 0) return 0;
  return Remaining(FStartTick.load(std::memory_order_acquire), static_cast<uint32_t>(interval));
}

bool TSharedTimer::OnTimerMessage() {
  if (Enabled()) {
    TTimerEvent handler;
    {
      std::lock_guard<std::recursive_mutex> g(FLock);
      handler = FOnTimer;
    }
    if (handler) {
      FInHandler = true;
      try {
        handler(*this);
      } catch (...) {
        // A failing handler does not stop the timer.
      }
      FInHandler = false;
    }
  }
  FPending.store(false, std::memory_order_release);
  // The engine left this timer out of its schedule while the message was outstanding.
  WakeEngine();
  // Released from its own handler: hand it over only now, as the last touch of this object.
  if (FReleaseRequested) Dispose();
  return true;
}

void TSharedTimer::Dispose() {
  if (FInHandler && std::this_thread::get_id() == FOwnerThread) {
    FReleaseRequested = true;
    std::lock_guard<std::recursive_mutex> g(FLock);
    FOnTimer = nullptr;
    FHasOnTimer.store(false, std::memory_order_release);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> g(FLock);
    FOnTimer = nullptr;
    FHasOnTimer.store(false, std::memory_order_release);
    FHandle.reset();
  }
  std::unique_ptr<TSharedTimer> self(this);
  if (TSharedTimerEngine* engine = Engine()) engine->RemoveTimer(std::move(self));
}

void TSharedTimerReleaser::operator()(TSharedTimer* Timer) const {
  if (Timer != nullptr) Timer->Dispose();
}

// ---- TSharedTimerEngine -----------------------------------------------------------------------

// The engine's own thread, "Shared Timer Engine".
class TSharedTimerEngine::TEngineThread : public TSimpleThread {
public:
  explicit TEngineThread(TSharedTimerEngine& Engine) : TSimpleThread(KSharedTimerEngineName), FEngine(Engine) {}
  ~TEngineThread() override { Stop(); }

protected:
  void Execute() override { FEngine.Run(*this); }
  void WakeUp() override { FEngine.WakeUp(); }

private:
  TSharedTimerEngine& FEngine;
};

TSharedTimerEngine::TSharedTimerEngine(bool RunThread) {
  if (!RunThread) return;
  FTimerThread = std::make_unique<TEngineThread>(*this);
  FTimerThread->Start();
}

void TSharedTimerEngine::Run(const TSimpleThread& Thread) {
  while (!Thread.Terminated()) {
    Tick();
    const uint32_t lastTick = GetTickCount();
    // Until the next tick is needed: sleep, and on every wake-up take the queues and look again.
    while (!Thread.Terminated()) {
      ProcessQueues();
      const uint32_t wait = NextTickIn(lastTick);
      if (wait == 0) break;
      std::unique_lock<std::mutex> g(FWakeLock);
      if (!FWoken) WaitTicks(FWake, g, wait, [&] { return FWoken || Thread.Terminated(); });
      FWoken = false;
    }
  }
}

uint32_t TSharedTimerEngine::NextTickIn(uint32_t LastTick) const {
  // Timers that fire at every tick, and posts that failed, keep the 10 ms pace of the ticks.
  const uint32_t nextPacedTick = Remaining(LastTick, KEngineTickMs);
  uint32_t wait = FPostFailed ? nextPacedTick : InfiniteWait;
  for (const TSharedTimer* timer : FActiveTimers) {
    uint32_t due = timer->DueIn();
    if (due == 0 && timer->Interval() <= 0) due = nextPacedTick;
    wait = std::min(wait, due);
  }
  return wait;
}

void TSharedTimerEngine::WakeUp() {
  {
    std::lock_guard<std::mutex> g(FWakeLock);
    FWoken = true;
  }
  FWake.notify_one();
}

TSharedTimerEngine::~TSharedTimerEngine() {
  FTimerThread.reset();
  std::lock_guard<std::mutex> g(FChangesLock);
  FChanges.clear();
}

void TSharedTimerEngine::QueueChange(TChange Change) {
  {
    std::lock_guard<std::mutex> g(FChangesLock);
    FChanges.push_back(std::move(Change));
  }
  WakeUp();
}

void TSharedTimerEngine::AddTimer(TSharedTimer* Timer) { QueueChange({TChangeKind::ckAdd, Timer, nullptr}); }

void TSharedTimerEngine::UpdateTimer(TSharedTimer* Timer) { QueueChange({TChangeKind::ckUpdate, Timer, nullptr}); }

void TSharedTimerEngine::RemoveTimer(std::unique_ptr<TSharedTimer> Timer) {
  TSharedTimer* const timer = Timer.get();
  QueueChange({TChangeKind::ckRemove, timer, std::move(Timer)});
}

void TSharedTimerEngine::Tick() {
  FPostFailed = false;
  for (TSharedTimer* timer : FActiveTimers) {
    if (!timer->CheckDue()) FPostFailed = true;
  }
  ProcessQueues();
}

void TSharedTimerEngine::ProcessQueues() {
  // One queue in the order of the changes: a timer's first start (added, then enabled) can never be
  // seen enabled before it is known.
  std::vector<TChange> changes;
  {
    std::lock_guard<std::mutex> g(FChangesLock);
    changes.swap(FChanges);
  }
  for (TChange& change : changes) {
    TSharedTimer* const timer = change.Timer;
    switch (change.Kind) {
      case TChangeKind::ckAdd:
        if (!Contains(FTimers, timer)) FTimers.push_back(timer);
        // The addition takes the state the timer has now, whatever order its changes came in.
        ApplyEnabled(timer);
        break;
      case TChangeKind::ckUpdate:
        if (Contains(FTimers, timer)) ApplyEnabled(timer);
        break;
      case TChangeKind::ckRemove:
        Erase(FTimers, timer);
        Erase(FActiveTimers, timer);
        try {
          change.Owned.reset();
        } catch (...) {
          // A timer that fails to free itself must not stop the engine.
        }
        break;
    }
  }
}

void TSharedTimerEngine::ApplyEnabled(TSharedTimer* Timer) {
  if (!Timer->Enabled()) {
    Erase(FActiveTimers, Timer);
  } else if (!Contains(FActiveTimers, Timer)) {
    FActiveTimers.push_back(Timer);
  }
}

// ---- Process-wide engine ----------------------------------------------------------------------

namespace {
// Never freed: timers of every thread post through it until the process ends.
TStartupSingleton<TSharedTimerEngine> g_engine;
}  // namespace

void CreateSharedTimerEngine() { g_engine.Create(true); }

TSharedTimerEngine* SharedTimerEngine() { return g_engine.Get(); }

TSharedTimerRef CreateSharedTimer(TSharedTimerEngine* Engine) {
  return TSharedTimerRef(std::make_unique<TSharedTimer>(TSharedTimer::TKey(), Engine).release());
}

void ReleaseSharedTimer(TSharedTimerRef& Timer) {
  if (!Timer) return;
  if (std::this_thread::get_id() != Timer->OwnerThread()) throw ESharedHandle(KMsgHandleWrongThread);
  Timer.reset();
}

}  // namespace roamlens
