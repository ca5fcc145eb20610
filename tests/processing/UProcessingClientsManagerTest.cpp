#include "UProcessingClientsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
}  // namespace roamlens
