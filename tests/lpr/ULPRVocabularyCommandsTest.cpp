/*
 * Tests the LPR command vocabulary: its registration, the frame round trip of every command class,
 * and the parameter rules particular to some classes. A fixture makes sure the module's commands
 * are registered before each test. AdministrationRows pairs each class with the layout of its
 * saved block and an optional filler that sets fields. Each row is round-tripped and its frame
 * written as an administration fuzz seed. The other tests craft blocks with TBlockBuilder to show
 * which parameters are required, which travel compressed, and in what order a reply reads its
 * parts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandFrames.h"
#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "ULPRLibrary.h"
#include "ULPRTestSeeds.h"

namespace roamlens {
namespace {

using testkit::ExpectRoundTrip;
using testkit::Layout;
using testkit::SavedBlock;
using testkit::TBlockBuilder;

class LPRVocabularyCommands : public ::testing::Test {
protected:
  // Each test starts with the LPR vocabulary registered through testkit::EnsureRegistered, which
  // is given the module's registration function and one class name from it.
  void SetUp() override { testkit::EnsureRegistered(RegisterLPRCommands, "TCommCommandLPRZoneOK"); }
};

// The 89 class names, in the order RegisterLPRCommands adds them. The registration check compares
// against this list, so a class added to the module must also be added here in the same place.
std::vector<std::string> RegisteredOrder() {
  std::vector<std::string> names;
  // The registration order is the module's declaration order; the test lists it once more.
  for (const char* n :
       {"TCommCommandGetLPRConfigurationList", "TCommCommandLPRConfigurationList",
        "TCommCommandGetLPRConfigurationDataList", "TCommCommandLPRConfigurationDataList",
        "TCommCommandGetLPRConfiguration", "TCommCommandLPRConfiguration", "TCommCommandSetLPRConfiguration",
        "TCommCommandDelLPRConfigurations", "TCommCommandLPRConfigurationOK", "TCommCommandSetLPRConfigurationActive",
        "TCommCommandSetLPRConfigurationOperationScheduling", "TCommCommandSetLPRConfigurationObjectsRights",
        "TCommCommandGetLPRConfigurationStatus", "TCommCommandLPRConfigurationStatus",
        "TCommCommandGetLPRConfigurationCameraList", "TCommCommandLPRConfigurationCameraList",
        "TCommCommandGetLPRConfigurationCameraConnectionData", "TCommCommandLPRConfigurationCameraConnectionData",
        "TCommCommandSetLPRConfigurationRealTimeMonitor", "TCommCommandSetLPRConfigurationRealTimeMonitorResponse",
        "TCommCommandLPRConfigurationRealTimeMonitorData", "TCommCommandGetLPRNetworkNames",
        "TCommCommandLPRNetworkNames", "TCommCommandLPRQuerySearchComplete", "TCommCommandLPRQueryLicensePlateData",
        "TCommCommandLPRQueryLicensePlateDataResponse", "TCommCommandLPRQueryLicensePlateDataError",
        "TCommCommandDelLPRLists", "TCommCommandSetLPRList", "TCommCommandGetLPRListList", "TCommCommandLPRListList",
        "TCommCommandGetLPRList", "TCommCommandLPRList", "TCommCommandLPRListOK", "TCommCommandLPRListAddLicensePlate",
        "TCommCommandLPRListRemoveLicensePlate", "TCommCommandSetLPRConfigurationOptions",
        "TCommCommandGetLPRListLicensePlates", "TCommCommandLPRListLicensePlates",
        "TCommCommandGetLPRConfigurationOptions", "TCommCommandLPRConfigurationOptions",
        "TCommCommandLPRConfigurationOptionsOK", "TCommCommandGetLPREvents", "TCommCommandLPREvents",
        "TCommCommandGetLPREvent", "TCommCommandSetLPREvent", "TCommCommandLPREvent", "TCommCommandDelLPREvents",
        "TCommCommandLPREventOK", "TCommCommandGetLPRPlateNames", "TCommCommandLPRPlateNames",
        "TCommCommandGetLPRPlatesDataList", "TCommCommandGetLPRPlate", "TCommCommandLPRPlate",
        "TCommCommandSetLPRPlate", "TCommCommandLPRPlateImportFromFile", "TCommCommandLPRPlatesDataList",
        "TCommCommandDelLPRPlates", "TCommCommandGetLPRPlateCategoryGroupByCategoryText",
        "TCommCommandLPRPlateCategoryGroupByCategoryText", "TCommCommandLPRPlateOK",
        "TCommCommandGetLPRPlateCategoryGroups", "TCommCommandLPRPlateCategoryGroups",
        "TCommCommandGetLPRPlateCategoryGroup", "TCommCommandLPRPlateCategoryGroup",
        "TCommCommandSetLPRPlateCategoryGroup", "TCommCommandDelLPRPlateCategoryGroups",
        "TCommCommandLPRPlateCategoryGroupOK", "TCommCommandSetLPRCategoryToPlate",
        "TCommCommandModifyRecognizedLPRPlate", "TCommCommandModifyRecognizedLPRPlateOK",
        "TCommCommandServerLPRSpeedMetricConfig", "TCommCommandSetLPRConfigurationsEvents",
        "TCommCommandSetLPRConfigurationsEnginePlateAttributes", "TCommCommandSetLPRConfigurationsEngineOptions",
        "TCommCommandLPRZoneSubscribe", "TCommCommandLPRZoneSubscribeResponse", "TCommCommandLPRZoneGroupSubscribe",
        "TCommCommandLPRZoneGroupSubscribeResponse", "TCommCommandLPRZoneVehicleIn", "TCommCommandLPRZoneVehicleOut",
        "TCommCommandLPRZoneStatistics", "TCommCommandLPRZoneDeleteFromZone", "TCommCommandLPRZoneDeleteFromZoneOK",
        "TCommCommandLPRZoneAddToZone", "TCommCommandLPRZoneAddToZoneOK", "TCommCommandLPRZoneOK",
        "TCommCommandLPRZoneGroupOK", "TCommCommandLPREventActivate"})
    names.emplace_back(n);
  // The count is asserted where the list is used, so a name dropped or duplicated here is caught.
  return names;
}

// Every administration command with its fields away from their initial values, and the layout of
// its block; the same frames seed the fuzz target.
std::vector<testkit::TCommandRow> AdministrationRows() {
  // Each layout gives name:kind pairs in saved order, and an empty string means a command with no
  // parameters. Rows without a filler round-trip their freshly constructed values. The fillers put
  // data into the fields, often list fields, that would otherwise go out empty.
  return {
      testkit::Row<TCommCommandGetLPRConfigurationList>("AllRecords:String"),
      testkit::Row<TCommCommandLPRConfigurationList>("List:Bytes"),
      testkit::Row<TCommCommandGetLPRConfigurationDataList>("AllRecords:String"),
      testkit::Row<TCommCommandLPRConfigurationDataList>("List:Bytes", [](TCommCommandLPRConfigurationDataList& c) {
        // One item in the list, so the round trip carries an item and not only an empty list.
        c.List.Add(testkit::DistinctValue<TLPRConfigurationData>());
      }),
      testkit::Row<TCommCommandGetLPRConfiguration>("Name:String Admin:String"),
      testkit::Row<TCommCommandLPRConfiguration>(
          "Data:Bytes RegistrationError:Integer", [](TCommCommandLPRConfiguration& c) {
        // FillDistinct fills the nested record that is saved as the Data Bytes block.
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandSetLPRConfiguration>("Data:Bytes", [](TCommCommandSetLPRConfiguration& c) {
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandDelLPRConfigurations>("Configurations:String"),
      testkit::Row<TCommCommandLPRConfigurationOK>("RegistrationError:String"),
      testkit::Row<TCommCommandSetLPRConfigurationActive>("Active:String Configurations:String"),
      testkit::Row<TCommCommandSetLPRConfigurationOperationScheduling>("Configurations:String Schedule:Bytes"),
      testkit::Row<TCommCommandSetLPRConfigurationObjectsRights>(
          "LPRConfigurations:String RegistrationAction:String ObjectType:String Selected:String"),
      testkit::Row<TCommCommandGetLPRConfigurationStatus>(""),
      testkit::Row<TCommCommandLPRConfigurationStatus>("StatusList:Bytes", [](TCommCommandLPRConfigurationStatus& c) {
        // The status list travels compressed: a plain form reads back as an empty list, as
        // CompressedAndPlainListParameters shows.
        c.StatusList.Add(testkit::DistinctValue<TLPRConfigurationStatus>());
      }),
      testkit::Row<TCommCommandGetLPRConfigurationCameraList>(""),
      testkit::Row<TCommCommandLPRConfigurationCameraList>(
          "Cameras:Bytes", [](TCommCommandLPRConfigurationCameraList& c) {
        c.Cameras.Add(testkit::DistinctValue<TLPRConfigurationCamera>());
      }),
      testkit::Row<TCommCommandGetLPRConfigurationCameraConnectionData>("CameraName:String MediaProfile:String"),
      testkit::Row<TCommCommandLPRConfigurationCameraConnectionData>(
          "Data:Bytes", [](TCommCommandLPRConfigurationCameraConnectionData& c) {
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandSetLPRConfigurationRealTimeMonitor>("Name:String"),
      testkit::Row<TCommCommandSetLPRConfigurationRealTimeMonitorResponse>("ResponseCode:String"),
      testkit::Row<TCommCommandLPRConfigurationRealTimeMonitorData>(
          "Data:Bytes Update:Boolean QueryingData:Boolean", [](TCommCommandLPRConfigurationRealTimeMonitorData& c) {
        // Update and QueryingData are the only fields in this table saved with the Boolean kind.
        // Flags elsewhere in the module, such as Activated or UseSSL, are saved as String.
        testkit::FillDistinct(c.Data);
        c.Update = true;
        c.QueryingData = true;
      }),
      testkit::Row<TCommCommandGetLPRNetworkNames>(""),
      testkit::Row<TCommCommandLPRNetworkNames>("Networks:Bytes", [](TCommCommandLPRNetworkNames& c) {
        // Network names go into a list saved as a Bytes block.
        c.Networks.Add("lan");
      }),
      testkit::Row<TCommCommandLPRQuerySearchComplete>(""),
      testkit::Row<TCommCommandLPRQueryLicensePlateData>(
          "Code:Integer SurroundingCameraImages:String SurroundingCameraResizeType:String "
          "SurroundingCameraWidth:Integer SurroundingCameraHeight:Integer SurroundingCameraQuality:Integer"),
      testkit::Row<TCommCommandLPRQueryLicensePlateDataResponse>(
          "ServerID:String Data:Bytes PlateData:Bytes Lists:Bytes SurroundingCameras:Bytes",
          [](TCommCommandLPRQueryLicensePlateDataResponse& c) {
        // ServerID, Data, PlateData and Lists are set. SurroundingCameras stays as constructed,
        // but it still has to appear in the layout.
        c.ServerID = "srv";
        testkit::FillDistinct(c.Data);
        testkit::FillDistinct(c.PlateData);
        c.Lists.Add(testkit::DistinctValue<TLPRListData>());
      }),
      testkit::Row<TCommCommandLPRQueryLicensePlateDataError>("ServerID:String"),
      testkit::Row<TCommCommandDelLPRLists>("Lists:String"),
      testkit::Row<TCommCommandSetLPRList>("Data:Bytes", [](TCommCommandSetLPRList& c) {
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandGetLPRListList>(""),
      testkit::Row<TCommCommandLPRListList>("List:Bytes"),
      testkit::Row<TCommCommandGetLPRList>("Name:String"),
      testkit::Row<TCommCommandLPRList>("Data:Bytes RegistrationError:Integer", [](TCommCommandLPRList& c) {
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandLPRListOK>("ClientID:Integer RegistrationError:String"),
      testkit::Row<TCommCommandLPRListAddLicensePlate>(
          "ClientID:Integer LicensePlate:String Lists:Bytes", [](TCommCommandLPRListAddLicensePlate& c) {
        // The plate goes to the lists named in Lists. These names are saved as a nested Bytes
        // block, and two names make the item count more than one.
        c.ClientID = 4;
        c.LicensePlate = "ABC1D23";
        c.Lists.Items = {"a", "b"};
      }),
      testkit::Row<TCommCommandLPRListRemoveLicensePlate>(
          "LicensePlate:String Lists:Bytes", [](TCommCommandLPRListRemoveLicensePlate& c) {
        // Same shape as the add command but without ClientID.
        c.LicensePlate = "ABC1D23";
        c.Lists.Items = {"a"};
      }),
      testkit::Row<TCommCommandSetLPRConfigurationOptions>("Data:Bytes"),
      testkit::Row<TCommCommandGetLPRListLicensePlates>("List:String"),
      testkit::Row<TCommCommandLPRListLicensePlates>("LicensePlates:Bytes", [](TCommCommandLPRListLicensePlates& c) {
        // One plate, so the LicensePlates block holds an item.
        c.LicensePlates.Add("ABC1D23");
      }),
      testkit::Row<TCommCommandGetLPRConfigurationOptions>(""),
      testkit::Row<TCommCommandLPRConfigurationOptions>("Data:Bytes"),
      testkit::Row<TCommCommandLPRConfigurationOptionsOK>(""),
      testkit::Row<TCommCommandGetLPREvents>(""),
      testkit::Row<TCommCommandLPREvents>("List:Bytes"),
      testkit::Row<TCommCommandGetLPREvent>("Name:String"),
      testkit::Row<TCommCommandSetLPREvent>("Data:Bytes", [](TCommCommandSetLPREvent& c) {
        // The event block is saved compressed, as the RegistrationError test checks through
        // DecompressBytes.
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandLPREvent>("Data:Bytes", [](TCommCommandLPREvent& c) {
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandDelLPREvents>("Events:String"),
      testkit::Row<TCommCommandLPREventOK>("RegistrationError:String"),
      testkit::Row<TCommCommandGetLPRPlateNames>(""),
      testkit::Row<TCommCommandLPRPlateNames>("Plates:String"),
      testkit::Row<TCommCommandGetLPRPlatesDataList>(""),
      testkit::Row<TCommCommandGetLPRPlate>("LicensePlate:String"),
      testkit::Row<TCommCommandLPRPlate>(
          "Data:Bytes LPRLists:Bytes RegistrationError:Integer", [](TCommCommandLPRPlate& c) {
        testkit::FillDistinct(c.Data);
        // LPRLists is a list of names, set through Items like Lists of the add command.
        c.LPRLists.Items = {"L1"};
      }),
      testkit::Row<TCommCommandSetLPRPlate>("ClientID:Integer Data:Bytes", [](TCommCommandSetLPRPlate& c) {
        // ClientID is saved as an Integer ahead of the Data block.
        c.ClientID = 7;
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandLPRPlateImportFromFile>("Data:Bytes", [](TCommCommandLPRPlateImportFromFile& c) {
        // One import item, so the Data list is not empty.
        c.Data.Add(testkit::DistinctValue<TLPRPlateImportFromFileData>());
      }),
      testkit::Row<TCommCommandLPRPlatesDataList>("Data:Bytes", [](TCommCommandLPRPlatesDataList& c) {
        c.Data.Add(testkit::DistinctValue<TLPRPlateData>());
      }),
      testkit::Row<TCommCommandDelLPRPlates>("LicensePlates:String"),
      testkit::Row<TCommCommandGetLPRPlateCategoryGroupByCategoryText>("CategoryText:String"),
      testkit::Row<TCommCommandLPRPlateCategoryGroupByCategoryText>("GroupName:String GroupDescription:String"),
      testkit::Row<TCommCommandLPRPlateOK>("ClientID:Integer RegistrationError:String"),
      testkit::Row<TCommCommandGetLPRPlateCategoryGroups>(""),
      testkit::Row<TCommCommandLPRPlateCategoryGroups>("List:Bytes"),
      testkit::Row<TCommCommandGetLPRPlateCategoryGroup>("Name:String"),
      testkit::Row<TCommCommandLPRPlateCategoryGroup>(
          "Data:Bytes RegistrationError:Integer", [](TCommCommandLPRPlateCategoryGroup& c) {
        // The group reply saves RegistrationError as an Integer after the Data block.
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandSetLPRPlateCategoryGroup>("Data:Bytes", [](TCommCommandSetLPRPlateCategoryGroup& c) {
        testkit::FillDistinct(c.Data);
      }),
      testkit::Row<TCommCommandDelLPRPlateCategoryGroups>("Names:String"),
      testkit::Row<TCommCommandLPRPlateCategoryGroupOK>(
          "ClientID:Integer RegistrationStatus:String DuplicatedID:String DuplicatedIDCategory:String"),
      testkit::Row<TCommCommandSetLPRCategoryToPlate>("ClientID:Integer Data:Bytes"),
      testkit::Row<TCommCommandModifyRecognizedLPRPlate>("Code:Integer OldPlate:String NewPlate:String"),
      testkit::Row<TCommCommandModifyRecognizedLPRPlateOK>(
          "Code:Integer OldPlate:String NewPlate:String Result:String"),
      testkit::Row<TCommCommandServerLPRSpeedMetricConfig>("LPRSpeedMetric:String"),
      testkit::Row<TCommCommandSetLPRConfigurationsEvents>("LPRConfigurations:String Data:Bytes"),
      testkit::Row<TCommCommandSetLPRConfigurationsEnginePlateAttributes>("LPRConfigurations:String Data:Bytes"),
      testkit::Row<TCommCommandSetLPRConfigurationsEngineOptions>("LPRConfigurations:String Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneSubscribe>("TUID:String"),
      testkit::Row<TCommCommandLPRZoneSubscribeResponse>(
          "SubscribeResult:Integer PlateList:Bytes Statistics:Bytes", [](TCommCommandLPRZoneSubscribeResponse& c) {
        // srNotFound is a member of the result enum. SubscribeResult is saved as an Integer, and
        // loading requires it to name a member.
        c.SubscribeResult = TLPRZoneSubscribeResult::srNotFound;
        c.PlateList.Add(testkit::DistinctValue<TLPRZoneDB>());
        testkit::FillDistinct(c.Statistics);
      }),
      testkit::Row<TCommCommandLPRZoneGroupSubscribe>("TUID:String"),
      testkit::Row<TCommCommandLPRZoneGroupSubscribeResponse>(
          "SubscribeResult:Integer PlateList:Bytes Statistics:Bytes", [](TCommCommandLPRZoneGroupSubscribeResponse& c) {
        // Same filler as the zone reply. Even so, the two PlateList blocks differ in form: the
        // zone reply's is compressed and the group reply's is plain.
        c.SubscribeResult = TLPRZoneSubscribeResult::srNotFound;
        c.PlateList.Add(testkit::DistinctValue<TLPRZoneDB>());
        testkit::FillDistinct(c.Statistics);
      }),
      testkit::Row<TCommCommandLPRZoneVehicleIn>("Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneVehicleOut>("Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneStatistics>("Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneDeleteFromZone>("Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneDeleteFromZoneOK>("Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneAddToZone>("Data:Bytes"),
      testkit::Row<TCommCommandLPRZoneAddToZoneOK>(""),
      testkit::Row<TCommCommandLPRZoneOK>("RegistrationError:String"),
      testkit::Row<TCommCommandLPRZoneGroupOK>("RegistrationError:String"),
      testkit::Row<TCommCommandLPREventActivate>("Activate:String Events:String"),
  };
}

TEST_F(LPRVocabularyCommands, EveryClassRoundTripsThroughTheFrameCodec) {
  // For each row, make builds the filled command and ExpectRoundTrip checks its layout and its
  // round trip. The frame from EncodeCommandFrame, holding the class name and the parameters, is
  // then written as a seed named "admin-" plus the class name.
  testkit::ForEachListedRow<TLPRCommands>(AdministrationRows(), [](const testkit::TCommandRow& r) {
    const std::unique_ptr<TCommCommand> command = r.make();
    ExpectRoundTrip(*command, r.layout);
    const std::string name(command->CommandName());
    testkit::WriteLPRSeed(testkit::TLPRSeedReader::AdministrationCommandFrame, "admin-" + name,
                          EncodeCommandFrame(name, &command->GetParams()));
  });
}

TEST_F(LPRVocabularyCommands, ClassRuleAndOwnCodeLayouts) {
  // With nothing set, this OK reply saves one parameter only: RegistrationError as the member name
  // "reNone".
  TCommCommandLPRConfigurationOK ok;
  ExpectRoundTrip(ok, "RegistrationError:String");
  EXPECT_EQ(TBlockBuilder().From(SavedBlock(ok)).Block(), TBlockBuilder().String("RegistrationError", "reNone").Block());

  // This result reply saves RegistrationError as an Integer, 0 when unset, while the OK reply
  // above saves it as a name. The kind depends on the class.
  TCommCommandLPRConfiguration config;
  config.Data.Name = "gate";
  TCommParams sent;
  sent.Deserialize(SavedBlock(config));
  EXPECT_EQ(sent.ReadIntegerParam("RegistrationError"), 0);
  config.RegistrationError = reObjectNotFound;
  ExpectRoundTrip(config, "Data:Bytes RegistrationError:Integer");

  TCommCommandLPRListOK listOK;
  listOK.ClientID = 4;
  ExpectRoundTrip(listOK, "ClientID:Integer RegistrationError:String");

  // Both enum fields are saved as member names, with the String kind.
  TCommCommandSetLPRConfigurationObjectsRights rights;
  rights.RegistrationAction = TTipoAcaoUsers::tdNegar;
  rights.ObjectType = TSystemObjectType::soCamera;
  ExpectRoundTrip(rights, "LPRConfigurations:String RegistrationAction:String ObjectType:String Selected:String");

  TCommCommandLPRQueryLicensePlateData query;
  query.SurroundingCameraResizeType = TPlaybackSnapshotResizeType::rsMax;
  ExpectRoundTrip(query,
                  "Code:Integer SurroundingCameraImages:String SurroundingCameraResizeType:String "
                  "SurroundingCameraWidth:Integer SurroundingCameraHeight:Integer SurroundingCameraQuality:Integer");

  // The engine options block nests two more Bytes blocks, and its flag is saved as a String.
  TCommCommandSetLPRConfigurationsEngineOptions options;
  options.Data.TriggerUnrecognizedLicensePlates = true;
  ExpectRoundTrip(options, "LPRConfigurations:String Data:Bytes");
  TCommParams saved;
  saved.Deserialize(SavedBlock(options));
  EXPECT_EQ(Layout(saved.ReadBytesParam("Data")),
            "TriggerUnrecognizedLicensePlates:String RetriggerPlates:Bytes Advanced:Bytes");

  TCommCommandLPRPlateCategoryGroupOK groupOK;
  groupOK.RegistrationStatus = TLPRPlateCategoryRegistrationStatus::crDuplicatedID;
  ExpectRoundTrip(groupOK, "ClientID:Integer RegistrationStatus:String DuplicatedID:String DuplicatedIDCategory:String");

  // The TUID is saved in its text form, which must equal ToString on the sender.
  TCommCommandLPRZoneSubscribe subscribe;
  subscribe.TUID.FromString("00112233-4455-6677-8899-AABBCCDDEEFF");
  ExpectRoundTrip(subscribe, "TUID:String");
  TCommParams tuid;
  tuid.Deserialize(SavedBlock(subscribe));
  EXPECT_EQ(tuid.ReadStringParam("TUID"), subscribe.TUID.ToString());

  TCommCommandLPRPlate plate;
  plate.Data.LicensePlate = "ABC";
  plate.LPRLists.Items = {"L1"};
  ExpectRoundTrip(plate, "Data:Bytes LPRLists:Bytes RegistrationError:Integer");

  TCommCommandLPRList list;
  list.Data.LicensePlates.Items = {"P"};
  ExpectRoundTrip(list, "Data:Bytes RegistrationError:Integer");

  TCommCommandLPRPlateCategoryGroup group;
  // Two default-constructed categories must round-trip inside the group's Data block.
  group.Data.Categories.resize(2);
  ExpectRoundTrip(group, "Data:Bytes RegistrationError:Integer");

  TCommCommandLPRListAddLicensePlate add;
  add.Lists.Items = {"a", "b"};
  ExpectRoundTrip(add, "ClientID:Integer LicensePlate:String Lists:Bytes");
  TCommCommandLPRListRemoveLicensePlate remove;
  ExpectRoundTrip(remove, "LicensePlate:String Lists:Bytes");

  TCommCommandLPRConfigurationRealTimeMonitorData monitor;
  monitor.Update = true;
  monitor.Data.PlateLists = {{"k", 1}};
  ExpectRoundTrip(monitor, "Data:Bytes Update:Boolean QueryingData:Boolean");

  TCommCommandLPRQueryLicensePlateDataResponse response;
  response.ServerID = "srv";
  TLPRListData l;
  l.LicensePlates.Items = {"x"};
  response.Lists.Add(l);
  // Each list in Lists is saved as an item block with short keys: NA and DE as Strings, CR as an
  // Integer.
  ExpectRoundTrip(response, "ServerID:String Data:Bytes PlateData:Bytes Lists:Bytes SurroundingCameras:Bytes");
  TCommParams r;
  r.Deserialize(SavedBlock(response));
  TCommParams lists;
  lists.Deserialize(r.ReadBytesParam("Lists"));
  EXPECT_EQ(Layout(lists.ReadBytesParam("REC0")), "NA:String DE:String CR:Integer");

  // Classes whose fields are left as constructed still must reproduce their layout after a round
  // trip.
  TCommCommandLPRListList descriptions;
  ExpectRoundTrip(descriptions, "List:Bytes");
  TCommCommandLPRConfigurationStatus status;
  status.StatusList.Add(TLPRConfigurationStatus{});
  ExpectRoundTrip(status, "StatusList:Bytes");
  TCommCommandLPRConfigurationCameraList cameras;
  ExpectRoundTrip(cameras, "Cameras:Bytes");
  TCommCommandLPRNetworkNames networks;
  networks.Networks.Add("n1");
  ExpectRoundTrip(networks, "Networks:Bytes");
  TCommCommandLPRPlatesDataList plates;
  plates.Data.Add(TLPRPlateData{});
  ExpectRoundTrip(plates, "Data:Bytes");
  TCommCommandLPRPlateImportFromFile import;
  ExpectRoundTrip(import, "Data:Bytes");
  TCommCommandLPRConfigurationCameraConnectionData connection;
  ExpectRoundTrip(connection, "Data:Bytes");
  TCommCommandSetLPRList setList;
  ExpectRoundTrip(setList, "Data:Bytes");
}

TEST_F(LPRVocabularyCommands, RegistrationErrorTravelsOnlyWhereTheLayoutHasIt) {
  // Without "RegistrationError" a result reply with its own layout fails, however sound its data.
  TCommCommandLPRConfiguration config;
  // Only Data is given, so the load fails for lack of RegistrationError.
  TCommParams params;
  TBlockBuilder().Bytes("Data", config.Data.Serialize()).Into(params);
  EXPECT_FALSE(config.LoadParams(params));
  // The field is present now, but as 99 it still fails, so its value is checked and not only its
  // presence.
  TBlockBuilder().Integer("RegistrationError", 99).Bytes("Data", config.Data.Serialize()).Into(params);
  EXPECT_FALSE(config.LoadParams(params));

  // These two replies carry none: what was set before sending is not seen on the other side.
  TCommCommandLPRListLicensePlates platesOut;
  // RegistrationError is set but is not in this class's layout, so the receiver sees reNone. The
  // plate list still arrives.
  platesOut.RegistrationError = reNoRights;
  platesOut.LicensePlates.Add("A");
  EXPECT_EQ(Layout(SavedBlock(platesOut)), "LicensePlates:Bytes");
  auto platesIn = testkit::ThroughFrame(platesOut);
  EXPECT_EQ(testkit::As<TCommCommandLPRListLicensePlates>(platesIn).RegistrationError, reNone);
  EXPECT_EQ(testkit::As<TCommCommandLPRListLicensePlates>(platesIn).LicensePlates.Count(), 1);

  TCommCommandLPREvent eventOut;
  eventOut.RegistrationError = reNoRights;
  eventOut.Data.Name = "ev";
  EXPECT_EQ(Layout(SavedBlock(eventOut)), "Data:Bytes");
  auto eventIn = testkit::ThroughFrame(eventOut);
  EXPECT_EQ(testkit::As<TCommCommandLPREvent>(eventIn).RegistrationError, reNone);
  EXPECT_EQ(testkit::As<TCommCommandLPREvent>(eventIn).Data.Name, "ev");
  // The event block travels compressed.
  TCommParams ev;
  // The saved Data parameter is the compressed form. Inflating it gives back exactly the plain
  // event block.
  ev.Deserialize(SavedBlock(eventOut));
  EXPECT_EQ(DecompressBytes(ev.ReadBytesParam("Data")), eventOut.Data.Serialize());
}

TEST_F(LPRVocabularyCommands, CompressedAndPlainListParameters) {
  // An uncompressed status list cannot be inflated: an empty list, reported as success.
  TLPRConfigurationStatusList list;
  list.Add(TLPRConfigurationStatus{});
  TCommCommandLPRConfigurationStatus status;
  TCommParams params;
  TBlockBuilder().Bytes("StatusList", list.Serialize()).Into(params);
  // The plain block yields true with no items, unlike a required field that is missing, which
  // fails the load.
  EXPECT_TRUE(status.LoadParams(params));
  EXPECT_EQ(status.StatusList.Count(), 0);

  // The zone reply's plate list is compressed, the zone-group reply's is not; each reads the
  // other's form as an empty list, and a damaged list still reads as success.
  TCommCommandLPRZoneSubscribeResponse zone;
  zone.SubscribeResult = TLPRZoneSubscribeResult::srNotFound;
  TLPRZoneDB stay;
  stay.LicensePlate = "Z1";
  zone.PlateList.Add(stay);
  zone.Statistics.VehicleCount = 3;
  ExpectRoundTrip(zone, "SubscribeResult:Integer PlateList:Bytes Statistics:Bytes");
  TCommCommandLPRZoneGroupSubscribeResponse group;
  group.PlateList.Add(stay);
  ExpectRoundTrip(group, "SubscribeResult:Integer PlateList:Bytes Statistics:Bytes");

  // Reading the zone reply with the group class loses only the plate list. Statistics still reads
  // its VehicleCount of 3.
  TCommCommandLPRZoneGroupSubscribeResponse groupReadsZone;
  TCommParams zoneParams;
  zoneParams.Deserialize(SavedBlock(zone));
  EXPECT_TRUE(groupReadsZone.LoadParams(zoneParams));
  EXPECT_EQ(groupReadsZone.PlateList.Count(), 0);
  EXPECT_EQ(groupReadsZone.Statistics.VehicleCount, 3);

  TCommCommandLPRZoneSubscribeResponse zoneReadsGroup;
  TCommParams groupParams;
  groupParams.Deserialize(SavedBlock(group));
  EXPECT_TRUE(zoneReadsGroup.LoadParams(groupParams));
  EXPECT_EQ(zoneReadsGroup.PlateList.Count(), 0);

  TCommParams damaged;
  // This block has no Statistics at all and a plate list that does not decode, yet the load
  // succeeds. Only SubscribeResult is required.
  TBlockBuilder().Integer("SubscribeResult", 0).Bytes("PlateList", TBytes{1, 2, 3}).Into(damaged);
  EXPECT_TRUE(zoneReadsGroup.LoadParams(damaged));
  EXPECT_EQ(zoneReadsGroup.PlateList.Count(), 0);

  // "SubscribeResult" is required and must name a member.
  for (const TBytes& block : {TBlockBuilder().Block(), TBlockBuilder().Integer("SubscribeResult", 2).Block(),
                              TBlockBuilder().Integer("SubscribeResult", -1).Block()}) {
    // An empty block lacks the field. 2 and -1 both fail, so 2 is not a member of the result enum.
    TCommParams p;
    p.Deserialize(block);
    EXPECT_FALSE(zoneReadsGroup.LoadParams(p));
  }
}

TEST_F(LPRVocabularyCommands, QueryResponseReadsEachPartAfterThePreviousOne) {
  TCommCommandLPRQueryLicensePlateDataResponse sent;
  sent.ServerID = "srv";
  sent.Data.Code = 5;
  sent.PlateData.Owner = "Ann";
  const TBytes block = SavedBlock(sent);

  // The same reply object is reused across the three loads, so each check sees what the previous
  // load left behind.
  TCommCommandLPRQueryLicensePlateDataResponse read;
  TCommParams params;
  // Without ServerID the load fails before Data is read, so Code stays 0.
  TBlockBuilder().From(block, {"ServerID"}).Into(params);
  EXPECT_FALSE(read.LoadParams(params));
  EXPECT_EQ(read.Data.Code, 0);

  // A recognition without its required numbers stops the reading before the plate.
  TBlockBuilder()
      .String("ServerID", "s")
      .Bytes("Data", TBlockBuilder().Integer("Code", 9).Block())
      .From(block, {"ServerID", "Data"})
      .Into(params);
  // Data is read and kept (Code 9) even though the load fails. PlateData, read after it, stays
  // untouched.
  EXPECT_FALSE(read.LoadParams(params));
  EXPECT_EQ(read.Data.Code, 9);
  EXPECT_TRUE(read.PlateData.Owner.empty());

  // The full block succeeds and overwrites every part, PlateData included.
  params.Deserialize(block);
  EXPECT_TRUE(read.LoadParams(params));
  EXPECT_EQ(read.PlateData.Owner, "Ann");
}

TEST_F(LPRVocabularyCommands, RegistrationOfTheWholeVocabulary) {
  const std::vector<std::string> names = RegisteredOrder();
  // 89 names must be registered in this order by RegisterLPRCommands, and each must create a
  // command reporting the same name.
  ASSERT_EQ(names.size(), 89u);
  std::vector<std::string_view> views(names.begin(), names.end());
  testkit::ExpectModuleRegistration<TLPRCommands>(RegisterLPRCommands, views);
  for (const std::string& name : names) {
    const std::unique_ptr<TCommCommand> command = CreateCommand(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->CommandName(), name);
  }
  TCommCommandLPRZoneOK zoneOK;
  // The error is saved by name with the String kind, and must come back as the same member after a
  // full frame trip.
  zoneOK.RegistrationError = reErrorSavingObject;
  auto decoded = testkit::ThroughFrame(zoneOK);
  EXPECT_EQ(testkit::As<TCommCommandLPRZoneOK>(decoded).RegistrationError, reErrorSavingObject);
  // Finally, testkit checks RegisterLPRLibraryStartup against RegisterLPRCommands.
  testkit::ExpectStartupAddsRegistration(RegisterLPRLibraryStartup, RegisterLPRCommands);
}

}  // namespace
}  // namespace roamlens
