/*
 * Tests TServicesAnnouncementServer: it is silent until started, then sends one announcement at
 * once and one per interval. It refuses duplicate services and sends a withdrawal for each removed
 * service. It honours the Activate setting and stays silent once stopped or destroyed. The fixture
 * uses temporary registry files and manual ticks. It adds a listener on loopback that has joined
 * the group and collects every datagram with its sender, plus a fence socket. Take sends the fence
 * and runs the loop until it comes back, so the batch before it is complete. Advance moves time,
 * ticks the engine by hand and drains the loop; a started announcer needs Advance(0) before its
 * interval counts.
 */
#include "UPrivateNamespace.h"
#include "UServicesAnnouncement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "URegistry.h"
#include "UTConfig.h"
#include "UTemporaryFolder.h"
#include "UTicks.h"
#include "UWSocket.h"

namespace roamlens {
namespace {

using testkit::InPrivateNamespace;

// Take treats a received datagram equal to these bytes as the end of a batch.
const std::string Fence = "fence";

// An announcer on this thread's loop with a hand-driven timer engine and manual ticks, and a
// listener that has joined the announcement group on loopback.
class Announcer : public ::testing::Test {
protected:
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder FTemporary{"announcer"};
  const std::filesystem::path FFolder = FTemporary.Path();

  void SetUp() override {
    if (!InPrivateNamespace())
      GTEST_SKIP() << "needs a private network namespace (run through ctest as root); multicast is never sent "
                      "outside one";
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, (FFolder / "machine.db").string());
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, (FFolder / "user.db").string());
    // Ticks start at 1000 and move only through Advance, so timer deadlines are exact.
    TickSource::UseManual(1000);

    FListener.Addr = "127.0.0.1";
    FListener.Port = std::to_string(AnnouncementPort);
    FListener.MultiCast = true;
    FListener.MultiCastAddrStr = AnnouncementGroup;
    FListener.ReuseAddr = true;
    // Drains every queued datagram on each notification until ReceiveFrom returns negative,
    // storing payload and sender in step. Take clears FReceived but not FSenders.
    FListener.OnDataAvailable = [this](TBaseSocket*, uint16_t) {
      // Large enough for any UDP datagram.
      char buf[65536];
      TSocketAddress from;
      for (;;) {
        const int32_t n = FListener.ReceiveFrom(buf, sizeof(buf), from);
        if (n < 0) break;
        FReceived.emplace_back(buf, buf + n);
        FSenders.push_back(from.Address);
      }
    };
    ASSERT_TRUE(FListener.Listen());
    ASSERT_EQ(FListener.GetState(), TSocketState::wsListening);

    FFence.Addr = AnnouncementGroup;
    FFence.Port = std::to_string(AnnouncementPort);
    FFence.LocalAddr = "127.0.0.1";
    FFence.MultiCast = true;
    FFence.SetNoReceiveLoop(true);
    ASSERT_TRUE(FFence.Connect());
    ASSERT_TRUE(FFence.IsConnected());
  }

  // Sockets close before the loop drains their pending work. Then system ticks and the default
  // registry stores come back for other tests.
  void TearDown() override {
    FListener.Close();
    FFence.Close();
    FLoop.ProcessPending();
    TickSource::UseSystem();
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, "");
  }

  static void WriteSetting(const char* name, int32_t value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(ServicesAnnouncementKey, true));
    config.WriteInteger(name, value);
  }
  static void WriteActivate(bool value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(ServicesAnnouncementKey, true));
    config.WriteBoolean(AnnouncementActivateValueName, value);
  }

  // Moves manual time on and lets the engine and this thread's loop act on it.
  void Advance(uint32_t ms) {
    TickSource::Advance(ms);
    FEngine.Tick();
    FLoop.ProcessPending();
  }

  // Everything the group received up to now: a datagram sent behind it on loopback marks the end.
  std::vector<TBytes> Take() {
    FFence.SendStr(Fence);
    // Waits, bounded, until the last datagram received is the fence just sent.
    EXPECT_TRUE(FLoop.RunUntil([&] { return !FReceived.empty() && FReceived.back() == TBytes(Fence.begin(), Fence.end()); },
                               10000));
    // Drops the trailing fence. For example, [announce, fence] gives [announce], and an empty
    // buffer after a failed wait gives an empty result.
    std::vector<TBytes> result(FReceived.begin(), FReceived.end() - (FReceived.empty() ? 0 : 1));
    FReceived.clear();
    return result;
  }

  static TAnnouncedServicesList Decode(const TBytes& datagram, uint8_t expectType) {
    TAnnouncedServicesList list;
    uint8_t type = 0;
    // The decoder must consume the whole datagram, so trailing bytes fail the check.
    EXPECT_EQ(DecodeAnnouncement(datagram.data(), datagram.size(), type, list), static_cast<int32_t>(datagram.size()));
    EXPECT_EQ(type, expectType);
    return list;
  }

  // The timer engine is driven only by Advance, and the loop is this thread's.
  TMessageLoop& FLoop = TMessageLoop::Current();
  TSharedTimerEngine FEngine{false};
  TUDPSocket FListener;
  TUDPSocket FFence;
  std::vector<TBytes> FReceived;
  std::vector<std::string> FSenders;
};

TEST_F(Announcer, AnnouncesAtStartThenEveryIntervalFromEachLocalAddress) {
  WriteSetting(AnnouncementIntervalValueName, 2000);
  ReadServicesAnnouncementSettings();
  TServicesAnnouncementServer announcer(&FEngine);
  WriteSetting(AnnouncementIntervalValueName, 9000);
  ReadServicesAnnouncementSettings();  // an announcer keeps the interval it was created with
  // The value 9000 read after construction does not reach this announcer.
  EXPECT_EQ(announcer.Interval(), 2000);
  // One sending socket per local IPv4 address.
  EXPECT_EQ(announcer.SocketCount(), LocalIPv4Addresses().size());
  ASSERT_TRUE(announcer.AddService("Net", "Svc", 8650));
  // Duplicates are refused on network and service name regardless of case or port.
  EXPECT_FALSE(announcer.AddService("Net", "Other", 8650));
  EXPECT_FALSE(announcer.AddService("NET", "svc", 9000));
  EXPECT_TRUE(Take().empty()) << "inactive after creation";

  announcer.StartAnnouncement();
  ASSERT_TRUE(announcer.Active());
  std::vector<TBytes> got = Take();
  ASSERT_EQ(got.size(), 1u);
  // The whole datagram is compared byte for byte against the encoding of the single service.
  EXPECT_EQ(got[0], (TBytes{'T', 'V', 'X', 'S', 'V', 'C', 1, 1, 1, 0x21, 0xCA, 0, 3, 'N', 'e', 't', 0, 3, 'S', 'v', 'c', 0,
                            0, 0}));
  // FSenders is never cleared, so front() is the sender of this first datagram.
  EXPECT_EQ(FSenders.front(), "127.0.0.1");
  announcer.StartAnnouncement();  // already active: no second announcement
  EXPECT_TRUE(Take().empty());

  Advance(0);  // the engine takes the timer in
  // One millisecond short of the 2000 interval, nothing is sent.
  Advance(1999);
  EXPECT_TRUE(Take().empty());
  // A service added between sends is included in the next periodic announcement as the second
  // item.
  ASSERT_TRUE(announcer.AddService("Net", "Admin @SECURE", 8651, 3, {0xAB}));
  Advance(1);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  TAnnouncedServicesList list = Decode(got[0], AnnouncementPacketAnnounce);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1)->Service, "Admin @SECURE");
  EXPECT_EQ(list.Items(1)->Data, TBytes{0xAB});

  announcer.StopAnnouncement();
  EXPECT_FALSE(announcer.Active());
  Advance(5000);
  // Advance(5000) covers more than two intervals, yet nothing is sent.
  EXPECT_TRUE(Take().empty()) << "a stopped announcer is silent";

  announcer.StartAnnouncement();  // sockets open again
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(Announcer, RemovingAServiceWithdrawsJustThatOne) {
  TServicesAnnouncementServer announcer(&FEngine);
  ASSERT_TRUE(announcer.AddService("Net", "A", 100));
  ASSERT_TRUE(announcer.AddService("Net", "B", 200, 1, {1, 2}));
  ASSERT_TRUE(announcer.AddService("Net", "C", 300));
  announcer.StartAnnouncement();
  Take();

  // The lookup matches "Net"/"A" despite the different case.
  announcer.RemoveService(announcer.Services().LocateByName("net", "a"));
  std::vector<TBytes> got = Take();
  ASSERT_EQ(got.size(), 1u);
  TAnnouncedServicesList withdrawn = Decode(got[0], AnnouncementPacketWithdraw);
  ASSERT_EQ(withdrawn.Count(), 1);
  EXPECT_EQ(withdrawn.Items(0)->Service, "A");
  EXPECT_EQ(withdrawn.Items(0)->Port, 100);
  EXPECT_EQ(announcer.Services().Count(), 2);

  // A null service is ignored and nothing is sent.
  announcer.RemoveService(nullptr);
  EXPECT_TRUE(Take().empty());

  // One withdrawal per service, the last first, each with the service's data.
  announcer.ClearServices();
  got = Take();
  ASSERT_EQ(got.size(), 2u);
  TAnnouncedServicesList first = Decode(got[0], AnnouncementPacketWithdraw);
  TAnnouncedServicesList second = Decode(got[1], AnnouncementPacketWithdraw);
  ASSERT_EQ(first.Count(), 1);
  ASSERT_EQ(second.Count(), 1);
  EXPECT_EQ(first.Items(0)->Service, "C");
  EXPECT_EQ(second.Items(0)->Service, "B");
  EXPECT_EQ(second.Items(0)->DataVersion, 1);
  EXPECT_EQ(second.Items(0)->Data, (TBytes{1, 2}));
  EXPECT_EQ(announcer.Services().Count(), 0);

  // The empty list is still announced: listeners see a live server without services.
  Advance(0);
  // One full interval after the engine takes the timer, exactly one announcement goes out. It is
  // only the header because no services remain.
  Advance(static_cast<uint32_t>(announcer.Interval()));
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), AnnouncementHeaderSize);
}

TEST_F(Announcer, ActivateFalseKeepsItSilentAndIsReadAtEveryStart) {
  TServicesAnnouncementServer announcer(&FEngine);
  ASSERT_TRUE(announcer.AddService("Net", "Svc", 8650));
  // Written before the start, since StartAnnouncement reads it.
  WriteActivate(false);
  announcer.StartAnnouncement();
  EXPECT_FALSE(announcer.Active());
  Advance(0);
  Advance(60000);
  // While inactive, neither timer expiries nor removals send anything.
  announcer.RemoveService(announcer.Services().Items(0));
  EXPECT_TRUE(Take().empty());

  ASSERT_TRUE(announcer.AddService("Net", "Svc", 8650));
  // The new value takes effect because the next StartAnnouncement reads it again.
  WriteActivate(true);
  announcer.StartAnnouncement();
  EXPECT_TRUE(announcer.Active());
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(Announcer, StoppedOrDestroyedAnnouncersWithdrawNothing) {
  {
    TServicesAnnouncementServer announcer(&FEngine);
    ASSERT_TRUE(announcer.AddService("Net", "Svc", 8650));
    announcer.StartAnnouncement();
    EXPECT_EQ(Take().size(), 1u);
    announcer.StopAnnouncement();
    // Clearing after a stop withdraws nothing.
    announcer.ClearServices();
    EXPECT_TRUE(Take().empty());
  }
  {
    auto announcer = std::make_unique<TServicesAnnouncementServer>(&FEngine);
    ASSERT_TRUE(announcer->AddService("Net", "Svc", 8650));
    announcer->StartAnnouncement();
    // The engine takes the timer in before the announcer is destroyed, so destruction has a live
    // timer to release.
    Advance(0);
    EXPECT_EQ(Take().size(), 1u);
    announcer.reset();
    Advance(60000);  // the engine frees the released timer; nothing fires
    // Destruction sent no withdrawal, and the released timer sent no announcement.
    EXPECT_TRUE(Take().empty());
  }
}

}  // namespace
}  // namespace roamlens
