#include "UTLPRClientsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ULPRClientTestFixture.h"

namespace roamlens {
namespace {

using namespace testkit;

const char* const CreateName = "TCommCommandLPRCreateSession";
const char* const SingleName = "TCommCommandLPRSessionProcessSingleFrame";

class LPRClientsManager : public LPRClientStackTest {
protected:
  void SetUp() override {
    LPRClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    for (int i = 0; i < 2; ++i) {
      others.push_back(std::make_unique<TFakeLPRServer>());
      others.back()->Options = server->Options;
    }
  }
  void TearDown() override {
    manager.reset();
    others.clear();
    LPRClientStackTest::TearDown();
  }
  // The periodic re-evaluation is kept out of the way unless a test wants it.
  void Make(int32_t Interval = 1000000) {
    manager = std::make_unique<TLPRClientsManager>("cam-1", TLPREngineType::lprCarmen, engineData, engine.get(),
                                                   [Interval] { return Interval; });
    manager->FOnServerChanged = [this](auto*) { ++changed; };
    manager->FOnProcessSingleFrameResponse = [this](auto*, const std::string&, const TTUID& id,
                                                    TLPRSessionError error, const TLPRLicensePlateDataList*) {
      answers.push_back({id, error});
    };
  }
  TFakeLPRServer& Fake(int Index) { return Index == 0 ? *server : *others[static_cast<size_t>(Index - 1)]; }
  void Add(int Index) { manager->AddHost("127.0.0.1", Fake(Index).Port(), false, "key-1"); }
  // The first server refuses the session as arranged: it is disabled and the second one chosen.
  void CheckRefusalDisablesTheServer();
  TLPRNetworkSession* Session(int Index) {
    const int32_t at = manager->Clients().Locate("127.0.0.1", Fake(Index).Port());
    return at < 0 ? nullptr : manager->Clients().Object(at);
  }
  TVideoFrame Frame() {
    TVideoFrame frame;
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.FrameType = VideoFrameTypes::MPEG4InitI;
    return frame;
  }

  TLPRConfigurationEngineData engineData;
  std::vector<std::unique_ptr<TFakeLPRServer>> others;
  std::unique_ptr<TLPRClientsManager> manager;
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  int changed = 0;
  std::vector<std::pair<TTUID, TLPRSessionError>> answers;
};

TEST_F(LPRClientsManager, FirstServerBecomesCurrentOnReadyAndALaterLoginStartsNothing) {
  Make();
  const TTUID early = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000001");
  manager->LPRProcessSingleFrame(early, Frame());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second, TLPRSessionError::lsNotInitialized);
  manager->LPRInputVideoFrame(Frame());
  EXPECT_EQ(manager->LostFrames(), 1);

  Add(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  EXPECT_EQ(manager->CurrentServer(), Session(0));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(server->Count(0, CreateName), 1);

  Fake(1).Options.HealthLoad = 0;
  server->Options.HealthLoad = 50;
  Add(1);
  ASSERT_TRUE(Pump([&] { return Session(1)->Initialized(); }));
  Settle();
  EXPECT_EQ(manager->NewServer(), nullptr);
  EXPECT_EQ(Fake(1).Count(0, CreateName), 0);
  EXPECT_EQ(manager->GetCurrentServerStatus().Address, "127.0.0.1");
}

TEST_F(LPRClientsManager, LosingTheCurrentServerCountsFramesAndAMoveThatNeverGetsReadyEndsOnTime) {
  Make();
  Add(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  Fake(1).Options.Ready = TFakeLPRServer::TReadyMode::Never;
  Add(1);
  Add(2);
  ASSERT_TRUE(Pump([&] { return Session(1)->Initialized() && Session(2)->Initialized(); }));

  // A single frame the current server holds is answered at once when that server goes.
  server->Options.Extra.WithholdSingleFrame = true;
  const TTUID held = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000002");
  manager->LPRProcessSingleFrame(held, Frame());
  ASSERT_TRUE(Pump([&] { return server->Count(0, SingleName) == 1; }));
  EXPECT_TRUE(answers.empty());

  manager->RemoveHost("127.0.0.1", server->Port());
  EXPECT_EQ(changed, 2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, held);
  EXPECT_EQ(answers[0].second, TLPRSessionError::lsNotInitialized);
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  EXPECT_EQ(manager->NewServer(), Session(1));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  manager->LPRInputVideoFrame(Frame());
  manager->LPRInputVideoFrame(Frame());
  EXPECT_EQ(manager->LostFrames(), 2);

  // The move to the server that never reports ready is given up after 30 s, not at the next
  // re-evaluation, and the other server takes over.
  // In steps, so that the health polls keep every connection alive.
  for (int i = 0; i < 29; ++i) Advance(1000);
  EXPECT_EQ(manager->NewServer(), Session(1));
  Advance(1000);
  EXPECT_TRUE(Session(1)->TemporaryDisabled());
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() == Session(2); }));
  EXPECT_EQ(changed, 3);
}

TEST_F(LPRClientsManager, ACurrentServerThatDisconnectsIsDisabledAndTheOtherTakesOver) {
  Make();
  Add(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  Add(1);
  ASSERT_TRUE(Pump([&] { return Session(1)->Initialized(); }));
  server->Close(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() == Session(1); }));
  EXPECT_TRUE(Session(0)->TemporaryDisabled());
  EXPECT_EQ(changed, 3);
}

TEST_F(LPRClientsManager, ARefusedSessionDisablesItsServerAndAnotherIsChosen) {
  server->Options.CreateCode = TLPRCreateSessionResponseCode::crcErrorInitializingSession;
  CheckRefusalDisablesTheServer();
}

// A reply whose code names nothing would load as crcOK: it is a refusal all the same.
TEST_F(LPRClientsManager, ACreateReplyWhoseCodeNamesNothingIsARefusal) {
  server->Options.CreateCodeText = "crcBogus";
  CheckRefusalDisablesTheServer();
}

void LPRClientsManager::CheckRefusalDisablesTheServer() {
  Make();
  Add(0);
  ASSERT_TRUE(Pump([&] { return Session(0)->TemporaryDisabled(); }));
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  Add(1);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() == Session(1); }));
  EXPECT_TRUE(Session(0)->TemporaryDisabled());
}

TEST_F(LPRClientsManager, ALoadedCurrentServerMovesWhileFramesReachBothAndClearHostsIsSilent) {
  server->Options.HealthLoad = 96;
  Make(30000);
  Add(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  Fake(1).Options.HealthLoad = 85;
  Fake(1).Options.Ready = TFakeLPRServer::TReadyMode::Never;
  Add(1);
  ASSERT_TRUE(Pump([&] { return Session(1)->Initialized(); }));
  // Health polls bring the loads; the re-evaluation then starts the move.
  ASSERT_NE(AdvanceUntil([&] { return manager->NewServer() != nullptr; }, 2000, 40000), ~0u);
  EXPECT_EQ(manager->NewServer(), Session(1));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  manager->LPRInputVideoFrame(Frame());
  ASSERT_TRUE(Pump([&] { return Fake(1).Count(0, InputName) >= 1 && server->Count(0, InputName) >= 1; }));
  EXPECT_EQ(manager->CurrentServer(), Session(0));

  const int before = changed;
  manager->ClearHosts();
  EXPECT_EQ(changed, before);
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  EXPECT_EQ(manager->Clients().Count(), 0);
}

TEST_F(LPRClientsManager, AnExchangeAnswersTheOldServersWaitingFramesAndAnUnwantedReadyGetsADelete) {
  server->Options.HealthLoad = 96;
  server->Options.Extra.WithholdSingleFrame = true;
  server->Options.Extra.DeleteOK = false;
  Make(30000);
  Add(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  Add(1);
  ASSERT_TRUE(Pump([&] { return Session(1)->Initialized(); }));
  const TTUID held = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000003");
  manager->LPRProcessSingleFrame(held, Frame());
  ASSERT_TRUE(Pump([&] { return server->Count(0, SingleName) == 1; }));

  ASSERT_NE(AdvanceUntil([&] { return manager->CurrentServer() == Session(1); }, 2000, 40000), ~0u);
  EXPECT_EQ(changed, 2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, held);
  EXPECT_EQ(answers[0].second, TLPRSessionError::lsNotInitialized);
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRDeleteSession") == 1; }));
  EXPECT_FALSE(Session(0)->TemporaryDisabled());

  // The old server kept its session and reports it ready: it is told again to delete it.
  Settle();
  ASSERT_TRUE(Session(0)->SessionCreated());
  ASSERT_TRUE(server->Send(0, std::make_unique<TCommCommandLPRSessionReady>("cam-1")));
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRDeleteSession") == 2; }));
  EXPECT_EQ(manager->CurrentServer(), Session(1));
}

TEST_F(LPRClientsManager, APendingMoveBlocksASecondOne) {
  server->Options.HealthLoad = 96;
  Make(4000);
  Add(0);
  ASSERT_TRUE(Pump([&] { return manager->CurrentServer() != nullptr; }));
  Fake(1).Options.HealthLoad = 85;
  Fake(1).Options.Ready = TFakeLPRServer::TReadyMode::Never;
  Add(1);
  ASSERT_TRUE(Pump([&] { return Session(1)->Initialized(); }));
  ASSERT_NE(AdvanceUntil([&] { return manager->NewServer() != nullptr; }, 2000, 20000), ~0u);
  ASSERT_EQ(manager->NewServer(), Session(1));

  Fake(2).Options.HealthLoad = 0;
  Add(2);
  ASSERT_TRUE(Pump([&] { return Session(2)->Initialized(); }));
  // Two more re-evaluations with the idle server known, well within the pending move's time.
  for (int i = 0; i < 8; ++i) Advance(1000);
  EXPECT_EQ(manager->NewServer(), Session(1));
  EXPECT_EQ(manager->CurrentServer(), Session(0));
  EXPECT_EQ(Fake(2).Count(0, CreateName), 0);
}

}  // namespace
}  // namespace roamlens
