// The choice of the server by load, and what the clients manager of either processing-server family
// does the same way: one typed suite over the LPR and analytics families, each against its own fake
// servers. Each family's own requests and results are tested beside its manager.

#include "UProcessingClientsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsClientTestFixture.h"
#include "UClientsManagerFixture.h"
#include "UFamilyTypeName.h"
#include "ULPRClientTestFixture.h"

namespace roamlens {
namespace {

struct TBalanceCase {
  double best;
  double candidate;
  bool moves;
};

TEST(ProcessingServerBalancing, MarginShrinksAsTheRunningBestGetsBusier) {
  const TBalanceCase cases[] = {
      {96, 85.9, true}, {96, 86, false}, {95, 84.9, true},  {95, 85, false}, {90, 69.9, true},
      {90, 70, false},  {85, 64, true},  {85, 65, false},   {80, 59.9, true}, {80, 60, false},
      {79, 48.9, true}, {79, 49, false}, {50, 19, true},    {50, 20, false},  {50, 50, false},
      {0, 0, false},    {100, 100, false}, {31, 0, true},   {30, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessingCandidateBeatsBest(c.best, c.candidate), c.moves) << c.best << " vs " << c.candidate;
}

TEST(ProcessingServerBalancing, SecondCandidateMustBeatTheFirstByTheFirstsMargin) {
  // Current 96: the first candidate at 60 wins; a second at 35 needs 60 > 35 + 30, which fails.
  EXPECT_TRUE(ProcessingCandidateBeatsBest(96, 60));
  EXPECT_FALSE(ProcessingCandidateBeatsBest(60, 35));
  EXPECT_TRUE(ProcessingCandidateBeatsBest(60, 29.9));
}

// Just what the choice reads of a session.
struct TStubSession {
  struct THealth {
    double AverageGlobalCPUUsage = 0;
  };
  bool Connected = true, LoggedIn = true, Disabled = false;
  THealth Health;
  bool IsConnected() const { return Connected; }
  bool Initialized() const { return LoggedIn; }
  bool TemporaryDisabled() const { return Disabled; }
  const THealth& ServerHealth() const { return Health; }
};

TEST(ProcessingServerBalancing, TheBestServerWalksTheListFromTheCurrentOne) {
  TSimpleObjectOwnerList<TStubSession> clients;
  auto add = [&](double Load) {
    auto session = std::make_unique<TStubSession>();
    session->Health.AverageGlobalCPUUsage = Load;
    TStubSession* raw = session.get();
    clients.Add(std::move(session));
    return raw;
  };
  TStubSession* first = add(50);
  TStubSession* second = add(25);
  TStubSession* third = add(19);
  // No current server: the first eligible one, replaced only by one beating it by its margin.
  EXPECT_EQ(GetBestServer<TStubSession>(nullptr, clients), third);
  third->Health.AverageGlobalCPUUsage = 20;
  EXPECT_EQ(GetBestServer<TStubSession>(nullptr, clients), first);
  // Ineligible sessions are passed over; an ineligible current one is kept when nothing beats it.
  first->LoggedIn = false;
  EXPECT_EQ(GetBestServer<TStubSession>(nullptr, clients), second);
  second->Disabled = true;
  third->Connected = false;
  EXPECT_EQ(GetBestServer<TStubSession>(nullptr, clients), nullptr);
  EXPECT_EQ(GetBestServer(first, clients), first);
}

TEST(ProcessingServerBalancing, TheOwnIntervalSourceStaysWithinItsRange) {
  TIntervalSource source = RandomSessionManagementInterval();
  for (int i = 0; i < 1000; ++i) {
    const int32_t interval = source();
    ASSERT_GE(interval, 30000);
    ASSERT_LE(interval, 299999);
  }
}

using namespace testkit;

template <class Family>
class ProcessingClientsManager : public ClientsManagerTest<Family> {
protected:
  using typename ClientsManagerTest<Family>::Commands;
  using TReadyMode = typename ClientsManagerTest<Family>::TServer::TReadyMode;
  static constexpr std::string_view CreateName = Commands::CreateSession::ClassName;
  static constexpr std::string_view DeleteName = Commands::DeleteSession::ClassName;
  static constexpr std::string_view InputName = Commands::SessionInputData::ClassName;

  static std::unique_ptr<TCommCommand> Ready() { return std::make_unique<typename Commands::SessionReady>("cam-1"); }
  // Dropping every server reports no change and leaves no server.
  void ClearHostsSilently() {
    const int before = this->changed;
    this->manager->ClearHosts();
    EXPECT_EQ(this->changed, before);
    EXPECT_EQ(this->manager->CurrentServer(), nullptr);
    EXPECT_EQ(this->manager->NewServer(), nullptr);
    EXPECT_EQ(this->manager->Clients().Count(), 0);
  }
};

using ManagerFamilies = ::testing::Types<TLPRClientFamily, TAnalyticsClientFamily>;
TYPED_TEST_SUITE(ProcessingClientsManager, ManagerFamilies, testkit::FamilyTypeName);

TYPED_TEST(ProcessingClientsManager, TheFirstServerBecomesCurrentOnlyOnItsReadyNoticeAndALaterLoginStartsNothing) {
  auto& server = *this->server;
  server.Options.Ready = TestFixture::TReadyMode::AfterDelay;
  server.Options.ReadyDelayMs = 5000;
  this->Make();
  auto& manager = *this->manager;
  this->Frame();
  EXPECT_EQ(manager.LostFrames(), 1);
  EXPECT_EQ(manager.GetCurrentServerStatus().Address, "");

  this->Add(0);
  ASSERT_TRUE(this->Pump([&] { return this->Session(0)->SessionCreated(); }));
  EXPECT_EQ(manager.NewServer(), this->Session(0));
  EXPECT_EQ(manager.CurrentServer(), nullptr);
  this->Frame();
  EXPECT_EQ(manager.LostFrames(), 2);

  this->Advance(5000);
  server.SendDue();
  ASSERT_TRUE(this->Pump([&] { return manager.CurrentServer() != nullptr; }));
  EXPECT_EQ(this->currents, (std::vector<typename TestFixture::TSession*>{this->Session(0)}));
  EXPECT_EQ(manager.NewServer(), nullptr);
  EXPECT_EQ(server.Count(0, this->CreateName), 1);
  // The frame given during the move went to the new server, which starts with it.
  EXPECT_EQ(server.Count(0, this->InputName), 1);

  // A server that logs in later starts nothing while the current one is usable, however light.
  this->Fake(1).Options.HealthLoad = 0;
  server.Options.HealthLoad = 50;
  this->Join(1);
  this->Settle();
  EXPECT_EQ(manager.NewServer(), nullptr);
  EXPECT_EQ(this->Fake(1).Count(0, this->CreateName), 0);
  EXPECT_EQ(manager.GetCurrentServerStatus().Address, "127.0.0.1");
  EXPECT_EQ(manager.GetCurrentServerStatus().ProcessedFrames, 1);
}

TYPED_TEST(ProcessingClientsManager, AnAddressThatDiffersOnlyInLetterCaseIsOneServer) {
  this->Make();
  auto& manager = *this->manager;
  TypeParam::AddHost(manager, "Processing.Example", 8610, false);
  TypeParam::AddHost(manager, "PROCESSING.example", 8610, true);
  EXPECT_EQ(manager.Clients().Count(), 1);
  TypeParam::AddHost(manager, "processing.example", 8611, false);
  EXPECT_EQ(manager.Clients().Count(), 2);
  manager.RemoveHost("processing.EXAMPLE", 8610);
  EXPECT_EQ(manager.Clients().Count(), 1);
  EXPECT_EQ(manager.Clients().Object(0)->Port, 8611);
}

TYPED_TEST(ProcessingClientsManager, AClearlyLighterServerTakesOverWithoutAGapAndClearHostsIsSilent) {
  for (const bool deleteAccepted : {true, false}) {
    SCOPED_TRACE(deleteAccepted ? "the old server deletes its session" : "the old server keeps its session");
    this->manager.reset();
    this->server = TypeParam::MakeServer();
    for (auto& other : this->others) other = TypeParam::MakeServer();
    this->currents.clear();
    auto& server = *this->server;
    server.Options.HealthLoad = 96;
    server.Options.Extra.DeleteOK = deleteAccepted;
    this->Make(30000);
    auto& manager = *this->manager;
    this->First();
    this->Fake(1).Options.HealthLoad = 85;
    this->Fake(1).Options.Ready = TestFixture::TReadyMode::AfterDelay;
    this->Fake(1).Options.ReadyDelayMs = 1000;
    this->Join(1);
    // Health polls bring the loads; the re-evaluation then starts the move.
    ASSERT_NE(this->AdvanceUntil([&] { return manager.NewServer() != nullptr; }, 2000, 40000), ~0u);
    ASSERT_EQ(manager.NewServer(), this->Session(1));
    ASSERT_TRUE(this->Pump([&] { return this->Session(1)->SessionCreated(); }));
    this->Frame();
    ASSERT_TRUE(this->Pump(
        [&] { return this->Fake(1).Count(0, this->InputName) == 1 && server.Count(0, this->InputName) == 1; }));
    EXPECT_EQ(manager.CurrentServer(), this->Session(0));

    this->Advance(1000);
    this->Fake(1).SendDue();
    ASSERT_TRUE(this->Pump([&] { return manager.CurrentServer() == this->Session(1); }));
    // One change, straight from the old server to the new one; the old one gives up its session
    // and, whatever its answer, stays in use as a candidate.
    EXPECT_EQ(this->currents, (std::vector<typename TestFixture::TSession*>{this->Session(0), this->Session(1)}));
    ASSERT_TRUE(this->Pump([&] { return server.Count(0, this->DeleteName) == 1; }));
    this->Settle();
    EXPECT_FALSE(this->Session(0)->TemporaryDisabled());
    EXPECT_TRUE(this->Session(0)->IsConnected());
    EXPECT_EQ(this->Session(0)->SessionCreated(), !deleteAccepted);

    if (!deleteAccepted) {
      // The old server kept its session and reports it ready: it is told again to delete it.
      ASSERT_TRUE(server.Send(0, this->Ready()));
      ASSERT_TRUE(this->Pump([&] { return server.Count(0, this->DeleteName) == 2; }));
      EXPECT_EQ(manager.CurrentServer(), this->Session(1));
    }
    this->ClearHostsSilently();
  }
}

TYPED_TEST(ProcessingClientsManager, RemovingTheCurrentServerStartsAMoveAndClearHostsIsSilent) {
  this->Make();
  auto& manager = *this->manager;
  this->First();
  this->Fake(1).Options.Ready = TestFixture::TReadyMode::Never;
  this->Join(1);
  this->Remove(0);
  EXPECT_EQ(manager.CurrentServer(), nullptr);
  EXPECT_EQ(this->changed, 2);
  EXPECT_EQ(this->currents.back(), nullptr);
  EXPECT_EQ(manager.NewServer(), this->Session(1));
  EXPECT_EQ(manager.Clients().Count(), 1);
  ASSERT_TRUE(this->Pump([&] { return this->Session(1)->SessionCreated(); }));
  this->Frame();
  this->Frame();
  EXPECT_EQ(manager.LostFrames(), 2);
  this->ClearHostsSilently();
}

TYPED_TEST(ProcessingClientsManager, AMoveThatNeverGetsReadyIsDroppedAtThirtySecondsAndItsServerDisabled) {
  this->Make();
  auto& manager = *this->manager;
  this->Fake(1).Options.Ready = TestFixture::TReadyMode::Never;
  this->Join(1);
  ASSERT_EQ(manager.NewServer(), this->Session(1));
  this->Join(2);
  // In steps, so that the health polls keep every connection alive; the move is given up when its
  // time runs out, not at the next re-evaluation.
  for (int i = 0; i < 29; ++i) this->Advance(1000);
  EXPECT_EQ(manager.NewServer(), this->Session(1));
  EXPECT_FALSE(this->Session(1)->TemporaryDisabled());
  this->Advance(1000);
  EXPECT_TRUE(this->Session(1)->TemporaryDisabled());
  ASSERT_TRUE(this->Pump([&] { return manager.CurrentServer() == this->Session(2); }));
  EXPECT_EQ(this->changed, 1);
}

TYPED_TEST(ProcessingClientsManager, ACurrentServerThatDisconnectsIsDisabledAndTheOtherTakesOver) {
  this->Make();
  this->First();
  this->Join(1);
  this->server->Close(0);
  ASSERT_TRUE(this->Pump([&] { return this->manager->CurrentServer() == this->Session(1); }));
  EXPECT_TRUE(this->Session(0)->TemporaryDisabled());
  EXPECT_EQ(this->changed, 3);
}

TYPED_TEST(ProcessingClientsManager, ARefusedOrUnreadableCreationDisablesTheServerAndAnotherIsChosen) {
  using TServer = typename TestFixture::TServer;
  struct Case {
    const char* name;
    std::function<void(TServer&)> refuse;
  };
  const Case cases[] = {
      {"refused", [](TServer& S) { TypeParam::RefuseCreation(S); }},
      // A reply whose code names nothing would load as the success code: it is a refusal all the same.
      {"code naming nothing", [](TServer& S) { S.Options.CreateCodeText = "crcBogus"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->manager.reset();
    this->server = TypeParam::MakeServer();
    c.refuse(*this->server);
    this->Make();
    auto& manager = *this->manager;
    this->Add(0);
    ASSERT_TRUE(this->Pump([&] { return this->Session(0)->TemporaryDisabled(); }));
    EXPECT_EQ(manager.NewServer(), nullptr);
    EXPECT_EQ(manager.CurrentServer(), nullptr);

    // The server of a pending move that refuses after the fact is dropped too.
    this->Fake(1).Options.Ready = TestFixture::TReadyMode::Never;
    this->Join(1);
    ASSERT_EQ(manager.NewServer(), this->Session(1));
    ASSERT_TRUE(this->Pump([&] { return this->Session(1)->SessionCreated(); }));
    ASSERT_TRUE(this->Fake(1).Send(this->Fake(1).Connections() - 1,
                                   std::make_unique<TNamedCodesReply<typename TestFixture::Commands::CreateSessionResponse>>(
                                       "cam-1", "crcBogus", std::string(EnumToName(TestFixture::Commands::SessionOK)))));
    ASSERT_TRUE(this->Pump([&] { return this->Session(1)->TemporaryDisabled(); }));
    EXPECT_EQ(manager.NewServer(), nullptr);
    EXPECT_EQ(manager.CurrentServer(), nullptr);

    this->Add(2);
    ASSERT_TRUE(this->Pump([&] { return manager.CurrentServer() == this->Session(2); }));
    EXPECT_TRUE(this->Session(0)->TemporaryDisabled());
    EXPECT_TRUE(this->Session(1)->TemporaryDisabled());
  }
}

TYPED_TEST(ProcessingClientsManager, APendingMoveBlocksASecondOne) {
  this->server->Options.HealthLoad = 96;
  this->Make(4000);
  auto& manager = *this->manager;
  this->First();
  this->Fake(1).Options.HealthLoad = 85;
  this->Fake(1).Options.Ready = TestFixture::TReadyMode::Never;
  this->Join(1);
  ASSERT_NE(this->AdvanceUntil([&] { return manager.NewServer() != nullptr; }, 2000, 20000), ~0u);
  ASSERT_EQ(manager.NewServer(), this->Session(1));

  this->Fake(2).Options.HealthLoad = 0;
  this->Join(2);
  // Two more re-evaluations with the idle server known, well within the pending move's time.
  for (int i = 0; i < 8; ++i) this->Advance(1000);
  EXPECT_EQ(manager.NewServer(), this->Session(1));
  EXPECT_EQ(manager.CurrentServer(), this->Session(0));
  EXPECT_EQ(this->Fake(2).Count(0, this->CreateName), 0);
}

TYPED_TEST(ProcessingClientsManager, OnlyTheCurrentServersResultsPassAndItsOwnReadyNoticeDeletesNothing) {
  auto& server = *this->server;
  this->Make();
  auto& manager = *this->manager;
  this->First();
  this->Join(1);
  ASSERT_TRUE(TypeParam::PushResult(this->Fake(1), 0));
  ASSERT_TRUE(TypeParam::PushResult(server, 0));
  ASSERT_TRUE(this->Pump([&] { return this->results.size() == 1; }));
  this->Settle();
  // With the manager's own session name.
  EXPECT_EQ(this->results, (std::vector<std::string>{"cam-1"}));

  // The current server reports its session ready again (after recreating it): it keeps it.
  ASSERT_TRUE(server.Send(0, this->Ready()));
  // A server that is neither current nor pending and reports a session is told to delete it.
  using Commands = typename TestFixture::Commands;
  ASSERT_TRUE(this->Fake(1).Send(0, std::make_unique<typename Commands::CreateSessionResponse>(
                                        "cam-1", Commands::CreateOK, Commands::SessionOK)));
  ASSERT_TRUE(this->Pump([&] { return this->Session(1)->SessionCreated(); }));
  ASSERT_TRUE(this->Pump([&] { return this->Fake(1).Count(0, this->DeleteName) == 1; }));
  this->Settle();
  EXPECT_EQ(server.Count(0, this->DeleteName), 0);
  EXPECT_TRUE(this->Session(0)->SessionCreated());
  EXPECT_EQ(manager.CurrentServer(), this->Session(0));
}

TYPED_TEST(ProcessingClientsManager, ServersDroppedFromTheirOwnEventAreFreedAfterIt) {
  auto& server = *this->server;
  server.Options.WithholdInput = true;
  this->Make();
  auto& manager = *this->manager;
  this->First();
  // The current server misses a reply: its timeout reports the loss of the server, whose listener
  // drops every server while the session's own handler (which reconnects next) is running.
  this->changed = 0;
  manager.FOnServerChanged = [&](auto*) {
    ++this->changed;
    manager.ClearHosts();
  };
  this->Frame();
  ASSERT_TRUE(this->Pump([&] { return server.Log(0).WithheldInputs == 1; }));
  for (int i = 0; i < 10 && this->changed == 0; ++i) this->Advance(1000);
  EXPECT_EQ(this->changed, 1);
  EXPECT_EQ(manager.Clients().Count(), 0);
  EXPECT_EQ(manager.CurrentServer(), nullptr);
  // Freed by the loop afterwards: its connection ends.
  ASSERT_TRUE(this->Pump([&] { return server.Connections() >= 1 && !server.IsLive(server.Connections() - 1); }));
}

// The current server is removed (as when its announcement ends) while server 0, listed before it,
// is disabled and server 2 is listed after it; the listener of the change to no server changes the
// servers meanwhile. Nothing of a server that is gone is used afterwards, and what is pending or
// current is listed.
TYPED_TEST(ProcessingClientsManager, AServerChangeHandlerMayChangeTheServersWhileTheCurrentOneIsRemoved) {
  struct Case {
    const char* name;
    std::function<void()> change;
    int listed;  // servers listed afterwards
    bool secondListed;
  };
  const Case cases[] = {
      {"clears the hosts", [this] { this->manager->ClearHosts(); }, 0, false},
      // As a client's new settings do.
      {"clears and lists the servers again",
       [this] {
         this->manager->ClearHosts();
         for (int i = 0; i < 3; ++i) this->Add(i);
       },
       3, true},
      {"removes a server listed before", [this] { this->Remove(0); }, 1, false},
  };
  TypeParam::RefuseCreation(*this->server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->manager.reset();
    this->Make();
    auto& manager = *this->manager;
    this->Add(0);
    ASSERT_TRUE(this->Pump([&] { return this->Session(0)->TemporaryDisabled(); }));
    this->Add(1);
    ASSERT_TRUE(this->Pump([&] { return manager.CurrentServer() == this->Session(1); }));
    this->Join(2);
    auto* removed = this->Session(1);
    this->changed = 0;
    manager.FOnServerChanged = [&, done = false](auto*) mutable {
      ++this->changed;
      if (done) return;
      done = true;
      c.change();
    };
    this->Remove(1);
    EXPECT_EQ(this->changed, 1);
    EXPECT_EQ(manager.Clients().Count(), c.listed);
    EXPECT_EQ(this->Session(1) != nullptr, c.secondListed);
    EXPECT_EQ(manager.Clients().IndexOf(removed), -1);
    EXPECT_TRUE(this->Listed(manager.NewServer()));
    EXPECT_TRUE(this->Listed(manager.CurrentServer()));
    // The servers dropped meanwhile are freed by the loop; frames reach only what is listed.
    this->Settle();
    this->Frame();
    this->Settle();
    EXPECT_TRUE(this->Listed(manager.NewServer()));
    EXPECT_TRUE(this->Listed(manager.CurrentServer()));
  }
}

}  // namespace
}  // namespace roamlens
