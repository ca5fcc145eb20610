#pragma once
// The bound on the announced servers a client front of either family takes, seen through the front:
// one sender address announcing more than its share gets its share, what is left out is counted, and
// a withdrawal lets the next one still announced in. TClient offers SetNetwork, SetActive,
// AnnouncementClient(), ClientsManager() and LeftOutServerCount().

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "UAnnouncementDatagram.h"
#include "UProcessingServerDiscovery.h"

namespace roamlens::testkit {

// The sender and ports are loopback ones nobody listens on: the sessions are made and refused.
template <class TClient>
void CheckOneSenderGetsItsShareOfServers(TClient& Client, const std::string& ServiceName) {
  const std::string sender = "127.0.1.1";
  constexpr uint16_t first = 41000;
  constexpr int32_t over = 2;
  const auto hear = [&](uint8_t Type, uint16_t From, int32_t Count) {
    TAnnouncedServicesList list;
    // A datagram names a service once: tags make one name many.
    for (int32_t i = 0; i < Count; ++i) {
      const auto port = static_cast<uint16_t>(From + i);
      list.Add("lab", ServiceName + "@" + std::to_string(port), port, 0, {});
    }
    TBytes datagram;
    EncodeAnnouncement(Type, list, datagram);
    Client.AnnouncementClient().HandleDatagram(datagram.data(), datagram.size(), sender);
  };
  const auto sessions = [&] { return Client.ClientsManager().Clients().Count(); };

  Client.SetNetwork("lab");
  Client.SetActive(true);
  hear(AnnouncementPacketAnnounce, first, ProcessingMaxServersPerSender + over);
  EXPECT_EQ(sessions(), ProcessingMaxServersPerSender);
  EXPECT_EQ(Client.LeftOutServerCount(), static_cast<uint64_t>(over));

  hear(AnnouncementPacketWithdraw, first, 1);
  ASSERT_EQ(sessions(), ProcessingMaxServersPerSender);
  EXPECT_EQ(Client.ClientsManager().Clients().Object(sessions() - 1)->Port, first + ProcessingMaxServersPerSender);

  // A rebuild keeps to the share and counts again what it leaves out.
  Client.SetNetwork("lab");
  EXPECT_EQ(sessions(), ProcessingMaxServersPerSender);
  EXPECT_EQ(Client.LeftOutServerCount(), static_cast<uint64_t>(over + over - 1));
}

}  // namespace roamlens::testkit
