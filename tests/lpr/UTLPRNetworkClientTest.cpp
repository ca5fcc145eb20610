/*
 * Drives the LPR network client against the fixture's fake server: each LPR command is sent, the
 * loop is pumped until the event callbacks have recorded their lines, and the whole sequence is
 * compared at once. Every handler appends one short text to a shared vector, so the order and the
 * content of the events are checked together.
 */
#include "UTLPRNetworkClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ULPRClientTestFixture.h"
#include "UNetworkClientFixture.h"

namespace roamlens {
namespace {

using namespace testkit;

// What the LPR client does as the analytics one does is in the processing clients' typed suite;
// here are the LPR commands and their events.
class LPRNetworkClient : public NetworkClientTest<TLPRClientFamily> {};

TEST_F(LPRNetworkClient, RequestsReachTheServerAndItsAnswersFireTheirEvents) {
  ConnectAndInitialize();
  std::vector<std::string> events;
  // The sender pointer and the session error are ignored. Only the name and the response code go
  // into the recorded line.
  client->OnCreateSessionResponse = [&](auto*, const std::string& name, TLPRCreateSessionResponseCode code,
                                        TLPRSessionError) {
    events.push_back("created " + name + " " + std::string(EnumToName(code)));
  };
  client->OnSessionReady = [&](auto*, const std::string& name) { events.push_back("ready " + name); };
  client->OnSessionInputDataResponse = [&](auto*, const std::string& name, TLPRSessionInputDataResponseCode code,
                                           TLPRSessionError) {
    events.push_back("input " + name + " " + std::string(EnumToName(code)));
  };
  // Holds the request id that the single-frame answer carries back, so it can be compared with the
  // id that was sent.
  TTUID answered;
  client->OnProcessSingleFrameResponse = [&](auto*, const std::string&, const TTUID& id, TLPRSessionError,
                                             const TLPRLicensePlateDataList* list) {
    answered = id;
    // The line records only whether a plate list came with the answer, not what the list contains.
    events.push_back(list ? "single with list" : "single");
  };
  client->OnLicensePlateData = [&](auto*, const std::string& name, const TLPRLicensePlateData& data) {
    events.push_back("plate " + name + " " + data.LicensePlate);
  };
  client->OnDeleteSessionResponse = [&](auto*, const std::string& name, bool ok) {
    events.push_back("deleted " + name + (ok ? " ok" : ""));
  };

  client->CreateLPRSession("cam-1", TLPREngineType::lprOpenALPR, TLPRConfigurationEngineData());
  // The frame points at this local array. The same frame object is used for both the streamed
  // input and the single-frame request.
  const uint8_t bytes[] = {1, 2, 3};
  TVideoFrame frame;
  frame.Data = bytes;
  frame.Len = 3;
  frame.Timestamp = TDateTime(2.5);
  frame.FrameType = 7;
  client->LPRSessionInputVideoFrame("cam-1", frame);
  const TTUID request = TTUID::CreateNew("11111111-2222-3333-4444-555555555555");
  client->LPRSessionProcessSingleFrame("cam-1", request, frame);
  // These four events are created, ready, input and single. The plate and the delete are only
  // triggered after all four have arrived, so the last two lines can only come later.
  ASSERT_TRUE(Pump([&] { return events.size() == 4; }));
  TLPRLicensePlateData plate;
  plate.Bitmap = TFastDIB(4, 4, 24);
  plate.LicensePlate = "QWE1234";
  // Pushes a plate with a 4x4, 24-bit bitmap on connection 0. The client should report it as a
  // plate event under the session name.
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
