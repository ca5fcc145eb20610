/*
 * Tests the analytics network command set: registration order, round trips through the frame
 * codec, values that must survive a frame, and refusal of unreadable frames and reply codes.
 * CommandCases builds one filled command per class, each with the parameter layout its block must
 * have. The registration test checks that table against the registry order. The round-trip test
 * checks it against the codec and also writes each encoded frame as a fuzz seed. Every test first
 * ensures the commands are registered, because several create commands by class name through
 * CreateCommand.
 */
#include "UAnalyticsNetworkCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "UAnalyticsSamples.h"
#include "UAnalyticsTestSeeds.h"
#include "UCommandTestKit.h"
#include "USessionReplyCodesCheck.h"
#include "UEngineBlockTestKit.h"
#include "UFuncoes.h"
#include "UTAnalyticsEngineTelvaris.h"
#include "UTAnalyticsEngineVCA.h"

namespace roamlens {
namespace {

using namespace testkit;

// The fixture registers the module before each test, so a test run alone or in any order still
// finds these classes when it creates commands by name.
class AnalyticsNetworkCommands : public ::testing::Test {
protected:
  void SetUp() override { EnsureRegistered(RegisterAnalyticsNetworkCommands, TCommCommandAnalyticsEvent::ClassName); }
};

// Returned through the base type, so callers pass the configuration as the base class, which is
// how CreateSession receives it. The 1280 width is checked again after a frame.
std::unique_ptr<TAnalyticsEngineConfigurationData> SampleEngine() {
  auto engine = std::make_unique<TAnalyticsEngineConfigurationDataVCACore>();
  // A record with every field away from its default, so a configuration field that a round trip
  // loses or swaps changes the serialized bytes compared later.
  engine->Configuration = DistinctRecord<decltype(engine->Configuration)>();
  engine->Width = 1280;
  engine->Height = 720;
  return engine;
}

// Shared by the ServerConfig and SetServerConfig rows, so both carry the same non-default general
// and TCP/SSL settings through their ServerConfig bytes.
TAnalyticsServerConfig SampleServerConfig() {
  TAnalyticsServerConfig config;
  config.General = {"lan", "secret", true};
  config.TCP.Port = 8610;
  config.TCP.SSL = {true, 8410, "HIGH", "X25519", TSSLVersionMethod::sslVerTLS1_2, TSSLVersionMethod::sslVerTLS1_3};
  return config;
}

// Every command of the set, filled, with the layout its block must have; the same frames seed the
// fuzz target.
struct TCommandCase {
  // A factory rather than an object, so each test and each use gets a fresh command. Layout lists
  // "Name:Type" pairs in block order and is empty for commands with no parameters.
  std::function<std::unique_ptr<TCommCommand>()> make;
  const char* layout;
};

// The row order must follow the registration table, because the registration test collects names
// from these rows in order. The table holds 28 rows, from LoginRequired to Event.
std::vector<TCommandCase> CommandCases() {
  return {
      {[] { return std::make_unique<TCommCommandAnalyticsLoginRequired>("n-1", "Banner 7.4"); },
       "NOnce:String Version:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsLogin>(false, "admin", "c-2", "ABCDEF", "Banner 7.4"); },
       "Admin:String Username:String CNOnce:String Auth:String Version:String"},
      {[] {
         // A non-default level together with OK true, so neither field can pass by keeping its
         // default.
         return std::make_unique<TCommCommandAnalyticsLoginResponse>(TAnalyticsServerAuthenticationLevel::aalControl,
                                                                     true);
       },
       "Level:String OK:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsPing>(); }, ""},
      {[] { return std::make_unique<TCommCommandAnalyticsPong>(); }, ""},
      {[] { return std::make_unique<TCommCommandAnalyticsGetServerHealth>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsServerHealth>();
         // In layout order these values are GlobalCPUUsage 55, GlobalMemory 4096 and
         // AverageGlobalCPUUsage 42.5, as the ServerHealth layout check further down lists them.
         c->ServerHealth = {55, 4096, 42.5};
         c->ServerInfo.Version.Version = "3.1";
         c->ServerInfo.UpTime = 77;
         c->ServerInfo.ServerType = TServerMasterSlaveType::msMaster;
         return c;
       },
       "ServerHealth:Bytes ServerInfo:Bytes"},
      {[] { return std::make_unique<TCommCommandAnalyticsGetServerConfig>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsServerConfig>();
         c->ServerConfig = SampleServerConfig();
         // Two names joined by CRLF travel as a single String parameter, so the line break has to
         // survive the frame.
         c->NetworkNames = "lan\r\nwan";
         return c;
       },
       "ServerConfig:Bytes NetworkNames:String"},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsSetServerConfig>();
         c->ServerConfig = SampleServerConfig();
         return c;
       },
       "ServerConfig:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsSetServerConfigResponse>();
         c->OK = true;
         return c;
       },
       "OK:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsResetAdminPassword>(); }, ""},
      {[] { return std::make_unique<TCommCommandAnalyticsResetAdminPasswordResponse>(); }, "OK:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsCreateSession>("cam-1", *SampleEngine()); },
       "Name:String EngineType:Integer Data:Bytes"},
      {[] {
         // Both codes are error members rather than the success defaults, so a reply that falls
         // back to its defaults would fail the round trip.
         return std::make_unique<TCommCommandAnalyticsCreateSessionResponse>(
             "cam-1", TAnalyticsCreateSessionResponseCode::crcErrorLoadingConfigData,
             TAnalyticsSessionError::seLibraryError);
       },
       "Name:String ResponseCode:String SessionErrorCode:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsDeleteSession>("cam-1"); }, "Name:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsDeleteSessionResponse>("cam-1", true); },
       "Name:String OK:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsClearSessions>(); }, ""},
      {[] { return std::make_unique<TCommCommandAnalyticsClearSessionsResponse>(true); }, "OK:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsSessionReady>("cam-1"); }, "Name:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsSessionStartTimeout>("cam-1"); }, "Name:String"},
      {[] {
         // The half-day fraction checks that Timestamp keeps its Double fraction. The frame bytes
         // include 0 and 0xFF, so the data must travel as raw Bytes.
         return std::make_unique<TCommCommandAnalyticsSessionInputData>("cam-1", TDateTime(46000.5), 300,
                                                                        TBytes{0, 1, 2, 0xFF});
       },
       "Name:String Timestamp:Double FrameType:Integer FrameData:Bytes"},
      {[] {
         return std::make_unique<TCommCommandAnalyticsSessionInputDataResponse>(
             "cam-1", TAnalyticsSessionInputDataResponseCode::sidErrorSessionError, TAnalyticsSessionError::seErrorDecoding);
       },
       "Name:String ResponseCode:String SessionErrorCode:String"},
      {[] { return std::make_unique<TCommCommandAnalyticsSessionSetCounter>("cam-1", 3, 0xFFFFFFF0u); },
       "Name:String ID:Integer Value:Integer"},
      {[] {
         // Two objects plus a non-default size, so the compressed List bytes carry more than an
         // empty list.
         auto c = std::make_unique<TCommCommandAnalyticsObjectsList>();
         c->Name = "cam-1";
         c->List.Width = 640;
         c->List.Height = 480;
         c->List.Add(SampleAnalyticsObject("a"));
         c->List.Add(SampleAnalyticsObject("b"));
         return c;
       },
       "Name:String List:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsCounterList>();
         c->Name = "cam-1";
         // The list takes ownership of the counter through the move, and each of its fields gets a
         // distinct value.
         auto counter = std::make_unique<TAnalyticsCounter>();
         counter->ID = 4;
         counter->Name = "in";
         counter->Value = 12;
         counter->Rect = Rect(1, 2, 3, 4);
         c->List.Add(std::move(counter));
         return c;
       },
       "Name:String List:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsZoneList>();
         c->Name = "cam-1";
         // A polygon zone with a three-point area, so the point list inside the List bytes is not
         // empty.
         auto zone = std::make_unique<TAnalyticsZone>();
         zone->ID = 2;
         zone->ZoneStyle = TAnalyticsZoneStyle::azsPolygon;
         zone->Area = {{0, 0}, {10, 0}, {10, 10}};
         c->List.Add(std::move(zone));
         return c;
       },
       "Name:String List:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandAnalyticsEvent>();
         c->Name = "cam-1";
         c->Event = SampleAnalyticsEvent();
         return c;
       },
       "Name:String EventType:Integer Data:Bytes"},
  };
}

// Names come from the commands themselves, so a row whose class reports another name breaks the
// order comparison.
TEST_F(AnalyticsNetworkCommands, RegistersItsTwentyEightClassesInTableOrder) {
  std::vector<std::string> names;
  for (const TCommandCase& c : CommandCases()) names.emplace_back(c.make()->CommandName());
  ASSERT_EQ(names.size(), 28u);
  // Compares the module's registrations with the table's names in the same order, then checks that
  // the startup hook performs that registration.
  ExpectModuleRegistration<TAnalyticsNetworkCommands>(RegisterAnalyticsNetworkCommands,
                                                      std::vector<std::string_view>(names.begin(), names.end()));
  ExpectStartupAddsRegistration(RegisterAnalyticsNetworkCommandsStartup, RegisterAnalyticsNetworkCommands);
  EXPECT_EQ(names.front(), "TCommCommandAnalyticsLoginRequired");
  EXPECT_EQ(names.back(), "TCommCommandAnalyticsEvent");
}

// Each row is encoded and decoded against its layout, and the resulting frame is also saved as a
// seed under "frame-" plus the command name.
TEST_F(AnalyticsNetworkCommands, EveryCommandRoundTripsThroughTheFrameCodec) {
  ForEachListedRow<TAnalyticsNetworkCommands>(CommandCases(), [](const TCommandCase& c) {
    const std::unique_ptr<TCommCommand> command = c.make();
    ExpectRoundTrip(*command, c.layout);
    const std::string name(command->CommandName());
    // The seed is the encoded frame of the command's own parameters, so the fuzz target starts
    // from frames that decode.
    WriteAnalyticsSeed(TAnalyticsSeedReader::ProcessingCommandFrame, "frame-" + name,
                       EncodeCommandFrame(name, &command->GetParams()));
  });
}

TEST_F(AnalyticsNetworkCommands, ValuesSurviveTheFrame) {
  TCommCommandAnalyticsCreateSession sent("cam-1", *SampleEngine());
  TCommParams params;
  ASSERT_TRUE(sent.SaveParams(params));
  // The VCACore configuration is saved with EngineType 3. The decoder uses this number to choose
  // which class to build.
  EXPECT_EQ(params.ReadIntegerParam("EngineType"), 3);
  const std::unique_ptr<TCommCommand> session = ThroughFrame(sent);
  auto& created = As<TCommCommandAnalyticsCreateSession>(session);
  EXPECT_EQ(created.Name, "cam-1");
  ASSERT_NE(created.Data, nullptr);
  // The decoded Data must be the VCACore subclass picked by EngineType, not the base class, or its
  // serialized bytes would differ.
  EXPECT_EQ(typeid(*created.Data), typeid(TAnalyticsEngineConfigurationDataVCACore));
  EXPECT_EQ(created.Data->Width, 1280);
  EXPECT_EQ(created.Data->Serialize(), sent.Data->Serialize());
  // The command holds its own copy, not the caller's object.
  const std::unique_ptr<TAnalyticsEngineConfigurationData> original = SampleEngine();
  TCommCommandAnalyticsCreateSession copy("cam-2", *original);
  // Different addresses show that the constructor made its own configuration rather than keeping
  // the caller's pointer.
  EXPECT_NE(copy.Data.get(), original.get());

  // A received login refusal decodes like any other reply.
  TCommCommandAnalyticsLoginResponse refused(TAnalyticsServerAuthenticationLevel::aalNone, false);
  TCommParams refusedParams;
  ASSERT_TRUE(refused.SaveParams(refusedParams));
  // Booleans and enums travel as text: false as "False" and the level as its member name
  // "aalNone".
  EXPECT_EQ(refusedParams.ReadStringParam("OK"), "False");
  EXPECT_EQ(refusedParams.ReadStringParam("Level"), "aalNone");
  const std::unique_ptr<TCommCommand> login = ThroughFrame(refused);
  EXPECT_FALSE(As<TCommCommandAnalyticsLoginResponse>(login).OK);
  // OKGiven separates a received false from an absent answer, so a client acts only on a refusal
  // that was actually sent.
  EXPECT_TRUE(As<TCommCommandAnalyticsLoginResponse>(login).OKGiven);
  // An answer without a readable OK says nothing, so a client refuses nothing on it.
  for (const char* text : {"", "yes"}) {
    SCOPED_TRACE(text);
    TCommParams params;
    params.CreateStringParam("Level", "aalControl");
    if (*text) params.CreateStringParam("OK", text);
    TCommCommandAnalyticsLoginResponse silent;
    silent.LoadParams(params);
    EXPECT_FALSE(silent.OKGiven);
    EXPECT_EQ(silent.Level, TAnalyticsServerAuthenticationLevel::aalControl);
  }

  // The server information travels by the general record rule, not in its own form.
  TCommCommandAnalyticsServerHealth health;
  health.ServerHealth.AverageGlobalCPUUsage = 12.5;
  health.ServerInfo.UpTime = 99;
  TCommParams healthParams;
  ASSERT_TRUE(health.SaveParams(healthParams));
  // The health record's layout is pinned exactly: two Integers followed by a Double.
  EXPECT_EQ(Layout(healthParams.ReadBytesParam("ServerHealth")),
            "GlobalCPUUsage:Integer GlobalMemory:Integer AverageGlobalCPUUsage:Double");
  const std::string info = Layout(healthParams.ReadBytesParam("ServerInfo"));
  // Only the part before " Usage:" is compared, so the fields from Usage onward are not fixed by
  // this test.
  EXPECT_EQ(info.substr(0, info.find(" Usage:")),
            "Version:Bytes UpTime:Integer LocalDateTime:Double UTCDateTime:Double ServerType:String MasterStatus:String");
  const std::unique_ptr<TCommCommand> reported = ThroughFrame(health);
  EXPECT_EQ(As<TCommCommandAnalyticsServerHealth>(reported).ServerHealth.AverageGlobalCPUUsage, 12.5);
  EXPECT_EQ(As<TCommCommandAnalyticsServerHealth>(reported).ServerInfo.UpTime, 99u);

  // 0xFFFFFFF0 is above INT32_MAX, so this checks that the unsigned counter value comes back
  // unchanged through its Integer parameter.
  TCommCommandAnalyticsSessionSetCounter counter("cam-1", 3, 0xFFFFFFF0u);
  const std::unique_ptr<TCommCommand> set = ThroughFrame(counter);
  EXPECT_EQ(As<TCommCommandAnalyticsSessionSetCounter>(set).Value, 0xFFFFFFF0u);

  TCommCommandAnalyticsEvent event;
  event.Name = "cam-1";
  event.Event = SampleAnalyticsEvent();
  const std::unique_ptr<TCommCommand> pushed = ThroughFrame(event);
  auto& received = As<TCommCommandAnalyticsEvent>(pushed);
  ASSERT_NE(received.Event, nullptr);
  // The decoder builds the loitering subclass from EventType, and the nested object comes back
  // along with the rule name.
  EXPECT_EQ(typeid(*received.Event), typeid(TAnalyticsEventLoitering));
  EXPECT_EQ(received.Event->RuleName, "gate");
  ASSERT_NE(received.Event->Object, nullptr);
  EXPECT_EQ(received.Event->Object->ID, "p-1");

  // The list always travels as a zlib stream, an empty one included.
  TCommCommandAnalyticsZoneList empty;
  TCommParams emptyParams;
  ASSERT_TRUE(empty.SaveParams(emptyParams));
  const TBytes stream = emptyParams.ReadBytesParam("List");
  // Decompressing gives exactly the serialized empty list, while the raw bytes differ from it, so
  // even an empty list is compressed.
  EXPECT_EQ(DecompressBytes(stream), empty.List.Serialize());
  EXPECT_NE(stream, empty.List.Serialize());
}

// A configuration of the base class has no engine type, so the constructor throws before any
// command exists. ADD_FAILURE runs only if it does not throw.
TEST_F(AnalyticsNetworkCommands, CreatingASessionForAnEngineWithoutAClassRaises) {
  const TAnalyticsEngineConfigurationData none;
  try {
    TCommCommandAnalyticsCreateSession command("cam-1", none);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidEngineType& e) {
    EXPECT_STREQ(e.what(), "Invalid engine type");
  }
}

// What a peer may send that does not read: every row fails the load cleanly.
TEST_F(AnalyticsNetworkCommands, UnreadableFramesFailTheLoad) {
  // Valid commands that serve as sources of saved blocks. Each case below removes or replaces a
  // single parameter in such a block.
  TCommCommandAnalyticsCreateSession session("cam-1", *SampleEngine());
  TCommCommandAnalyticsEvent event;
  event.Name = "cam-1";
  event.Event = SampleAnalyticsEvent();
  TCommCommandAnalyticsSessionInputData input("cam-1", TDateTime(1.5), 300, TBytes{1});
  TCommCommandAnalyticsSessionSetCounter counter("cam-1", 1, 2);

  // without names the parameter dropped from the saved block, and add, when set, writes a
  // replacement under that name.
  struct Case {
    const char* name;
    const TCommCommand* command;
    std::string_view without;
    std::function<void(TBlockBuilder&)> add;
  };
  const auto engineType = [](int32_t Type) {
    return [Type](TBlockBuilder& b) { b.Integer("EngineType", Type); };
  };
  const auto eventType = [](int32_t Type) {
    return [Type](TBlockBuilder& b) { b.Integer("EventType", Type); };
  };
  // EngineType 0, 4, -1 and a text "2" are all refused, while 3 loads in the previous test.
  // EventType 0, 63 and 1<<30 are refused in the same way.
  const std::vector<Case> cases = {
      {"session without Name", &session, "Name", {}},
      {"session without EngineType", &session, "EngineType", {}},
      {"session with EngineType atNone", &session, "EngineType", engineType(0)},
      {"session with EngineType 4", &session, "EngineType", engineType(4)},
      {"session with a negative EngineType", &session, "EngineType", engineType(-1)},
      {"session with EngineType as text", &session, "EngineType", [](TBlockBuilder& b) { b.String("EngineType", "2"); }},
      {"session with damaged Data", &session, "Data", [](TBlockBuilder& b) { b.Bytes("Data", {1, 2, 3}); }},
      {"event without Name", &event, "Name", {}},
      {"event without EventType", &event, "EventType", {}},
      {"event with EventType aeNone", &event, "EventType", eventType(0)},
      {"event with EventType 63", &event, "EventType", eventType(63)},
      {"event with a huge EventType", &event, "EventType", eventType(1 << 30)},
      {"input without Timestamp", &input, "Timestamp", {}},
      {"input without FrameType", &input, "FrameType", {}},
      {"counter without Value", &counter, "Value", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBlockBuilder block;
    // Copies every saved parameter except the one named in without.
    block.From(SavedBlock(*c.command), {c.without});
    if (c.add) c.add(block);
    TCommParams params;
    block.Into(params);
    // A fresh registry-made command, so the failure comes from the load alone and not from state
    // left by an earlier save.
    const std::unique_ptr<TCommCommand> fresh = CreateCommand(c.command->CommandName());
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->LoadParams(params));
    // A failed load still leaves a command the decoder can hand on and save again.
    TCommParams again;
    // The save result is not checked. The call only has to complete on a command left half loaded.
    fresh->SaveParams(again);
  }

  // A type without a class leaves no configuration or event behind, also in a reused command.
  TBlockBuilder unknownEngine;
  // EngineType 9 has no class, and it replaces the valid type in an otherwise valid block.
  unknownEngine.From(SavedBlock(session), {"EngineType"}).Integer("EngineType", 9);
  TCommParams unknownEngineParams;
  unknownEngine.Into(unknownEngineParams);
  TCommCommandAnalyticsCreateSession reused("old", *SampleEngine());
  EXPECT_FALSE(reused.LoadParams(unknownEngineParams));
  // Name already reads "cam-1" from the frame even though the load fails, so the name is read
  // before the type is rejected. The old configuration is dropped rather than kept.
  EXPECT_EQ(reused.Data, nullptr);
  EXPECT_EQ(reused.Name, "cam-1");

  TBlockBuilder unknownEvent;
  // An already-filled event is reused, so the failed load must clear the Event it held.
  unknownEvent.From(SavedBlock(event), {"EventType"}).Integer("EventType", 0);
  TCommParams unknownEventParams;
  unknownEvent.Into(unknownEventParams);
  EXPECT_FALSE(event.LoadParams(unknownEventParams));
  EXPECT_EQ(event.Event, nullptr);
}

// A code that is missing or names no member keeps the success default but is recorded as not
// valid, in both session replies.
TEST_F(AnalyticsNetworkCommands, AReplyCodeThatNamesNoMemberIsRecordedAsNotValid) {
  // Each row gives a label, the create-session response code, the input-data response code, the
  // session error code and whether the reply counts as valid. nullptr leaves that parameter out.
  const std::vector<TReplyCodeCase> cases = {
      {"both named", "crcErrorLoadingConfigData", "sidErrorSessionError", "seLibraryError", true},
      {"unknown response", "crcBogus", "sidBogus", "seOK", false},
      {"an LPR member", "crcErrorAPIKeyNotFound", "sidErrorFrameDiscarded", "seOK", false},
      {"unknown error", "crcOK", "sidOK", "lsOK", false},
      {"missing error", "crcOK", "sidOK", nullptr, false},
      {"both missing", nullptr, nullptr, nullptr, false},
  };
  // The three trailing names are the success defaults each reply must keep when its code is
  // missing or unknown.
  CheckReplyCodeValidity<TCommCommandAnalyticsCreateSessionResponse, TCommCommandAnalyticsSessionInputDataResponse>(
      cases, "crcOK", "sidOK", "seOK");
}

TEST_F(AnalyticsNetworkCommands, OptionalParametersMayBeMissing) {
  // A session or event without "Data" gets an object of its type read from empty bytes: the
  // configuration requires its size, the event its fields.
  TCommCommandAnalyticsCreateSession session("cam-1", *SampleEngine());
  TBlockBuilder noData;
  noData.From(SavedBlock(session), {"Data"});
  TCommParams noDataParams;
  noData.Into(noDataParams);
  TCommCommandAnalyticsCreateSession loaded;
  // The load fails, but Data still exists as the class chosen by EngineType, read from empty bytes
  // that lack its required size.
  EXPECT_FALSE(loaded.LoadParams(noDataParams));
  ASSERT_NE(loaded.Data, nullptr);
  EXPECT_EQ(typeid(*loaded.Data), typeid(TAnalyticsEngineConfigurationDataVCACore));

  // A list command without "List" reads empty bytes; the list refuses them, and a name is not
  // required.
  struct Case {
    const char* name;
    std::function<void(TBlockBuilder&)> fill;
  };
  const std::vector<Case> cases = {
      {"no parameters", [](TBlockBuilder&) {}},
      {"no List", [](TBlockBuilder& b) { b.String("Name", "cam-1"); }},
      {"List not a zlib stream", [](TBlockBuilder& b) { b.Bytes("List", TAnalyticsZoneList().Serialize()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBlockBuilder block;
    c.fill(block);
    // Each block is tried on all three list commands, so 3 cases give 9 loads in total.
    for (std::string_view name : {TCommCommandAnalyticsObjectsList::ClassName, TCommCommandAnalyticsCounterList::ClassName,
                                  TCommCommandAnalyticsZoneList::ClassName}) {
      SCOPED_TRACE(std::string(name));
      TCommParams params;
      // Writing into new params on every pass keeps each command's load independent of the others.
      block.Into(params);
      const std::unique_ptr<TCommCommand> command = CreateCommand(name);
      ASSERT_NE(command, nullptr);
      EXPECT_FALSE(command->LoadParams(params));
    }
  }
  // Without a name, a readable list still loads.
  TCommCommandAnalyticsCounterList counters;
  counters.List.Width = 7;
  TBlockBuilder nameless;
  nameless.From(SavedBlock(counters), {"Name"});
  TCommParams namelessParams;
  nameless.Into(namelessParams);
  TCommCommandAnalyticsCounterList back;
  back.Name = "old";
  // The load succeeds without a Name and clears the old "old" to an empty string rather than
  // keeping it.
  EXPECT_TRUE(back.LoadParams(namelessParams));
  EXPECT_EQ(back.Name, "");
  EXPECT_EQ(back.List.Width, 7);
}

// The registry builds these two commands without their configuration or event, so SaveParams
// returns false and writes no parameter at all.
TEST_F(AnalyticsNetworkCommands, CommandsMadeByTheRegistryHoldNoObjectAndRefuseToSave) {
  for (std::string_view name : {TCommCommandAnalyticsCreateSession::ClassName, TCommCommandAnalyticsEvent::ClassName}) {
    SCOPED_TRACE(std::string(name));
    const std::unique_ptr<TCommCommand> made = CreateCommand(name);
    ASSERT_NE(made, nullptr);
    TCommParams params;
    EXPECT_FALSE(made->SaveParams(params));
    EXPECT_EQ(params.Count(), 0u);
  }
}

}  // namespace
}  // namespace roamlens
