/*
 * Tests TSharedHandle and TDeferredExecute against the current thread's TMessageLoop. A shared
 * handle registers its own message identifiers, accepts posts from any thread, and runs its
 * handler on the thread that created it when that thread's loop is pumped; it must also be
 * released on that thread. TDeferredExecute runs procedures on that thread too: procedures posted
 * from another thread are batched into one drain message, sends run inline on the owner and block
 * on any other thread, and freeing or releasing the executor drops whatever is still queued. Each
 * test pumps the loop first so that leftovers from earlier tests do not count.
 */
#include "UDeferredExecute.h"
#include "USharedHandle.h"
#include "UThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "UWaitUntil.h"

namespace roamlens {
namespace {

// Runs f and returns the Message of any Exception it throws, or "no exception"; other exception
// types pass through.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(SharedHandle, DeliversOnTheCreatingThreadAndOwnsItsIdentifiers) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  uint32_t first = 0, second = 0;
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  std::thread::id handledOn;
  // The handle fills first and second with the identifiers it registered. The handler records each
  // message and throws on WParam 99, which shows that a throw does not stop later messages.
  TSharedHandle handle({&first, &second}, [&](TSharedHandle&, TMessage& m) {
    seen.emplace_back(m.Msg, m.WParam);
    handledOn = std::this_thread::get_id();
    if (m.WParam == 99) throw std::runtime_error("discarded");
    return true;
  });
  EXPECT_NE(first, second);
  // first + second is expected to be an identifier the handle did not register, so the post
  // throws.
  EXPECT_EQ(MessageOf([&] { handle.PostMessage(first + second); }), "Message not registered");

  // Posts from another thread only queue. Release from that thread is refused with an Exception,
  // and the handle stays alive.
  std::thread([&] {
    EXPECT_TRUE(handle.PostMessage(first, 1));
    EXPECT_TRUE(handle.PostMessage(second, 99));
    EXPECT_TRUE(handle.PostMessage(first, 2));
    EXPECT_EQ(MessageOf([&] { handle.Release(); }),
              "Handle must be destroyed from the same thread that has created it");
  }).join();
  EXPECT_FALSE(handle.Released());
  // Pumping on the creating thread delivers all three messages in post order, including the one
  // after the handler threw for 99.
  loop.ProcessPending();
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uintptr_t>>{{first, 1}, {second, 99}, {first, 2}}));
  EXPECT_EQ(handledOn, std::this_thread::get_id());

  // A message still on its way when the handle is released is dropped.
  EXPECT_TRUE(handle.PostMessage(first, 3));
  handle.Release();
  // Once the handle is released, PostMessage returns false.
  EXPECT_FALSE(handle.PostMessage(first, 4));
  loop.ProcessPending();
  EXPECT_EQ(seen.size(), 3u);
}

// Three Executes from one thread queue a single drain message, which runs them in order; the
// procedure that throws is skipped without stopping the rest.
TEST(DeferredExecute, PostsFromAnotherThreadDrainInOneMessageInOrder) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  TDeferredExecute executor;
  std::vector<int> order;
  std::thread([&] {
    executor.Execute([&] { order.push_back(1); });
    executor.Execute([] { throw std::runtime_error("discarded"); });
    executor.Execute([&] { order.push_back(2); });
  }).join();
  EXPECT_EQ(loop.PendingCount(), 1u);  // one drain message for the burst
  EXPECT_EQ(loop.ProcessPending(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DeferredExecute, SendRunsInlineOnTheOwnerAndWaitsElsewhere) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  TDeferredExecute executor;
  bool ran = false;
  // On the owner thread etSend runs the procedure at once, and an exception inside it is
  // swallowed.
  executor.Execute([&] { ran = true; }, TExecuteType::etSend);
  EXPECT_TRUE(ran);
  EXPECT_NO_THROW(executor.Execute([] { throw std::runtime_error("discarded"); }, TExecuteType::etSend));

  std::atomic<bool> sent{false};
  std::thread::id ranOn;
  std::thread sender([&] {
    executor.Execute([&] { ranOn = std::this_thread::get_id(); }, TExecuteType::etSend);
    sent = true;
  });
  // The other thread's send blocks until the owner pumps, so the loop is run here until the send
  // returns; the procedure then ran on this thread.
  EXPECT_TRUE(loop.RunUntil([&] { return sent.load(); }, 10000));
  sender.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DeferredExecute, FreedExecutorNeverRunsItsPendingProcedures) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  int ran = 0;
  {
    TDeferredExecute executor;
    executor.Execute([&] { ++ran; });
    executor.Execute([&] { ++ran; });
  }
  loop.ProcessPending();
  EXPECT_EQ(ran, 0);

  // Freed from inside one of its procedures: the drain ends cleanly, the rest never runs.
  auto executor = std::make_unique<TDeferredExecute>();
  std::vector<int> order;
  executor->Execute([&] { order.push_back(1); });
  executor->Execute([&] {
    order.push_back(2);
    // Freeing the executor from inside its own procedure ends the drain after this procedure.
    executor.reset();
  });
  executor->Execute([&] { order.push_back(3); });
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(executor, nullptr);

  // A caller waiting for a procedure that is dropped is released with an error.
  TDeferredExecute waited;
  std::thread waiter([&] {
    EXPECT_THROW(waited.Execute([] {}, TExecuteType::etPostWait), EDeferredExecute);
  });
  // The loop's queue is all there is to see: nothing tells when the other thread has queued.
  ASSERT_TRUE(testkit::WaitUntil([&] { return loop.PendingCount() == 1; }, testkit::WaitDeadline,
                                 "the waited-for procedure queued, not run"));
  // Releasing the executor while the procedure is still queued makes the waiting Execute throw
  // EDeferredExecute.
  waited.Release();
  waiter.join();
}

// A release refused on another thread leaves the executor working on its own thread.
TEST(DeferredExecute, ReleaseOnAnotherThreadIsRefused) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  TDeferredExecute executor;
  std::string message;
  std::thread([&] {
    try {
      executor.Release();
    } catch (const ESharedHandle& e) {
      message = e.Message();
    }
  }).join();
  EXPECT_EQ(message, "Handle must be destroyed from the same thread that has created it");
  bool ran = false;
  executor.Execute([&] { ran = true; });
  loop.ProcessPending();
  EXPECT_TRUE(ran);  // the executor stays usable
}

// With a post limit of 1 and the queue already full, the drain message cannot be posted directly,
// so a system thread is started to retry the post.
TEST(DeferredExecute, FailedPostIsRetriedFromTheSystemThread) {
  TMessageLoop& loop = TMessageLoop::Current();
  loop.ProcessPending();
  TDeferredExecute executor;
  loop.SetPostLimit(1);
  ASSERT_TRUE(loop.Post([] {}));  // the queue is full now
  bool ran = false;
  executor.Execute([&] { ran = true; });
  EXPECT_EQ(loop.PendingCount(), 1u);
  EXPECT_GE(SystemThreadScheduler().StartedThreads(), 1u);
  // Once the queue has room, a retry gets the drain message through.
  EXPECT_TRUE(loop.RunUntil([&] { return ran; }, 10000));
  // Set back to 0, the value the other tests leave in place.
  loop.SetPostLimit(0);
}

}  // namespace
}  // namespace roamlens
