#pragma once
// One message loop per owning thread: procedures posted from any thread run later, in order, on the
// owner. Sockets and timers that belong to a thread complete on the same loop (see UMessageLoopAsio.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "UExceptions.h"

namespace asio {
class io_context;
}

namespace roamlens {

ROAMLENS_DECLARE_EXCEPTION(EMessageLoop, Exception);

class TMessageLoopState;
class TMessageLoopRef;

// The calling thread's message loop: a FIFO queue of procedures over an io_context.
class TMessageLoop {
public:
  TMessageLoop(const TMessageLoop&) = delete;
  TMessageLoop& operator=(const TMessageLoop&) = delete;
  ~TMessageLoop();

  // The calling thread's loop, created on first use; it lives until the thread ends or ReleaseCurrent.
  static TMessageLoop& Current();
  static TMessageLoop* CurrentOrNull();
  // Frees the calling thread's loop now: queued procedures are dropped, later posts fail.
  static void ReleaseCurrent();

  bool IsOwnerThread() const;
  std::thread::id OwnerThread() const;
  TMessageLoopRef Ref() const;

  // Queues Proc from any thread; false when the loop has quit, is gone or its queue is full.
  bool Post(std::function<void()> proc);
  // On the owner thread runs Proc at once; elsewhere posts it and waits. Proc's exception reaches the
  // caller; EMessageLoop when the loop cannot take it or is freed before running it.
  void Send(std::function<void()> proc);
  // Posts Proc behind what is already queued and returns once it has run (on the owner thread the loop
  // is pumped meanwhile). Errors as Send.
  void PostAndWait(std::function<void()> proc);

  // Owner thread only. Dispatches until Quit, then returns once the procedures queued before the Quit
  // have run. A later Run opens the loop again.
  void Run();
  // Any thread: ends the current Run; posts fail from now until the next Run.
  void Quit();
  bool Quitting() const;
  // Owner thread only: runs every ready handler without blocking and returns how many ran.
  size_t ProcessPending();
  // Owner thread only: dispatches until Pred holds or TimeoutMs of real time have passed; returns Pred.
  bool RunUntil(const std::function<bool()>& pred, uint32_t timeoutMs);

  // Caps the number of queued procedures (0: no cap); a post beyond the cap fails like a full queue.
  void SetPostLimit(size_t limit);
  // Owner thread only. While Gate answers false, each queued procedure whose turn comes is dropped
  // unrun (a waiting sender gets EMessageLoop), as a thread that is ending takes its messages without
  // dispatching them. An empty Gate dispatches everything.
  void SetDispatchGate(std::function<bool()> gate);
  size_t PendingCount() const;

private:
  friend class TMessageLoopState;
  friend class TMessageLoopRef;
  friend asio::io_context& LoopContext(TMessageLoop& loop);
  TMessageLoop();
  void RequireOwner() const;

  std::shared_ptr<TMessageLoopState> FState;
};

// A handle on a loop that remembers its owner thread and may outlive the loop: posts to a loop that
// is gone return false.
class TMessageLoopRef {
public:
  TMessageLoopRef() = default;

  // True while the loop exists (it may still refuse posts while quitting).
  bool Alive() const;
  std::thread::id OwnerThread() const { return FOwner; }
  bool IsOwnerThread() const { return FOwner == std::this_thread::get_id(); }

  bool Post(std::function<void()> proc) const;
  // As TMessageLoop::Send; EMessageLoop when the loop is gone.
  void Send(std::function<void()> proc) const;
  void PostAndWait(std::function<void()> proc) const;

  friend bool operator==(const TMessageLoopRef& a, const TMessageLoopRef& b) {
    return !a.FState.owner_before(b.FState) && !b.FState.owner_before(a.FState);
  }

private:
  friend class TMessageLoop;
  TMessageLoopRef(std::weak_ptr<TMessageLoopState> state, std::thread::id owner)
      : FState(std::move(state)), FOwner(owner) {}

  std::weak_ptr<TMessageLoopState> FState;
  std::thread::id FOwner;
};

}  // namespace roamlens
