#include "UDeferredExecute.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

#include "UThreads.h"

namespace roamlens {

const char* const KExecuteTypeNames[3] = {"etPost", "etSend", "etPostWait"};

namespace {
const char* const KMsgProcDropped = "The procedure was dropped before it ran";
// A failed post is tried again from the "System Thread" after this pause.
constexpr auto KRetryPause = std::chrono::milliseconds(1);
}  // namespace

// One queued procedure and, for a waiting caller, where to signal it.
class TPendingProc {
public:
  // Where a caller of etSend or etPostWait waits.
  struct TWait {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;
  };

  TPendingProc(TDeferredProc proc, std::shared_ptr<TWait> wait) : FProc(std::move(proc)), FWait(std::move(wait)) {}
  TPendingProc(TPendingProc&&) = default;
  TPendingProc& operator=(TPendingProc&&) = default;
  ~TPendingProc() { Signal(false); }

  void Run() {
    try {
      FProc();
    } catch (...) {
      // Deferred procedures never take the owner's loop down.
    }
    Signal(true);
  }

private:
  void Signal(bool ran) {
    if (!FWait) return;
    auto wait = std::move(FWait);
    FWait.reset();
    {
      std::lock_guard<std::mutex> g(wait->lock);
      wait->done = true;
      wait->ran = ran;
    }
    wait->cv.notify_all();
  }

  TDeferredProc FProc;
  std::shared_ptr<TWait> FWait;
};

// The queue, shared with a running drain so that the executor may be freed from one of its procedures.
class TPendingProcList {
public:
  // False once closed. First is set when the queue was empty before the append.
  bool Append(TPendingProc proc, bool& first) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FFreeWhenDone) return false;
    FItems.push_back(std::move(proc));
    first = FItems.size() == 1;
    return true;
  }

  std::optional<TPendingProc> Take() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FFreeWhenDone || FItems.empty()) return std::nullopt;
    std::optional<TPendingProc> proc(std::move(FItems.front()));
    FItems.pop_front();
    return proc;
  }

  // Drops every queued procedure unrun and ends a running drain after its current procedure.
  void Close() {
    std::deque<TPendingProc> dropped;
    std::lock_guard<std::recursive_mutex> g(FLock);
    FFreeWhenDone = true;
    dropped.swap(FItems);
  }

private:
  std::recursive_mutex FLock;
  std::deque<TPendingProc> FItems;
  bool FFreeWhenDone = false;
};

TDeferredExecute::TDeferredExecute()
    : FThreadID(std::this_thread::get_id()), FPending(std::make_shared<TPendingProcList>()) {
  // The drain holds only the queue: `this` may be gone after any procedure.
  std::weak_ptr<TPendingProcList> pending = FPending;
  FHandle = std::make_unique<TSharedHandle>(std::initializer_list<uint32_t*>{&FMsgExecutePending},
                                            [pending](TSharedHandle&, TMessage&) {
                                              auto queue = pending.lock();
                                              if (!queue) return true;
                                              while (auto proc = queue->Take()) proc->Run();
                                              return true;
                                            });
}

TDeferredExecute::~TDeferredExecute() {
  if (FHandle) Shutdown();
}

void TDeferredExecute::Release() {
  if (!IsOwnerThread()) throw ESharedHandle(KMsgHandleWrongThread);
  if (FHandle) Shutdown();
}

void TDeferredExecute::Shutdown() {
  FClosing.store(true, std::memory_order_release);
  {
    // First the retries, which post through the handle.
    std::unique_ptr<TWorkerExecuteThread> worker;
    {
      std::lock_guard<std::mutex> g(FFallbackLock);
      worker.swap(FFallbackWorker);
    }
  }
  FHandle.reset();
  FPending->Close();
}

bool TDeferredExecute::IsOwnerThread() const { return FThreadID == std::this_thread::get_id(); }

void TDeferredExecute::Execute(TDeferredProc Method, TExecuteType ExecuteType) {
  if (ExecuteType == TExecuteType::etSend && IsOwnerThread()) {
    try {
      Method();
    } catch (...) {
      // As on the loop: the executor's procedures never raise into their caller.
    }
    return;
  }
  std::shared_ptr<TPendingProc::TWait> wait;
  if (ExecuteType != TExecuteType::etPost) wait = std::make_shared<TPendingProc::TWait>();
  bool first = false;
  if (FPending->Append(TPendingProc(std::move(Method), wait), first) && first) PostExecutePending();
  if (!wait) return;
  std::unique_lock<std::mutex> g(wait->lock);
  wait->cv.wait(g, [&] { return wait->done; });
  if (!wait->ran) throw EDeferredExecute(KMsgProcDropped);
}

void TDeferredExecute::PostExecutePending() {
  if (FClosing.load(std::memory_order_acquire)) return;
  if (FHandle->PostMessage(FMsgExecutePending)) return;
  // Nothing would ever drain a loop whose thread is gone.
  if (!FHandle->Loop().Alive()) return;
  std::lock_guard<std::mutex> g(FFallbackLock);
  if (FClosing.load(std::memory_order_acquire)) return;
  if (!FFallbackWorker) FFallbackWorker = std::make_unique<TWorkerExecuteThread>(&SystemThreadScheduler());
  FFallbackWorker->ThreadExecute([this] {
    std::this_thread::sleep_for(KRetryPause);
    PostExecutePending();
  });
}

}  // namespace roamlens
