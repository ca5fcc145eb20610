/*
 * Tests multicast sending and host-name lookup inside a private network namespace, skipping each
 * test anywhere else. One test joins a listener to a group on the namespace's only local address
 * and points a sender at that group. It then turns the current message loop until the listener's
 * handler has drained the datagram, and checks the payload and the source address. Another test
 * connects a TCP socket to a name that cannot resolve, then turns the loop until the session
 * closes, and checks that the connect event carried HostNotFound. Along the way it checks the
 * listener's requested receive buffer size and the sender's multicast TTL.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "UPrivateNamespace.h"
#include "UWSocket.h"

namespace roamlens {
namespace {

const char* const Group = "225.0.0.100";
constexpr int GroupPort = 8650;

using testkit::InPrivateNamespace;

// The macro expands to a bare if with GTEST_SKIP, which returns from the test body; it must be the
// first statement.
#define REQUIRE_NETNS()                                                                                     \
  if (!InPrivateNamespace())                                                                                \
  GTEST_SKIP() << "needs a private network namespace (run through ctest / scripts/netns-run as root); "     \
                  "multicast and lookups are never sent outside one"

TEST(MulticastTest, LocalAddressesInTheNamespaceAreLoopbackOnly) {
  REQUIRE_NETNS();
  // Only loopback exists in the namespace, so the next test uses it as the multicast interface.
  EXPECT_EQ(LocalIPv4Addresses(), std::vector<std::string>{"127.0.0.1"});
}

TEST(MulticastTest, DatagramsSentToTheGroupReachAListenerOnTheInterface) {
  REQUIRE_NETNS();
  TMessageLoop& loop = TMessageLoop::Current();
  const std::string local = LocalIPv4Addresses().front();

  TUDPSocket listener;
  listener.Addr = local;
  listener.LocalAddr = local;
  listener.Port = std::to_string(GroupPort);
  listener.MultiCast = true;
  listener.MultiCastAddrStr = Group;
  listener.ReuseAddr = true;
  std::vector<std::string> received;
  TSocketAddress from;
  listener.OnDataAvailable = [&](TBaseSocket*, uint16_t) {
    char buf[65536];
    // Reads until ReceiveFrom returns a negative value, taking every datagram queued for this one
    // event; from holds the sender of the last one read.
    for (;;) {
      const int32_t n = listener.ReceiveFrom(buf, sizeof(buf), from);
      if (n < 0) break;
      received.emplace_back(buf, static_cast<size_t>(n));
    }
  };
  ASSERT_TRUE(listener.Listen());
  ASSERT_EQ(listener.GetState(), TSocketState::wsListening) << SocketErrorDesc(listener.LastError());
  // The listener never sets this size, so the check pins the default request.
  EXPECT_EQ(listener.Socket()->RequestedReceiveBufferSize(), 5242880);

  TUDPSocket sender;
  sender.Addr = Group;
  sender.Port = std::to_string(GroupPort);
  sender.LocalAddr = local;
  sender.MultiCast = true;
  sender.ReuseAddr = true;
  sender.SetNoReceiveLoop(true);
  ASSERT_TRUE(sender.Connect());
  ASSERT_TRUE(sender.IsConnected()) << SocketErrorDesc(sender.LastError());
  // The default TTL of 1 keeps group traffic to one hop.
  EXPECT_EQ(sender.MultiCastIpTTL, 1);
  EXPECT_EQ(sender.SendStr("announce"), 8);
  // The listener's handler runs only while the loop turns, so the test pumps it until something
  // has arrived or the limit passes.
  ASSERT_TRUE(loop.RunUntil([&] { return !received.empty(); }, 10000));
  EXPECT_EQ(received.front(), "announce");
  // The sender bound LocalAddr to the same interface, so the datagram's source is that address.
  EXPECT_EQ(from.Address, local);
}

TEST(MulticastTest, AHostThatDoesNotResolveEndsTheConnectWithHostNotFound) {
  REQUIRE_NETNS();
  TMessageLoop& loop = TMessageLoop::Current();
  TTCPSocket socket;
  socket.Addr = "no-such-host.invalid";
  socket.Port = "80";
  int connected = 0, closed = 0;
  uint16_t error = 0;
  // A failed connect still fires this event, carrying the error code; the close event follows it.
  socket.OnSessionConnected = [&](TBaseSocket*, uint16_t e) {
    error = e;
    ++connected;
  };
  socket.OnSessionClosed = [&](TBaseSocket*, uint16_t) { ++closed; };
  ASSERT_TRUE(socket.Connect());
  // Connect succeeds while the lookup is still pending; the outcome comes only through the events.
  EXPECT_EQ(socket.GetState(), TSocketState::wsConnecting);
  ASSERT_TRUE(loop.RunUntil([&] { return closed > 0; }, 30000));
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(error, SocketError::HostNotFound);
  EXPECT_FALSE(socket.IsConnected());
}

}  // namespace
}  // namespace roamlens
