/*
 * Tests the LPR configuration library: engine configuration objects made per engine type, their
 * nested section blocks, partial and damaged input, the OpenALPR extra block, Assign and
 * AnalyzeDiff, and the record form of configuration records, lists, options, statuses, cameras and
 * the feature set. FillEngine moves every engine field away from its default, so a test can tell a
 * value read from a block from one reset by defaults. Layout renders a block as ordered
 * "Name:Type" pairs, so each expected layout pins both the key names and their order.
 * TBlockBuilder copies a block while leaving out the listed keys and then appends new ones, which
 * is how the damaged inputs are built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "ULPRLibrary.Carmen.h"
#include "ULPRLibrary.NeuralLabs.h"
#include "ULPRLibrary.OpenALPR.h"
#include "ULPRLibrary.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TBlockBuilder;

// Counts newline characters only, so the "before\r\n" prefix plus one diff line counts as 2.
size_t Lines(const std::string& Text) { return static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')); }

// SetDefaults runs first so the event's other fields hold known values before the name and type
// are set.
TEventData SampleEvent(const std::string& Name) {
  TEventData e;
  e.SetDefaults();
  e.EventName = Name;
  e.EventType = 7;
  return e;
}

// Every field away from its default.
void FillEngine(TLPRConfigurationEngineData& E) {
  // Resetting first makes the result the same whether the object arrives zeroed from Create or
  // already filled.
  E.SetDefaults();
  E.Sensor.SensorType = TLPRSensorType::lptrExternal;
  E.Sensor.Events = {SampleEvent("gate"), SampleEvent("barrier")};
  E.Image.Resize = {true, 640, 360};
  E.Image.Crop.Activate = true;
  E.Image.Crop.Data = {1920, 1080, Rect(10, 20, 300, 400)};
  E.Image.ROI.Activate = true;
  // Negative coordinates are checked after the round trip, so the rectangle must keep its signs.
  E.Image.ROI.Data = {1920, 1080, Rect(-1, -2, 3, 4)};
  E.Options.TriggerUnrecognizedLicensePlates = true;
  E.Options.RetriggerPlates = {30, 70};
  E.Options.Advanced = {60, 900, 2000, 7, 8, 90};
  // The mask text reappears in the AnalyzeDiff case "the plate mask" as the old value.
  E.PlateAttributes = {true, "AA-99-AA", true, true, 5, 8};
}

// Create picks the class from the engine type, and only the OpenALPR class adds a fifth top-level
// block.
TEST(LPRLibrary, EngineClassesFollowTheEngineAndStartZeroed) {
  // isClass checks the exact dynamic class; layout is the expected top-level key order after
  // FillEngine.
  struct Case {
    TLPREngineType engine;
    std::function<bool(const TLPRConfigurationEngineData&)> isClass;
    std::string layout;
  };
  // The four base sections; every engine class writes them in this order.
  const std::string base = "SNS:Bytes IMG:Bytes OPT:Bytes PAT:Bytes";
  const std::vector<Case> cases = {
      {TLPREngineType::lprNone, [](const auto& e) { return typeid(e) == typeid(TLPRConfigurationEngineData); }, base},
      {TLPREngineType::lprKapta, [](const auto& e) { return typeid(e) == typeid(TLPRConfigurationEngineData); }, base},
      {TLPREngineType::lprCarmen, [](const auto& e) { return typeid(e) == typeid(TLPRConfigurationEngineDataCarmen); },
       base},
      {TLPREngineType::lprNeuralLabs,
       [](const auto& e) { return typeid(e) == typeid(TLPRConfigurationEngineDataNeuralLabs); }, base},
      {TLPREngineType::lprOpenALPR,
       [](const auto& e) { return typeid(e) == typeid(TLPRConfigurationEngineDataOpenALPR); },
       base + " OpenALPRData:Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumToName(c.engine)));
    // Objects from Create start zeroed, not defaulted: Resize.Width is 0 here, while SetDefaults
    // would give 320.
    std::unique_ptr<TLPRConfigurationEngineData> engine = TLPRConfigurationEngineData::Create(c.engine);
    EXPECT_TRUE(c.isClass(*engine));
    EXPECT_EQ(engine->Image.Resize.Width, 0);
    EXPECT_EQ(engine->Options.RetriggerPlates.RetriggerHoldoff, 0);
    FillEngine(*engine);
    const TBytes block = engine->Serialize();
    EXPECT_EQ(Layout(block), c.layout);
    // Reading back into an object of the same class; serializing it again must give the identical
    // bytes, so no field is lost or reordered.
    std::unique_ptr<TLPRConfigurationEngineData> back = TLPRConfigurationEngineData::Create(c.engine);
    EXPECT_TRUE(back->Deserialize(block));
    EXPECT_EQ(back->Serialize(), block);
    EXPECT_EQ(back->Sensor.Events.size(), 2u);
    EXPECT_EQ(back->Image.ROI.Data.Rect, Rect(-1, -2, 3, 4));
  }

  // The section blocks, key by key.
  TLPRConfigurationEngineData engine;
  // A plain base object, so the layout checks below cover only the four shared sections.
  FillEngine(engine);
  TCommParams params;
  // Each section is itself a serialized block and must be decoded again before its keys can be
  // read.
  params.Deserialize(engine.Serialize());
  EXPECT_EQ(Layout(params.ReadBytesParam("SNS")), "SNT:Integer EVT:Bytes");
  const TBytes image = params.ReadBytesParam("IMG");
  EXPECT_EQ(Layout(image), "RSZ:Bytes CRP:Bytes ROI:Bytes");
  TCommParams imageParams;
  imageParams.Deserialize(image);
  EXPECT_EQ(Layout(imageParams.ReadBytesParam("RSZ")), "ACT:Boolean WID:Integer HEI:Integer");
  // The crop block nests a second block under the same key "CRP", holding the reference size and
  // the rectangle.
  TCommParams crop;
  crop.Deserialize(imageParams.ReadBytesParam("CRP"));
  EXPECT_EQ(Layout(crop), "ACT:Boolean CRP:Bytes");
  EXPECT_EQ(Layout(crop.ReadBytesParam("CRP")), "RWI:Integer RHE:Integer RCT:Bytes");
  const TBytes options = params.ReadBytesParam("OPT");
  EXPECT_EQ(Layout(options), "TULP:Boolean RLP:Bytes ADV:Bytes");
  TCommParams optionParams;
  optionParams.Deserialize(options);
  EXPECT_EQ(Layout(optionParams.ReadBytesParam("RLP")), "RTT:Integer RTS:Integer");
  EXPECT_EQ(Layout(optionParams.ReadBytesParam("ADV")),
            "PSR:Integer GTC:Integer GTM:Integer PMH:Integer PMV:Integer MDS:Integer");
  EXPECT_EQ(Layout(params.ReadBytesParam("PAT")),
            "UCM:Boolean CMK:String CMD:Boolean UCC:Boolean CCM:Integer CCX:Integer");
}

// The values SetDefaults gives; Options=false skips the retrigger pair for a case whose block sets
// them.
void ExpectDefaults(const TLPRConfigurationEngineData& E, bool Options = true) {
  EXPECT_EQ(E.Sensor.SensorType, TLPRSensorType::lptrVirtual);
  EXPECT_FALSE(E.Image.Resize.Activate);
  EXPECT_EQ(E.Image.Resize.Width, 320);
  EXPECT_EQ(E.Image.Resize.Height, 240);
  EXPECT_FALSE(E.Image.ROI.Activate);
  EXPECT_EQ(E.Image.ROI.Data.Rect, TRect());
  if (Options) {
    EXPECT_EQ(E.Options.RetriggerPlates.RetriggerHoldoff, 60);
    EXPECT_EQ(E.Options.RetriggerPlates.RetriggerHoldoffSimilarity, 15);
  }
  EXPECT_EQ(E.Options.Advanced.PlateSimilarityRatio, 50);
  EXPECT_EQ(E.Options.Advanced.PlateGroupTimeClose, 1000);
  EXPECT_EQ(E.Options.Advanced.PlateGroupTimeMax, 1500);
  EXPECT_EQ(E.Options.Advanced.PlatePositionMarginH, 5);
  EXPECT_EQ(E.Options.Advanced.PlatePositionMarginV, 5);
  EXPECT_EQ(E.Options.Advanced.MotionSensitivity, 80);
  EXPECT_FALSE(E.PlateAttributes.UseCharMask);
  EXPECT_EQ(E.PlateAttributes.CharCountMax, 0);
}

// Each case starts from a filled engine, so a field found at its default proves Deserialize reset
// it before reading.
TEST(LPRLibrary, EngineBlockEdgeCases) {
  TLPRConfigurationEngineData filled;
  FillEngine(filled);
  TCommParams filledParams;
  filledParams.Deserialize(filled.Serialize());
  const TBytes options = filledParams.ReadBytesParam("OPT");
  const TBytes image = filledParams.ReadBytesParam("IMG");
  TCommParams imageParams;
  imageParams.Deserialize(image);
  // A rectangle block with only three Integer keys, so reading it as a rectangle fails.
  const TBytes brokenRect = TBlockBuilder().Integer("Left", 1).Integer("Top", 2).Integer("Right", 3).Block();
  const TBytes brokenCrop =
      TBlockBuilder()
          .Boolean("ACT", true)
          .Bytes("CRP", TBlockBuilder().Integer("RWI", 640).Integer("RHE", 480).Bytes("RCT", brokenRect).Block())
          .Block();
  // Keeps RSZ from the real image block, then puts the broken crop and the real ROI back, keeping
  // the order RSZ CRP ROI.
  const TBytes brokenImage = TBlockBuilder().From(image, {"CRP", "ROI"}).Bytes("CRP", brokenCrop).Bytes("ROI", imageParams.ReadBytesParam("ROI")).Block();

  struct Case {
    const char* name;
    TBytes block;
    bool result;
    std::function<void(const TLPRConfigurationEngineData&)> check;
  };
  // Empty bytes and an empty block both succeed and leave pure defaults.
  const std::vector<Case> cases = {
      {"empty bytes", TBytes{}, true, [](const auto& e) { ExpectDefaults(e); }},
      {"an empty block", TCommParams().Serialize(), true, [](const auto& e) { ExpectDefaults(e); }},
      {"options without the advanced block",
       TBlockBuilder().Bytes("OPT", TBlockBuilder().From(options, {"ADV"}).Block()).Block(), true,
       [](const auto& e) {
         // Only OPT is present without ADV: its two read values hold, and every other field,
         // Advanced included, is at its default.
         EXPECT_TRUE(e.Options.TriggerUnrecognizedLicensePlates);
         EXPECT_EQ(e.Options.RetriggerPlates.RetriggerHoldoff, 30);
         EXPECT_EQ(e.Options.RetriggerPlates.RetriggerHoldoffSimilarity, 70);
         ExpectDefaults(e, false);
       }},
      {"a crop rectangle lacking an Integer",
       TBlockBuilder().From(filled.Serialize(), {"IMG"}).Bytes("IMG", brokenImage).Block(), false,
       [](const auto& e) {
         // The result is false, yet what was read before the broken crop is kept.
         EXPECT_EQ(e.Sensor.SensorType, TLPRSensorType::lptrExternal);  // read before the image
         EXPECT_TRUE(e.Image.Resize.Activate);
         EXPECT_TRUE(e.Image.Crop.Activate);
         // ROI, options and plate attributes were not read.
         EXPECT_FALSE(e.Image.ROI.Activate);
         EXPECT_EQ(e.Image.ROI.Data.Rect, TRect());
         // These hold their defaults rather than FillEngine's values, so reading stopped at the
         // crop after the defaults were applied.
         EXPECT_FALSE(e.Options.TriggerUnrecognizedLicensePlates);
         EXPECT_EQ(e.Options.RetriggerPlates.RetriggerHoldoff, 60);
         EXPECT_EQ(e.Options.Advanced.MotionSensitivity, 80);
         EXPECT_FALSE(e.PlateAttributes.UseCharMask);
         EXPECT_EQ(e.PlateAttributes.CharMask, "");
       }},
      {"a sensor ordinal past the members",
       TBlockBuilder().Bytes("SNS", TBlockBuilder().Integer("SNT", 3).Block()).Block(), true,
       [](const auto& e) { EXPECT_EQ(e.Sensor.SensorType, TLPRSensorType::lptrVirtual); }},
      {"a negative sensor ordinal", TBlockBuilder().Bytes("SNS", TBlockBuilder().Integer("SNT", -1).Block()).Block(),
       true, [](const auto& e) { EXPECT_EQ(e.Sensor.SensorType, TLPRSensorType::lptrVirtual); }},
      {"a physical sensor", TBlockBuilder().Bytes("SNS", TBlockBuilder().Integer("SNT", 1).Block()).Block(), true,
       [](const auto& e) { EXPECT_EQ(e.Sensor.SensorType, TLPRSensorType::lptrPhysical); }},
      {"events announced but missing",
       TBlockBuilder().Bytes("SNS", TBlockBuilder().Integer("SNT", 2).Bytes("EVT", TBlockBuilder().Integer("CO", 1000).Block()).Block()).Block(),
       false,
       [](const auto& e) {
         // The block announces 1000 events with no records: reading fails after the sensor type
         // (ordinal 2) is set, no event is kept, and the image section is never read.
         EXPECT_EQ(e.Sensor.SensorType, TLPRSensorType::lptrExternal);
         EXPECT_TRUE(e.Sensor.Events.empty());
         EXPECT_EQ(e.Image.Resize.Width, 320);
       }},
  };
  // A fresh filled engine per case so no case sees another's leftovers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLPRConfigurationEngineData engine;
    FillEngine(engine);
    EXPECT_EQ(engine.Deserialize(c.block), c.result);
    c.check(engine);
  }
}

// The OpenALPR block follows the four base sections and carries its flag as text.
TEST(LPRLibrary, OpenALPRSettingsTravelAfterTheBaseSections) {
  TLPRConfigurationEngineDataOpenALPR engine;
  engine.SetDefaults();
  engine.OpenALPRData.ClassifyVehicle = true;
  TCommParams params;
  params.Deserialize(engine.Serialize());
  // Five top-level blocks; index 4 is the fifth, after SNS, IMG, OPT and PAT.
  ASSERT_EQ(params.Count(), 5u);
  EXPECT_EQ(params.Param(4).Name(), "OpenALPRData");
  TCommParams specific;
  specific.Deserialize(params.ReadBytesParam("OpenALPRData"));
  // The flag is a String "True", not a Boolean, unlike the base sections' flags.
  EXPECT_EQ(Layout(specific), "ClassifyVehicle:String");
  EXPECT_EQ(specific.ReadStringParam("ClassifyVehicle"), "True");

  TLPRConfigurationEngineDataOpenALPR back;
  ASSERT_TRUE(back.Deserialize(engine.Serialize()));
  EXPECT_TRUE(back.OpenALPRData.ClassifyVehicle);

  // Read straight, without the defaults Deserialize applies first.
  struct Case {
    const char* name;
    TBytes block;
    bool result;
  };
  // EVT announces one record whose REC0 block is empty, so reading the sensor fails.
  const TBytes badSensor =
      TBlockBuilder().Bytes("EVT", TBlockBuilder().Integer("CO", 1).Bytes("REC0", TBytes{}).Block()).Block();
  const std::vector<Case> cases = {
      {"a sensor that fails", TBlockBuilder().Bytes("SNS", badSensor).Bytes("OpenALPRData", specific.Serialize()).Block(),
       false},
      {"no OpenALPR block", TBlockBuilder().From(engine.Serialize(), {"OpenALPRData"}).Block(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLPRConfigurationEngineDataOpenALPR target;
    target.SetDefaults();
    target.OpenALPRData.ClassifyVehicle = true;
    TCommParams block;
    block.Deserialize(c.block);
    EXPECT_EQ(target.ReadParams(block), c.result);
    // With no OpenALPR block ReadParams leaves the flag as it was rather than resetting it.
    EXPECT_TRUE(target.OpenALPRData.ClassifyVehicle);
  }
}

TEST(LPRLibrary, AssignAndAnalyzeDiff) {
  TLPRConfigurationEngineDataOpenALPR old;
  FillEngine(old);
  old.OpenALPRData.ClassifyVehicle = false;

  TLPRConfigurationEngineDataOpenALPR copy;
  // Assign from the same class copies everything, the OpenALPR block included, so the bytes match.
  copy.Assign(old);
  EXPECT_EQ(copy.Serialize(), old.Serialize());

  // From another engine's class the own OpenALPR settings stay.
  TLPRConfigurationEngineDataCarmen carmen;
  carmen.SetDefaults();
  copy.OpenALPRData.ClassifyVehicle = true;
  // Assign from the Carmen class copies the base fields (Resize.Width drops from 640 to Carmen's
  // default 320) and leaves ClassifyVehicle alone.
  copy.Assign(carmen);
  EXPECT_TRUE(copy.OpenALPRData.ClassifyVehicle);
  EXPECT_EQ(copy.Image.Resize.Width, 320);

  // lines is how many lines AnalyzeDiff must append; mentions is text one of them must contain.
  struct Case {
    const char* name;
    std::function<void(TLPRConfigurationEngineDataOpenALPR&)> change;
    size_t lines;
    const char* mentions;
  };
  // A change only to the sensor events yields no line, so AnalyzeDiff does not compare the event
  // list.
  const std::vector<Case> cases = {
      {"equal", [](auto&) {}, 0, nullptr},
      {"only the sensor events", [](auto& n) { n.Sensor.Events.push_back(SampleEvent("extra")); }, 0, nullptr},
      {"only ClassifyVehicle", [](auto& n) { n.OpenALPRData.ClassifyVehicle = true; }, 1, "ClassifyVehicle: False -> True"},
      {"a crop edge", [](auto& n) { n.Image.Crop.Data.RefWidth = 1280; }, 1, "Crop.Data.RefWidth: 1920 -> 1280"},
      {"the plate mask", [](auto& n) { n.PlateAttributes.CharMask = "99"; }, 1, "CharMask: AA-99-AA -> 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLPRConfigurationEngineDataOpenALPR changed;
    changed.Assign(old);
    c.change(changed);
    // AnalyzeDiff appends to the string it is given; the prefix must survive at the start.
    std::string diff = "before\r\n";
    old.AnalyzeDiff(changed, diff);
    EXPECT_EQ(Lines(diff), 1 + c.lines) << diff;
    EXPECT_EQ(diff.rfind("before\r\n", 0), 0u);
    if (c.mentions) {
      EXPECT_NE(diff.find(c.mentions), std::string::npos) << diff;
    }
  }
}

// Fills every record field, nested blocks and credentials included, for the record-form checks.
TLPRConfigurationData SampleConfiguration() {
  TLPRConfigurationData c;
  c.Active = true;
  c.Name = "Gate LPR";
  c.Description = "north gate";
  c.Camera = "Gate";
  c.ProcessingType = TLPRProcessingType::lpEdgeServer;
  c.ServerData = {"High", "LAN", true, "key-1", TLPREngineType::lprOpenALPR,
                  {TLPRActivationType::laConditionalByPreset, {3}}};
  c.EdgeServerData.ServerType = "EdgeBox";
  c.EdgeServerData.Version = "2.0";
  c.EdgeServerData.Address = "192.0.2.7";
  c.EdgeServerData.Port = 8443;
  c.EdgeServerData.UseSSL = true;
  c.EdgeServerData.User = TSafeString::FromText("operator");
  // This password text is searched for in the serialized bytes below and must not appear there.
  c.EdgeServerData.Password = TSafeString::FromText("pl4te-Secret");
  c.EdgeServerData.CameraID = "cam-9";
  TLPRConfigurationEngineDataOpenALPR engine;
  FillEngine(engine);
  c.EngineData = engine.Serialize();
  c.OperationSchedule = {1, 2, 3};
  c.SurroundingCameras = "Yard";
  c.UserRights = "r";
  c.UserGroupRights = "g";
  c.Events.Communication.Failure = {true, 30, true, {{9, 8}, {"admins", "bob"}}};
  c.Events.Communication.Restored = {true, true, {{7}, {"ops", ""}}};
  return c;
}

// Record form: field names are the keys, booleans and enum values travel as their names in
// Strings, nested records as Bytes.
TEST(LPRLibrary, ConfigurationRecordsTravelInTheRecordForm) {
  const TLPRConfigurationData config = SampleConfiguration();
  const TBytes block = config.Serialize();
  TCommParams params;
  params.Deserialize(block);
  EXPECT_EQ(Layout(params),
            "Active:String Name:String Description:String Camera:String ProcessingType:String ServerData:Bytes "
            "EdgeServerData:Bytes EngineData:Bytes OperationSchedule:Bytes SurroundingCameras:String "
            "UserRights:String UserGroupRights:String Events:Bytes");
  EXPECT_EQ(params.ReadStringParam("Active"), "True");
  EXPECT_EQ(params.ReadStringParam("ProcessingType"), "lpEdgeServer");
  TCommParams server;
  server.Deserialize(params.ReadBytesParam("ServerData"));
  EXPECT_EQ(Layout(server), "MediaProfile:String Network:String UseSSL:String APIKey:String Engine:String Activation:Bytes");
  EXPECT_EQ(server.ReadStringParam("Engine"), "lprOpenALPR");
  TCommParams edge;
  edge.Deserialize(params.ReadBytesParam("EdgeServerData"));
  EXPECT_EQ(Layout(edge), "ServerType:String Version:String Address:String Port:Integer UseSSL:String User:String "
                          "Password:String CameraID:String");
  // Neither the Password value nor any run of the bytes holds the plain text; end minus one drops
  // the literal's terminating NUL.
  EXPECT_NE(edge.ReadStringParam("Password"), "pl4te-Secret");
  EXPECT_EQ(std::search(block.begin(), block.end(), std::begin("pl4te-Secret"), std::end("pl4te-Secret") - 1),
            block.end());
  TCommParams failure;
  {
    TCommParams events, communication;
    events.Deserialize(params.ReadBytesParam("Events"));
    communication.Deserialize(events.ReadBytesParam("Communication"));
    EXPECT_EQ(Layout(communication), "Failure:Bytes Restored:Bytes");
    failure.Deserialize(communication.ReadBytesParam("Failure"));
  }
  EXPECT_EQ(Layout(failure), "Activate:String FailureTime:Integer Retrigger:String EventActions:Bytes");
  TCommParams actions;
  actions.Deserialize(failure.ReadBytesParam("EventActions"));
  EXPECT_EQ(Layout(actions), "Actions:Bytes Receivers:Bytes");
  EXPECT_EQ(Layout(actions.ReadBytesParam("Receivers")), "UserGroups:String Users:String");

  TLPRConfigurationData back;
  ASSERT_TRUE(back.Deserialize(block));
  // Deserialize recovers both credential strings from their stored form.
  EXPECT_EQ(back.EdgeServerData.Password.Text(), "pl4te-Secret");
  EXPECT_EQ(back.EdgeServerData.User.Text(), "operator");
  EXPECT_EQ(back.ServerData.Activation.ActivationByPreset.Preset, 3);
  EXPECT_EQ(back.Events.Communication.Failure.EventActions.Receivers.Users, "bob");
  // EngineData travels as opaque bytes and comes back unchanged.
  EXPECT_EQ(back.EngineData, config.EngineData);

  // A default-constructed record sits in the list with a filled one, and both must come back.
  TLPRConfigurationDataList list;
  list.Add(config);
  list.Add(TLPRConfigurationData());
  TLPRConfigurationDataList listBack;
  ASSERT_TRUE(listBack.Deserialize(list.Serialize()));
  ASSERT_EQ(listBack.Count(), 2);
  EXPECT_EQ(listBack.GetItem(0).Name, "Gate LPR");

  // Options, status and cameras: record form only.
  TLPRConfigurationOptions options{TLPRConfigurationOptionSaveMode::lsmDisk, "/var/lpr", true, true, 30, true, 800, 600,
                                   16, TLPRSpeedMetric::smMPh};
  TCommParams optionParams;
  // Enum fields of the options record travel as member names, e.g. SaveMode "lsmDisk".
  optionParams.Deserialize(TRecordSerialization::Serialize(options));
  EXPECT_EQ(optionParams.ReadStringParam("SaveMode"), "lsmDisk");
  EXPECT_EQ(optionParams.ReadStringParam("SpeedMetric"), "smMPh");
  TLPRConfigurationOptions optionsBack;
  ASSERT_TRUE(TRecordSerialization::Deserialize(optionsBack, TRecordSerialization::Serialize(options)));
  EXPECT_EQ(TRecordSerialization::Serialize(optionsBack), TRecordSerialization::Serialize(options));

  TLPRConfigurationStatusList statuses;
  TLPRConfigurationStatus status;
  status.Name = "Gate LPR";
  // A value past 32 bits, so the round trip shows the time field is not truncated.
  status.ActiveTime = 1LL << 35;
  status.Working = true;
  status.CurrentServer = {"10.0.0.5", 1, 2, 3, 4, 5};
  statuses.Add(status);
  TLPRConfigurationStatusList statusesBack;
  ASSERT_TRUE(statusesBack.Deserialize(statuses.Serialize()));
  EXPECT_EQ(statusesBack.GetItem(0).CurrentServer.Address, "10.0.0.5");
  EXPECT_EQ(statusesBack.GetItem(0).ActiveTime, 1LL << 35);
  TCommParams statusList;
  statusList.Deserialize(statuses.Serialize());
  TCommParams statusItem;
  // List items are stored under keys REC0, REC1 and so on; the nested server record travels as
  // Bytes.
  statusItem.Deserialize(statusList.ReadBytesParam("REC0"));
  EXPECT_EQ(statusItem.ParamType("CurrentServer"), ptBytes);

  TLPRConfigurationCameraList cameras;
  TLPRConfigurationCamera camera{"Gate", "X1", "1.0", TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFF"), "High", "1,2"};
  cameras.Add(camera);
  TCommParams cameraList;
  cameraList.Deserialize(cameras.Serialize());
  TCommParams cameraItem;
  cameraItem.Deserialize(cameraList.ReadBytesParam("REC0"));
  // The camera group identifier travels as its text form.
  EXPECT_EQ(cameraItem.ReadStringParam("Group"), "00112233-4455-6677-8899-AABBCCDDEEFF");
  TLPRConfigurationCameraList camerasBack;
  ASSERT_TRUE(camerasBack.Deserialize(cameras.Serialize()));
  EXPECT_EQ(camerasBack.GetItem(0).Group, camera.Group);

  // The feature set stores one bit per member.
  TLPRFeatures features{TLPRFeature::rtReability, TLPRFeature::rtVehicleCoordinates};
  // Contains reports membership of a member given at construction.
  EXPECT_TRUE(features.Contains(TLPRFeature::rtReability));
  EXPECT_EQ(TLPRFeatures::StorageSize, 2u);
}

}  // namespace
}  // namespace roamlens
