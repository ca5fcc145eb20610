/*
 * Tests the listener that builds a table of announced services from datagrams handed straight to
 * HandleDatagram. Each entry is keyed by sender, network, service name and port, and entries are
 * kept in order of discovery. Beside them sit per-network lists of service names, sorted and with
 * one spelling per name, and host lookups that ignore case and tags. A manual tick source and a
 * hand-ticked timer engine control expiry. The fixture records add and remove events as strings,
 * which case tables, a random run against a plain list, bound checks and re-entrant handler tests
 * compare with what they expect.
 */
#include "UServicesAnnouncementClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "UMessageLoop.h"
#include "UServicesAnnouncement.h"
#include "UTicks.h"

namespace roamlens {
namespace {

// One service to put into a test datagram.
struct TService {
  std::string Network, Service;
  uint16_t Port;
};

TBytes Datagram(uint8_t type, const std::vector<TService>& services) {
  TAnnouncedServicesList list;
  // Add's refusals are ignored, so each datagram built here must hold distinct names and ports, or
  // it carries fewer services than it was given.
  for (const TService& s : services) list.Add(s.Network, s.Service, s.Port, 0, {});
  TBytes datagram;
  EncodeAnnouncement(type, list, datagram);
  return datagram;
}

TBytes Truncated(TBytes datagram) {
  // The datagrams built here are never empty, so pop_back always has a byte to drop, leaving a
  // datagram that is not whole.
  datagram.pop_back();
  return datagram;
}

// A listener on this thread's loop, its expiry timer on a hand-ticked engine and manual ticks; it never
// listens: datagrams are handed to it directly.
class AnnouncementListener : public ::testing::Test {
protected:
  void SetUp() override {
    // Switched before the listener exists, so that every timestamp it takes comes from the manual
    // clock, which moves only through Advance.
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
    // The listener goes first, then a tick lets the engine let go of its timer and the loop drains
    // its queue, and only then do ticks go back to the system clock for the next test.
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
    // Services(i) walks the entries in order of discovery, and Describe shows the sender as the
    // server.
    for (int32_t i = 0; i < listener->ServiceCount(); ++i) entries.push_back(Describe(*listener->Services(i)));
    return entries;
  }
  void Hear(const TBytes& datagram, const std::string& sender) {
    listener->HandleDatagram(datagram.data(), datagram.size(), sender);
  }
  // Services and GetHost show the same live entries in the same order, and nothing past the count.
  void ExpectConsistent() const {
    // Hosts are matched by network and by name without tags, so "Svc @SECURE" counts as a host of
    // "Svc".
    const int32_t count = listener->ServiceCount();
    std::vector<const TAnnouncedServiceData*> hosts;
    for (int32_t i = 0; i < count; ++i) {
      const TAnnouncedServiceData* entry = listener->Services(i);
      ASSERT_NE(entry, nullptr) << i << " of " << count;
      if (entry->Network == "Net" && entry->ServiceNameWithoutTags() == "Svc") hosts.push_back(entry);
    }
    // An index one past the count must give nullptr.
    EXPECT_EQ(listener->Services(count), nullptr);
    ASSERT_EQ(listener->GetHostsCount("Net", "Svc"), static_cast<int32_t>(hosts.size()));
    for (size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(listener->GetHost("Net", "Svc", static_cast<int32_t>(i)), hosts[i]);
  }
  // Moves manual time on and lets the engine and this thread's loop act on it.
  void Advance(uint32_t ms) {
    // Time moves first, so the engine's tick fires the timers now due, and ProcessPending then
    // runs whatever that queued on this thread's loop.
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
  // Each case starts from an empty listener, and the "net" and "nET"/"svc" lookups show that
  // networks and hosts are found whatever the letter case. A plain and a tagged entry are two
  // hosts of Svc. A repeat in other letter case adds no entry and keeps the first spelling. A
  // truncated datagram, or one of an unknown type, changes nothing.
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
    // Replacing the listener frees the previous case's one, which reports nothing, so each case
    // starts from an empty table with its handlers set again.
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
    // Asking for the host at index hostsOfSvc, one past the last, must give nullptr.
    EXPECT_EQ(listener->GetHost("Net", "Svc", c.hostsOfSvc), nullptr);
  }
  // Freeing a listener that holds entries tells nobody.
  events.clear();
  listener.reset();
  EXPECT_TRUE(events.empty());
}

TEST_F(AnnouncementListener, NetworksAreSortedAndKeepOneNamePerService) {
  // "Alpha" and "alpha" fall into one network that keeps the first spelling, and "B" and "b" share
  // one name in it.
  Hear(Datagram(AnnouncementPacketAnnounce, {{"zeta", "B", 1}, {"Alpha", "b", 2}, {"alpha", "A", 3}}), "10.0.0.1");
  ASSERT_EQ(listener->NetworkCount(), 2);
  EXPECT_EQ(listener->Networks(0)->Name, "Alpha");
  EXPECT_EQ(listener->Networks(0)->Services(), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(listener->Networks(1)->Name, "zeta");
  // With false, tags count and case does not, so "B" matches "b"; with true, the tag is left
  // aside, so "a @SECURE" matches "A".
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
  // The loop stops while elapsed is still at most the timeout. For instance, with an interval of
  // 10 and a timeout of 35, it stops at 30, and the next step reaches 40, which is past 35.
  while (elapsed + interval <= timeout) {
    Advance(interval);
    elapsed += interval;
    // Fresh is heard once half the timeout has passed, so it is younger than Old when Old expires.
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
  // Consecutive datagrams use disjoint names and ports: first = 255 gives Svc255 to Svc509 on
  // ports 1255 to 1509.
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
  // Once every entry is gone, the network goes with them.
  EXPECT_EQ(listener->NetworkCount(), 0);
  EXPECT_EQ(listener->LocateNetwork("Net"), nullptr);
}

// Mended: the table had no bound, and each new entry cost a pass over the whole table, so a sender of
// the local network could stall the listener for minutes with a few datagrams.
TEST_F(AnnouncementListener, EachSenderAndTheWholeTableAreBounded) {
  constexpr size_t perSender = TServicesAnnouncementClient::MaxServicesPerSender;
  constexpr size_t total = TServicesAnnouncementClient::MaxServices;
  static_assert(perSender >= 255, "one sender must fit what one datagram carries");
  // No handler, so these many additions go unreported.
  listener->OnServiceAdded = nullptr;

  // One sender fills its share; what it announces beyond is dropped and counted.
  const int datagrams = static_cast<int>(perSender / 255) + 1;
  for (int d = 0; d < datagrams; ++d) Hear(FullDatagram(AnnouncementPacketAnnounce, d * 255), "10.0.0.1");
  EXPECT_EQ(static_cast<size_t>(listener->ServiceCount()), perSender);
  EXPECT_EQ(listener->DroppedServiceCount(), static_cast<uint64_t>(datagrams * 255) - perSender);
  // Its first entries stay, in order of discovery, and a repeat still refreshes them.
  EXPECT_EQ(Describe(*listener->Services(0)), "Net|10.0.0.1|Svc0|1000");
  const uint64_t dropped = listener->DroppedServiceCount();
  // Only the clock moves and no engine tick runs, so nothing expires. The repeat then sets
  // LastSeen to the new time.
  TickSource::Advance(1000);
  Hear(FullDatagram(AnnouncementPacketAnnounce, 0), "10.0.0.1");
  // Refreshing a held entry is not counted as a drop.
  EXPECT_EQ(listener->DroppedServiceCount(), dropped);
  EXPECT_EQ(listener->Services(0)->LastSeen(), GetTickCount());

  // Other senders still get in, until the table is full.
  for (int host = 2; static_cast<size_t>(listener->ServiceCount()) < total; ++host)
    for (int d = 0; d < datagrams; ++d)
      Hear(FullDatagram(AnnouncementPacketAnnounce, d * 255), "10.0.0." + std::to_string(host));
  EXPECT_EQ(static_cast<size_t>(listener->ServiceCount()), total);
  const uint64_t full = listener->DroppedServiceCount();
  // A new sender meets a full table: its single service is dropped and counted once.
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

TEST_F(AnnouncementListener, WithdrawalsInterleavedWithAnnouncementsKeepTheOrderOfDiscovery) {
  // One datagram carries each name and each port once; Svc and its secure form are both hosts of Svc.
  const TService a{"Net", "Svc", 1}, b{"Net", "Other", 2}, c{"Net", MakeSecureServiceName("Svc"), 3}, d{"Net", "Third", 4};
  const std::string s1 = "10.0.0.1", s2 = "10.0.0.2";
  struct THeard {
    uint8_t type;
    std::vector<TService> services;
    std::string sender;
  };
  const uint8_t announce = AnnouncementPacketAnnounce, withdraw = AnnouncementPacketWithdraw;
  struct TCase {
    const char* name;
    std::vector<THeard> heard;
    std::vector<std::string> entries;  // also what is added or removed, one event each
    std::vector<std::string> events;
    std::vector<std::string> hostsOfSvc;
  };
  // Withdrawals remove from any position without reordering the rest. A service announced again
  // after its withdrawal is appended at the end. A withdrawal touches only the sender's own
  // entries. Withdrawing what is not held, or a repeat of a held entry, gives no event.
  const std::vector<TCase> cases = {
      {"withdrawing the first keeps the others in order",
       {{announce, {a, b, c}, s1}, {withdraw, {a}, s1}},
       {"10.0.0.1 Other:2", "10.0.0.1 Svc @SECURE:3"},
       {"+10.0.0.1 Svc:1", "+10.0.0.1 Other:2", "+10.0.0.1 Svc @SECURE:3", "-10.0.0.1 Svc:1"},
       {"10.0.0.1 Svc @SECURE:3"}},
      {"withdrawals from the middle and from the end",
       {{announce, {a, b, c, d}, s1}, {withdraw, {b}, s1}, {withdraw, {d}, s1}},
       {"10.0.0.1 Svc:1", "10.0.0.1 Svc @SECURE:3"},
       {"+10.0.0.1 Svc:1", "+10.0.0.1 Other:2", "+10.0.0.1 Svc @SECURE:3", "+10.0.0.1 Third:4", "-10.0.0.1 Other:2",
        "-10.0.0.1 Third:4"},
       {"10.0.0.1 Svc:1", "10.0.0.1 Svc @SECURE:3"}},
      {"a withdrawn service announced again comes last",
       {{announce, {a, b}, s1}, {withdraw, {a}, s1}, {announce, {a, b}, s1}},
       {"10.0.0.1 Other:2", "10.0.0.1 Svc:1"},
       {"+10.0.0.1 Svc:1", "+10.0.0.1 Other:2", "-10.0.0.1 Svc:1", "+10.0.0.1 Svc:1"},
       {"10.0.0.1 Svc:1"}},
      {"a withdrawal takes the sender's own entry only",
       {{announce, {a}, s1}, {announce, {a}, s2}, {withdraw, {a}, s1}, {announce, {a}, s1}},
       {"10.0.0.2 Svc:1", "10.0.0.1 Svc:1"},
       {"+10.0.0.1 Svc:1", "+10.0.0.2 Svc:1", "-10.0.0.1 Svc:1", "+10.0.0.1 Svc:1"},
       {"10.0.0.2 Svc:1", "10.0.0.1 Svc:1"}},
      {"most of the table withdrawn at once, then more announced",
       {{announce, {a, b, c, d}, s1}, {withdraw, {a, c, d}, s1}, {announce, {c, a}, s2}},
       {"10.0.0.1 Other:2", "10.0.0.2 Svc @SECURE:3", "10.0.0.2 Svc:1"},
       {"+10.0.0.1 Svc:1", "+10.0.0.1 Other:2", "+10.0.0.1 Svc @SECURE:3", "+10.0.0.1 Third:4", "-10.0.0.1 Svc:1",
        "-10.0.0.1 Svc @SECURE:3", "-10.0.0.1 Third:4", "+10.0.0.2 Svc @SECURE:3", "+10.0.0.2 Svc:1"},
       {"10.0.0.2 Svc @SECURE:3", "10.0.0.2 Svc:1"}},
      {"everything withdrawn, then a new first entry",
       {{announce, {a, b}, s1}, {withdraw, {b, a}, s1}, {announce, {c}, s2}},
       {"10.0.0.2 Svc @SECURE:3"},
       {"+10.0.0.1 Svc:1", "+10.0.0.1 Other:2", "-10.0.0.1 Other:2", "-10.0.0.1 Svc:1", "+10.0.0.2 Svc @SECURE:3"},
       {"10.0.0.2 Svc @SECURE:3"}},
      {"what is not held, or is withdrawn again, changes nothing",
       {{announce, {a}, s1}, {withdraw, {a, b}, s1}, {withdraw, {a}, s1}, {withdraw, {a}, s2}},
       {},
       {"+10.0.0.1 Svc:1", "-10.0.0.1 Svc:1"},
       {}},
      {"a repeat after a withdrawal only refreshes",
       {{announce, {a, b}, s1}, {withdraw, {a}, s1}, {announce, {b}, s1}},
       {"10.0.0.1 Other:2"},
       {"+10.0.0.1 Svc:1", "+10.0.0.1 Other:2", "-10.0.0.1 Svc:1"},
       {}},
  };
  const auto describe = [](const TAnnouncedServiceData& s) { return s.Server + " " + s.Service + ":" + std::to_string(s.Port); };
  // Once with nobody looking until the end, once with every handler and every step looking.
  for (const bool looking : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (looking ? ", looking at each step" : ""));
      listener = std::make_unique<TServicesAnnouncementClient>(&engine);
      events.clear();
      listener->OnServiceAdded = [&](auto* sender, TAnnouncedServiceData& s) {
        events.push_back("+" + describe(s));
        if (!looking) return;
        ExpectConsistent();
        // The entry just added is already last when its handler runs.
        EXPECT_EQ(sender->Services(sender->ServiceCount() - 1), &s);
      };
      listener->OnServiceRemoved = [&](auto* sender, TAnnouncedServiceData& s) {
        events.push_back("-" + describe(s));
        if (!looking) return;
        ExpectConsistent();
        // The entry being removed is no longer reachable when its handler runs.
        for (int32_t i = 0; i < sender->ServiceCount(); ++i) EXPECT_NE(sender->Services(i), &s);
      };
      for (const THeard& h : c.heard) {
        Hear(Datagram(h.type, h.services), h.sender);
        if (looking) ExpectConsistent();
      }
      std::vector<std::string> entries, hosts;
      for (int32_t i = 0; i < listener->ServiceCount(); ++i) entries.push_back(describe(*listener->Services(i)));
      for (int32_t i = 0; i < listener->GetHostsCount("Net", "Svc"); ++i)
        hosts.push_back(describe(*listener->GetHost("Net", "Svc", i)));
      EXPECT_EQ(entries, c.entries);
      EXPECT_EQ(events, c.events);
      EXPECT_EQ(hosts, c.hostsOfSvc);
      ExpectConsistent();
    }
  }
}

// The table against a plain list kept in order of discovery, over a long run of random announcements
// and withdrawals: the table's count rises and falls through every fill level.
TEST_F(AnnouncementListener, ARandomRunOfAnnouncementsAndWithdrawalsMatchesAPlainList) {
  const std::vector<TService> universe = {
      {"Net", "Svc", 1}, {"Net", "Other", 2}, {"Net", MakeSecureServiceName("Svc"), 3}, {"Net", "Third", 4}, {"Net2", "Svc", 5}};
  const std::vector<std::string> senders = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  const auto describe = [](const TAnnouncedServiceData& s) { return s.Server + " " + s.Network + "/" + s.Service; };
  std::vector<std::string> model, modelEvents;
  listener->OnServiceAdded = [this, &describe](auto*, TAnnouncedServiceData& s) { events.push_back("+" + describe(s)); };
  listener->OnServiceRemoved = [this, &describe](auto*, TAnnouncedServiceData& s) { events.push_back("-" + describe(s)); };
  // A fixed seed, so every run repeats the same steps.
  std::mt19937 random(46);
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    // Withdrawals win a little less often, so the table fills and empties in long waves.
    const bool announcing = std::uniform_int_distribution<int>(0, 9)(random) < (step % 200 < 100 ? 7 : 3);
    const std::string& sender = senders[std::uniform_int_distribution<size_t>(0, senders.size() - 1)(random)];
    std::vector<TService> services = universe;
    std::shuffle(services.begin(), services.end(), random);
    // A prefix of the shuffled universe: 1 to 5 distinct services, so no datagram repeats a name
    // or a port.
    services.resize(std::uniform_int_distribution<size_t>(1, universe.size())(random));
    for (const TService& service : services) {
      const std::string key = sender + " " + service.Network + "/" + service.Service;
      const auto held = std::find(model.begin(), model.end(), key);
      // The model mirrors the listener: announcing a held key or withdrawing an absent one makes
      // no event.
      if (announcing && held == model.end()) {
        model.push_back(key);
        modelEvents.push_back("+" + key);
      } else if (!announcing && held != model.end()) {
        model.erase(held);
        modelEvents.push_back("-" + key);
      }
    }
    Hear(Datagram(announcing ? AnnouncementPacketAnnounce : AnnouncementPacketWithdraw, services), sender);
    // Events are compared after every step; entries only every third step.
    ASSERT_EQ(events, modelEvents);
    // Looking now and then: the order is gathered again only when looked at.
    if (step % 3 != 0) continue;
    std::vector<std::string> entries;
    for (int32_t i = 0; i < listener->ServiceCount(); ++i) entries.push_back(describe(*listener->Services(i)));
    ASSERT_EQ(entries, model);
    ExpectConsistent();
  }
}

// An expiry check walks the table while its own removals and the handlers' withdrawals and
// announcements change it.
TEST_F(AnnouncementListener, AnExpiryCheckFollowsTheChangesItsHandlersMake) {
  listener->OnServiceAdded = nullptr;
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "A", 1}, {"Net", "B", 2}, {"Net", "C", 3}, {"Net", "D", 4}, {"Net", "E", 5}}),
       "10.0.0.1");
  Hear(Datagram(AnnouncementPacketWithdraw, {{"Net", "B", 2}, {"Net", "C", 3}}), "10.0.0.1");
  // Only the clock moves, so nothing expires until CheckExpiry is called by hand. By then A, D and
  // E are past the timeout, and F is heard afterwards, so it is fresh.
  TickSource::Advance(static_cast<uint32_t>(AnnouncementTimeout()) + 1);
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "F", 6}}), "10.0.0.1");
  events.clear();
  listener->OnServiceRemoved = [this](auto*, TAnnouncedServiceData& s) {
    events.push_back("removed " + s.Service);
    ExpectConsistent();
    // The newest expired entry's handler withdraws an older expired one, announces a new one and
    // hears the oldest again, which then stays.
    if (s.Service == "E") {
      Hear(Datagram(AnnouncementPacketWithdraw, {{"Net", "D", 4}}), "10.0.0.1");
      Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "G", 7}, {"Net", "A", 1}}), "10.0.0.1");
    }
  };
  listener->CheckExpiry();
  // D's removal comes from the withdrawal inside E's handler, and the check does not report it a
  // second time. A was heard again there, so it no longer counts as expired.
  EXPECT_EQ(events, (std::vector<std::string>{"removed E", "removed D"}));
  // G arrived unreported, since OnServiceAdded is null, and it follows F in order of discovery.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Net|10.0.0.1|A|1", "Net|10.0.0.1|F|6", "Net|10.0.0.1|G|7"}));
  ExpectConsistent();
}

TEST_F(AnnouncementListener, AHandlerMayFreeTheListener) {
  listener->OnServiceAdded = [this](auto*, TAnnouncedServiceData&) {
    events.push_back("added");
    // The listener is freed in the middle of a datagram, so it must stop handling that datagram.
    listener.reset();
  };
  Hear(Datagram(AnnouncementPacketAnnounce, {{"Net", "A", 1}, {"Net", "B", 2}}), "10.0.0.1");
  // B is never reported, because the listener that would have added it is gone.
  EXPECT_EQ(events, (std::vector<std::string>{"added"}));
  EXPECT_EQ(listener, nullptr);
}

}  // namespace
}  // namespace roamlens
