#pragma once
// Bounded waits for what another thread makes true. A wait that runs out fails the test with what it
// waited for, at the caller's line, instead of hanging the suite or burning a core.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <source_location>
#include <string_view>
#include <thread>

namespace roamlens::testkit {

// The wait of a suite that cannot be told when things change: generous, since it only bounds a fault.
constexpr std::chrono::milliseconds WaitDeadline{10000};

// What a test waits for, guarded by one lock and rung by the thread that changes it, so that the
// waiter sleeps until then rather than looking again and again. The state it guards lives beside it
// and is touched only through Notify and Locked.
class TWaitSignal {
public:
  // Any thread: runs Change under the lock and wakes the waiters while still holding it, so a waiter
  // that then lets the signal go never meets a notifier still inside it.
  template <class TChange>
  void Notify(TChange&& Change) {
    std::lock_guard<std::mutex> g(FLock);
    Change();
    FChanged.notify_all();
  }
  // Any thread: wakes the waiters for state kept outside the lock (atomics) that was changed just
  // before. A waiter looks at it under the lock, so a change made before Ring is never missed.
  void Ring() {
    Notify([] {});
  }
  // Reads (or changes) the guarded state without waking anyone.
  template <class TRead>
  auto Locked(TRead&& Read) {
    std::lock_guard<std::mutex> g(FLock);
    return Read();
  }

  // Sleeps until Predicate, looked at under the lock, holds or For has passed; whether it holds.
  template <class TPredicate>
  bool WaitFor(TPredicate&& Predicate, std::chrono::milliseconds For) {
    std::unique_lock<std::mutex> g(FLock);
    return FChanged.wait_for(g, For, Predicate);
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
};

namespace detail {

inline void ReportTimeout(std::chrono::milliseconds Deadline, std::string_view Message,
                          const std::source_location& Where) {
  ADD_FAILURE_AT(Where.file_name(), static_cast<int>(Where.line()))
      << "Gave up after " << Deadline.count() << " ms waiting for: " << Message;
}

}  // namespace detail

// Waits until Predicate holds, giving the processor to the threads that bring it about between looks
// (no sleep); false (and the test failed with Message) when it still does not hold after Deadline.
// Only for conditions that nothing signals, such as a server's own counters: what can be signalled
// waits on TWaitSignal, TWaitCount or WaitOnWakeUp.
template <class TPredicate>
bool WaitUntil(TPredicate&& Predicate, std::chrono::milliseconds Deadline, std::string_view Message,
               const std::source_location Where = std::source_location::current()) {
  const auto until = std::chrono::steady_clock::now() + Deadline;
  while (!Predicate()) {
    if (std::chrono::steady_clock::now() >= until) {
      if (Predicate()) return true;
      detail::ReportTimeout(Deadline, Message, Where);
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// As above, but sleeps until Signal is rung: Predicate reads the state Signal guards, under its lock,
// once at first and then after each change.
template <class TPredicate>
bool WaitUntil(TWaitSignal& Signal, TPredicate&& Predicate, std::chrono::milliseconds Deadline,
               std::string_view Message, const std::source_location Where = std::source_location::current()) {
  if (Signal.WaitFor(Predicate, Deadline)) return true;
  detail::ReportTimeout(Deadline, Message, Where);
  return false;
}

// A count that other threads raise and a test waits to see reach a value.
class TWaitCount {
public:
  void Add(int N = 1) {
    FSignal.Notify([&] { FCount += N; });
  }
  int Value() {
    return FSignal.Locked([&] { return FCount; });
  }
  // Sleeps until the count is at least AtLeast; false (and the test failed with Message) when it is
  // not after Deadline.
  bool Reach(int AtLeast, std::string_view Message, std::chrono::milliseconds Deadline = WaitDeadline,
             const std::source_location Where = std::source_location::current()) {
    return WaitUntil(FSignal, [&] { return FCount >= AtLeast; }, Deadline, Message, Where);
  }

private:
  TWaitSignal FSignal;
  int FCount = 0;  // guarded by FSignal
};

// Waits until Predicate holds, looking at it first and then each time WakeUp is set. WakeUp is a
// wake-up that the code under test sets when what it watches changes (anything with
// bool Wait(uint32_t TimeoutMs), such as a work signal handed to it); the test sleeps on it in
// between. False (and the test failed with Message) when Predicate still fails after Deadline.
template <class TWakeUp, class TPredicate>
bool WaitOnWakeUp(TWakeUp& WakeUp, TPredicate&& Predicate, std::chrono::milliseconds Deadline,
                  std::string_view Message, const std::source_location Where = std::source_location::current()) {
  const auto until = std::chrono::steady_clock::now() + Deadline;
  while (!Predicate()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (Predicate()) return true;
      detail::ReportTimeout(Deadline, Message, Where);
      return false;
    }
    (void)WakeUp.Wait(static_cast<uint32_t>(left.count()) + 1);
  }
  return true;
}

}  // namespace roamlens::testkit
