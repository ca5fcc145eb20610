/*
 * Implements both wake-ups over eventfd descriptors opened non-blocking. Writing adds to the
 * descriptor's counter and makes it readable, and a read takes the whole count and clears it.
 * TWakeSignal owns its descriptor from construction. TWorkSignal keeps an atomic pending flag that
 * collapses repeated wake-ups and, under a mutex, either makes its descriptor lazily or forwards
 * wake-ups to a TWakeTarget.
 */
#include "UWakeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "UExceptions.h"
#include "UTicks.h"

namespace roamlens {

namespace {
constexpr const char* ErrorNoEventDescriptor = "Could not create a wake-up descriptor";
// While the tick source is manual, no real wait is longer than this.
constexpr uint32_t ManualTickWaitMs = 10;
}  // namespace

TWakeSignal::TWakeSignal() : FDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FDescriptor < 0) throw Exception(ErrorNoEventDescriptor);
}

TWakeSignal::~TWakeSignal() { close(FDescriptor); }

void TWakeSignal::Signal() {
  const uint64_t one = 1;
  // A full counter (EAGAIN) is still set: nothing is lost.
  while (write(FDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

bool TWakeSignal::Reset() {
  uint64_t count = 0;
  while (true) {
    if (read(FDescriptor, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) return true;
    if (errno != EINTR) return false;
  }
}

bool TWakeSignal::Wait(uint32_t TimeoutMs) {
  pollfd state{FDescriptor, POLLIN, 0};
  (void)poll(&state, 1, PollTimeoutFor(TimeoutMs));
  // The poll result is not consulted and Reset alone decides. A timeout, an interrupted poll and a
  // poll error all give false unless the signal was set meanwhile.
  return Reset();
}

TWorkSignal::~TWorkSignal() {
  if (FDescriptor >= 0) close(FDescriptor);
}

void TWorkSignal::Signal() {
  // Set already: the waiter has yet to take the earlier wake-up, which covers this one.
  if (FPending.exchange(true, std::memory_order_acq_rel)) return;
  std::lock_guard<std::mutex> guard(FLock);
  if (FTarget != nullptr) {
    // Wake is called while FLock is held. Redirect takes the same lock, which is what lets it
    // promise that no call on the previous target is still running.
    FTarget->Wake(FCookie);
    return;
  }
  if (FDescriptor < 0) return;
  const uint64_t one = 1;
  while (write(FDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

bool TWorkSignal::Reset() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDescriptor >= 0) {
      uint64_t count = 0;
      while (read(FDescriptor, &count, sizeof(count)) < 0 && errno == EINTR) {
      }
    }
  }
  // The descriptor is drained before the flag is cleared. In the other order, a Signal in between
  // would write a count that the drain then swallows while the flag stays set, and later Signal
  // calls would be skipped.
  return FPending.exchange(false, std::memory_order_acq_rel);
}

bool TWorkSignal::Wait(uint32_t TimeoutMs) {
  if (!Pending()) {
    pollfd state{Descriptor(), POLLIN, 0};
    (void)poll(&state, 1, PollTimeoutFor(TimeoutMs));
  }
  return Reset();
}

int TWorkSignal::Descriptor() {
  std::lock_guard<std::mutex> guard(FLock);
  if (FDescriptor < 0) {
    // The count starts at 1 when a wake-up is already pending, so one set before the descriptor
    // existed still makes it readable.
    FDescriptor = eventfd(FPending.load() ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FDescriptor < 0) throw Exception(ErrorNoEventDescriptor);
  }
  return FDescriptor;
}

void TWorkSignal::Redirect(TWakeTarget* target, uint64_t cookie) {
  std::lock_guard<std::mutex> guard(FLock);
  FTarget = target;
  FCookie = cookie;
}

int PollTimeoutFor(uint32_t TimeoutMs) {
  // Under a manual tick source even InfiniteWait becomes 10 ms, so waiters loop and notice the
  // moved time.
  if (TickSource::IsManual()) return static_cast<int>(TimeoutMs < ManualTickWaitMs ? TimeoutMs : ManualTickWaitMs);
  if (TimeoutMs == InfiniteWait) return -1;
  return TimeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(TimeoutMs);
}

}  // namespace roamlens
