// What the network client of either processing-server family does the same way: one typed suite
// over the LPR and analytics families, each against its own fake server. Each family's own
// commands and events are tested beside its client.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "UAnalyticsClientTestFixture.h"
#include "ULPRClientTestFixture.h"
#include "UNetworkClientFixture.h"
#include "UVersion.h"

namespace roamlens {
namespace {

using namespace testkit;

// The family whose settings must not count for Family's clients.
template <class Family>
struct TOtherFamily;
// Each family maps to the other one, so a test can configure the wrong family's login separator
// and check that this family's client does not take it as its own.
template <>
struct TOtherFamily<TLPRClientFamily> {
  using Type = TAnalyticsClientFamily;
};
template <>
struct TOtherFamily<TAnalyticsClientFamily> {
  using Type = TLPRClientFamily;
};

// Typed fixture that adds the class names of the login and health commands. Tests can then ask the
// fake server how many of each it received on a connection, through Count(connection, name),
// without naming a family.
template <class Family>
class ProcessingNetworkClient : public NetworkClientTest<Family> {
protected:
  using Commands = typename Family::Commands;
  static constexpr std::string_view LoginName = Commands::Login::ClassName;
  static constexpr std::string_view HealthName = Commands::GetServerHealth::ClassName;
};

using Families = ::testing::Types<TLPRClientFamily, TAnalyticsClientFamily>;
// FamilyName gives each of the two instantiations its suffix in the test names.
TYPED_TEST_SUITE(ProcessingNetworkClient, Families, FamilyName);

// Each byte goes through Convert as an unsigned char, so bytes above 127 reach tolower or toupper
// as non-negative values, as those functions require.
std::string InCase(std::string Text, int (*Convert)(int)) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [&](unsigned char c) { return static_cast<char>(Convert(c)); });
  return Text;
}

// Covers the client's whole connection cycle. It connects, logs in and polls health every 2000 ms.
// It drops a server that stops answering health polls. It reconnects after 15000 ms and
// initializes again only once a poll is answered.
TYPED_TEST(ProcessingNetworkClient, LogsInPollsHealthAndDropsASilentServerBetweenTenAndTwelveSeconds) {
  auto& server = *this->server;
  // The banner is compared without regard to case: lower case now, upper case on the reconnection.
  server.Options.Version = InCase(GetVersionBanner(), ::tolower);
  this->ConnectAndInitialize();
  auto& client = *this->client;
  EXPECT_TRUE(client.Initialized());
  EXPECT_EQ(client.ServerHealth().AverageGlobalCPUUsage, 37);
  EXPECT_EQ(client.ServerNonce(), server.Log(0).NOnce);
  EXPECT_TRUE(server.Log(0).LoggedIn);

  // Answered polls keep the connection and fire no second initialization.
  for (int i = 0; i < 8; ++i) this->Advance(2000);
  // After eight 2000 ms steps, at least eight health requests must have reached the server on
  // connection 0.
  ASSERT_TRUE(this->Pump([&] { return server.Count(0, this->HealthName) >= 8; }));
  EXPECT_EQ(this->initialized, 1);
  EXPECT_EQ(this->disconnected, 0);

  server.Options.StopHealth = true;
  // The silence is measured from the last answered poll, not from the last request sent.
  const uint32_t lastAnswer = client.LastHealthTick();
  // AdvanceUntil steps the clock by 500 ms, up to 20000 ms in all, and returns ~0u if the
  // condition never held.
  ASSERT_NE(this->AdvanceUntil([&] { return this->disconnected == 1; }, 500, 20000), ~0u);
  const uint32_t silence = GetTickCount() - lastAnswer;
  EXPECT_GT(silence, 10000u);
  // The bound is twelve seconds plus one 500 ms step of AdvanceUntil, so a drop detected on the
  // step after the limit still passes.
  EXPECT_LE(silence, 12500u);
  EXPECT_FALSE(client.IsConnected());

  // The reconnection comes 15000 ms after the disconnection; the last report stands until a new one,
  // and only the first answered poll initializes again.
  server.Options.HealthLoad = 81;
  server.Options.Version = InCase(GetVersionBanner(), ::toupper);
  // At 14500 ms after the drop there is still only one connection. The next 1000 ms must bring the
  // second, which places the retry at about 15000 ms.
  this->Advance(14500);
  EXPECT_EQ(server.Connections(), 1);
  ASSERT_NE(this->AdvanceUntil([&] { return server.Connections() == 2; }, 500, 1000), ~0u);
  // StopHealth is still set, so the server receives this poll but leaves it unanswered. Login on
  // connection 1 still succeeds with the upper-case banner.
  ASSERT_TRUE(this->Pump([&] { return server.Count(1, this->HealthName) == 1; }));
  this->Settle();
  EXPECT_TRUE(server.Log(1).LoggedIn);
  EXPECT_FALSE(client.Initialized());
  EXPECT_EQ(client.ServerHealth().AverageGlobalCPUUsage, 37);
  server.Options.StopHealth = false;
  this->Advance(2000);
  // Once answers resume, the first answered poll raises the initialization count to 2 and replaces
  // the kept load of 37 with 81.
  ASSERT_TRUE(this->Pump([&] { return this->initialized == 2; }));
  EXPECT_EQ(client.ServerHealth().AverageGlobalCPUUsage, 81);
}

// Each case must end in exactly one disconnection with no initialization and no health poll,
// followed by a second connection about 15000 ms later.
TYPED_TEST(ProcessingNetworkClient, AWrongVersionOrARefusedLoginDisconnectsAndRetriesAfterFifteenSeconds) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int logins;  // logins the server sees on the first connection
    std::string key = "key-1";
  };
  std::vector<Case> cases = {
      {"other version", [this] { this->server->Options.Version = "OTHER 1.0.0 Release"; }, 0},
      {"refused", [this] { this->server->Options.RefuseLogin = true; }, 1},
      {"other separator", [this] { this->server->Options.Separator = "~~"; }, 1},
  };
  // Only families that send an API key get this case. The client is given key-2 while every other
  // case uses the default key-1.
  if (TypeParam::UsesAPIKey) cases.push_back({"unknown key", [] {}, 1, "key-2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server and zeroed counters, so Count(0, ...) and Connections() refer
    // to that case alone.
    this->server = this->MakeServer();
    c.arrange();
    this->ConfigureSeparator(this->TestSeparator);
    this->disconnected = 0;
    this->initialized = 0;
    this->MakeClient(c.key);
    this->client->Connect();
    ASSERT_TRUE(this->Pump([&] { return this->disconnected == 1; }));
    this->Settle();
    EXPECT_EQ(this->initialized, 0);
    EXPECT_EQ(this->server->Count(0, this->LoginName), c.logins);
    EXPECT_EQ(this->server->Count(0, this->HealthName), 0);
    this->Advance(14000);
    EXPECT_EQ(this->server->Connections(), 1);
    ASSERT_NE(this->AdvanceUntil([&] { return this->server->Connections() == 2; }, 500, 2000), ~0u);
    // The client is destroyed before the next case so that its pending reconnection cannot reach
    // the next case's server.
    this->client.reset();
  }
}

// Two ways the login can stall: the server sends no nonce at all, or it receives the login and
// never answers. Either way the client must drop the server within 10000 to 12500 ms and retry.
TYPED_TEST(ProcessingNetworkClient, AServerSilentBeforeTheLoginEndsIsDroppedByTwelveSecondsAndRetried) {
  this->ConfigureSeparator(this->TestSeparator);
  for (const bool mute : {true, false}) {
    SCOPED_TRACE(mute ? "no nonce" : "no login answer");
    this->server = this->MakeServer();
    this->server->Options.Mute = mute;
    this->server->Options.WithholdLogin = !mute;
    this->disconnected = 0;
    this->MakeClient();
    this->client->Connect();
    ASSERT_TRUE(this->Pump([&] { return this->client->IsConnected() && this->server->Connections() == 1; }));
    if (!mute) {
      // In the withheld case the login must have arrived first, so that the timeout being measured
      // is the one for the login answer.
      ASSERT_TRUE(this->Pump([&] { return this->server->Count(0, this->LoginName) == 1; }));
    }
    // AdvanceUntil's return value is the time it advanced, so it can be checked directly against
    // the timeout window.
    const uint32_t spent = this->AdvanceUntil([&] { return this->disconnected == 1; }, 500, 20000);
    ASSERT_NE(spent, ~0u);
    EXPECT_GT(spent, 10000u);
    EXPECT_LE(spent, 12500u);
    EXPECT_EQ(this->server->Count(0, this->HealthName), 0);
    ASSERT_NE(this->AdvanceUntil([&] { return this->server->Connections() == 2; }, 1000, 16000), ~0u);
    this->client.reset();
  }
}

// With the server not listening, each connection attempt fails and ends in a disconnection. The
// retry again comes after 15000 ms, and OnConnecting counts the attempts: 1 before the retry and 2
// after it.
TYPED_TEST(ProcessingNetworkClient, AConnectionRefusedIsRetriedAfterFifteenSeconds) {
  this->server->StopListening();
  this->ConfigureSeparator(this->TestSeparator);
  this->MakeClient();
  int connecting = 0;
  this->client->OnConnecting = [&](auto*) { ++connecting; };
  this->client->Connect();
  ASSERT_TRUE(this->Pump([&] { return this->disconnected == 1; }));
  this->Advance(14000);
  EXPECT_EQ(connecting, 1);
  ASSERT_NE(this->AdvanceUntil([&] { return this->disconnected == 2; }, 500, 2000), ~0u);
  EXPECT_EQ(connecting, 2);
}

// A disconnect asked for by the caller is treated like a lost connection: a new connection follows
// about 15000 ms later and initializes again.
TYPED_TEST(ProcessingNetworkClient, AnExplicitDisconnectIsFollowedByAReconnection) {
  this->ConnectAndInitialize();
  this->client->Disconnect();
  ASSERT_TRUE(this->Pump([&] { return this->disconnected == 1; }));
  this->Advance(14000);
  EXPECT_EQ(this->server->Connections(), 1);
  ASSERT_NE(this->AdvanceUntil([&] { return this->server->Connections() == 2; }, 500, 2000), ~0u);
  ASSERT_TRUE(this->Pump([&] { return this->initialized == 2; }));
}

TYPED_TEST(ProcessingNetworkClient, WithoutALoginSeparatorNothingConnects) {
  // The other family's separator is not this one.
  TOtherFamily<TypeParam>::Type::ConfigureSeparator(TOtherFamily<TypeParam>::Type::TestSeparator);
  // Over 20000 ms, longer than the 15000 ms retry interval, the client never reaches the server.
  this->MakeClient();
  EXPECT_FALSE(this->client->LoginSeparatorConfigured());
  EXPECT_EQ(this->client->StatusText(), SLoginSeparatorNotConfigured);
  this->client->Connect();
  this->Settle();
  this->Advance(20000);
  EXPECT_EQ(this->server->Connections(), 0);
}

TYPED_TEST(ProcessingNetworkClient, TheSeparatorIsReadAtEachAttemptAndOnlyTwoCharactersConnect) {
  this->MakeClient();
  this->CheckSeparatorReadAtEachAttempt(*this->client, &TypeParam::ConfigureSeparator, TypeParam::TestSeparator);
}

// A temporary disable lasts 30000 ms from the first call. The repeated call at 20000 ms neither
// fires a second event nor extends the period, so the disable ends between 29000 and 30500 ms.
TYPED_TEST(ProcessingNetworkClient, TemporaryDisableEndsByItselfOrEarly) {
  this->ConfigureSeparator(this->TestSeparator);
  this->MakeClient();
  auto& client = *this->client;
  client.SetTemporaryDisabled(true);
  this->Advance(20000);
  client.SetTemporaryDisabled(true);
  EXPECT_EQ(this->disabledEvents, 1);
  this->Advance(9000);
  EXPECT_TRUE(client.TemporaryDisabled());
  this->Advance(1500);
  EXPECT_FALSE(client.TemporaryDisabled());
  EXPECT_EQ(this->enabledEvents, 1);

  client.SetTemporaryDisabled(true);
  this->Advance(1000);
  // Enabling early fires the enable event at once. The following 31000 ms bring no second enable,
  // so the pending timeout was cancelled.
  client.SetTemporaryDisabled(false);
  EXPECT_EQ(this->enabledEvents, 2);
  this->Advance(31000);
  EXPECT_EQ(this->enabledEvents, 2);
  EXPECT_EQ(this->disabledEvents, 2);
}

}  // namespace
}  // namespace roamlens
