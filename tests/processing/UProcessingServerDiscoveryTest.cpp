#include "UProcessingServerDiscovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UMessageLoop.h"
#include "UServicesAnnouncement.h"
#include "UTicks.h"
#include "UTimers.h"

namespace roamlens {
namespace {

constexpr char DiscoveryService[] = "Test Distributed Processing Service";

// A listener that never listens (datagrams are handed to it, from any sender address) feeding a
// discovery whose Take and Drop only record what they are given.
class ProcessingServerDiscovery : public ::testing::Test {
protected:
  void SetUp() override {
    TickSource::UseManual(1000);
    listener = std::make_unique<TServicesAnnouncementClient>(&engine);
    listener->OnServiceAdded = [this](auto*, TAnnouncedServiceData& Service) {
      discovery.ServiceAdded(Service, "lab", false);
    };
    listener->OnServiceRemoved = [this](auto*, TAnnouncedServiceData& Service) {
      discovery.ServiceRemoved(*listener, Service, "lab", false);
    };
    engine.Tick();
  }
  void TearDown() override {
    listener.reset();
    engine.Tick();
    loop.ProcessPending();
    TickSource::UseSystem();
  }

  static std::string Server(const std::string& Address, int32_t Port) { return Address + ":" + std::to_string(Port); }
  // A datagram names a service once: tags make one name many.
  static std::string Tagged(uint16_t Port) { return std::string(DiscoveryService) + "@" + std::to_string(Port); }
  // Wanted services on ports First .. First+Count-1, plus one of another network and one secure.
  void Announce(const std::string& Sender, uint16_t First, int32_t Count) {
    TAnnouncedServicesList list;
    for (int32_t i = 0; i < Count; ++i) {
      const auto port = static_cast<uint16_t>(First + i);
      list.Add("LAB", Tagged(port), port, 0, {});
    }
    list.Add("other", DiscoveryService, 1, 0, {});
    list.Add("lab", MakeSecureServiceName(DiscoveryService), 2, 0, {});
    TBytes datagram;
    EncodeAnnouncement(AnnouncementPacketAnnounce, list, datagram);
    listener->HandleDatagram(datagram.data(), datagram.size(), Sender);
  }
  void Withdraw(const std::string& Sender, uint16_t Port) {
    TAnnouncedServicesList list;
    list.Add("LAB", Tagged(Port), Port, 0, {});
    TBytes datagram;
    EncodeAnnouncement(AnnouncementPacketWithdraw, list, datagram);
    listener->HandleDatagram(datagram.data(), datagram.size(), Sender);
  }
  static std::string Sender(int32_t Index) { return "10.0.0." + std::to_string(Index); }

  TMessageLoop& loop = TMessageLoop::Current();
  TSharedTimerEngine engine{false};
  std::vector<std::string> taken;
  std::vector<std::string> dropped;
  TProcessingServerDiscovery discovery{
      DiscoveryService, [this](const std::string& Address, int32_t Port) { taken.push_back(Server(Address, Port)); },
      [this](const std::string& Address, int32_t Port) { dropped.push_back(Server(Address, Port)); }};
  std::unique_ptr<TServicesAnnouncementClient> listener;
};

TEST_F(ProcessingServerDiscovery, OneSenderGetsItsShareAndWhatItLeftOutComesInWhenRoomFrees) {
  constexpr int32_t over = 8;
  Announce(Sender(1), 1000, ProcessingMaxServersPerSender + over);
  Announce(Sender(2), 1000, 3);
  ASSERT_EQ(discovery.TakenCount(), ProcessingMaxServersPerSender + 3);
  EXPECT_EQ(taken.front(), Server(Sender(1), 1000));
  EXPECT_EQ(taken[ProcessingMaxServersPerSender - 1], Server(Sender(1), 1000 + ProcessingMaxServersPerSender - 1));
  EXPECT_EQ(taken.back(), Server(Sender(2), 1002));
  EXPECT_EQ(discovery.LeftOutCount(), static_cast<uint64_t>(over));

  // Heard again, nothing changes.
  Announce(Sender(1), 1000, ProcessingMaxServersPerSender + over);
  EXPECT_EQ(taken.size(), static_cast<size_t>(ProcessingMaxServersPerSender + 3));

  // A withdrawal frees room for the first left out that is still announced, in the listener's order.
  Withdraw(Sender(1), 1000 + ProcessingMaxServersPerSender);  // left out: nothing to take in its place
  Withdraw(Sender(1), 1005);
  EXPECT_EQ(dropped.back(), Server(Sender(1), 1005));
  ASSERT_EQ(discovery.TakenCount(), ProcessingMaxServersPerSender + 3);
  EXPECT_EQ(taken.back(), Server(Sender(1), 1000 + ProcessingMaxServersPerSender + 1));
  EXPECT_EQ(discovery.LeftOutCount(), static_cast<uint64_t>(over));

  // Room from another sender does not let this one past its share.
  Withdraw(Sender(2), 1000);
  EXPECT_EQ(discovery.TakenCount(), ProcessingMaxServersPerSender + 2);

  // A rebuild takes the same share again and counts what it leaves out.
  discovery.Clear();
  taken.clear();
  discovery.TakeKnown(*listener, "lab", false);
  EXPECT_EQ(discovery.TakenCount(), ProcessingMaxServersPerSender + 2);
  EXPECT_EQ(discovery.LeftOutCount(), static_cast<uint64_t>(over + over - 2));
  EXPECT_EQ(taken.back(), Server(Sender(2), 1002));
}

TEST_F(ProcessingServerDiscovery, ForgedSenderAddressesGetNoMoreThanTheTotal) {
  const int32_t senders = ProcessingMaxServers / ProcessingMaxServersPerSender + 1;
  for (int32_t s = 1; s <= senders; ++s) Announce(Sender(s), 2000, ProcessingMaxServersPerSender);
  ASSERT_EQ(discovery.TakenCount(), ProcessingMaxServers);
  EXPECT_EQ(discovery.LeftOutCount(), static_cast<uint64_t>(ProcessingMaxServersPerSender));
  EXPECT_EQ(taken.back(), Server(Sender(senders - 1), 2000 + ProcessingMaxServersPerSender - 1));

  Withdraw(Sender(1), 2000);
  EXPECT_EQ(discovery.TakenCount(), ProcessingMaxServers);
  EXPECT_EQ(taken.back(), Server(Sender(senders), 2000));
  EXPECT_EQ(discovery.LeftOutCount(), static_cast<uint64_t>(ProcessingMaxServersPerSender));
}

TEST_F(ProcessingServerDiscovery, AHandlerThatRebuildsStopsTheWalkItInterrupted) {
  Announce(Sender(1), 3000, 4);
  discovery.Clear();
  taken.clear();
  // The second server's Take rebuilds from nothing (as a client's event handler made inactive would).
  TProcessingServerDiscovery rebuilding(DiscoveryService, [&](const std::string& Address, int32_t Port) {
    taken.push_back(Server(Address, Port));
    if (taken.size() == 2) rebuilding.Clear();
  }, nullptr);
  rebuilding.TakeKnown(*listener, "lab", false);
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_EQ(rebuilding.TakenCount(), 0);
}

}  // namespace
}  // namespace roamlens
