#pragma once
// A wake-up that any thread sets and one waiter takes: the waiter sleeps until it is set (or until a
// due time), alone or together with other descriptors (a socket, say), instead of looking at its
// work at a fixed pace.

#include <cstdint>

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

// The real time to wait for TimeoutMs on the tick source: while tests drive a manual tick source,
// real waits are kept short so that moved time is noticed at once; InfiniteWait gives -1 (poll's
// "no limit").
int PollTimeoutFor(uint32_t TimeoutMs);

}  // namespace roamlens
