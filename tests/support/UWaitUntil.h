#pragma once
// Bounded waits for what another thread makes true. A wait that runs out fails the test with what it
// waited for, at the caller's line, instead of hanging the suite or burning a core.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <source_location>
#include <string_view>
#include <thread>
#include <utility>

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

// Runs Loop (the message loop of the calling thread) until no handler is ready on it and AtRest
// holds: what has not happened then is not going to happen without a new cause (a request, a
// timer), so negative checks follow this rather than a pause. AtRest says that every side has
// written all it was given; what was written is then read by a ready handler of the loop. False
// (and the test failed with Message) when the loop does not come to rest within Deadline.
template <class TLoop, class TAtRest>
bool SettleLoop(TLoop& Loop, TAtRest&& AtRest, std::chrono::milliseconds Deadline, std::string_view Message,
                const std::source_location Where = std::source_location::current()) {
  if (Loop.RunUntil([&] { return Loop.ProcessPending() == 0 && AtRest(); }, static_cast<uint32_t>(Deadline.count())))
    return true;
  detail::ReportTimeout(Deadline, Message, Where);
  return false;
}

// A thread whose end the test waits for with a bound, for a body that blocks until the code under
// test acts. When the body has not ended by the deadline the test fails with what it waited for and
// the program stops there: the body still uses the caller's locals, so it can be neither joined nor
// left running, and stopping is the only way to fail rather than hang.
class TWatchedThread {
public:
  template <class TBody>
  explicit TWatchedThread(TBody&& Body) {
    FThread.emplace([this, Body = std::forward<TBody>(Body)]() mutable {
      Body();
      FEnded.Notify([this] { FDone = true; });
    });
  }
  ~TWatchedThread() { Join("a watched thread to end"); }
  TWatchedThread(const TWatchedThread&) = delete;
  TWatchedThread& operator=(const TWatchedThread&) = delete;

  // Waits at most Deadline for the body to end, then joins the thread.
  void Join(std::string_view Message, std::chrono::milliseconds Deadline = WaitDeadline,
            const std::source_location Where = std::source_location::current()) {
    if (!FThread || !FThread->joinable()) return;
    if (!WaitUntil(FEnded, [this] { return FDone; }, Deadline, Message, Where)) {
      std::fprintf(stderr, "Stopping the test program: a thread is still blocked waiting for: %.*s\n",
                   static_cast<int>(Message.size()), Message.data());
      std::fflush(stderr);
      std::abort();
    }
    FThread->join();
  }
  std::thread::id Id() const { return FThread->get_id(); }

private:
  TWaitSignal FEnded;
  bool FDone = false;  // guarded by FEnded
  std::optional<std::thread> FThread;
};

// Makes Call, a call that blocks until another thread acts (a send to another thread's loop, a
// wait for queued work), from a thread of its own and waits for it at most Deadline; what Call
// raises reaches the caller. When Call has not returned by then, the test fails with Message and
// the program stops (see TWatchedThread).
template <class TCall>
void CallWithin(TCall&& Call, std::string_view Message, std::chrono::milliseconds Deadline = WaitDeadline,
                const std::source_location Where = std::source_location::current()) {
  std::exception_ptr raised;
  TWatchedThread([&] {
    try {
      Call();
    } catch (...) {
      raised = std::current_exception();
    }
  }).Join(Message, Deadline, Where);
  if (raised) std::rethrow_exception(raised);
}

}  // namespace roamlens::testkit
