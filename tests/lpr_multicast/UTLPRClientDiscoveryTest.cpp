/*
 * Tests how the LPR client finds its server, either from service announcements on a named network
 * or from an "IP:host:port" text. It also checks that changing the network or the active flag
 * rebuilds the sessions the client's manager holds. These tests run only inside a private network
 * namespace and are otherwise skipped.
 */
#include "UTLPRClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../lpr/ULPRClientTestFixture.h"
#include "UAnnouncedServerCapsCheck.h"
#include "UServicesAnnouncement.h"

namespace roamlens {
namespace {

using namespace testkit;

class LPRClientDiscovery : public LPRClientStackTest {
protected:
  void SetUp() override {
    // When skipped, SetUp returns before the stack and the client are built.
    if (!InPrivateNamespace()) GTEST_SKIP() << "needs a private network namespace (run through ctest as root)";
    LPRClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    client = std::make_unique<TLPRClient>("cam-1", TLPREngineType::lprCarmen, engineData, engine.get(),
                                          [] { return 1000000; });
    client->OnServerChanged = [this](auto*) { ++changed; };
    client->SetAPIKey("key-1");
  }
  void TearDown() override {
    // Mirrors the skip in SetUp, so the base TearDown never runs on a stack that was never
    // started.
    if (!InPrivateNamespace()) return;
    announcer.reset();
    client.reset();
    LPRClientStackTest::TearDown();
  }
  // The number of session clients the client's manager currently holds.
  int32_t Sessions() { return client->ClientsManager().Clients().Count(); }

  TLPRConfigurationEngineData engineData;
  std::unique_ptr<TLPRClient> client;
  std::unique_ptr<TServicesAnnouncementServer> announcer;
  int changed = 0;
};

TEST_F(LPRClientDiscovery, OnlyTheRightServiceOnTheChosenNetworkIsUsedAndItsWithdrawalRemovesIt) {
  client->SetNetwork("lab");
  client->SetActive(true);
  EXPECT_EQ(Sessions(), 0);

  announcer = std::make_unique<TServicesAnnouncementServer>(engine.get());
  const uint16_t port = server->Port();
  // Only the last service has the exact LPR name on this network. It matches although its network
  // is spelled "LAB", while the other three differ in network, name suffix or service.
  ASSERT_TRUE(announcer->AddService("other", LPRServiceName, static_cast<uint16_t>(port + 1)));
  ASSERT_TRUE(announcer->AddService("lab", std::string(LPRServiceName) + "@SECURE", static_cast<uint16_t>(port + 2)));
  ASSERT_TRUE(announcer->AddService("lab", "Some Other Service", static_cast<uint16_t>(port + 3)));
  ASSERT_TRUE(announcer->AddService("LAB", LPRServiceName, port));
  announcer->StartAnnouncement();
  ASSERT_TRUE(Pump([&] { return client->ClientsManager().CurrentServer() != nullptr; }));
  Settle();
  ASSERT_EQ(Sessions(), 1);
  // The one session uses the port of the matching service, not the ports of the decoys.
  EXPECT_EQ(client->ClientsManager().Clients().Object(0)->Port, port);
  EXPECT_EQ(changed, 1);

  // A rebuild finds the same server again from what the listener already knows.
  client->SetNetwork("lab");
  // Setting the same network rebuilds at once: a session exists again from what the listener
  // already knows, but the current server stays null until it connects.
  EXPECT_EQ(Sessions(), 1);
  EXPECT_EQ(client->ClientsManager().CurrentServer(), nullptr);

  announcer->RemoveService(announcer->Services().LocateByPort(port));
  // When the announcement is withdrawn, the session is removed.
  ASSERT_TRUE(Pump([&] { return Sessions() == 0; }));
}

TEST_F(LPRClientDiscovery, AnAddressTextAddsItsServerAndEveryChangeDropsAllSessions) {
  client->SetNetwork("IP:127.0.0.1:" + std::to_string(server->Port()));
  EXPECT_EQ(Sessions(), 0);  // not active yet
  client->SetActive(true);
  ASSERT_TRUE(Pump([&] { return client->ClientsManager().CurrentServer() != nullptr; }));
  EXPECT_EQ(client->GetOperationStatus().Address, "127.0.0.1");
  EXPECT_EQ(changed, 1);

  // The lowercase, space-padded text still yields one session. Setting it rebuilds, which clears
  // the current server.
  client->SetNetwork(" ip : 127.0.0.1 : " + std::to_string(server->Port()));
  EXPECT_EQ(Sessions(), 1);
  EXPECT_EQ(client->ClientsManager().CurrentServer(), nullptr);
  client->LPRInputVideoFrame(TVideoFrame());
  // With no current server, the frame is counted as lost.
  EXPECT_EQ(client->GetLostFramesCount(), 1);
  ASSERT_TRUE(Pump([&] { return client->ClientsManager().CurrentServer() != nullptr; }));

  // Port 70000 does not fit in 16 bits, so this text adds no server.
  client->SetNetwork("IP:127.0.0.1:70000");
  EXPECT_EQ(Sessions(), 0);
  client->SetActive(false);
  EXPECT_EQ(Sessions(), 0);
}

TEST_F(LPRClientDiscovery, OneSenderGetsItsShareOfServersAndAWithdrawalLetsTheNextIn) {
  CheckOneSenderGetsItsShareOfServers(*client, LPRServiceName);
}

}  // namespace
}  // namespace roamlens
