/*
 * Tests how TAnalyticsClient picks analytics servers, either from service announcements or from an
 * "IP:host:port" network text, and how that choice turns into sessions in its clients manager. The
 * tests need a private network namespace and skip otherwise. Announce registers four services
 * around the fake server's port, and the tests check which of them become sessions by port, under
 * plain or SSL settings, active or not. OnServerChanged and OnZoneList feed the changed counter
 * and the results list that the tests assert on.
 */
#include "UTAnalyticsClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../analytics/UAnalyticsClientTestFixture.h"
#include "UAnnouncedServerCapsCheck.h"
#include "UServicesAnnouncement.h"
#include "UTAnalyticsEngineTelvaris.h"

namespace roamlens {
namespace {

using namespace testkit;

class AnalyticsClientDiscovery : public AnalyticsClientStackTest {
protected:
  void SetUp() override {
    // The skip comes before the base SetUp, which is why TearDown returns early under the same
    // condition and tears down nothing.
    if (!InPrivateNamespace()) GTEST_SKIP() << "needs a private network namespace (run through ctest as root)";
    AnalyticsClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    client = std::make_unique<TAnalyticsClient>(TAnalyticsEngineType::atTelvaris, "cam-1",
                                                std::make_unique<TAnalyticsEngineConfigurationDataTelvaris>(),
                                                engine.get(), [] { return 1000000; });
    client->OnServerChanged = [this](TAnalyticsClient* Sender) {
      EXPECT_EQ(Sender, client.get());
      ++changed;
    };
    client->OnZoneList = [this](TAnalyticsClient* Sender, const std::string& Name, const TAnalyticsZoneList&) {
      EXPECT_EQ(Sender, client.get());
      results.push_back(Name);
    };
  }
  void TearDown() override {
    if (!InPrivateNamespace()) return;
    // The announcer and the client go before the base stack whose engine they both use.
    announcer.reset();
    client.reset();
    AnalyticsClientStackTest::TearDown();
  }
  // One session per server the manager currently holds; CurrentServer is the one in use, if any.
  int32_t Sessions() { return client->ClientsManager().Clients().Count(); }
  int32_t SessionPort(int32_t Index) { return client->ClientsManager().Clients().Object(Index)->Port; }
  void Announce() {
    announcer = std::make_unique<TServicesAnnouncementServer>(engine.get());
    const uint16_t port = server->Port();
    const std::string secure = std::string(AnalyticsServiceName) + "@SECURE";
    // Only the last service, plain-named on "LAB" at the real port, is expected to be used without
    // SSL. The others differ by network, by secure suffix, or by service name, and the test's
    // "lab" network still matches "LAB".
    ASSERT_TRUE(announcer->AddService("other", AnalyticsServiceName, static_cast<uint16_t>(port + 1)));
    ASSERT_TRUE(announcer->AddService("lab", secure, static_cast<uint16_t>(port + 2)));
    ASSERT_TRUE(announcer->AddService("lab", "Telvaris LPR Distributed Processing Service",
                                      static_cast<uint16_t>(port + 3)));
    ASSERT_TRUE(announcer->AddService("LAB", AnalyticsServiceName, port));
    announcer->StartAnnouncement();
  }

  std::unique_ptr<TAnalyticsClient> client;
  std::unique_ptr<TServicesAnnouncementServer> announcer;
  int changed = 0;
  std::vector<std::string> results;
};

TEST_F(AnalyticsClientDiscovery, OnlyTheRightServiceOnTheChosenNetworkIsUsedAndItsWithdrawalRemovesIt) {
  client->SetNetwork("lab");
  client->SetActive(true);
  EXPECT_EQ(Sessions(), 0);
  Announce();
  ASSERT_TRUE(Pump([&] { return client->ClientsManager().CurrentServer() != nullptr; }));
  Settle();
  // The server announced plainly and secure is used once, in the plain variant.
  ASSERT_EQ(Sessions(), 1);
  EXPECT_EQ(SessionPort(0), server->Port());
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(client->GetOperationStatus().Address, "127.0.0.1");

  // Results of the current server carry the client's name.
  auto zones = std::make_unique<TCommCommandAnalyticsZoneList>();
  zones->Name = "server-side";
  ASSERT_TRUE(server->Send(0, std::move(zones)));
  ASSERT_TRUE(Pump([&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], "cam-1");

  // Setting the network, even to the same text, starts over from what the listener knows.
  client->SetNetwork("lab");
  EXPECT_EQ(Sessions(), 1);
  EXPECT_EQ(client->ClientsManager().CurrentServer(), nullptr);
  EXPECT_EQ(changed, 1);  // dropping every server reports nothing

  // With TLS only the secure variant counts.
  client->SSL = true;
  // With SSL on, the same announcements yield only the secure variant at port + 2.
  client->SetNetwork("lab");
  ASSERT_EQ(Sessions(), 1);
  EXPECT_EQ(SessionPort(0), server->Port() + 2);
  client->SSL = false;
  client->SetNetwork("lab");
  ASSERT_EQ(Sessions(), 1);

  // Withdrawing the plain service at the server's port removes its session.
  announcer->RemoveService(announcer->Services().LocateByPort(server->Port()));
  ASSERT_TRUE(Pump([&] { return Sessions() == 0; }));

  // Inactive: announcements are ignored.
  client->SetActive(false);
  ASSERT_TRUE(announcer->AddService("lab", AnalyticsServiceName, server->Port()));
  // While inactive, 6000 ms of announcements add no session.
  Advance(6000);
  Settle();
  EXPECT_EQ(Sessions(), 0);
}

TEST_F(AnalyticsClientDiscovery, AnAddressTextAddsItsServerAndABadPortAddsNone) {
  client->SetNetwork("IP:127.0.0.1:" + std::to_string(server->Port()));
  EXPECT_EQ(Sessions(), 0);  // not active yet
  client->SetActive(true);
  ASSERT_TRUE(Pump([&] { return client->ClientsManager().CurrentServer() != nullptr; }));
  EXPECT_EQ(changed, 1);
  // The second SetActive(true) leaves one session but no current server. A frame given now is then
  // counted as lost.
  client->AnalyticsSetCounter(1, 2);
  client->SetActive(true);
  EXPECT_EQ(Sessions(), 1);
  EXPECT_EQ(client->ClientsManager().CurrentServer(), nullptr);
  TVideoFrame frame;
  client->AnalyticsInputVideoFrame(frame);
  EXPECT_EQ(client->GetLostFramesCount(), 1);

  // Port 0, a port above 65535 and a non-number each leave no session.
  for (const char* port : {"0", "70000", "x"}) {
    client->SetNetwork(std::string("IP:127.0.0.1:") + port);
    EXPECT_EQ(Sessions(), 0) << port;
  }
}

TEST_F(AnalyticsClientDiscovery, WithoutALoginSeparatorTheStatusSaysSo) {
  // An empty separator blocks connecting: the status reports SLoginSeparatorNotConfigured and the
  // server sees no connection.
  ConfigureSeparator("");
  std::vector<std::string> statuses;
  client->OnConnectionStatusChanged = [&](TAnalyticsClient* Sender) { statuses.push_back(Sender->ConnectionStatus()); };
  client->SetNetwork("IP:127.0.0.1:" + std::to_string(server->Port()));
  client->SetActive(true);
  EXPECT_EQ(client->ConnectionStatus(), SLoginSeparatorNotConfigured);
  Settle();
  EXPECT_EQ(server->Connections(), 0);

  ConfigureSeparator(TestSeparator);
  // Once the separator is set, the next attempt after ProcessingReconnectDelay connects and clears
  // the status. The status callback fires exactly once for each change.
  Advance(ProcessingReconnectDelay + 1000);
  ASSERT_TRUE(Pump([&] { return client->ClientsManager().CurrentServer() != nullptr; }));
  EXPECT_EQ(client->ConnectionStatus(), "");
  EXPECT_EQ(statuses, (std::vector<std::string>{SLoginSeparatorNotConfigured, ""}));
}

TEST_F(AnalyticsClientDiscovery, OneSenderGetsItsShareOfServersAndAWithdrawalLetsTheNextIn) {
  CheckOneSenderGetsItsShareOfServers(*client, AnalyticsServiceName);
}

}  // namespace
}  // namespace roamlens
