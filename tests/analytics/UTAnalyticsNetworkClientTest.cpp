/*
 * Tests the analytics network client against a test server: the login digest, a full round trip in
 * which the client's requests reach the server with their parameters intact and each command the
 * server pushes fires the matching event, and an event command with no event inside. Waiting is
 * done by pumping until a condition holds. A ping answered by a pong marks that the client has
 * read everything the server sent before it.
 */
#include "UTAnalyticsNetworkClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsClientTestFixture.h"
#include "UFuncoesCrypt.h"
#include "UNetworkClientFixture.h"
#include "UTAnalyticsEngineTelvaris.h"

namespace roamlens {
namespace {

using namespace testkit;

// What the analytics client does as the LPR one does is in the processing clients' typed suite;
// here are the analytics commands and their events.
class AnalyticsNetworkClient : public NetworkClientTest<TAnalyticsClientFamily> {};

TEST(AnalyticsLoginDigest, IsTheHashOfTheSeparatorAndTheNonceHash) {
  // The digest nests two hashes: the server nonce followed by the client nonce is hashed, and that
  // result prefixed by the separator is hashed again.
  const std::string expected = TCrypt::Hash("#!" + TCrypt::Hash(std::string("SERVERNONCE") + "clientnonce"));
  EXPECT_EQ(AnalyticsLoginAuth("#!", "SERVERNONCE", "clientnonce"), expected);
  // Known answer, computed apart from this code: MD5("#!" + MD5("SERVERNONCEclientnonce")), both in
  // upper-case hexadecimal.
  EXPECT_EQ(AnalyticsLoginAuth("#!", "SERVERNONCE", "clientnonce"), "D65B6583A9AC595F987870E75A5B3127");
  // Thirty-two characters form one hexadecimal digest, and no lower-case letter may appear.
  EXPECT_EQ(expected.size(), 32u);
  EXPECT_TRUE(std::none_of(expected.begin(), expected.end(), [](unsigned char c) { return std::islower(c); }));
}

TEST_F(AnalyticsNetworkClient, RequestsReachTheServerAndWhatItPushesFiresTheEvents) {
  ConnectAndInitialize();
  std::vector<std::string> events;
  // Each handler appends one line, so the order of the list is the order in which the client fired
  // the events.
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

  // The engine argument is atVCA, but the server is expected to receive the engine of the
  // configuration object, not the argument.
  client->CreateAnalyticsSession(TAnalyticsEngineType::atVCA, "cam-1", TAnalyticsEngineConfigurationDataTelvaris());
  const uint8_t bytes[] = {1, 2, 3};
  TVideoFrame frame;
  frame.Data = bytes;
  frame.Len = 3;
  frame.Timestamp = TDateTime(2.5);
  frame.FrameType = 7;
  client->AnalyticsSessionInputVideoFrame("cam-1", frame);
  // A counter value near the top of the unsigned range checks that it travels without loss of sign
  // or width.
  client->AnalyticsSessionSetCounter("cam-1", 4, 0xFFFFFFF0u);
  // Three events (created, ready, input) must arrive, and the counter command must reach the
  // server before its log is read.
  ASSERT_TRUE(Pump([&] { return events.size() == 3 && server->Count(0, "TCommCommandAnalyticsSessionSetCounter"); }));

  // The server's copies carry what was sent: the engine of the configuration, the frame's bytes.
  const std::vector<std::string>& received = server->Received(0);
  // Finds the position of the first command with that name; the same position indexes the raw
  // blocks, so names and blocks are logged in step.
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
  // The timestamp's numeric value 2.5 survives the trip.
  EXPECT_EQ(input.Timestamp.Value(), 2.5);
  TCommCommandAnalyticsSessionSetCounter counter;
  TCommParams counterBlock;
  ASSERT_TRUE(counterBlock.Deserialize(server->Log(0).Blocks.at(at("TCommCommandAnalyticsSessionSetCounter"))));
  ASSERT_TRUE(counter.LoadParams(counterBlock));
  EXPECT_EQ(counter.ID, 4);
  EXPECT_EQ(counter.Value, 0xFFFFFFF0u);

  // The server pushes start timeout, objects, counters, zones and event in that order; the
  // expected list below requires the client to fire them in the same order.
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
  // The pong to this ping is counted below as the sign that all earlier pushes were handled.
  ASSERT_TRUE(server->SendPing(0));
  // Delete and clear are sent after the pushes, so their responses end the list.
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
  // A command with no event inside reaches the client; the handler must not fire and the
  // connection must stay up.
  ASSERT_TRUE(server->Send(0, std::make_unique<TCommCommandAnalyticsEvent>()));  // no event at all
  ASSERT_TRUE(server->SendPing(0));
  // The pong follows the bad command, so by then it has been read and dropped.
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandAnalyticsPong") == 1; }));
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(client->IsConnected());
}

}  // namespace
}  // namespace roamlens
