#include "UServicesAnnouncementClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UMessageLoop.h"
#include "UServicesAnnouncement.h"
#include "UTicks.h"

namespace roamlens {
namespace {

struct TService {
  std::string Network, Service;
  uint16_t Port;
};

TBytes Datagram(uint8_t type, const std::vector<TService>& services) {
  TAnnouncedServicesList list;
  for (const TService& s : services) list.Add(s.Network, s.Service, s.Port, 0, {});
  TBytes datagram;
  EncodeAnnouncement(type, list, datagram);
  return datagram;
}

TBytes Truncated(TBytes datagram) {
  datagram.pop_back();
  return datagram;
}

// A listener on this thread's loop, its expiry timer on a hand-ticked engine and manual ticks; it never
// listens: datagrams are handed to it directly.
class AnnouncementListener : public ::testing::Test {
protected:
  void SetUp() override {
    TickSource::UseManual(1000);
    listener = std::make_unique<TServicesAnnouncementClient>(&engine);
    listener->OnServiceAdded = [this](auto*, TAnnouncedServiceData& s) { events.push_back("added " + Describe(s)); };
    listener->OnServiceRemoved = [this](auto*, TAnnouncedServiceData& s) {
      events.push_back("removed " + Describe(s));
    };
    // The engine takes the new timer in at its first tick.
    engine.Tick();
  }
  void TearDown() override {
    listener.reset();
    engine.Tick();
    loop.ProcessPending();
    TickSource::UseSystem();
  }

  static std::string Describe(const TAnnouncedServiceData& s) {
    return s.Network + "|" + s.Server + "|" + s.Service + "|" + std::to_string(s.Port);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int32_t i = 0; i < listener->ServiceCount(); ++i) entries.push_back(Describe(*listener->Services(i)));
    return entries;
  }
  void Hear(const TBytes& datagram, const std::string& sender) {
    listener->HandleDatagram(datagram.data(), datagram.size(), sender);
  }
  // Moves manual time on and lets the engine and this thread's loop act on it.
  void Advance(uint32_t ms) {
    TickSource::Advance(ms);
    engine.Tick();
    loop.ProcessPending();
  }

  TMessageLoop& loop = TMessageLoop::Current();
  TSharedTimerEngine engine{false};
  std::unique_ptr<TServicesAnnouncementClient> listener;
  std::vector<std::string> events;
};

TEST_F(AnnouncementListener, DatagramsBuildTheTableOfHostsAndNetworks) {
  const TService svc{"Net", "Svc", 8650};
  const TService secure{"Net", MakeSecureServiceName("Svc"), 8450};
  struct THeard {
    TBytes datagram;
    std::string sender;
  };
  struct TCase {
    const char* name;
    std::vector<THeard> heard;
    std::vector<std::string> entries;
    std::vector<std::string> events;
    std::vector<std::string> networkServices;  // of "net"; empty: no such network
    int32_t hostsOfSvc;
  };
  const TBytes announceSvc = Datagram(AnnouncementPacketAnnounce, {svc});
  const std::vector<TCase> cases = {
      {"two senders: two entries, one name",
       {{announceSvc, "10.0.0.1"}, {announceSvc, "10.0.0.2"}},
       {"Net|10.0.0.1|Svc|8650", "Net|10.0.0.2|Svc|8650"},
       {"added Net|10.0.0.1|Svc|8650", "added Net|10.0.0.2|Svc|8650"},
       {"Svc"},
       2},
      {"plain and tagged on two ports count two",
       {{Datagram(AnnouncementPacketAnnounce, {svc, secure}), "10.0.0.1"}},
       {"Net|10.0.0.1|Svc|8650", "Net|10.0.0.1|Svc @SECURE|8450"},
       {"added Net|10.0.0.1|Svc|8650", "added Net|10.0.0.1|Svc @SECURE|8450"},
       {"Svc", "Svc @SECURE"},
       2},
      {"a repeat in other letter case only refreshes",
       {{announceSvc, "10.0.0.1"}, {Datagram(AnnouncementPacketAnnounce, {{"NET", "sVC", 8650}}), "10.0.0.1"}},
       {"Net|10.0.0.1|Svc|8650"},
       {"added Net|10.0.0.1|Svc|8650"},
       {"Svc"},
       1},
      {"the same name on another port is another entry",
       {{announceSvc, "10.0.0.1"}, {Datagram(AnnouncementPacketAnnounce, {{"Net", "Svc", 9000}}), "10.0.0.1"}},
       {"Net|10.0.0.1|Svc|8650", "Net|10.0.0.1|Svc|9000"},
       {"added Net|10.0.0.1|Svc|8650", "added Net|10.0.0.1|Svc|9000"},
       {"Svc"},
       2},
      {"withdrawal",
       {{announceSvc, "10.0.0.1"}, {announceSvc, "10.0.0.2"},
        {Datagram(AnnouncementPacketWithdraw, {svc}), "10.0.0.1"}},
       {"Net|10.0.0.2|Svc|8650"},
       {"added Net|10.0.0.1|Svc|8650", "added Net|10.0.0.2|Svc|8650", "removed Net|10.0.0.1|Svc|8650"},
       {"Svc"},
       1},
      {"a truncated announcement adds nothing",
       {{Truncated(Datagram(AnnouncementPacketAnnounce, {svc, secure})), "10.0.0.1"}},
       {},
       {},
       {},
       0},
      {"a truncated withdrawal takes nothing away",
       {{announceSvc, "10.0.0.1"}, {Truncated(Datagram(AnnouncementPacketWithdraw, {svc, secure})), "10.0.0.1"}},
       {"Net|10.0.0.1|Svc|8650"},
       {"added Net|10.0.0.1|Svc|8650"},
       {"Svc"},
       1},
      {"an unknown packet type changes nothing",
       {{announceSvc, "10.0.0.1"}, {Datagram(3, {svc}), "10.0.0.1"}},
       {"Net|10.0.0.1|Svc|8650"},
       {"added Net|10.0.0.1|Svc|8650"},
       {"Svc"},
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    listener = std::make_unique<TServicesAnnouncementClient>(&engine);
    listener->OnServiceAdded = [this](auto*, TAnnouncedServiceData& s) { events.push_back("added " + Describe(s)); };
    listener->OnServiceRemoved = [this](auto*, TAnnouncedServiceData& s) {
      events.push_back("removed " + Describe(s));
    };
    events.clear();
    for (const THeard& h : c.heard) Hear(h.datagram, h.sender);
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(events, c.events);
    const TServiceNetwork* network = listener->LocateNetwork("net");
    EXPECT_EQ(network ? network->Services() : std::vector<std::string>{}, c.networkServices);
    EXPECT_EQ(listener->GetHostsCount("nET", "svc"), c.hostsOfSvc);
    for (int32_t i = 0; i < c.hostsOfSvc; ++i) EXPECT_NE(listener->GetHost("Net", "Svc", i), nullptr);
    EXPECT_EQ(listener->GetHost("Net", "Svc", c.hostsOfSvc), nullptr);
  }
  // Freeing a listener that holds entries tells nobody.
  events.clear();
  listener.reset();
  EXPECT_TRUE(events.empty());
}

TEST_F(AnnouncementListener, NetworksAreSortedAndKeepOneNamePerService) {
  Hear(Datagram(AnnouncementPacketAnnounce, {{"zeta", "B", 1}, {"Alpha", "b", 2}, {"alpha", "A", 3}}), "10.0.0.1");
  ASSERT_EQ(listener->NetworkCount(), 2);
  EXPECT_EQ(listener->Networks(0)->Name, "Alpha");
  EXPECT_EQ(listener->Networks(0)->Services(), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(listener->Networks(1)->Name, "zeta");
  EXPECT_TRUE(listener->Networks(0)->ServiceExists("B", false));
  EXPECT_TRUE(listener->Networks(0)->ServiceExists("a @SECURE", true));
  EXPECT_FALSE(listener->Networks(0)->ServiceExists("a @SECURE", false));
  EXPECT_EQ(listener->Networks(2), nullptr);
}

TEST_F(AnnouncementListener, AnEntryExpiresAtTheFirstCheckAfterTheTimeout) {
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "Old", 1}}), "10.0.0.1");
  const uint32_t interval = static_cast<uint32_t>(AnnouncementInterval());
  const uint32_t timeout = static_cast<uint32_t>(AnnouncementTimeout());
  uint32_t elapsed = 0;
  bool refreshed = false;
  while (elapsed + interval <= timeout) {
    Advance(interval);
    elapsed += interval;
    if (!refreshed && elapsed >= timeout / 2) {
      Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "Fresh", 2}}), "10.0.0.1");
      refreshed = true;
    }
  }
  // At most the timeout has passed: not yet more than it.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Net|10.0.0.1|Old|1", "Net|10.0.0.1|Fresh|2"}));
  Advance(interval);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Net|10.0.0.1|Fresh|2"}));
  EXPECT_EQ(events.back(), "removed Net|10.0.0.1|Old|1");
  EXPECT_EQ(listener->LocateNetwork("Net")->Services(), (std::vector<std::string>{"Fresh"}));
}

// A full datagram: 255 services of one network, named from First on.
TBytes FullDatagram(uint8_t type, int first) {
  std::vector<TService> services;
  for (int i = 0; i < 255; ++i)
    services.push_back({"Net", "Svc" + std::to_string(first + i), static_cast<uint16_t>(1000 + first + i)});
  return Datagram(type, services);
}

TEST_F(AnnouncementListener, NetworksFollowEveryChangeAndKeepTheFirstSpelling) {
  // A handler already sees the network list with the service it is told of.
  std::vector<std::string> seenByHandler;
  listener->OnServiceAdded = [&](auto* sender, TAnnouncedServiceData& s) {
    const TServiceNetwork* network = sender->LocateNetwork(s.Network);
    seenByHandler.push_back(network && network->ServiceExists(s.Service, false) ? "listed" : "missing");
  };
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "Svc", 1}}), "10.0.0.1");
  Hear(Datagram(AnnouncementPacketAnnounce, {{"NET", "SVC", 1}, {"net", "Other", 2}}), "10.0.0.2");
  EXPECT_EQ(seenByHandler, (std::vector<std::string>{"listed", "listed", "listed"}));
  ASSERT_EQ(listener->NetworkCount(), 1);
  EXPECT_EQ(listener->Networks(0)->Name, "Net");
  EXPECT_EQ(listener->Networks(0)->Services(), (std::vector<std::string>{"Other", "Svc"}));

  // Without the entry that gave the spelling, the next one in order of discovery gives it.
  Hear(Datagram(AnnouncementPacketWithdraw, {{"net", "svc", 1}}), "10.0.0.1");
  ASSERT_EQ(listener->NetworkCount(), 1);
  EXPECT_EQ(listener->Networks(0)->Name, "NET");
  EXPECT_EQ(listener->Networks(0)->Services(), (std::vector<std::string>{"Other", "SVC"}));
  Hear(Datagram(AnnouncementPacketWithdraw, {{"Net", "Svc", 1}, {"Net", "Other", 2}}), "10.0.0.2");
  EXPECT_EQ(listener->NetworkCount(), 0);
  EXPECT_EQ(listener->LocateNetwork("Net"), nullptr);
}

// Mended: the table had no bound, and each new entry cost a pass over the whole table, so a sender of
// the local network could stall the listener for minutes with a few datagrams.
TEST_F(AnnouncementListener, EachSenderAndTheWholeTableAreBounded) {
  constexpr size_t perSender = TServicesAnnouncementClient::MaxServicesPerSender;
  constexpr size_t total = TServicesAnnouncementClient::MaxServices;
  static_assert(perSender >= 255, "one sender must fit what one datagram carries");
  listener->OnServiceAdded = nullptr;

  // One sender fills its share; what it announces beyond is dropped and counted.
  const int datagrams = static_cast<int>(perSender / 255) + 1;
  for (int d = 0; d < datagrams; ++d) Hear(FullDatagram(AnnouncementPacketAnnounce, d * 255), "10.0.0.1");
  EXPECT_EQ(static_cast<size_t>(listener->ServiceCount()), perSender);
  EXPECT_EQ(listener->DroppedServiceCount(), static_cast<uint64_t>(datagrams * 255) - perSender);
  // Its first entries stay, in order of discovery, and a repeat still refreshes them.
  EXPECT_EQ(Describe(*listener->Services(0)), "Net|10.0.0.1|Svc0|1000");
  const uint64_t dropped = listener->DroppedServiceCount();
  TickSource::Advance(1000);
  Hear(FullDatagram(AnnouncementPacketAnnounce, 0), "10.0.0.1");
  EXPECT_EQ(listener->DroppedServiceCount(), dropped);
  EXPECT_EQ(listener->Services(0)->LastSeen(), GetTickCount());

  // Other senders still get in, until the table is full.
  for (int host = 2; static_cast<size_t>(listener->ServiceCount()) < total; ++host)
    for (int d = 0; d < datagrams; ++d)
      Hear(FullDatagram(AnnouncementPacketAnnounce, d * 255), "10.0.0." + std::to_string(host));
  EXPECT_EQ(static_cast<size_t>(listener->ServiceCount()), total);
  const uint64_t full = listener->DroppedServiceCount();
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "Late", 1}}), "10.0.1.1");
  EXPECT_EQ(listener->DroppedServiceCount(), full + 1);
  EXPECT_EQ(listener->GetHostsCount("Net", "Late"), 0);

  // A withdrawal makes room again, for that sender as for others.
  Hear(Datagram(AnnouncementPacketWithdraw, {{"Net", "Svc0", 1000}}), "10.0.0.1");
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "Late", 1}}), "10.0.1.1");
  EXPECT_EQ(listener->GetHostsCount("Net", "Late"), 1);
  EXPECT_EQ(static_cast<size_t>(listener->ServiceCount()), total);
  EXPECT_EQ(Describe(*listener->Services(0)), "Net|10.0.0.1|Svc1|1001");
}

TEST_F(AnnouncementListener, AHandlerMayFreeTheListener) {
  listener->OnServiceAdded = [this](auto*, TAnnouncedServiceData&) {
    events.push_back("added");
    listener.reset();
  };
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "A", 1}, {"Net", "B", 2}}), "10.0.0.1");
  EXPECT_EQ(events, (std::vector<std::string>{"added"}));
  EXPECT_EQ(listener, nullptr);
}

}  // namespace
}  // namespace roamlens
