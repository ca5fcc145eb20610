/*
 * Tests the binary record forms of the LPR vocabulary: lists, plates and imports, category groups,
 * events, recognition and monitor records, and zone stays and statistics. Each test builds a
 * sample record, checks its field names and types in order through Layout, writes the block as a
 * seed through WriteLPRSeed, and reads it back. Blocks built by hand with TBlockBuilder probe
 * partial reads. A read stops at the first missing required field and keeps the values already
 * taken. Announced counts out of range are refused before any array is sized.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "ULPRLibrary.h"
#include "ULPRTestSeeds.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TBlockBuilder;
using testkit::TLPRSeedReader;
using testkit::WriteLPRSeed;

// Both plate and mask arrays are filled, so Serialize(false) and Serialize(true) differ by LP and
// MA; Color 255 differs from the default 65280 checked later.
TLPRListData SampleList() {
  TLPRListData list;
  list.Name = "Blocked";
  list.Description = "stolen vehicles";
  list.Color = 255;
  list.LicensePlates.Items = {"ABC1234", "XYZ9876"};
  list.Masks.Items = {"AB*"};
  return list;
}

// The first category sets every Advanced field away from its default (extraction on, start 2,
// count 3). The second keeps an empty Advanced, so Category0 and Category1 differ in content.
TLPRPlateCategoryGroupData SampleGroup() {
  TLPRPlateCategoryGroupData group;
  group.Name = "Fleet";
  group.Description = "company cars";
  TLPRPlateCategoryData c;
  c.ID = "F1";
  c.Value = "Trucks";
  c.Advanced = {true, 2, 3};
  group.Categories = {c, TLPRPlateCategoryData{"F2", "Vans", {}}};
  return group;
}

// Fields are set away from the defaults checked in the events test, so a round trip that fell back
// to a default would show.
TLPREventData SampleEvent() {
  TLPREventData e;
  e.Name = "Gate";
  e.Description = "north gate";
  e.LPRConfigurations.Items = {"cam1", "cam2"};
  e.LPRLists.Items = {"Blocked"};
  e.EventLogic = TLPREventLogic::lelTriggerWhenNotFound;
  e.DoNotTriggerRepeatedPlates = true;
  e.DoNotTriggerRepeatedPlatesSeconds = 30;
  e.TriggerOverSpeed = true;
  e.TriggerOverSpeedValue = 80;
  e.PlateExpirationLogic = TLPREventPlateExpirationLogic::exlTriggerOnlyExpiredPlates;
  e.MinimumReliability = TLPRReliability::ccHigh;
  e.LPRBridge = {true, false, "x > 1"};
  e.Schedule = {1, 2, 3};
  e.Activate = false;
  return e;
}

// Fields left unset here, such as LPRConfiguration, Country or Manufacturer, still appear in the
// layout below, because the block carries every field whatever its value.
TLPRDBData SampleDB() {
  TLPRDBData d;
  d.Code = 42;
  d.DateTime = TDateTime(45000.5);
  d.LicensePlateCode = "AB";
  d.LicensePlate = "C1234";
  d.Camera = "gate";
  d.LicensePlateMetadata = {9};
  d.JPEGImage = {0xFF, 0xD8};
  d.JPEGImagePresent = true;
  d.PlateColor = 3;
  d.BackgroundColor = 4;
  d.Latitude = -23.5f;
  d.Longitude = -46.25f;
  d.Speed = 77;
  d.VehicleType = "car";
  d.VehicleColor = 5;
  d.VehicleYear = "2020";
  return d;
}

// Two pairs, so the block carries PlateListsCount 2 followed by PlateList0 and PlateList1.
TLPRRealtimeMonitorData SampleMonitor() {
  TLPRRealtimeMonitorData m;
  m.DateTime = TDateTime(45000.25);
  m.LicensePlate = "ABC1234";
  m.PlateLocation = Rect(1, 2, 30, 40);
  m.RecordCode = 7;
  m.Speed = 12.5f;
  m.PlateLists = {{"Blocked", 1}, {"Fleet", 2}};
  m.Coordinates = {1.5f, -2.5f};
  return m;
}

// Only plate code, plate and entry time are set; In is a TDateTime day value, used by the date
// sort checks.
TLPRZoneDB Stay(const std::string& Code, const std::string& Plate, double In = 0) {
  TLPRZoneDB z;
  z.LicensePlateCode = Code;
  z.LicensePlate = Plate;
  z.RecordIN.DateTime = TDateTime(In);
  return z;
}

TEST(LPRVocabularyRecords, ListBlocksCarryPlatesOnlyWithTheAllFlag) {
  const TLPRListData list = SampleList();
  EXPECT_EQ(Layout(list.Serialize(false)), "NA:String DE:String CR:Integer");
  EXPECT_EQ(Layout(list.Serialize(true)), "NA:String DE:String CR:Integer LP:Bytes MA:Bytes");
  WriteLPRSeed(TLPRSeedReader::ListData, "list-all", list.Serialize(true));

  TLPRListData read;
  ASSERT_TRUE(read.Deserialize(list.Serialize(true)));
  EXPECT_EQ(read.LicensePlates.Items, list.LicensePlates.Items);
  EXPECT_EQ(read.Masks.Items, list.Masks.Items);
  EXPECT_EQ(read.Color, 255);

  // Reading a block without LP and MA empties plates and masks instead of keeping those of the
  // previous read.
  ASSERT_TRUE(read.Deserialize(list.Serialize(false)));
  EXPECT_TRUE(read.LicensePlates.Items.empty());
  EXPECT_TRUE(read.Masks.Items.empty());

  // "CR" is required; the texts before it are already taken.
  EXPECT_FALSE(read.Deserialize(TBlockBuilder().String("NA", "n").String("DE", "d").Block()));
  EXPECT_EQ(read.Name, "n");
  EXPECT_EQ(read.Description, "d");
  // SetDefaults after the failed read puts Color back to its default 65280.
  read.SetDefaults();
  EXPECT_EQ(read.Color, 65280);

  // The list keeps the flag last set for later writes of its form.
  TLPRListDataList lists;
  lists.Add(list);
  const TBytes without = lists.Serialize(false);
  EXPECT_EQ(lists.Serialize(), without);
  TCommParams p;
  p.Deserialize(without);
  // The list block stores its first record as the Bytes parameter REC0, in the form chosen by the
  // flag.
  EXPECT_EQ(Layout(p.ReadBytesParam("REC0")), "NA:String DE:String CR:Integer");
  // The result is discarded; the call only sets the flag to true for the following Serialize().
  lists.Serialize(true);
  p.Deserialize(lists.Serialize());
  EXPECT_EQ(Layout(p.ReadBytesParam("REC0")), "NA:String DE:String CR:Integer LP:Bytes MA:Bytes");
  WriteLPRSeed(TLPRSeedReader::ListDataList, "lists", lists.Serialize());
}

TEST(LPRVocabularyRecords, PlatesAndImportRoundTrip) {
  TLPRPlateData plate{"ABC1234", "Ann", "visitor", true, TDateTime(45000), TDateTime(45100)};
  // In this form ActivateExpiration goes out as a String and the dates as Double.
  EXPECT_EQ(Layout(plate.Serialize()),
            "LicensePlate:String Owner:String Remarks:String ActivateExpiration:String ExpirationStartDate:Double "
            "ExpirationEndDate:Double");
  TLPRPlateImportFromFileList imports;
  // Each import pairs a plate with the names of the lists it goes into.
  imports.Add({plate, {{"Blocked", "Fleet"}}});
  const TBytes block = imports.Serialize();
  WriteLPRSeed(TLPRSeedReader::PlateImportList, "import", block);
  TLPRPlateImportFromFileList read;
  ASSERT_TRUE(read.Deserialize(block));
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read[0].PlateData.Owner, "Ann");
  EXPECT_EQ(read[0].Lists.Items, (TStringArray{"Blocked", "Fleet"}));
  // ItemToBytes gives one item's block, with the plate nested as its own block.
  EXPECT_EQ(Layout(imports.ItemToBytes(imports[0])), "PlateData:Bytes Lists:Bytes");
  // "Lists" is read only after "PlateData" read: a missing ExpirationStartDate stops it.
  TLPRPlateImportFromFileData item;
  EXPECT_FALSE(item.Deserialize(TBlockBuilder()
                                    .Bytes("PlateData", TBlockBuilder().String("LicensePlate", "X").Block())
                                    .Bytes("Lists", StringArrayToBytes({"L"}))
                                    .Block()));
  // The read stopped inside PlateData, so Lists from the block is never taken.
  EXPECT_TRUE(item.Lists.Items.empty());
}

TEST(LPRVocabularyRecords, CategoryGroups) {
  const TLPRPlateCategoryGroupData group = SampleGroup();
  // CategoryCount comes before the categories, each a nested block named by its index.
  EXPECT_EQ(Layout(group.Serialize()),
            "Name:String Description:String CategoryCount:Integer Category0:Bytes Category1:Bytes");
  EXPECT_EQ(Layout(group.Categories[0].Serialize()),
            "ID:String Value:String AdvancedActivatePlateCodeExtraction:Boolean AdvancedPlateCodeStartPos:Integer "
            "AdvancedPlateCodeCharCount:Integer");
  WriteLPRSeed(TLPRSeedReader::CategoryGroup, "group", group.Serialize());
  TLPRPlateCategoryGroupData read;
  ASSERT_TRUE(read.Deserialize(group.Serialize()));
  ASSERT_EQ(read.Categories.size(), 2u);
  EXPECT_EQ(read.Categories[0].Advanced.PlateCodeCharCount, 3);
  EXPECT_TRUE(read.Categories[0].Advanced.ActivatePlateCodeExtraction);
  EXPECT_EQ(read.Categories[1].Value, "Vans");

  TLPRPlateCategoryData category;
  // ID is required; a block with Value alone fails.
  EXPECT_FALSE(category.Deserialize(TBlockBuilder().String("Value", "v").Block()));
  ASSERT_TRUE(category.Deserialize(TBlockBuilder().String("ID", "i").String("Value", "v").Block()));
  // Advanced fields absent from the block take their defaults: extraction off, start 1, count 1.
  EXPECT_FALSE(category.Advanced.ActivatePlateCodeExtraction);
  EXPECT_EQ(category.Advanced.PlateCodeStartPos, 1);
  EXPECT_EQ(category.Advanced.PlateCodeCharCount, 1);

  // Three announced, one present: three categories, the last two empty.
  const TBytes one = TBlockBuilder()
                         .String("Name", "g")
                         .String("Description", "d")
                         .Integer("CategoryCount", 3)
                         .Bytes("Category0", group.Categories[0].Serialize())
                         .Block();
  ASSERT_TRUE(read.Deserialize(one));
  ASSERT_EQ(read.Categories.size(), 3u);
  EXPECT_EQ(read.Categories[0].ID, "F1");
  EXPECT_TRUE(read.Categories[1].ID.empty());
  EXPECT_TRUE(read.Categories[2].ID.empty());

  // Announced counts that would size the array beyond reason are refused before anything is sized.
  for (int32_t count : {-1, MaxLPRPlateCategories + 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(read.Deserialize(
        TBlockBuilder().String("Name", "g").String("Description", "d").Integer("CategoryCount", count).Block()));
  }
  // Without Description the read fails before CategoryCount is reached.
  EXPECT_FALSE(read.Deserialize(TBlockBuilder().String("Name", "g").Block()));
}

TEST(LPRVocabularyRecords, EventsKeepDefaultsAndRefuseUnknownOrdinals) {
  // A default-constructed event is active, triggers when found, and has 1 for both the repeat
  // seconds and the speed value.
  TLPREventData fresh;
  EXPECT_TRUE(fresh.Activate);
  EXPECT_EQ(fresh.EventLogic, TLPREventLogic::lelTriggerWhenFound);
  EXPECT_EQ(fresh.DoNotTriggerRepeatedPlatesSeconds, 1);
  EXPECT_EQ(fresh.TriggerOverSpeedValue, 1);

  const TLPREventData e = SampleEvent();
  const TBytes block = e.Serialize();
  EXPECT_EQ(Layout(block),
            "Name:String Description:String LPRConfigurations:Bytes LPRLists:Bytes EventLogic:Integer "
            "DoNotTriggerRepeatedPlates:Boolean DoNotTriggerRepeatedPlatesSeconds:Integer TriggerOverSpeed:Boolean "
            "TriggerOverSpeedValue:Integer PlateExpirationLogic:Integer MinimumReliability:Integer Activate:Boolean "
            "LPRBridge:Bytes Schedule:Bytes EventActions:Bytes");
  WriteLPRSeed(TLPRSeedReader::EventData, "event", block);
  TLPREventData read;
  ASSERT_TRUE(read.Deserialize(block));
  // Serializing the read record again gives the same bytes, so no field is lost or reordered.
  EXPECT_EQ(read.Serialize(), block);
  EXPECT_EQ(read.LPRConfigurations.Items, e.LPRConfigurations.Items);
  EXPECT_EQ(read.LPRBridge.Expression, "x > 1");

  // Bytes that are no block fail the read and leave the record at its defaults, not at the
  // previous read: Name is empty and Activate true again.
  EXPECT_FALSE(read.Deserialize(TBytes{1, 2, 3}));
  EXPECT_EQ(read.Name, "");
  EXPECT_TRUE(read.Activate);

  // Ordinals that name no member keep the defaults.
  ASSERT_TRUE(read.Deserialize(TBlockBuilder()
                                   .Integer("EventLogic", 2)
                                   .Integer("PlateExpirationLogic", -1)
                                   .Integer("MinimumReliability", 4)
                                   .Block()));
  EXPECT_EQ(read.EventLogic, TLPREventLogic::lelTriggerWhenFound);
  EXPECT_EQ(read.PlateExpirationLogic, TLPREventPlateExpirationLogic::exlTriggerAllPlates);
  EXPECT_EQ(read.MinimumReliability, TLPRReliability::ccNone);
  // 3 names a member and maps to ccHigh, while 4 above did not.
  ASSERT_TRUE(read.Deserialize(TBlockBuilder().Integer("MinimumReliability", 3).Block()));
  EXPECT_EQ(read.MinimumReliability, TLPRReliability::ccHigh);
}

TEST(LPRVocabularyRecords, RecognitionRecords) {
  const TLPRDBData d = SampleDB();
  const TBytes block = d.Serialize();
  // Every field goes into the layout, including those the sample left empty.
  EXPECT_EQ(Layout(block),
            "Code:Integer DateTime:DateTime LicensePlateCode:String LicensePlate:String Camera:String "
            "LicensePlateMetadata:Bytes JPEGImage:Bytes JPEGImagePresent:Boolean LPRConfiguration:String "
            "Country:String PlateColor:Integer BackgroundColor:Integer Latitude:Single Longitude:Single "
            "Category:String PlateLists:String LPRBridgeData:String PlateOwner:String PlateRemarks:String "
            "Speed:Integer VehicleType:String Manufacturer:String VehicleColor:Integer VehicleModel:String "
            "VehicleYear:String");
  WriteLPRSeed(TLPRSeedReader::DBData, "db", block);
  TLPRDBData read;
  ASSERT_TRUE(read.Deserialize(block));
  EXPECT_EQ(read.Serialize(), block);

  TLPRDBData partial;
  // From copies the block leaving out the named fields. Without Speed the read fails there: fields
  // before it are kept, and VehicleType, which follows, stays empty.
  EXPECT_FALSE(partial.Deserialize(TBlockBuilder().From(block, {"Speed"}).Block()));
  EXPECT_EQ(partial.PlateColor, 3);
  EXPECT_EQ(partial.LicensePlate, "C1234");
  EXPECT_FLOAT_EQ(partial.Longitude, -46.25f);
  EXPECT_TRUE(partial.VehicleType.empty());

  const TLPRRealtimeMonitorData m = SampleMonitor();
  const TBytes mon = m.Serialize();
  // The monitor form writes DateTime and Speed as Double, and the plate lists as a count followed
  // by one Bytes block per pair.
  EXPECT_EQ(Layout(mon),
            "DateTime:Double LicensePlateID:String LicensePlate:String Reliability:String CameraName:String "
            "PlateLocation:Bytes PlateOwner:String PlateRemarks:String JPEGImage:Bytes Country:String "
            "PlateColor:Integer BackgroundColor:Integer CategoryGroupName:String Category:String RecordCode:Integer "
            "Speed:Double LPRBridgeData:String PlateListsCount:Integer PlateList0:Bytes PlateList1:Bytes "
            "VehicleType:String Manufacturer:String VehicleModel:String VehicleYear:String VehicleColor:Integer "
            "Coordinates:Bytes");
  WriteLPRSeed(TLPRSeedReader::RealtimeMonitor, "monitor", mon);
  TLPRRealtimeMonitorData back;
  ASSERT_TRUE(back.Deserialize(mon));
  ASSERT_EQ(back.PlateLists.size(), 2u);
  EXPECT_EQ(back.PlateLists[1].Key, "Fleet");
  EXPECT_EQ(back.PlateLists[1].Value, 2);
  // PlateLocation goes out as a nested block and returns as the same Rect.
  EXPECT_EQ(back.PlateLocation, Rect(1, 2, 30, 40));
  EXPECT_EQ(back.Serialize(), mon);

  // A refused pair count fails the read and sizes nothing.
  for (int32_t count : {-1, MaxLPRRealtimePlateLists + 1}) {
    SCOPED_TRACE(count);
    TLPRRealtimeMonitorData bad;
    TBlockBuilder b;
    // The copy keeps every other field, drops the count and both pairs, and appends the refused
    // count.
    b.From(mon, {"PlateListsCount", "PlateList0", "PlateList1"}).Integer("PlateListsCount", count);
    EXPECT_FALSE(bad.Deserialize(b.Block()));
    EXPECT_TRUE(bad.PlateLists.empty());
  }
}

TEST(LPRVocabularyRecords, ZoneListOrderAndStatistics) {
  TLPRZoneDBList list;
  // Add inserts in sort order. By default plates ascend ignoring letter case, so a2 falls between
  // A1 and B1, whereas byte order would put it after B1.
  list.Add(Stay("", "B1"));
  list.Add(Stay("", "a2"));
  list.Add(Stay("", "A1"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].LicensePlate, "A1");
  EXPECT_EQ(list[1].LicensePlate, "a2");
  EXPECT_EQ(list[2].LicensePlate, "B1");
  WriteLPRSeed(TLPRSeedReader::ZoneList, "zones", list.Serialize());

  // The joined plate code and plate decide; AB+C1 equals A+BC1.
  struct Probe : TLPRZoneDBList {
    using TLPRZoneDBList::Compare;
  } probe;
  EXPECT_EQ(probe.Compare(Stay("AB", "C1"), Stay("A", "BC1")), 0);
  // With sfDateTimeIN the entry times decide: day 1 sorts before day 2 although Z follows A.
  probe.SortField = TLPRZoneDBList::TSortField::sfDateTimeIN;
  EXPECT_LT(probe.Compare(Stay("", "Z", 1), Stay("", "A", 2)), 0);
  // stDesc reverses the sign of the same comparison.
  probe.SortType = TLPRZoneDBList::TSortType::stDesc;
  EXPECT_GT(probe.Compare(Stay("", "Z", 1), Stay("", "A", 2)), 0);

  TLPRZoneDB z = Stay("AB", "C1", 3);
  z.Reason = TLPRZoneHistoryReason::hrAutoCloseByMissing;
  // Reason goes out as a String, and the entry and exit records as nested blocks.
  EXPECT_EQ(Layout(TRecordSerialization::Serialize(z)),
            "RecordINCode:Integer TUID:String LicensePlateCode:String LicensePlate:String Reason:String "
            "RecordIN:Bytes RecordOUT:Bytes");
  EXPECT_EQ(Layout(TRecordSerialization::Serialize(z.RecordIN)),
            "DateTime:Double LPRRecordNumber:Integer Camera:String CameraLatitude:Single CameraLongitude:Single "
            "LPRConfiguration:String");

  // OccupationAverageSecs is unsigned; 4000000000 exceeds the int32 range yet returns whole
  // through an Integer field.
  TLPRZoneStatistics stats{5, 6, 7, 8, 9, 4000000000u};
  const TBytes block = stats.Serialize();
  EXPECT_EQ(Layout(block),
            "VehicleCount:Integer TodayEntries:Integer TodayExits:Integer AvailableSpaces:Integer "
            "OccupationAverageCars:Integer OccupationAverageSecs:Integer");
  WriteLPRSeed(TLPRSeedReader::ZoneStatistics, "zone-statistics", block);
  TLPRZoneStatistics read;
  ASSERT_TRUE(read.Deserialize(block));
  EXPECT_EQ(read.OccupationAverageSecs, 4000000000u);
  TLPRZoneStatistics partial;
  // Without TodayExits the read fails there: TodayEntries before it is kept, and AvailableSpaces
  // after it stays 0.
  EXPECT_FALSE(partial.Deserialize(TBlockBuilder().From(block, {"TodayExits"}).Block()));
  EXPECT_EQ(partial.TodayEntries, 6);
  EXPECT_EQ(partial.AvailableSpaces, 0);
}

}  // namespace
}  // namespace roamlens
