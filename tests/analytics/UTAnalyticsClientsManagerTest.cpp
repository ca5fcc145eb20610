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
constexpr std::string_view InputDataName = TCommCommandAnalyticsSessionInputData::ClassName;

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

  // While a move is pending there is no current server, even once the chosen one has started its
  // picture sequence: values given then reach no server.
  Fake(1).Options.Ready = TFakeAnalyticsServer::TReadyMode::Never;
  Remove(0);
  ASSERT_EQ(manager->NewServer(), Session(1));
  ASSERT_TRUE(Pump([&] { return Session(1)->SessionCreated(); }));
  Frame();
  ASSERT_TRUE(Pump([&] { return Fake(1).Count(0, InputDataName) == 1; }));
  manager->AnalyticsSetCounter(7, 10);
  Settle();
  EXPECT_EQ(manager->CurrentServer(), nullptr);
  EXPECT_EQ(Fake(1).Count(0, SetCounterName), 0);
}

}  // namespace
}  // namespace roamlens
