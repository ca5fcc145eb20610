/*
 * Tests two parts of the socket layer. The TCP and UDP socket lists keep non-owning pointers
 * sorted by address and find them again with IndexOf. The hidden message windows run their
 * handlers on the message loop of the thread that allocated them. The window test drives
 * allocation and release through a TMessageLoopThread, passing that work to its loop with Send.
 */
#include "UThreads.h"
#include "UWSocket.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace roamlens {
namespace {

// Shared by both list types. The vector owns the sockets, and the list only holds their addresses.
template <class TList, class TSocket>
void CheckOrderAndLookup() {
  std::vector<std::unique_ptr<TSocket>> sockets;
  for (int i = 0; i < 6; ++i) sockets.push_back(std::make_unique<TSocket>());
  TList list;
  // Added out of order: the list keeps address order whatever the order of arrival.
  for (int i : {3, 0, 5, 1, 4, 2}) list.Add(sockets[static_cast<size_t>(i)].get());
  ASSERT_EQ(list.Count(), 6);
  // std::less gives a total order on pointers, so the comparison is defined even for separately
  // allocated objects.
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_TRUE(std::less<const TSocket*>()(list[i - 1], list[i]));
  for (const auto& socket : sockets) EXPECT_EQ(list[list.IndexOf(socket.get())], socket.get());

  TSocket stranger;
  // A socket that was never added yields -1, and a second Remove of the same socket returns false.
  EXPECT_EQ(list.IndexOf(&stranger), -1);
  EXPECT_TRUE(list.Remove(sockets[2].get()));
  EXPECT_EQ(list.IndexOf(sockets[2].get()), -1);
  EXPECT_FALSE(list.Remove(sockets[2].get()));
  // Removing from the list frees nothing: the sockets stay their owners'.
  list.Clear();
  EXPECT_EQ(sockets[2]->GetState(), TSocketState::wsClosed);
}

TEST(SocketLists, KeepAddressOrderAndFindTheirSockets) {
  CheckOrderAndLookup<TTCPSocketList, TTCPSocket>();
  CheckOrderAndLookup<TUDPSocketList, TUDPSocket>();
}

TEST(HiddenWindows, MessagesRunOnTheAllocatingThreadUntilTheWindowIsReleased) {
  TMessageLoopThread owner("Window Owner");
  owner.StartLoop();
  std::atomic<std::thread::id> ranOn{};
  std::vector<uint32_t> seen;
  HWND window = 0;
  owner.Loop().Send([&] {
    // Allocated inside Send so the window belongs to the owner thread. The handler answers
    // WParam+1 as the message result.
    window = ThreadSafeAllocateHWnd([&](TMessage& message) {
      ranOn = std::this_thread::get_id();
      seen.push_back(message.Msg);
      message.Result = static_cast<intptr_t>(message.WParam + 1);
    });
  });
  ASSERT_NE(window, 0u);
  // A null handler gets no window.
  EXPECT_EQ(ThreadSafeAllocateHWnd(nullptr), 0u);

  EXPECT_TRUE(PostMessage(window, 7, 1));
  // SendMessage waits for the handler's result, 41+1=42. By then both the posted message and this
  // one have run, in that order.
  EXPECT_EQ(SendMessage(window, 8, 41), 42);
  EXPECT_EQ(ranOn.load(), owner.Loop().OwnerThread());
  // seen is read on the owner thread, where the handler wrote it.
  owner.Loop().Send([&] { EXPECT_EQ(seen, (std::vector<uint32_t>{7, 8})); });

  // Only the allocating thread may release it; afterwards the handle finds nothing.
  EXPECT_THROW(ThreadSafeDeallocateHWnd(window), ESharedHandle);
  owner.Loop().Send([&] { ThreadSafeDeallocateHWnd(window); });
  // After release, posting fails and sending returns 0. Releasing the stale handle again from the
  // test thread does not throw.
  EXPECT_FALSE(PostMessage(window, 9));
  EXPECT_EQ(SendMessage(window, 9, 1), 0);
  ThreadSafeDeallocateHWnd(window);
  owner.Stop();
}

}  // namespace
}  // namespace roamlens
