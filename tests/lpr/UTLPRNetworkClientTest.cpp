#include "UTLPRNetworkClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ULPRClientTestFixture.h"
#include "UVersion.h"

namespace roamlens {
namespace {

using namespace testkit;

class LPRNetworkClient : public LPRClientStackTest {
protected:
  void SetUp() override {
    LPRClientStackTest::SetUp();
    server->Options.HealthLoad = 12;
  }
  void TearDown() override {
    client.reset();
    LPRClientStackTest::TearDown();
  }

  void MakeClient(const std::string& key = "key-1") {
    client = std::make_unique<TCustomLPRNetworkClient>(engine.get());
    client->Host = "127.0.0.1";
    client->Port = server->Port();
    clientIdle = [this] { return !client || ClientIdle(*client); };
    client->APIKey = key;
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

  std::unique_ptr<TCustomLPRNetworkClient> client;
  int initialized = 0, disconnected = 0, disabledEvents = 0, enabledEvents = 0;
};

TEST_F(LPRNetworkClient, LogsInPollsHealthAndDropsASilentServerBetweenTenAndTwelveSeconds) {
  std::string banner = GetVersionBanner();
  std::transform(banner.begin(), banner.end(), banner.begin(), [](unsigned char c) { return std::toupper(c); });
  server->Options.Version = banner;
  ConnectAndInitialize();
  EXPECT_TRUE(client->Initialized());
  EXPECT_EQ(client->ServerHealth().AverageGlobalCPUUsage, 12);
  EXPECT_TRUE(server->Log(0).LoggedIn);

  // Answered polls keep the connection and fire no second initialization.
  for (int i = 0; i < 8; ++i) Advance(2000);
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRGetServerHealth") >= 8; }));
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(disconnected, 0);

  server->Options.StopHealth = true;
  const uint32_t lastAnswer = client->LastHealthTick();
  ASSERT_NE(AdvanceUntil([&] { return disconnected == 1; }, 500, 20000), ~0u);
  const uint32_t silence = GetTickCount() - lastAnswer;
  EXPECT_GT(silence, 10000u);
  EXPECT_LE(silence, 12500u);
  EXPECT_FALSE(client->IsConnected());

  // The reconnection comes 15000 ms after the disconnection, and initializes again.
  server->Options.StopHealth = false;
  Advance(14500);
  EXPECT_EQ(server->Connections(), 1);
  ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 500, 1000), ~0u);
  ASSERT_TRUE(Pump([&] { return initialized == 2; }));
}

TEST_F(LPRNetworkClient, AWrongBannerOrARefusedKeyDisconnectsAndRetriesAfterFifteenSeconds) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"other banner", [this] { server->Options.Version = "Other 1.0"; }, "key-1"},
      {"refused key", [] {}, "key-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server = std::make_unique<TFakeLPRServer>();
    server->Options.Separator = TestSeparator;
    server->Options.APIKeys = {"key-1"};
    c.arrange();
    ConfigureSeparator(TestSeparator);
    disconnected = 0;
    initialized = 0;
    MakeClient(c.key);
    client->Connect();
    ASSERT_TRUE(Pump([&] { return disconnected == 1; }));
    Settle();
    EXPECT_EQ(initialized, 0);
    EXPECT_EQ(server->Count(0, "TCommCommandLPRGetServerHealth"), 0);
    Advance(14000);
    EXPECT_EQ(server->Connections(), 1);
    ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 500, 2000), ~0u);
    client.reset();
  }
}

TEST_F(LPRNetworkClient, AServerSilentBeforeTheLoginEndsIsDroppedByTwelveSecondsAndRetried) {
  ConfigureSeparator(TestSeparator);
  for (const bool mute : {true, false}) {
    SCOPED_TRACE(mute ? "no nonce" : "no login answer");
    server = std::make_unique<TFakeLPRServer>();
    server->Options.Separator = TestSeparator;
    server->Options.APIKeys = {"key-1"};
    server->Options.Mute = mute;
    server->Options.WithholdLogin = !mute;
    disconnected = 0;
    MakeClient();
    client->Connect();
    ASSERT_TRUE(Pump([&] { return client->IsConnected() && server->Connections() == 1; }));
    if (!mute) {
      ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRLogin") == 1; }));
    }
    const uint32_t spent = AdvanceUntil([&] { return disconnected == 1; }, 500, 20000);
    ASSERT_NE(spent, ~0u);
    EXPECT_GT(spent, 10000u);
    EXPECT_LE(spent, 12500u);
    EXPECT_EQ(server->Count(0, "TCommCommandLPRGetServerHealth"), 0);
    ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 1000, 16000), ~0u);
    client.reset();
  }
}

TEST_F(LPRNetworkClient, AConnectionRefusedIsRetriedAfterFifteenSeconds) {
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

TEST_F(LPRNetworkClient, AnExplicitDisconnectIsFollowedByAReconnection) {
  ConnectAndInitialize();
  client->Disconnect();
  ASSERT_TRUE(Pump([&] { return disconnected == 1; }));
  Advance(14000);
  EXPECT_EQ(server->Connections(), 1);
  ASSERT_NE(AdvanceUntil([&] { return server->Connections() == 2; }, 500, 2000), ~0u);
}

TEST_F(LPRNetworkClient, WithoutALoginSeparatorNothingConnects) {
  MakeClient();
  EXPECT_FALSE(client->LoginSeparatorConfigured());
  EXPECT_EQ(client->StatusText(), SLPRLoginSeparatorNotConfigured);
  client->Connect();
  Settle();
  Advance(20000);
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(LPRNetworkClient, TheSeparatorIsReadAtEachAttemptAndOnlyTwoCharactersConnect) {
  MakeClient();
  CheckSeparatorReadAtEachAttempt(*client, ConfigureSeparator, TestSeparator);
}

TEST_F(LPRNetworkClient, TemporaryDisableEndsByItselfOrEarly) {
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

TEST_F(LPRNetworkClient, RequestsReachTheServerAndItsAnswersFireTheirEvents) {
  ConnectAndInitialize();
  std::vector<std::string> events;
  client->OnCreateSessionResponse = [&](auto*, const std::string& name, TLPRCreateSessionResponseCode code,
                                        TLPRSessionError) {
    events.push_back("created " + name + " " + std::string(EnumToName(code)));
  };
  client->OnSessionReady = [&](auto*, const std::string& name) { events.push_back("ready " + name); };
  client->OnSessionInputDataResponse = [&](auto*, const std::string& name, TLPRSessionInputDataResponseCode code,
                                           TLPRSessionError) {
    events.push_back("input " + name + " " + std::string(EnumToName(code)));
  };
  TTUID answered;
  client->OnProcessSingleFrameResponse = [&](auto*, const std::string&, const TTUID& id, TLPRSessionError,
                                             const TLPRLicensePlateDataList* list) {
    answered = id;
    events.push_back(list ? "single with list" : "single");
  };
  client->OnLicensePlateData = [&](auto*, const std::string& name, const TLPRLicensePlateData& data) {
    events.push_back("plate " + name + " " + data.LicensePlate);
  };
  client->OnDeleteSessionResponse = [&](auto*, const std::string& name, bool ok) {
    events.push_back("deleted " + name + (ok ? " ok" : ""));
  };

  client->CreateLPRSession("cam-1", TLPREngineType::lprOpenALPR, TLPRConfigurationEngineData());
  const uint8_t bytes[] = {1, 2, 3};
  TVideoFrame frame;
  frame.Data = bytes;
  frame.Len = 3;
  frame.Timestamp = TDateTime(2.5);
  frame.FrameType = 7;
  client->LPRSessionInputVideoFrame("cam-1", frame);
  const TTUID request = TTUID::CreateNew("11111111-2222-3333-4444-555555555555");
  client->LPRSessionProcessSingleFrame("cam-1", request, frame);
  ASSERT_TRUE(Pump([&] { return events.size() == 4; }));
  TLPRLicensePlateData plate;
  plate.Bitmap = TFastDIB(4, 4, 24);
  plate.LicensePlate = "QWE1234";
  ASSERT_TRUE(PushPlate(*server, 0, "cam-1", plate));
  ASSERT_TRUE(server->SendPing(0));
  client->DeleteLPRSession("cam-1");
  ASSERT_TRUE(Pump([&] { return events.size() == 6 && server->Count(0, "TCommCommandLPRPong") == 1; }));
  EXPECT_EQ(events, (std::vector<std::string>{"created cam-1 crcOK", "ready cam-1", "input cam-1 sidOK",
                                              "single with list", "plate cam-1 QWE1234", "deleted cam-1 ok"}));
  EXPECT_EQ(answered, request);
}

}  // namespace
}  // namespace roamlens
