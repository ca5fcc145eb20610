#include "UTLPRClientsManager.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

struct TBalanceCase {
  double best;
  double candidate;
  bool moves;
};

TEST(LPRServerBalancing, MarginShrinksAsTheRunningBestGetsBusier) {
  const TBalanceCase cases[] = {
      {96, 85.9, true}, {96, 86, false}, {95, 84.9, true},  {95, 85, false}, {90, 69.9, true},
      {90, 70, false},  {80, 59.9, true}, {80, 60, false},  {79, 48.9, true}, {79, 49, false},
      {50, 50, false},  {0, 0, false},    {100, 100, false}, {31, 0, true},    {30, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LPRCandidateBeatsBest(c.best, c.candidate), c.moves) << c.best << " vs " << c.candidate;
}

TEST(LPRServerBalancing, SecondCandidateMustBeatTheFirstByTheFirstsMargin) {
  // Current 96: the first candidate at 60 wins; a second at 35 needs 60 > 35 + 30, which fails.
  EXPECT_TRUE(LPRCandidateBeatsBest(96, 60));
  EXPECT_FALSE(LPRCandidateBeatsBest(60, 35));
  EXPECT_TRUE(LPRCandidateBeatsBest(60, 29.9));
}

}  // namespace
}  // namespace roamlens
