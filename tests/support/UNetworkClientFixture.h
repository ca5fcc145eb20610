#pragma once
// One network client of a processing-server family (see FamilyClientStackTest) against the fake
// server, with its connection events counted: the fixture of the typed suite both families share
// and of each family's own client cases.

#include <memory>
#include <string>

#include "UClientStackTest.h"

namespace roamlens::testkit {

template <class Family>
class NetworkClientTest : public FamilyClientStackTest<Family> {
protected:
  void SetUp() override {
    FamilyClientStackTest<Family>::SetUp();
    this->server->Options.HealthLoad = 37;
  }
  void TearDown() override {
    client.reset();
    FamilyClientStackTest<Family>::TearDown();
  }

  // Key is the API key of families whose logins carry one; the server logs in "key-1".
  void MakeClient(const std::string& Key = "key-1") {
    client = Family::MakeClient(this->engine.get(), Key);
    client->Host = "127.0.0.1";
    client->Port = this->server->Port();
    this->clientIdle = [this] { return !client || this->ClientIdle(*client); };
    client->OnInitialized = [this](auto*) { ++initialized; };
    client->OnDisconnected = [this](auto*) { ++disconnected; };
    client->OnTemporaryDisabled = [this](auto*) { ++disabledEvents; };
    client->OnTemporaryDisabledEnabled = [this](auto*) { ++enabledEvents; };
  }

  void ConnectAndInitialize() {
    Family::ConfigureSeparator(Family::TestSeparator);
    MakeClient();
    client->Connect();
    ASSERT_TRUE(this->Pump([&] { return initialized == 1; }));
  }

  std::unique_ptr<typename Family::Client> client;
  int initialized = 0, disconnected = 0, disabledEvents = 0, enabledEvents = 0;
};

}  // namespace roamlens::testkit
