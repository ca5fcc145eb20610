/*
 * Tests the LPR network command set: registration of its 35 classes in table order, the round trip
 * of every command through the frame codec (each frame also written as a fuzz seed), how fields
 * travel (the engine as an ordinal, reply codes as names, the single-frame error as an ordinal,
 * request identifiers as text), OK read from String or Boolean, and refusal of frames missing
 * required keys or holding out-of-range ordinals. CommandCases is the shared table of filled
 * commands and expected layouts. SetUp registers the module before each fixture test so
 * CreateCommand and ThroughFrame can make commands by name. The last tests cover the login digest
 * and the registry setting for its separator.
 */
#include "ULPRNetworkCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "UCommandTestKit.h"
#include "USessionReplyCodesCheck.h"
#include "UFuncoesCrypt.h"
#include "ULPRLibrary.Carmen.h"
#include "ULPRLibrary.OpenALPR.h"
#include "ULPRTestSeeds.h"
#include "URegistryTestSupport.h"
#include "UTConfig.h"

namespace roamlens {
namespace {

using namespace testkit;

// A fixed identifier, so its text form can be compared after travel.
const TTUID RequestA = TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFF");

class LPRNetworkCommands : public ::testing::Test {
protected:
  // Registration must come first, or the commands rebuilt by name in these tests could not be
  // made.
  void SetUp() override {
    EnsureRegistered(RegisterLPRNetworkCommands, TCommCommandLPRProcessSingleFrameResponse::ClassName);
  }
};

// An 8 by 4 picture with a horizontal colour gradient; its width 8 is checked after the JPEG round
// trip.
TLPRLicensePlateData SmallPlate(const std::string& Text) {
  TLPRLicensePlateData plate;
  plate.DateTime = TDateTime(46000.5);
  plate.Bitmap = TFastDIB(8, 4, 24);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) plate.Bitmap.SetPixel(x, y, TColorRGB{static_cast<uint8_t>(x * 20), 90, 140});
  plate.LicensePlate = Text;
  plate.Metadata.Country = "BR";
  plate.Metadata.Speed = 61;
  return plate;
}

// The flag and the width are checked after travel as proof the engine block was read into the
// OpenALPR class.
std::unique_ptr<TLPRConfigurationEngineData> SampleEngine() {
  auto engine = std::make_unique<TLPRConfigurationEngineDataOpenALPR>();
  engine->OpenALPRData.ClassifyVehicle = true;
  engine->Image.Resize.Width = 640;
  return engine;
}

TLPRServerConfig SampleServerConfig() {
  TLPRServerConfig config;
  config.General = {"lan", "secret", true};
  config.TCP.Port = 8611;
  config.TCP.SSL.UseSSL = true;
  config.TCP.SSL.Port = 8411;
  config.Sessions.BufferSize = 12;
  config.Sensors = {3, 4};
  return config;
}

// Every command of the set, filled, with the layout its block must have; the same blocks seed the
// fuzz target.
struct TCommandCase {
  // Makes a fresh command each call, so every test owns and may change its own.
  std::function<std::unique_ptr<TCommCommand>()> make;
  // An empty layout means the command writes no keys.
  const char* layout;
};

std::vector<TCommandCase> CommandCases() {
  const std::string OK = "OK:String";
  return {
      {[] { return std::make_unique<TCommCommandLPRLoginRequired>("n-1", "Banner 7.4"); }, "NOnce:String Version:String"},
      {[] { return std::make_unique<TCommCommandLPRLogin>(true, "admin", "c-2", "ABCDEF", "Banner 7.4"); },
       "Admin:String Username:String CNOnce:String Auth:String Version:String"},
      {[] { return std::make_unique<TCommCommandLPRLoginResponse>(TLPRServerAuthenticationLevel::lalControl, true); },
       "Level:String OK:String"},
      {[] { return std::make_unique<TCommCommandLPRPing>(); }, ""},
      {[] { return std::make_unique<TCommCommandLPRPong>(); }, ""},
      {[] { return std::make_unique<TCommCommandLPRGetServerHealth>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandLPRServerHealth>();
         c->ServerHealth = {55, 4096, 42.5};
         c->ServerInfo.Version.Version = "3.1";
         c->ServerInfo.UpTime = 77;
         c->ServerInfo.ServerType = TServerMasterSlaveType::msMaster;
         // A value past 32 bits, to prove the traffic counter travels whole.
         c->ServerInfo.Usage.OutputTraffic = 1LL << 40;
         return c;
       },
       "ServerHealth:Bytes ServerInfo:Bytes"},
      {[] { return std::make_unique<TCommCommandLPRGetServerConfig>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandLPRServerConfig>();
         c->ServerConfig = SampleServerConfig();
         c->NetworkNames = "lan\r\nwan";
         return c;
       },
       "ServerConfig:Bytes NetworkNames:String"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRSetServerConfig>();
         c->ServerConfig = SampleServerConfig();
         return c;
       },
       "ServerConfig:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRSetServerConfigResponse>();
         c->OK = true;
         return c;
       },
       "OK:String"},
      {[] { return std::make_unique<TCommCommandLPRResetAdminPassword>(); }, ""},
      {[] { return std::make_unique<TCommCommandLPRResetAdminPasswordResponse>(); }, "OK:String"},
      {[] { return std::make_unique<TCommCommandLPRGetAPIKeys>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandLPRAPIKeys>();
         c->Keys.Add({RequestA, "gate", "front gate", 4, "OpenALPR", true});
         return c;
       },
       "Keys:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRAddOrUpdateAPIKeys>();
         c->Keys.Add({RequestA, "gate", "", 1, "", false});
         c->Keys.Add({TTUID(), "yard", "", 2, "Carmen", true});
         return c;
       },
       "Keys:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRAddOrUpdateAPIKeysResponse>();
         c->RegistrationError = reObjectAlreadyExists;
         return c;
       },
       "RegistrationError:String"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRDeleteAPIKeys>();
         c->Keys = "gate,yard";
         return c;
       },
       "Keys:String"},
      {[] { return std::make_unique<TCommCommandLPRDeleteAPIKeysResponse>(); }, "RegistrationError:String"},
      {[] { return std::make_unique<TCommCommandLPRGetActiveSessions>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandLPRActiveSessions>();
         TLPRServerSessionStatus s;
         s.Name = "cam-1";
         // A frame count past 32 bits, same reason as the traffic counter.
         s.ProcessedFrames = 1LL << 33;
         s.FPS = 12;
         c->Sessions.Add(s);
         return c;
       },
       "Sessions:Bytes"},
      {[] {
         // Takes the engine object by reference; the temporary dies at the end of this statement.
         return std::make_unique<TCommCommandLPRCreateSession>("cam-1", TLPREngineType::lprOpenALPR, *SampleEngine());
       },
       "Name:String EngineType:Integer Data:Bytes"},
      {[] {
         return std::make_unique<TCommCommandLPRCreateSessionResponse>(
             "cam-1", TLPRCreateSessionResponseCode::crcErrorAPIKeyUsageMax, TLPRSessionError::lsDiscardedBufferFull);
       },
       "Name:String ResponseCode:String SessionErrorCode:String"},
      {[] { return std::make_unique<TCommCommandLPRDeleteSession>("cam-1"); }, "Name:String"},
      {[] { return std::make_unique<TCommCommandLPRDeleteSessionResponse>("cam-1", true); }, "Name:String OK:String"},
      {[] { return std::make_unique<TCommCommandLPRClearSessions>(); }, ""},
      {[] { return std::make_unique<TCommCommandLPRClearSessionsResponse>(true); }, "OK:String"},
      {[] { return std::make_unique<TCommCommandLPRSessionReady>("cam-1"); }, "Name:String"},
      {[] { return std::make_unique<TCommCommandLPRSessionInputData>("cam-1", 12.5, 3, TBytes{0, 1, 2, 0xFF}); },
       "Name:String Timestamp:Double FrameType:Integer FrameData:Bytes"},
      {[] {
         return std::make_unique<TCommCommandLPRSessionInputDataResponse>(
             "cam-1", TLPRSessionInputDataResponseCode::sidErrorFrameDiscarded, TLPRSessionError::lsErrorDecoding);
       },
       "Name:String ResponseCode:String SessionErrorCode:String"},
      {[] { return std::make_unique<TCommCommandLPRSessionRecognizeLicensePlate>("cam-1"); }, "Name:String"},
      {[] {
         return std::make_unique<TCommCommandLPRSessionExternalSensorControl>("cam-1",
                                                                              TLPRExternalSensorAction::lpesStop);
       },
       "Name:String Action:String"},
      {[] {
         return std::make_unique<TCommCommandLPRSessionProcessSingleFrame>("cam-1", RequestA, 9.25, 2, TBytes{7, 8});
       },
       "Name:String RequestID:String Timestamp:Double FrameType:Integer FrameData:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRLicensePlateData>();
         c->Name = "cam-1";
         c->Data = std::make_unique<TLPRLicensePlateData>(SmallPlate("ABC1D23"));
         return c;
       },
       "Name:String Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandLPRProcessSingleFrameResponse>();
         c->Name = "cam-1";
         c->RequestID = RequestA;
         c->ErrorCode = TLPRSessionError::lsLibraryError;
         c->PlateList = std::make_unique<TLPRLicensePlateDataList>();
         c->PlateList->Add(std::make_unique<TLPRLicensePlateData>(SmallPlate("XYZ9876")));
         return c;
       },
       "Name:String RequestID:String ErrorCode:Integer PlateList:Bytes"},
  };
}

// The table's order is the registration order the module must report.
TEST_F(LPRNetworkCommands, RegistersItsThirtyFiveClassesInTableOrder) {
  std::vector<std::string> names;
  for (const TCommandCase& c : CommandCases()) names.emplace_back(c.make()->CommandName());
  ASSERT_EQ(names.size(), 35u);
  // Checks the registration procedure registers exactly these names in this order.
  ExpectModuleRegistration<TLPRNetworkCommands>(RegisterLPRNetworkCommands,
                                                std::vector<std::string_view>(names.begin(), names.end()));
  // Checks the startup procedure adds the same registration.
  ExpectStartupAddsRegistration(RegisterLPRNetworkCommandsStartup, RegisterLPRNetworkCommands);
  // The registry's own order is by name; the procedure's order is checked by the first duplicate it
  // reports, which is the first class of the table.
  EXPECT_EQ(names.front(), "TCommCommandLPRLoginRequired");
  // The sixteenth row; pinned so rows cannot be moved around the middle unnoticed.
  EXPECT_EQ(names[15], "TCommCommandLPRAddOrUpdateAPIKeys");
}

// The plate pictures travel as JPEG, which a second encoding does not reproduce byte for byte: for
// the commands that carry plates the rebuilt command must load and write the same layout.
bool CarriesPlates(const TCommCommand& Command) {
  // Only these two commands carry plate pictures.
  return Command.CommandName() == TCommCommandLPRLicensePlateData::ClassName ||
         Command.CommandName() == TCommCommandLPRProcessSingleFrameResponse::ClassName;
}

TEST_F(LPRNetworkCommands, EveryCommandRoundTripsThroughTheFrameCodec) {
  ForEachListedRow<TLPRNetworkCommands>(CommandCases(), [](const TCommandCase& c) {
    const std::unique_ptr<TCommCommand> command = c.make();
    // Plate commands are compared by layout before and after a frame trip; the rest must
    // round-trip byte for byte through ExpectRoundTrip.
    if (CarriesPlates(*command)) {
      SCOPED_TRACE(std::string(command->CommandName()));
      EXPECT_EQ(Layout(SavedBlock(*command)), c.layout);
      TCommParams received;
      std::string name;
      const TBytes frame = EncodeCommandFrame(command->CommandName(), &command->GetParams());
      // A positive result is required for a decoded frame.
      ASSERT_GT(DecodeCommandFrame(frame.data(), frame.size(), name, received), 0);
      const std::unique_ptr<TCommCommand> rebuilt = CreateCommand(name);
      ASSERT_NE(rebuilt, nullptr);
      EXPECT_TRUE(rebuilt->LoadParams(received));
      EXPECT_EQ(Layout(SavedBlock(*rebuilt)), c.layout);
    } else {
      ExpectRoundTrip(*command, c.layout);
    }
    const std::string name(command->CommandName());
    // The same frame bytes feed the fuzz seed store under the command's name.
    WriteLPRSeed(TLPRSeedReader::ProcessingCommandFrame, name, EncodeCommandFrame(name, &command->GetParams()));
  });
}

TEST_F(LPRNetworkCommands, CreateSessionSendsTheEngineOrdinalAndRemakesItsClass) {
  TCommCommandLPRCreateSession sent("cam-1", TLPREngineType::lprOpenALPR, *SampleEngine());
  TCommParams params;
  ASSERT_TRUE(sent.SaveParams(params));
  // The engine travels as its ordinal; OpenALPR is 4.
  EXPECT_EQ(params.ReadIntegerParam("EngineType"), 4);

  const std::unique_ptr<TCommCommand> back = ThroughFrame(sent);
  auto& created = As<TCommCommandLPRCreateSession>(back);
  EXPECT_EQ(created.Name, "cam-1");
  EXPECT_EQ(created.EngineType, TLPREngineType::lprOpenALPR);
  ASSERT_NE(created.Data, nullptr);
  // The rebuilt Data must be the OpenALPR class holding the sent values, not a base object.
  auto* openalpr = dynamic_cast<TLPRConfigurationEngineDataOpenALPR*>(created.Data.get());
  ASSERT_NE(openalpr, nullptr);
  EXPECT_TRUE(openalpr->OpenALPRData.ClassifyVehicle);
  EXPECT_EQ(openalpr->Image.Resize.Width, 640);

  // A second load of another engine replaces the configuration object by that engine's class.
  TBlockBuilder carmen;
  // Drops EngineType and Data and appends ordinal 2, so the second load sees Carmen and no engine
  // block.
  carmen.From(SavedBlock(sent), {"EngineType", "Data"}).Integer("EngineType", 2);
  TCommParams carmenParams;
  carmen.Into(carmenParams);
  EXPECT_TRUE(created.LoadParams(carmenParams));
  EXPECT_EQ(created.EngineType, TLPREngineType::lprCarmen);
  // Loading replaced the OpenALPR object with a Carmen one even though no Data block came.
  EXPECT_EQ(typeid(*created.Data), typeid(TLPRConfigurationEngineDataCarmen));
}

TEST_F(LPRNetworkCommands, ResponseCodesTravelAsNamesAndTheSingleFrameErrorAsAnOrdinal) {
  TCommCommandLPRCreateSessionResponse created("cam-1", TLPRCreateSessionResponseCode::crcOK, TLPRSessionError::lsOK);
  TCommParams p1;
  ASSERT_TRUE(created.SaveParams(p1));
  // Both session reply codes travel as member names in Strings.
  EXPECT_EQ(p1.ReadStringParam("ResponseCode"), "crcOK");
  EXPECT_EQ(p1.ReadStringParam("SessionErrorCode"), "lsOK");

  TCommCommandLPRSessionInputDataResponse input("cam-1", TLPRSessionInputDataResponseCode::sidErrorSessionNotFound,
                                                TLPRSessionError::lsNotInitialized);
  TCommParams p2;
  ASSERT_TRUE(input.SaveParams(p2));
  EXPECT_EQ(p2.ReadStringParam("ResponseCode"), "sidErrorSessionNotFound");
  EXPECT_EQ(p2.ReadStringParam("SessionErrorCode"), "lsNotInitialized");

  TCommCommandLPRProcessSingleFrameResponse single;
  single.Name = "cam-1";
  single.RequestID = RequestA;
  single.ErrorCode = TLPRSessionError::lsDiscardedBufferFull;
  TCommParams p3;
  ASSERT_TRUE(single.SaveParams(p3));
  // The single-frame error instead travels as an Integer ordinal: lsDiscardedBufferFull is 7.
  EXPECT_EQ(p3.ReadIntegerParam("ErrorCode"), 7);
  EXPECT_EQ(p3.ReadStringParam("RequestID"), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

// A code that is missing or names no member keeps the success default but is recorded as not
// valid, in both session replies; a valid pair is recorded as such on a command that held a bad one.
TEST_F(LPRNetworkCommands, AReplyCodeThatNamesNoMemberIsRecordedAsNotValid) {
  // Names match in any case, but a member of the other reply's code or of another enum is refused;
  // the last field is the expected validity.
  const std::vector<TReplyCodeCase> cases = {
      {"both named", "crcErrorAPIKeyNotFound", "sidErrorFrameDiscarded", "lsLibraryError", true},
      {"names in other case", "CRCOK", "SIDOK", "lsok", true},
      {"unknown response", "crcBogus", "sidBogus", "lsOK", false},
      {"the other reply's member", "sidOK", "crcOK", "lsOK", false},
      {"an analytics member", "crcOK", "sidOK", "seOK", false},
      {"unknown error", "crcOK", "sidOK", "lsBogus", false},
      {"missing response", nullptr, nullptr, "lsOK", false},
      {"empty error", "crcOK", "sidOK", "", false},
      {"missing error", "crcOK", "sidOK", nullptr, false},
      {"both missing", nullptr, nullptr, nullptr, false},
  };
  // The three names are the success defaults each command keeps when its code is refused.
  CheckReplyCodeValidity<TCommCommandLPRCreateSessionResponse, TCommCommandLPRSessionInputDataResponse>(
      cases, "crcOK", "sidOK", "lsOK");
}

TEST_F(LPRNetworkCommands, SingleFrameResponseCarriesAPlateListOnlyWhenItHasOne) {
  TCommCommandLPRProcessSingleFrameResponse without;
  without.Name = "cam-1";
  without.RequestID = RequestA;
  // With no list the PlateList key is left out entirely.
  EXPECT_EQ(Layout(SavedBlock(without)), "Name:String RequestID:String ErrorCode:Integer");

  // A command that held a list before loads a response without one: afterwards it holds none.
  TCommCommandLPRProcessSingleFrameResponse target;
  // A list is set beforehand so the load below must clear it.
  target.PlateList = std::make_unique<TLPRLicensePlateDataList>();
  TCommParams params;
  params.Deserialize(SavedBlock(without));
  EXPECT_TRUE(target.LoadParams(params));
  EXPECT_EQ(target.PlateList, nullptr);
  EXPECT_EQ(target.RequestID, RequestA);

  TCommCommandLPRProcessSingleFrameResponse with;
  with.Name = "cam-1";
  with.PlateList = std::make_unique<TLPRLicensePlateDataList>();
  with.PlateList->Add(std::make_unique<TLPRLicensePlateData>(SmallPlate("ONE")));
  with.PlateList->Add(std::make_unique<TLPRLicensePlateData>(SmallPlate("TWO")));
  // Two plates go through a frame; order, text and picture width must survive.
  const std::unique_ptr<TCommCommand> back = ThroughFrame(with);
  auto& loaded = As<TCommCommandLPRProcessSingleFrameResponse>(back);
  ASSERT_NE(loaded.PlateList, nullptr);
  ASSERT_EQ(loaded.PlateList->Count(), 2);
  EXPECT_EQ(loaded.PlateList->Object(1)->LicensePlate, "TWO");
  EXPECT_EQ(loaded.PlateList->Object(1)->Bitmap.Width(), 8);
}

TEST_F(LPRNetworkCommands, OKReadsFromStringAndFromBoolean) {
  struct Case {
    const char* name;
    std::function<void(TBlockBuilder&)> ok;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"String True", [](TBlockBuilder& b) { b.String("OK", "True"); }, true},
      {"String true, any case", [](TBlockBuilder& b) { b.String("OK", "true"); }, true},
      {"String False", [](TBlockBuilder& b) { b.String("OK", "False"); }, false},
      {"Boolean true", [](TBlockBuilder& b) { b.Boolean("OK", true); }, true},
      {"Boolean false", [](TBlockBuilder& b) { b.Boolean("OK", false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBlockBuilder block;
    block.String("Level", "lalAdmin");
    c.ok(block);
    TCommParams params;
    block.Into(params);
    TCommCommandLPRLoginResponse login;
    // The opposite value is set first, so only a real read can make the check pass.
    login.OK = !c.expected;
    login.LoadParams(params);
    EXPECT_EQ(login.OK, c.expected);
    // OKGiven records that a readable OK was present.
    EXPECT_TRUE(login.OKGiven);
    EXPECT_EQ(login.Level, TLPRServerAuthenticationLevel::lalAdmin);

    TBlockBuilder deleted;
    deleted.String("Name", "cam-1");
    c.ok(deleted);
    TCommParams deletedParams;
    deleted.Into(deletedParams);
    TCommCommandLPRDeleteSessionResponse response;
    response.OK = !c.expected;
    response.LoadParams(deletedParams);
    EXPECT_EQ(response.OK, c.expected);
    EXPECT_EQ(response.Name, "cam-1");
  }
}

TEST_F(LPRNetworkCommands, ALoginAnswerWithoutAReadableOKSaysNothing) {
  for (const char* text : {"", "yes"}) {
    SCOPED_TRACE(text);
    TBlockBuilder block;
    block.String("Level", "lalControl");
    // The empty entry leaves the OK key out; "yes" is present but is neither true nor false.
    if (*text) block.String("OK", text);
    TCommParams params;
    block.Into(params);
    TCommCommandLPRLoginResponse login;
    login.LoadParams(params);
    EXPECT_FALSE(login.OKGiven);
  }
}

TEST_F(LPRNetworkCommands, FramesWithoutTheRequiredParametersFail) {
  // Carmen type with a base-class engine object; the Data block is later dropped to show the class
  // follows EngineType.
  TCommCommandLPRCreateSession session("cam-1", TLPREngineType::lprCarmen, TLPRConfigurationEngineData());
  TCommCommandLPRLicensePlateData plate;
  plate.Name = "cam-1";
  plate.Data = std::make_unique<TLPRLicensePlateData>(SmallPlate("P"));
  TCommCommandLPRProcessSingleFrameResponse single;
  single.Name = "cam-1";
  single.RequestID = RequestA;
  TCommCommandLPRSessionInputData input("cam-1", 1.5, 2, TBytes{1});

  struct Case {
    const char* name;
    const TCommCommand* command;
    std::string_view without;
  };
  const std::vector<Case> cases = {
      {"session without Name", &session, "Name"},
      {"session without EngineType", &session, "EngineType"},
      {"plate without Name", &plate, "Name"},
      {"single frame without Name", &single, "Name"},
      {"single frame without ErrorCode", &single, "ErrorCode"},
      {"single frame without RequestID", &single, "RequestID"},
      {"input without Timestamp", &input, "Timestamp"},
      {"input without FrameType", &input, "FrameType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBlockBuilder block;
    // Copies the saved block without the one key, so each case misses exactly one required key.
    block.From(SavedBlock(*c.command), {c.without});
    TCommParams params;
    block.Into(params);
    // A command made by the registry, not the one that saved, so nothing it held before can mask a
    // failed read.
    const std::unique_ptr<TCommCommand> fresh = CreateCommand(c.command->CommandName());
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->LoadParams(params));
  }

  // The optional blocks may be missing: the objects are made and read as empty ones.
  TBlockBuilder noData;
  // Data is optional: without it the load succeeds and the object is made for the Carmen type.
  noData.From(SavedBlock(session), {"Data"});
  TCommParams noDataParams;
  noData.Into(noDataParams);
  TCommCommandLPRCreateSession loaded;
  EXPECT_TRUE(loaded.LoadParams(noDataParams));
  ASSERT_NE(loaded.Data, nullptr);
  EXPECT_EQ(typeid(*loaded.Data), typeid(TLPRConfigurationEngineDataCarmen));
}

TEST_F(LPRNetworkCommands, AnEngineOrdinalOutsideTheEnginesFailsAndKeepsTheEngineType) {
  // Ordinals past the last engine, negative or huge, all fail.
  for (int32_t ordinal : {5, -1, 255, 1 << 30}) {
    SCOPED_TRACE(ordinal);
    TBlockBuilder block;
    block.String("Name", "cam-1").Integer("EngineType", ordinal).Bytes("Data", SampleEngine()->Serialize());
    TCommParams params;
    block.Into(params);
    TCommCommandLPRCreateSession command;
    command.EngineType = TLPREngineType::lprKapta;
    EXPECT_FALSE(command.LoadParams(params));
    // EngineType keeps its prior value, and Data is a base-class object rather than one read from
    // the OpenALPR block.
    EXPECT_EQ(command.EngineType, TLPREngineType::lprKapta);
    ASSERT_NE(command.Data, nullptr);
    EXPECT_EQ(typeid(*command.Data), typeid(TLPRConfigurationEngineData));
  }
}

TEST_F(LPRNetworkCommands, AnErrorOrdinalThatNamesNoResultNeverReadsAsSuccess) {
  // None of these ordinals names a session result; the code must end at lsError, never lsOK.
  for (int32_t ordinal : {3, -1, 8, 1 << 20}) {
    SCOPED_TRACE(ordinal);
    TBlockBuilder block;
    block.String("Name", "cam-1").String("RequestID", RequestA.ToString()).Integer("ErrorCode", ordinal);
    TCommParams params;
    block.Into(params);
    TCommCommandLPRProcessSingleFrameResponse command;
    EXPECT_FALSE(command.LoadParams(params));
    EXPECT_EQ(command.ErrorCode, TLPRSessionError::lsError);
  }
  // Text that is no identifier is refused as well.
  TBlockBuilder block;
  // Ordinal 0 with text that is no identifier still fails, so the identifier is checked on its
  // own.
  block.String("Name", "cam-1").String("RequestID", "not an id").Integer("ErrorCode", 0);
  TCommParams params;
  block.Into(params);
  TCommCommandLPRProcessSingleFrameResponse command;
  EXPECT_FALSE(command.LoadParams(params));
}

TEST_F(LPRNetworkCommands, CommandsMadeByTheRegistryHoldNoObjectAndRefuseToSave) {
  // Registry-made commands of these classes hold no object, so SaveParams fails and writes no key.
  for (std::string_view name : {TCommCommandLPRCreateSession::ClassName, TCommCommandLPRLicensePlateData::ClassName}) {
    SCOPED_TRACE(std::string(name));
    const std::unique_ptr<TCommCommand> made = CreateCommand(name);
    ASSERT_NE(made, nullptr);
    TCommParams params;
    EXPECT_FALSE(made->SaveParams(params));
    EXPECT_EQ(params.Count(), 0u);
  }
  const std::unique_ptr<TCommCommand> response = CreateCommand(TCommCommandLPRProcessSingleFrameResponse::ClassName);
  // A registry-made single-frame response starts with no plate list.
  EXPECT_EQ(As<TCommCommandLPRProcessSingleFrameResponse>(response).PlateList, nullptr);
}

TEST(LPRLoginDigest, HashesTheKeyTheSeparatorAndTheNonceHash) {
  // The inner hash covers the server nonce followed by the client nonce, with no separator between
  // them.
  const std::string inner = TCrypt::Hash("server-nonceclient-nonce");
  // The outer hash covers the key, then the separator, then the inner hash.
  EXPECT_EQ(LPRLoginAuth("key-1", "#$", "server-nonce", "client-nonce"), TCrypt::Hash("key-1#$" + inner));
  // Known answer, computed apart from this code: MD5("key-1#$" + MD5("server-nonceclient-nonce")),
  // both in upper-case hexadecimal.
  EXPECT_EQ(LPRLoginAuth("key-1", "#$", "server-nonce", "client-nonce"), "1715218B81086776820B2D30102C1C03");
  // Upper-case MD5 hexadecimal.
  EXPECT_EQ(TCrypt::Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // Swapping the separator's characters changes the digest, so its order counts.
  EXPECT_NE(LPRLoginAuth("key-1", "#$", "server-nonce", "client-nonce"),
            LPRLoginAuth("key-1", "$#", "server-nonce", "client-nonce"));
}

class LPRLoginSeparatorSetting : public testing_support::RegistryTest {};

// With nothing stored the separator reads as empty; after a value is written under the key it
// reads back exactly.
TEST_F(LPRLoginSeparatorSetting, IsEmptyUntilConfigured) {
  EXPECT_EQ(ReadLPRLoginSeparator(), "");
  TConfig config(TConfigType::ctRegistry);
  ASSERT_TRUE(config.Open(LPRLoginSeparatorKey, true));
  config.WriteString(LPRLoginSeparatorValue, "~|");
  config.Close();
  EXPECT_EQ(ReadLPRLoginSeparator(), "~|");
}

}  // namespace
}  // namespace roamlens
