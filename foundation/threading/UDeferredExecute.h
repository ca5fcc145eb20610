#pragma once
// Runs procedures on the thread that created the executor: any thread queues them, the owner's
// message loop runs them one at a time in the order they were queued.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "UExceptions.h"
#include "USharedHandle.h"

namespace roamlens {

enum class TExecuteType { etPost, etSend, etPostWait };
extern const char* const KExecuteTypeNames[3];

using TDeferredProc = std::function<void()>;

ROAMLENS_DECLARE_EXCEPTION(EDeferredExecute, Exception);

class TPendingProcList;
class TWorkerExecuteThread;

// Procedures queued from any thread, run later on the owner thread's loop; exceptions they raise are
// discarded. Create, use and free it on a thread that runs its message loop.
class TDeferredExecute {
public:
  TDeferredExecute();
  TDeferredExecute(const TDeferredExecute&) = delete;
  TDeferredExecute& operator=(const TDeferredExecute&) = delete;
  // Procedures still queued are freed without running. It may be freed from one of its own procedures.
  ~TDeferredExecute();

  // The checked form of freeing: raises "Handle must be destroyed from the same thread that has
  // created it" on another thread; otherwise drops what is queued and refuses further work.
  void Release();

  // etPost returns at once. etSend runs Method at once on the owner thread, elsewhere as etPostWait.
  // etPostWait queues Method and waits until it has run (not on the owner thread: use etSend there);
  // EDeferredExecute when the executor is freed before Method ran.
  void Execute(TDeferredProc Method, TExecuteType ExecuteType = TExecuteType::etPost);

  bool IsOwnerThread() const;
  std::thread::id OwnerThread() const { return FThreadID; }

private:
  void PostExecutePending();
  void Shutdown();

  const std::thread::id FThreadID;
  std::atomic<bool> FClosing{false};
  std::unique_ptr<TSharedHandle> FHandle;
  uint32_t FMsgExecutePending = 0;
  std::shared_ptr<TPendingProcList> FPending;
  std::mutex FFallbackLock;
  std::unique_ptr<TWorkerExecuteThread> FFallbackWorker;
};

}  // namespace roamlens
