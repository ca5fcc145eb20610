// What only the LPR clients manager does: single-frame requests, answered by the current server or,
// when no server can answer any more, by the manager at once. What it shares with the analytics
// manager is tested once over both families (tests/processing).

#include "UTLPRClientsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UClientsManagerFixture.h"
#include "ULPRClientTestFixture.h"

namespace roamlens {
namespace {

using namespace testkit;

constexpr std::string_view SingleName = TCommCommandLPRSessionProcessSingleFrame::ClassName;

class LPRClientsManager : public ClientsManagerTest<TLPRClientFamily> {
protected:
  void Make(int32_t Interval = 1000000) {
    ClientsManagerTest::Make(Interval);
    manager->FOnProcessSingleFrameResponse = [this](auto*, const std::string&, const TTUID& id,
                                                    TLPRSessionError error, const TLPRLicensePlateDataList*) {
      answers.emplace_back(id, error);
    };
  }
  // Asks the current server about a frame that it keeps unanswered.
  void HoldSingleFrame(const TTUID& RequestID) {
    server->Options.Extra.WithholdSingleFrame = true;
    manager->LPRProcessSingleFrame(RequestID, MakeFrame());
    ASSERT_TRUE(Pump([&] { return server->Count(0, SingleName) == 1; }));
    EXPECT_TRUE(answers.empty());
  }

  std::vector<std::pair<TTUID, TLPRSessionError>> answers;
};

using TAnswers = std::vector<std::pair<TTUID, TLPRSessionError>>;

TEST_F(LPRClientsManager, ASingleFrameIsAnsweredAtOnceWithoutAServerAndWhenItsServerIsRemoved) {
  Make();
  const TTUID early = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000001");
  manager->LPRProcessSingleFrame(early, MakeFrame());
  EXPECT_EQ(answers, (TAnswers{{early, TLPRSessionError::lsNotInitialized}}));
  answers.clear();

  First();
  Join(1);
  const TTUID held = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000002");
  HoldSingleFrame(held);
  Remove(0);
  EXPECT_EQ(answers, (TAnswers{{held, TLPRSessionError::lsNotInitialized}}));
  EXPECT_EQ(changed, 2);
}

TEST_F(LPRClientsManager, AnExchangeAnswersTheOldServersWaitingFrames) {
  server->Options.HealthLoad = 96;
  Make(30000);
  First();
  Join(1);
  const TTUID held = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000003");
  HoldSingleFrame(held);
  ASSERT_NE(AdvanceUntil([&] { return manager->CurrentServer() == Session(1); }, 2000, 40000), ~0u);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(answers, (TAnswers{{held, TLPRSessionError::lsNotInitialized}}));
}

// The answer given as the current server is removed reaches a listener that drops every server.
TEST_F(LPRClientsManager, TheListenerOfAnAnswerMayDropTheServersWhileTheirServerIsRemoved) {
  Make();
  First();
  Join(1);
  const TTUID held = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000004");
  HoldSingleFrame(held);
  manager->FOnProcessSingleFrameResponse = [this](auto*, const std::string&, const TTUID& id,
                                                  TLPRSessionError error, const TLPRLicensePlateDataList*) {
    answers.emplace_back(id, error);
    manager->ClearHosts();
  };
  Remove(0);
  EXPECT_EQ(answers, (TAnswers{{held, TLPRSessionError::lsNotInitialized}}));
  EXPECT_EQ(manager->Clients().Count(), 0);
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  EXPECT_EQ(manager->NewServer(), nullptr);
  // Freed by the loop afterwards: the connections end.
  ASSERT_TRUE(Pump([&] { return !server->IsLive(0) && !Fake(1).IsLive(0); }));
}

}  // namespace
}  // namespace roamlens
