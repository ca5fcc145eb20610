#include "UMessageLoop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "UMessageLoopAsio.h"

namespace roamlens {

// Named, not anonymous: TMessageLoopState queues its entries, and a class of external linkage that holds
// a member of an internal-linkage type is warned of when sources are built in one batch.
namespace message_loop_internal {

const char* const KMsgNotOwner = "The message loop runs only on its owner thread";
const char* const KMsgRefused = "The message loop does not accept procedures";
const char* const KMsgDropped = "The message loop was freed before the procedure ran";
const char* const KMsgReleaseInDispatch = "A message loop cannot be freed while it dispatches";

// Where a sender waits for its procedure.
struct TWaitState {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  bool dropped = false;
  std::exception_ptr error;

  void Finish(bool wasDropped) {
    {
      std::lock_guard<std::mutex> g(lock);
      done = true;
      dropped = wasDropped;
    }
    cv.notify_all();
  }
};

// One queued procedure; a waiting sender is released even when the entry is dropped unrun.
class TPendingEntry {
public:
  TPendingEntry(std::function<void()> proc, std::shared_ptr<TWaitState> wait)
      : FProc(std::move(proc)), FWait(std::move(wait)) {}
  TPendingEntry(TPendingEntry&&) = default;
  TPendingEntry& operator=(TPendingEntry&&) = default;
  TPendingEntry(const TPendingEntry&) = delete;
  TPendingEntry& operator=(const TPendingEntry&) = delete;
  ~TPendingEntry() {
    if (FWait) FWait->Finish(true);
  }

  void Run() {
    try {
      FProc();
    } catch (...) {
      // A plain post has nobody to tell; the dispatch carries on.
      if (FWait) FWait->error = std::current_exception();
    }
    FProc = nullptr;
    if (FWait) {
      auto wait = std::move(FWait);
      FWait.reset();
      wait->Finish(false);
    }
  }

private:
  std::function<void()> FProc;
  std::shared_ptr<TWaitState> FWait;
};

thread_local std::unique_ptr<TMessageLoop> t_loop;

}  // namespace message_loop_internal

using namespace message_loop_internal;

// The loop itself, shared with the references that other threads hold.
class TMessageLoopState {
public:
  TMessageLoopState() : FOwner(std::this_thread::get_id()), FIo(std::make_unique<asio::io_context>()),
                        FWork(asio::make_work_guard(*FIo)) {}

  std::thread::id Owner() const { return FOwner; }
  bool IsOwner() const { return FOwner == std::this_thread::get_id(); }
  asio::io_context& Io() { return *FIo; }

  bool Post(std::function<void()> proc, std::shared_ptr<TWaitState> wait) {
    TPendingEntry entry(std::move(proc), std::move(wait));
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FClosed || FQuitting) return false;
    if (FLimit != 0 && FQueue.size() >= FLimit) return false;
    FQueue.push_back(std::move(entry));
    if (!FDrainScheduled) {
      FDrainScheduled = true;
      asio::post(*FIo, [this] { Drain(); });
    }
    return true;
  }

  // Runs what was queued when the drain began; later posts have scheduled a drain of their own, which
  // keeps socket and timer completions from starving behind a busy poster.
  void Drain() {
    ++FDrains;
    size_t count;
    {
      std::lock_guard<std::recursive_mutex> g(FLock);
      FDrainScheduled = false;
      count = FQueue.size();
    }
    for (size_t i = 0; i < count; ++i) {
      std::optional<TPendingEntry> entry;
      {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (FQueue.empty()) break;
        entry.emplace(std::move(FQueue.front()));
        FQueue.pop_front();
      }
      // A closed gate takes the procedure off the queue without running it; a waiting sender is
      // told it was dropped.
      if (FGate && !FGate()) continue;
      ++FProcs;
      entry->Run();
    }
  }

  // Owner thread only, like the drain that reads it.
  void SetGate(std::function<bool()> gate) { FGate = std::move(gate); }

  void Quit() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FClosed) return;
    FQuitting = true;
    asio::post(*FIo, [] {});
  }

  bool Quitting() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FQuitting;
  }

  void Run() {
    TPumpScope scope(*this);
    for (;;) {
      {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (FQuitting && FQueue.empty()) {
          FQuitting = false;
          return;
        }
      }
      FIo->run_one();
    }
  }

  size_t ProcessPending() {
    TPumpScope scope(*this);
    const size_t procs = FProcs;
    const size_t drains = FDrains;
    const size_t handlers = FIo->poll();
    return handlers - (FDrains - drains) + (FProcs - procs);
  }

  bool RunUntil(const std::function<bool()>& pred, uint32_t timeoutMs) {
    TPumpScope scope(*this);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return pred();
      FIo->run_one_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
    }
    return true;
  }

  // Owner thread: pumps until Wait is finished.
  void PumpUntilDone(TWaitState& wait) {
    TPumpScope scope(*this);
    for (;;) {
      {
        std::lock_guard<std::mutex> g(wait.lock);
        if (wait.done) return;
      }
      FIo->run_one();
    }
  }

  void SetLimit(size_t limit) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    FLimit = limit;
  }

  size_t PendingCount() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FQueue.size();
  }

  bool Dispatching() const { return FPumpDepth > 0; }

  // Owner thread, once: refuses further posts, releases waiting senders and frees the io_context with
  // every handler still on it.
  void Close() {
    std::deque<TPendingEntry> dropped;
    {
      std::lock_guard<std::recursive_mutex> g(FLock);
      FClosed = true;
      dropped.swap(FQueue);
    }
    dropped.clear();
    FWork.reset();
    FIo.reset();
  }

private:
  // Marks the loop as dispatching, so that it is not freed from inside a handler.
  struct TPumpScope {
    explicit TPumpScope(TMessageLoopState& s) : state(s) { ++state.FPumpDepth; }
    ~TPumpScope() { --state.FPumpDepth; }
    TMessageLoopState& state;
  };

  const std::thread::id FOwner;
  std::unique_ptr<asio::io_context> FIo;
  asio::executor_work_guard<asio::io_context::executor_type> FWork;
  mutable std::recursive_mutex FLock;
  std::deque<TPendingEntry> FQueue;
  bool FDrainScheduled = false;
  bool FQuitting = false;
  bool FClosed = false;
  size_t FLimit = 0;
  // Owner thread only.
  std::function<bool()> FGate;
  size_t FProcs = 0;
  size_t FDrains = 0;
  int FPumpDepth = 0;
};

namespace {

void WaitFor(TMessageLoopState& state, std::function<void()> proc, bool inlineOnOwner) {
  if (state.IsOwner() && inlineOnOwner) {
    proc();
    return;
  }
  auto wait = std::make_shared<TWaitState>();
  if (!state.Post(std::move(proc), wait)) throw EMessageLoop(KMsgRefused);
  if (state.IsOwner()) {
    state.PumpUntilDone(*wait);
  } else {
    std::unique_lock<std::mutex> g(wait->lock);
    wait->cv.wait(g, [&] { return wait->done; });
  }
  if (wait->dropped) throw EMessageLoop(KMsgDropped);
  // The sender takes the exception over, so that it is freed on the thread that reads it: its reference
  // count lives in the C++ runtime, whose ordering of the two threads a race detector cannot see.
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> g(wait->lock);
    error = std::exchange(wait->error, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

TMessageLoop::TMessageLoop() : FState(std::make_shared<TMessageLoopState>()) {}

TMessageLoop::~TMessageLoop() { FState->Close(); }

TMessageLoop& TMessageLoop::Current() {
  if (!t_loop) t_loop.reset(new TMessageLoop());
  return *t_loop;
}

TMessageLoop* TMessageLoop::CurrentOrNull() { return t_loop.get(); }

void TMessageLoop::ReleaseCurrent() {
  if (!t_loop) return;
  if (t_loop->FState->Dispatching()) throw EMessageLoop(KMsgReleaseInDispatch);
  t_loop.reset();
}

bool TMessageLoop::IsOwnerThread() const { return FState->IsOwner(); }
std::thread::id TMessageLoop::OwnerThread() const { return FState->Owner(); }
TMessageLoopRef TMessageLoop::Ref() const { return TMessageLoopRef(FState, FState->Owner()); }

bool TMessageLoop::Post(std::function<void()> proc) { return FState->Post(std::move(proc), nullptr); }
void TMessageLoop::Send(std::function<void()> proc) { WaitFor(*FState, std::move(proc), true); }
void TMessageLoop::PostAndWait(std::function<void()> proc) { WaitFor(*FState, std::move(proc), false); }

void TMessageLoop::RequireOwner() const {
  if (!FState->IsOwner()) throw EMessageLoop(KMsgNotOwner);
}

void TMessageLoop::Run() {
  RequireOwner();
  FState->Run();
}

void TMessageLoop::Quit() { FState->Quit(); }
bool TMessageLoop::Quitting() const { return FState->Quitting(); }

size_t TMessageLoop::ProcessPending() {
  RequireOwner();
  return FState->ProcessPending();
}

bool TMessageLoop::RunUntil(const std::function<bool()>& pred, uint32_t timeoutMs) {
  RequireOwner();
  return FState->RunUntil(pred, timeoutMs);
}

void TMessageLoop::SetPostLimit(size_t limit) { FState->SetLimit(limit); }

void TMessageLoop::SetDispatchGate(std::function<bool()> gate) {
  RequireOwner();
  FState->SetGate(std::move(gate));
}
size_t TMessageLoop::PendingCount() const { return FState->PendingCount(); }

bool TMessageLoopRef::Alive() const { return !FState.expired(); }

bool TMessageLoopRef::Post(std::function<void()> proc) const {
  auto state = FState.lock();
  return state && state->Post(std::move(proc), nullptr);
}

void TMessageLoopRef::Send(std::function<void()> proc) const {
  auto state = FState.lock();
  if (!state) throw EMessageLoop(KMsgRefused);
  WaitFor(*state, std::move(proc), true);
}

void TMessageLoopRef::PostAndWait(std::function<void()> proc) const {
  auto state = FState.lock();
  if (!state) throw EMessageLoop(KMsgRefused);
  WaitFor(*state, std::move(proc), false);
}

asio::io_context& LoopContext(TMessageLoop& loop) { return loop.FState->Io(); }

}  // namespace roamlens
