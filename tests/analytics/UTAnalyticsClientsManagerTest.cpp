// What only the analytics clients manager does: counter values for the current server. What it
// shares with the LPR manager is tested once over both families (tests/processing).

#include "UTAnalyticsClientsManager.h"

#include <gtest/gtest.h>

#include "UAnalyticsClientTestFixture.h"
#include "UClientsManagerFixture.h"

namespace roamlens {
namespace {

using namespace testkit;

constexpr std::string_view SetCounterName = TCommCommandAnalyticsSessionSetCounter::ClassName;

class AnalyticsClientsManager : public ClientsManagerTest<TAnalyticsClientFamily> {};

TEST_F(AnalyticsClientsManager, CounterValuesReachOnlyTheCurrentServerOnceItsPictureSequenceStarted) {
  Make();
  manager->AnalyticsSetCounter(1, 5);  // no current server: dropped
  First();
  Join(1);
  Settle();
  EXPECT_EQ(server->Count(0, SetCounterName), 0);

  manager->AnalyticsSetCounter(7, 8);
  Frame();
  manager->AnalyticsSetCounter(7, 9);
  ASSERT_TRUE(Pump([&] { return server->Count(0, SetCounterName) == 1; }));
  Settle();
  EXPECT_EQ(server->Count(0, SetCounterName), 1);
  EXPECT_EQ(Fake(1).Count(0, SetCounterName), 0);
}

}  // namespace
}  // namespace roamlens
