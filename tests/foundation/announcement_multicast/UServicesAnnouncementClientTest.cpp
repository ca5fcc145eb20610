/*
 * Checks that a TServicesAnnouncementClient turns an announce datagram sent to the group into one
 * added event and a withdraw datagram into one removed event, leaving its table empty.
 * StartListening is called twice to show the second call adds nothing. The test runs only inside a
 * private network namespace. A loopback UDP socket connected to the group sends the datagrams, and
 * the thread's message loop is run until the events arrive.
 */
#include "UPrivateNamespace.h"
#include "UServicesAnnouncementClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "UMessageLoop.h"
#include "UWSocket.h"

namespace roamlens {
namespace {

using testkit::InPrivateNamespace;

// Both packet types carry the same single service, so the withdrawal matches the entry the
// announcement added.
TBytes Datagram(uint8_t type) {
  TAnnouncedServicesList list;
  list.Add("Net", "Svc", 8650, 0, {});
  TBytes datagram;
  EncodeAnnouncement(type, list, datagram);
  return datagram;
}

TEST(AnnouncementListenerMulticast, TheSocketsFeedTheTableAndASecondStartChangesNothing) {
  if (!InPrivateNamespace())
    GTEST_SKIP() << "needs a private network namespace (run through ctest as root); multicast is never sent "
                    "outside one";
  TMessageLoop& loop = TMessageLoop::Current();
  TSharedTimerEngine engine(false);
  TServicesAnnouncementClient listener(&engine);
  ASSERT_GE(listener.SocketCount(), 1u);
  std::vector<std::string> events;
  // Events are recorded by server address, which the expectation below shows as the sender's
  // loopback address.
  listener.OnServiceAdded = [&](auto*, TAnnouncedServiceData& s) { events.push_back("added " + s.Server); };
  listener.OnServiceRemoved = [&](auto*, TAnnouncedServiceData& s) { events.push_back("removed " + s.Server); };
  listener.StartListening();
  // A second start that opened more sockets would show up as duplicate events.
  listener.StartListening();
  EXPECT_TRUE(listener.Listening());

  TUDPSocket sender;
  sender.Addr = AnnouncementGroup;
  sender.Port = std::to_string(AnnouncementPort);
  sender.LocalAddr = "127.0.0.1";
  sender.MultiCast = true;
  sender.SetNoReceiveLoop(true);
  ASSERT_TRUE(sender.Connect());
  ASSERT_TRUE(sender.IsConnected());

  const TBytes announce = Datagram(AnnouncementPacketAnnounce);
  sender.Send(announce.data(), static_cast<int32_t>(announce.size()));
  // Bounded wait: the test fails instead of hanging if nothing arrives.
  ASSERT_TRUE(loop.RunUntil([&] { return !events.empty(); }, 10000));
  const TBytes withdraw = Datagram(AnnouncementPacketWithdraw);
  sender.Send(withdraw.data(), static_cast<int32_t>(withdraw.size()));
  ASSERT_TRUE(loop.RunUntil([&] { return events.size() >= 2; }, 10000));
  // One listening socket per address heard each datagram once.
  EXPECT_EQ(events, (std::vector<std::string>{"added 127.0.0.1", "removed 127.0.0.1"}));
  // The withdrawal removed the only entry the announcement created.
  EXPECT_EQ(listener.ServiceCount(), 0);
  sender.Close();
  // Lets the loop handle the closed socket before the listener and engine go out of scope.
  loop.ProcessPending();
}

}  // namespace
}  // namespace roamlens
