#pragma once
// A wake-up that any thread sets and one waiter takes: the waiter sleeps until it is set (or until a
// due time), alone or together with other descriptors (a socket, say), instead of looking at its
// work at a fixed pace.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace roamlens {

// "No due time": wait until woken.
inline constexpr uint32_t InfiniteWait = UINT32_MAX;

// Over an eventfd: setting it makes its descriptor readable until the waiter takes the wake-up.
class TWakeSignal {
public:
  // Raises Exception when the system has no descriptor left for it.
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  // From any thread; wake-ups set before the waiter takes them count once.
  void Signal();
  // Takes a pending wake-up without waiting; true when there was one.
  bool Reset();
  // Waits until set or TimeoutMs has passed (InfiniteWait: no limit) and takes the wake-up; true when
  // it was set.
  bool Wait(uint32_t TimeoutMs);
  // For poll (readable while set).
  int Descriptor() const { return FDescriptor; }

private:
  int FDescriptor;
};

// Takes the wake-ups of the work signals handed to it (TWorkSignal::Redirect): an event loop that
// serves many waiters wakes once for all of those that were set meanwhile.
class TWakeTarget {
public:
  // From any thread, once per wake-up of the signal handed over with `cookie`; must not block.
  virtual void Wake(uint64_t cookie) = 0;

protected:
  ~TWakeTarget() = default;
};

// A waiter's wake-up shared (std::shared_ptr) by the waiter and whatever feeds it, so that a feeder
// may set it for as long as it holds it, whoever has gone first. Wake-ups set before the waiter takes
// them count once. The waiter sleeps on its descriptor (made on first use), or hands the signal to an
// event loop (Redirect), which then needs no descriptor per signal.
class TWorkSignal {
public:
  TWorkSignal() = default;
  ~TWorkSignal();
  TWorkSignal(const TWorkSignal&) = delete;
  TWorkSignal& operator=(const TWorkSignal&) = delete;

  // From any thread.
  void Signal();
  // Takes a pending wake-up without waiting; true when there was one.
  bool Reset();
  // Waits until set or TimeoutMs has passed (InfiniteWait: no limit) and takes the wake-up; true
  // when it was set. Raises Exception when the system has no descriptor left for it.
  bool Wait(uint32_t TimeoutMs);
  // For poll (readable while set); made on first use, raising Exception when none is left.
  int Descriptor();
  // From now on a wake-up goes to `target` (with `cookie`) instead of the descriptor; null: back to
  // the descriptor. A wake-up already pending is not passed on. Once this returns, no call of the
  // previous target's Wake is under way or to come.
  void Redirect(TWakeTarget* target, uint64_t cookie);
  // True while a wake-up is pending: further ones cost nothing until Reset.
  bool Pending() const { return FPending.load(std::memory_order_acquire); }

private:
  std::atomic<bool> FPending{false};
  std::mutex FLock;
  int FDescriptor = -1;
  TWakeTarget* FTarget = nullptr;
  uint64_t FCookie = 0;
};

// The real time to wait for TimeoutMs on the tick source: while tests drive a manual tick source,
// real waits are kept short so that moved time is noticed at once; InfiniteWait gives -1 (poll's
// "no limit").
int PollTimeoutFor(uint32_t TimeoutMs);

}  // namespace roamlens
