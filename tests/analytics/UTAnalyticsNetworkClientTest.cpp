#include "UTAnalyticsNetworkClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsClientTestFixture.h"
#include "UFuncoesCrypt.h"
#include "ULPRNetworkCommands.h"
#include "UTAnalyticsEngineTelvaris.h"
#include "UVersion.h"

namespace roamlens {
namespace {

using namespace testkit;

class AnalyticsNetworkClient : public AnalyticsClientStackTest {
protected:
  void SetUp() override {
    AnalyticsClientStackTest::SetUp();
    server->Options.HealthLoad = 37;
  }
  void TearDown() override {
    client.reset();
    AnalyticsClientStackTest::TearDown();
  }

  void MakeClient() {
    client = std::make_unique<TCustomAnalyticsNetworkClient>(engine.get());
    client->Host = "127.0.0.1";
    client->Port = server->Port();
    clientIdle = [this] { return !client || ClientIdle(*client); };
    client->OnInitialized = [this](auto*) { ++initialized; };
    client->OnDisconnected = [this](auto*) { ++disconnected; };
    client->OnTemporaryDisabled = [this](auto*) { ++disabledEvents; };
    client->OnTemporaryDisabledEnabled = [this](auto*) { ++enabledEvents; };
  }

  void ConnectAndInitialize() {
    ConfigureSeparator(TestSeparator);
    MakeClient();
    client->Connect();
    ASSERT_TRUE(Pump([&] { return initialized == 1; }));
  }

  std::unique_ptr<TCustomAnalyticsNetworkClient> client;
  int initialized = 0, disconnected = 0, disabledEvents = 0, enabledEvents = 0;
};

TEST(AnalyticsLoginDigest, IsTheHashOfTheSeparatorAndTheNonceHash) {
  const std::string expected = TCrypt::Hash("#!" + TCrypt::Hash(std::string("SERVERNONCE") + "clientnonce"));
  EXPECT_EQ(AnalyticsLoginAuth("#!", "SERVERNONCE", "clientnonce"), expected);
  // Known answer, computed apart from this code: MD5("#!" + MD5("SERVERNONCEclientnonce")), both in
  // upper-case hexadecimal.
  EXPECT_EQ(AnalyticsLoginAuth("#!", "SERVERNONCE", "clientnonce"), "D65B6583A9AC595F987870E75A5B3127");
  EXPECT_EQ(expected.size(), 32u);
  EXPECT_TRUE(std::none_of(expected.begin(), expected.end(), [](unsigned char c) { return std::islower(c); }));
}

TEST_F(AnalyticsNetworkClient, LogsInPollsHealthAndDropsASilentServerBetweenTenAndTwelveSeconds) {
  std::string banner = GetVersionBanner();
  std::transform(banner.begin(), banner.end(), banner.begin(), [](unsigned char c) { return std::tolower(c); });
  server->Options.Version = banner;
  ConnectAndInitialize();
  EXPECT_TRUE(client->Initialized());
  EXPECT_EQ(client->ServerHealth().AverageGlobalCPUUsage, 37);
  EXPECT_EQ(client->ServerNonce(), server->Log(0).NOnce);
  EXPECT_TRUE(server->Log(0).LoggedIn);

  // Answered polls keep the connection and fire no second initialization.
  for (int i = 0; i < 8; ++i) Advance(2000);
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandAnalyticsGetServerHealth") >= 8; }));
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(disconnected, 0);

  server->Options.StopHealth = true;
  const uint32_t lastAnswer = client->LastHealthTick();
  ASSERT_NE(AdvanceUntil([&] { return disconnected == 1; }, 500, 20000), ~0u);
  const uint32_t silence = GetTickCount() - lastAnswer;
  EXPECT_GT(silence, 10000u);
  EXPECT_LE(silence, 12500u);
  EXPECT_FALSE(client->IsConnected());

  // The reconnection comes 15000 ms after the disconnection; the last report stands until a new one.
  server->Options.HealthLoad = 81;
  Advance(14500);
  EXPECT_EQ(server->Connections(), 1);
  ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 500, 1000), ~0u);
  ASSERT_TRUE(Pump([&] { return server->Count(1, "TCommCommandAnalyticsGetServerHealth") == 1; }));
  Settle();
  EXPECT_FALSE(client->Initialized());
  EXPECT_EQ(client->ServerHealth().AverageGlobalCPUUsage, 37);
  server->Options.StopHealth = false;
  Advance(2000);
  ASSERT_TRUE(Pump([&] { return initialized == 2; }));
  EXPECT_EQ(client->ServerHealth().AverageGlobalCPUUsage, 81);
}

TEST_F(AnalyticsNetworkClient, AWrongVersionOrARefusedLoginDisconnectsAndRetriesAfterFifteenSeconds) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int logins;  // logins the server sees on the first connection
  };
  const std::vector<Case> cases = {
      {"other version", [this] { server->Options.Version = "OTHER 1.0.0 Release"; }, 0},
      {"refused", [this] { server->Options.RefuseLogin = true; }, 1},
      {"other separator", [this] { server->Options.Separator = "~~"; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server = MakeServer();
    c.arrange();
    ConfigureSeparator(TestSeparator);
    disconnected = 0;
    initialized = 0;
    MakeClient();
    client->Connect();
    ASSERT_TRUE(Pump([&] { return disconnected == 1; }));
    Settle();
    EXPECT_EQ(initialized, 0);
    EXPECT_EQ(server->Count(0, "TCommCommandAnalyticsLogin"), c.logins);
    EXPECT_EQ(server->Count(0, "TCommCommandAnalyticsGetServerHealth"), 0);
    Advance(14000);
    EXPECT_EQ(server->Connections(), 1);
    ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 500, 2000), ~0u);
    client.reset();
  }
}

TEST_F(AnalyticsNetworkClient, AServerSilentBeforeTheLoginEndsIsDroppedByTwelveSecondsAndRetried) {
  ConfigureSeparator(TestSeparator);
  for (const bool mute : {true, false}) {
    SCOPED_TRACE(mute ? "no nonce" : "no login answer");
    server = MakeServer();
    server->Options.Mute = mute;
    server->Options.WithholdLogin = !mute;
    disconnected = 0;
    MakeClient();
    client->Connect();
    ASSERT_TRUE(Pump([&] { return client->IsConnected() && server->Connections() == 1; }));
    if (!mute) {
      ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandAnalyticsLogin") == 1; }));
    }
    const uint32_t spent = AdvanceUntil([&] { return disconnected == 1; }, 500, 20000);
    ASSERT_NE(spent, ~0u);
    EXPECT_GT(spent, 10000u);
    EXPECT_LE(spent, 12500u);
    EXPECT_EQ(server->Count(0, "TCommCommandAnalyticsGetServerHealth"), 0);
    ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 1000, 16000), ~0u);
    client.reset();
  }
}

TEST_F(AnalyticsNetworkClient, AConnectionRefusedIsRetriedAfterFifteenSeconds) {
  server->StopListening();
  ConfigureSeparator(TestSeparator);
  MakeClient();
  int connecting = 0;
  client->OnConnecting = [&](auto*) { ++connecting; };
  client->Connect();
  ASSERT_TRUE(Pump([&] { return disconnected == 1; }));
  Advance(14000);
  EXPECT_EQ(connecting, 1);
  ASSERT_NE(AdvanceUntil([&] { return disconnected == 2; }, 500, 2000), ~0u);
  EXPECT_EQ(connecting, 2);
}

TEST_F(AnalyticsNetworkClient, AnExplicitDisconnectIsFollowedByAReconnection) {
  ConnectAndInitialize();
  client->Disconnect();
  ASSERT_TRUE(Pump([&] { return disconnected == 1; }));
  Advance(14000);
  EXPECT_EQ(server->Connections(), 1);
  ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 500, 2000), ~0u);
  ASSERT_TRUE(Pump([&] { return initialized == 2; }));
}

TEST_F(AnalyticsNetworkClient, WithoutALoginSeparatorNothingConnects) {
  {
    // The separator of the LPR clients is not this one.
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(LPRLoginSeparatorKey, true));
    config.WriteString(LPRLoginSeparatorValue, TestSeparator);
    config.Close();
  }
  MakeClient();
  EXPECT_FALSE(client->LoginSeparatorConfigured());
  EXPECT_EQ(client->StatusText(), SAnalyticsLoginSeparatorNotConfigured);
  client->Connect();
  Settle();
  Advance(20000);
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(AnalyticsNetworkClient, TheSeparatorIsReadAtEachAttemptAndOnlyTwoCharactersConnect) {
  MakeClient();
  CheckSeparatorReadAtEachAttempt(*client, ConfigureSeparator, TestSeparator);
}

TEST_F(AnalyticsNetworkClient, TemporaryDisableEndsByItselfOrEarly) {
  ConfigureSeparator(TestSeparator);
  MakeClient();
  client->SetTemporaryDisabled(true);
  Advance(20000);
  client->SetTemporaryDisabled(true);
  EXPECT_EQ(disabledEvents, 1);
  Advance(9000);
  EXPECT_TRUE(client->TemporaryDisabled());
  Advance(1500);
  EXPECT_FALSE(client->TemporaryDisabled());
  EXPECT_EQ(enabledEvents, 1);

  client->SetTemporaryDisabled(true);
  Advance(1000);
  client->SetTemporaryDisabled(false);
  EXPECT_EQ(enabledEvents, 2);
  Advance(31000);
  EXPECT_EQ(enabledEvents, 2);
  EXPECT_EQ(disabledEvents, 2);
}

TEST_F(AnalyticsNetworkClient, RequestsReachTheServerAndWhatItPushesFiresTheEvents) {
  ConnectAndInitialize();
  std::vector<std::string> events;
  client->OnCreateSessionResponse = [&](auto*, const std::string& name, TAnalyticsCreateSessionResponseCode code,
                                        TAnalyticsSessionError) {
    events.push_back("created " + name + " " + std::string(EnumToName(code)));
  };
  client->OnSessionReady = [&](auto*, const std::string& name) { events.push_back("ready " + name); };
  client->OnSessionInputDataResponse = [&](auto*, const std::string& name,
                                           TAnalyticsSessionInputDataResponseCode code, TAnalyticsSessionError) {
    events.push_back("input " + name + " " + std::string(EnumToName(code)));
  };
  client->OnDeleteSessionResponse = [&](auto*, const std::string& name, bool ok) {
    events.push_back("deleted " + name + (ok ? " ok" : ""));
  };
  client->OnClearSessionsResponse = [&](auto*, bool ok) { events.push_back(ok ? "cleared ok" : "cleared"); };
  client->OnSessionStartTimeout = [&](auto*, const std::string& name) { events.push_back("late " + name); };
  client->OnObjectsList = [&](auto*, const std::string& name, const TAnalyticsObjectsList& list) {
    events.push_back("objects " + name + " " + list.Item(0)->ID);
  };
  client->OnCounterList = [&](auto*, const std::string& name, const TAnalyticsCounterList& list) {
    events.push_back("counters " + name + " " + std::to_string(list.Item(0)->Value));
  };
  client->OnZoneList = [&](auto*, const std::string& name, const TAnalyticsZoneList& list) {
    events.push_back("zones " + name + " " + list.Item(0)->Name);
  };
  client->OnEvent = [&](auto*, const std::string& name, const TAnalyticsEvent& event) {
    events.push_back("event " + name + " " + event.RuleName);
  };

  client->CreateAnalyticsSession(TAnalyticsEngineType::atVCA, "cam-1", TAnalyticsEngineConfigurationDataTelvaris());
  const uint8_t bytes[] = {1, 2, 3};
  TVideoFrame frame;
  frame.Data = bytes;
  frame.Len = 3;
  frame.Timestamp = TDateTime(2.5);
  frame.FrameType = 7;
  client->AnalyticsSessionInputVideoFrame("cam-1", frame);
  client->AnalyticsSessionSetCounter("cam-1", 4, 0xFFFFFFF0u);
  ASSERT_TRUE(Pump([&] { return events.size() == 3 && server->Count(0, "TCommCommandAnalyticsSessionSetCounter"); }));

  // The server's copies carry what was sent: the engine of the configuration, the frame's bytes.
  const std::vector<std::string>& received = server->Received(0);
  const auto at = [&](const char* name) {
    return static_cast<size_t>(std::find(received.begin(), received.end(), name) - received.begin());
  };
  TCommParams created;
  ASSERT_TRUE(created.Deserialize(server->Log(0).Blocks.at(at("TCommCommandAnalyticsCreateSession"))));
  EXPECT_EQ(created.ReadIntegerParam("EngineType"), static_cast<int32_t>(TAnalyticsEngineType::atTelvaris));
  TCommCommandAnalyticsSessionInputData input;
  TCommParams inputBlock;
  ASSERT_TRUE(inputBlock.Deserialize(server->Log(0).Blocks.at(at("TCommCommandAnalyticsSessionInputData"))));
  ASSERT_TRUE(input.LoadParams(inputBlock));
  EXPECT_EQ(input.FrameData, (TBytes{1, 2, 3}));
  EXPECT_EQ(input.FrameType, 7);
  EXPECT_EQ(input.Timestamp.Value(), 2.5);
  TCommCommandAnalyticsSessionSetCounter counter;
  TCommParams counterBlock;
  ASSERT_TRUE(counterBlock.Deserialize(server->Log(0).Blocks.at(at("TCommCommandAnalyticsSessionSetCounter"))));
  ASSERT_TRUE(counter.LoadParams(counterBlock));
  EXPECT_EQ(counter.ID, 4);
  EXPECT_EQ(counter.Value, 0xFFFFFFF0u);

  ASSERT_TRUE(server->Send(0, std::make_unique<TCommCommandAnalyticsSessionStartTimeout>("cam-1")));
  auto objects = std::make_unique<TCommCommandAnalyticsObjectsList>();
  objects->Name = "cam-1";
  objects->List.Add(std::make_unique<TAnalyticsObject>());
  objects->List.Item(0)->ID = "p-7";
  ASSERT_TRUE(server->Send(0, std::move(objects)));
  auto counters = std::make_unique<TCommCommandAnalyticsCounterList>();
  counters->Name = "cam-1";
  counters->List.Add(std::make_unique<TAnalyticsCounter>());
  counters->List.Item(0)->Value = 12;
  ASSERT_TRUE(server->Send(0, std::move(counters)));
  auto zones = std::make_unique<TCommCommandAnalyticsZoneList>();
  zones->Name = "cam-1";
  zones->List.Add(std::make_unique<TAnalyticsZone>());
  zones->List.Item(0)->Name = "yard";
  ASSERT_TRUE(server->Send(0, std::move(zones)));
  auto event = std::make_unique<TCommCommandAnalyticsEvent>();
  event->Name = "cam-1";
  event->Event = CreateAnalyticsEvent(TAnalyticsEventType::aeLoitering);
  event->Event->RuleName = "gate";
  ASSERT_TRUE(server->Send(0, std::move(event)));
  ASSERT_TRUE(server->SendPing(0));
  client->DeleteAnalyticsSession("cam-1");
  client->ClearAnalyticsSessions();
  ASSERT_TRUE(Pump([&] { return events.size() == 10 && server->Count(0, "TCommCommandAnalyticsPong") == 1; }));
  EXPECT_EQ(events, (std::vector<std::string>{"created cam-1 crcOK", "ready cam-1", "input cam-1 sidOK",
                                              "late cam-1", "objects cam-1 p-7", "counters cam-1 12",
                                              "zones cam-1 yard", "event cam-1 gate", "deleted cam-1 ok",
                                              "cleared ok"}));
}

TEST_F(AnalyticsNetworkClient, AnEventOfNoKnownTypeIsDroppedAndTheClientCarriesOn) {
  ConnectAndInitialize();
  int events = 0;
  client->OnEvent = [&](auto*, const std::string&, const TAnalyticsEvent&) { ++events; };
  ASSERT_TRUE(server->Send(0, std::make_unique<TCommCommandAnalyticsEvent>()));  // no event at all
  ASSERT_TRUE(server->SendPing(0));
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandAnalyticsPong") == 1; }));
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(client->IsConnected());
}

}  // namespace
}  // namespace roamlens
