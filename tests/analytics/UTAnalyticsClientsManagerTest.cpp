#include "UTAnalyticsClientsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsClientTestFixture.h"
#include "UTAnalyticsEngineTelvaris.h"

namespace roamlens {
namespace {

using namespace testkit;

const char* const CreateName = "TCommCommandAnalyticsCreateSession";
const char* const DeleteName = "TCommCommandAnalyticsDeleteSession";
const char* const InputName = "TCommCommandAnalyticsSessionInputData";
const char* const CounterName = "TCommCommandAnalyticsSessionSetCounter";

class AnalyticsClientsManager : public AnalyticsClientStackTest {
protected:
  void SetUp() override {
    AnalyticsClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    for (int i = 0; i < 2; ++i) others.push_back(MakeServer());
  }
  void TearDown() override {
    manager.reset();
    others.clear();
    AnalyticsClientStackTest::TearDown();
  }
  // The periodic re-evaluation is kept out of the way unless a test wants it.
  void Make(int32_t Interval = 1000000) {
    manager = std::make_unique<TAnalyticsClientsManager>(TAnalyticsEngineType::atTelvaris, "cam-1", engineData,
                                                         engine.get(), [Interval] { return Interval; });
    manager->FOnServerChanged = [this](auto*) {
      ++changed;
      currents.push_back(manager->CurrentServer());
    };
    manager->FOnCounterList = [this](auto*, const std::string& Name, const TAnalyticsCounterList&) {
      results.push_back(Name);
    };
  }
  TFakeAnalyticsServer& Fake(int Index) { return Index == 0 ? *server : *others[static_cast<size_t>(Index - 1)]; }
  void Add(int Index) { manager->AddHost("127.0.0.1", Fake(Index).Port(), false); }
  TAnalyticsNetworkSession* Session(int Index) {
    const int32_t at = manager->Clients().Locate("127.0.0.1", Fake(Index).Port());
    return at < 0 ? nullptr : manager->Clients().Object(at);
  }
  void Frame() {
    TVideoFrame frame;
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.FrameType = VideoFrameTypes::MPEG4InitI;
    manager->AnalyticsInputVideoFrame(frame);
  }
  // Makes server 0 current.
  void First() {
    Add(0);
    ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  }
  // Adds server Index and waits for its login.
  void Join(int Index) {
    Add(Index);
    ASSERT_TRUE(Pump([&] { return Session(Index)->Initialized(); }));
  }
  bool PushCounters(int Index) {
    auto counters = std::make_unique<TCommCommandAnalyticsCounterList>();
    counters->Name = "server-side";
    return Fake(Index).Send(0, std::move(counters));
  }

  TAnalyticsEngineConfigurationDataTelvaris engineData;
  std::vector<std::unique_ptr<TFakeAnalyticsServer>> others;
  std::unique_ptr<TAnalyticsClientsManager> manager;
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  int changed = 0;
  std::vector<TAnalyticsNetworkSession*> currents;
  std::vector<std::string> results;
};

TEST_F(AnalyticsClientsManager, TheFirstServerBecomesCurrentOnlyOnItsReadyNotice) {
  server->Options.Ready = TFakeAnalyticsServer::TReadyMode::AfterDelay;
  server->Options.ReadyDelayMs = 5000;
  Make();
  Frame();
  EXPECT_EQ(manager->LostFrames(), 1);
  EXPECT_EQ(manager->GetCurrentServerStatus().Address, "");

  Add(0);
  ASSERT_TRUE(Pump([&] { return Session(0)->SessionCreated(); }));
  EXPECT_EQ(manager->NewServer(), Session(0));
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  Frame();
  EXPECT_EQ(manager->LostFrames(), 2);
  manager->AnalyticsSetCounter(1, 5);  // no current server: dropped

  Advance(5000);
  server->SendDue();
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  EXPECT_EQ(currents, (std::vector<TAnalyticsNetworkSession*>{Session(0)}));
  EXPECT_EQ(manager->NewServer(), nullptr);
  // The frame given during the move went to the new server, which starts with it.
  EXPECT_EQ(server->Count(0, InputName), 1);
  EXPECT_EQ(server->Count(0, CounterName), 0);

  // A server that logs in later starts nothing while the current one is usable.
  server->Options.HealthLoad = 50;
  Join(1);
  Settle();
  EXPECT_EQ(manager->NewServer(), nullptr);
  EXPECT_EQ(Fake(1).Count(0, CreateName), 0);
  EXPECT_EQ(manager->GetCurrentServerStatus().Address, "127.0.0.1");
  EXPECT_EQ(manager->GetCurrentServerStatus().ProcessedFrames, 1);
}

TEST_F(AnalyticsClientsManager, AnAddressThatDiffersOnlyInLetterCaseIsOneServer) {
  Make();
  manager->AddHost("Processing.Example", 8610, false);
  manager->AddHost("PROCESSING.example", 8610, true);
  EXPECT_EQ(manager->Clients().Count(), 1);
  manager->AddHost("processing.example", 8611, false);
  EXPECT_EQ(manager->Clients().Count(), 2);
  manager->RemoveHost("processing.EXAMPLE", 8610);
  EXPECT_EQ(manager->Clients().Count(), 1);
  EXPECT_EQ(manager->Clients().Object(0)->Port, 8611);
}

TEST_F(AnalyticsClientsManager, AClearlyLighterServerTakesOverWithoutAGap) {
  server->Options.HealthLoad = 96;
  Make(30000);
  First();
  Fake(1).Options.HealthLoad = 85;
  Fake(1).Options.Ready = TFakeAnalyticsServer::TReadyMode::AfterDelay;
  Fake(1).Options.ReadyDelayMs = 1000;
  Join(1);
  // Health polls bring the loads; the re-evaluation then starts the move.
  ASSERT_NE(AdvanceUntil([&] { return manager->NewServer() != nullptr; }, 2000, 40000), ~0u);
  ASSERT_EQ(manager->NewServer(), Session(1));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  Frame();
  ASSERT_TRUE(Pump([&] { return Fake(1).Count(0, InputName) == 1 && server->Count(0, InputName) == 1; }));
  EXPECT_EQ(manager->CurrentServer(), Session(0));

  Advance(1000);
  Fake(1).SendDue();
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() == Session(1); }));
  // One change, straight from the old server to the new one; the old one gives up its session
  // and stays in use as a candidate.
  EXPECT_EQ(currents, (std::vector<TAnalyticsNetworkSession*>{Session(0), Session(1)}));
  ASSERT_TRUE(Pump([&] { return server->Count(0, DeleteName) == 1; }));
  EXPECT_FALSE(Session(0)->TemporaryDisabled());
  EXPECT_TRUE(Session(0)->IsConnected());
}

TEST_F(AnalyticsClientsManager, RemovingTheCurrentServerStartsASwitchAndClearHostsIsSilent) {
  Make();
  First();
  Fake(1).Options.Ready = TFakeAnalyticsServer::TReadyMode::Never;
  Join(1);
  manager->RemoveHost("127.0.0.1", server->Port());
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(currents.back(), nullptr);
  EXPECT_EQ(manager->NewServer(), Session(1));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  Frame();
  EXPECT_EQ(manager->LostFrames(), 1);
  EXPECT_EQ(manager->Clients().Count(), 1);

  manager->ClearHosts();
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(manager->NewServer(), nullptr);
  EXPECT_EQ(manager->Clients().Count(), 0);
}

TEST_F(AnalyticsClientsManager, AMoveThatNeverGetsReadyIsDroppedAtThirtySecondsAndItsServerDisabled) {
  Make();
  Fake(1).Options.Ready = TFakeAnalyticsServer::TReadyMode::Never;
  Join(1);
  ASSERT_EQ(manager->NewServer(), Session(1));
  Join(2);
  // In steps, so that the health polls keep every connection alive.
  for (int i = 0; i < 29; ++i) Advance(1000);
  EXPECT_EQ(manager->NewServer(), Session(1));
  EXPECT_FALSE(Session(1)->TemporaryDisabled());
  Advance(1000);
  EXPECT_TRUE(Session(1)->TemporaryDisabled());
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() == Session(2); }));
  EXPECT_EQ(changed, 1);
}

TEST_F(AnalyticsClientsManager, ARefusedOrUnreadableCreationDisablesTheServerAndAnotherIsChosen) {
  server->Options.CreateError = TAnalyticsSessionError::seLibraryError;
  Make();
  Add(0);
  ASSERT_TRUE(Pump([&] { return Session(0)->TemporaryDisabled(); }));
  EXPECT_EQ(manager->NewServer(), nullptr);
  Fake(1).Options.Ready = TFakeAnalyticsServer::TReadyMode::Never;
  Join(1);
  ASSERT_EQ(manager->NewServer(), Session(1));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  // A creation reply whose code names nothing is a refusal too.
  ASSERT_TRUE(Fake(1).Send(0, std::make_unique<TNamedCodesCreateReply>("crcBogus", "seOK")));
  ASSERT_TRUE(Pump([&] { return Session(1)->TemporaryDisabled(); }));
  EXPECT_EQ(manager->NewServer(), nullptr);
  EXPECT_EQ(manager->CurrentServer(), nullptr);
}

TEST_F(AnalyticsClientsManager, OnlyTheCurrentServersResultsPassAndItsOwnReadyNoticeDeletesNothing) {
  Make();
  First();
  Join(1);
  ASSERT_TRUE(PushCounters(1));
  ASSERT_TRUE(PushCounters(0));
  ASSERT_TRUE(Pump([&] { return results.size() == 1; }));
  Settle();
  EXPECT_EQ(results, (std::vector<std::string>{"cam-1"}));

  // The current server reports its session ready again (after recreating it): it keeps it.
  ASSERT_TRUE(server->Send(0, std::make_unique<TCommCommandAnalyticsSessionReady>("cam-1")));
  // A server that is neither current nor pending and reports a session is told to delete it.
  ASSERT_TRUE(Fake(1).Send(0, std::make_unique<TCommCommandAnalyticsCreateSessionResponse>(
                                  "cam-1", TAnalyticsCreateSessionResponseCode::crcOK, TAnalyticsSessionError::seOK)));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  ASSERT_TRUE(Pump([&] { return Fake(1).Count(0, DeleteName) == 1; }));
  Settle();
  EXPECT_EQ(server->Count(0, DeleteName), 0);
  EXPECT_TRUE(Session(0)->SessionCreated());
  EXPECT_EQ(manager->CurrentServer(), Session(0));

  // Counter values reach the current server once its picture sequence has started.
  manager->AnalyticsSetCounter(7, 8);
  Frame();
  manager->AnalyticsSetCounter(7, 9);
  ASSERT_TRUE(Pump([&] { return server->Count(0, CounterName) == 1; }));
  EXPECT_EQ(Fake(1).Count(0, CounterName), 0);
}

TEST_F(AnalyticsClientsManager, ServersDroppedFromTheirOwnEventAreFreedAfterIt) {
  server->Options.WithholdInput = true;
  Make();
  First();
  // The current server misses a reply: its timeout reports the loss of the server, whose listener
  // drops every server while the session's own handler (which reconnects next) is running.
  changed = 0;
  manager->FOnServerChanged = [this](auto*) {
    ++changed;
    manager->ClearHosts();
  };
  Frame();
  ASSERT_TRUE(Pump([&] { return server->Log(0).WithheldInputs == 1; }));
  for (int i = 0; i < 10 && changed == 0; ++i) Advance(1000);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(manager->Clients().Count(), 0);
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  // Freed by the loop afterwards: its connection ends.
  ASSERT_TRUE(Pump([&] { return server->Connections() >= 1 && !server->IsLive(server->Connections() - 1); }));
}

}  // namespace
}  // namespace roamlens
