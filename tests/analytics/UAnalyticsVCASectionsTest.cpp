/*
 * Tests the VCA section records of the analytics engine configuration through the blocks they
 * write. Each record's defaults are dumped as "Key:Kind=value" text and compared with the expected
 * layout. Every record is then round-tripped at its defaults and with distinct values, which also
 * writes fuzz seeds. Further cases pin down how reading treats blocks that lack mandatory windows,
 * carry entries of the wrong kind, or hold event actions in the older compressed text form.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UAnalyticsVCASections.h"
#include "UCommandTestKit.h"
#include "UEngineBlockTestKit.h"
#include "UFuncoes.h"
#include "UPackedStrings.h"
#include "UTraducao.h"

namespace roamlens {
namespace {

using testkit::Dump;
using testkit::TBlockBuilder;
using testkit::TEngineBlockSeedReader;

// Each case pairs the dump of a record's defaults with its expected text. It also records whether
// a record filled with distinct values reads an empty block back to exactly its defaults.
TEST(VCASections, DefaultsAsWritten) {
  struct Case {
    const char* name;
    std::string written;
    std::string expected;
    bool emptyReadsAsDefaults;
  };
  const std::vector<Case> cases = {
      {"tamper", testkit::DefaultsDump<TAnalyticsVCATamper>(),
       "ACT:Boolean=false RTM:Integer=0 TTM:Integer=20 TAR:Integer=50 LGT:Boolean=false " + testkit::NoEventActionsDump,
       testkit::EmptyReadsAsDefaults<TAnalyticsVCATamper>()},
      {"events", testkit::DefaultsDump<TAnalyticsVCAEvents>(), "ART:Integer=5",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCAEvents>()},
      {"calibration", testkit::DefaultsDump<TAnalyticsVCACalibration>(),
       "HGT:Double=10 TLT:Double=30 PAN:Double=0 RLL:Double=0 FOV:Double=40 HUN:Cardinal=0 SUN:Cardinal=0",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACalibration>()},
      {"area", testkit::DefaultsDump<TAnalyticsVCAArea>(), "ALO:Integer=0 AUP:Integer=2000",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCAArea>()},
      {"speed", testkit::DefaultsDump<TAnalyticsVCASpeed>(), "SLO:Integer=0 SUP:Integer=200",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCASpeed>()},
      // The size and speed windows are mandatory, so an empty block fails the class object.
      {"class object", testkit::DefaultsDump<TAnalyticsVCAClassObject>(),
       "ENB:Boolean=true NAM:String='' CID:Integer=0 AST:Bytes=[ALO:Integer=0 AUP:Integer=2000] "
       "SST:Bytes=[SLO:Integer=0 SUP:Integer=200]",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, c.expected);
    // Only the class object is expected to fail on an empty block; every other record must accept
    // it and come out at its defaults.
    EXPECT_EQ(c.emptyReadsAsDefaults, std::string(c.name) != "class object");
  }
}

// For each record, both its defaults and a distinct-valued copy must re-serialize byte for byte,
// and both blocks are saved as seeds under the reader number given.
TEST(VCASections, EveryRecordRoundTrips) {
  testkit::ExpectRoundTrip<TAnalyticsVCATamper>(TEngineBlockSeedReader::VCATamper, "vca-tamper");
  testkit::ExpectRoundTrip<TAnalyticsVCAEvents>(TEngineBlockSeedReader::VCAEvents, "vca-events");
  testkit::ExpectRoundTrip<TAnalyticsVCACalibration>(TEngineBlockSeedReader::VCACalibration, "vca-calibration");
  testkit::ExpectRoundTrip<TAnalyticsVCAArea>(TEngineBlockSeedReader::VCAArea, "vca-area");
  testkit::ExpectRoundTrip<TAnalyticsVCASpeed>(TEngineBlockSeedReader::VCASpeed, "vca-speed");
  testkit::ExpectRoundTrip<TAnalyticsVCAClassObject>(TEngineBlockSeedReader::VCAClassObject, "vca-class-object");
  testkit::ExpectRoundTrip<TAnalyticsVCAClassObjects>(TEngineBlockSeedReader::VCAClassObjects, "vca-class-objects");
}

TEST(VCASections, ThreeDefaultClassesNamedInTheActiveLanguage) {
  TAnalyticsVCAClassObjects classes;
  classes.SetDefaults();
  ASSERT_EQ(classes.ClassObjects.size(), 3u);
  struct Expected {
    const char* nameID;
    int32_t areaLo, areaUp, speedLo, speedUp;
  };
  // These are the area and speed windows of the three default classes, in list order; each class
  // id is its index 0, 1 or 2.
  const Expected expected[] = {
      {"IDS_41011", 5, 20, 0, 20}, {"IDS_41012", 21, 39, 0, 20}, {"IDS_41013", 40, 1000, 0, 200}};
  for (size_t i = 0; i < 3; ++i) {
    const TAnalyticsVCAClassObject& c = classes.ClassObjects[i];
    SCOPED_TRACE(expected[i].nameID);
    EXPECT_TRUE(c.Enable);
    // Names come from the translation table, so the expected text follows whichever language is
    // active when the test runs.
    EXPECT_EQ(c.Name, GetTranslatedText(expected[i].nameID));
    EXPECT_EQ(c.ClsObjectId, static_cast<int32_t>(i));
    EXPECT_EQ(c.AreaSetting.AreaLo, expected[i].areaLo);
    EXPECT_EQ(c.AreaSetting.AreaUp, expected[i].areaUp);
    EXPECT_EQ(c.SpeedSetting.SpeedLo, expected[i].speedLo);
    EXPECT_EQ(c.SpeedSetting.SpeedUp, expected[i].speedUp);
  }
  const std::string layout = testkit::Layout(classes.Serialize());
  // The list writes its count under "CO" and each item as a nested block keyed "CL" plus its
  // index.
  EXPECT_EQ(layout, "CO:Integer CL0:Bytes CL1:Bytes CL2:Bytes");

  // Read from an empty block the list is empty: its own "CO" reads as 0.
  TAnalyticsVCAClassObjects read;
  EXPECT_TRUE(read.Deserialize({}));
  EXPECT_TRUE(read.ClassObjects.empty());
}

TEST(VCASections, ClassObjectsNeedBothWindows) {
  const TAnalyticsVCAClassObject sample = testkit::DistinctRecord<TAnalyticsVCAClassObject>();
  const TBytes whole = sample.Serialize();
  for (const char* missing : {"AST", "SST"}) {
    SCOPED_TRACE(missing);
    // This is the full sample with one window key dropped, so reading it must fail.
    const TBytes block = TBlockBuilder().From(whole, {missing}).Block();
    TAnalyticsVCAClassObject read;
    EXPECT_FALSE(read.Deserialize(block));
    EXPECT_EQ(read.Name, sample.Name);  // the plain fields come first

    // The list stops at that item; the item after it stays all zero.
    TAnalyticsVCAClassObjects list;
    list.ClassObjects = {sample, sample, sample};
    // The middle item's block is swapped for the broken one, so reading the list must fail at CL1.
    const TBytes listBlock = TBlockBuilder().From(list.Serialize(), {"CL1"}).Bytes("CL1", block).Block();
    TAnalyticsVCAClassObjects listRead;
    EXPECT_FALSE(listRead.Deserialize(listBlock));
    ASSERT_EQ(listRead.ClassObjects.size(), 3u);
    // The first item, read before the failure, matches the sample exactly.
    EXPECT_EQ(listRead.ClassObjects[0].Serialize(), whole);
    EXPECT_FALSE(listRead.ClassObjects[2].Enable);
    EXPECT_EQ(listRead.ClassObjects[2].AreaSetting.AreaUp, 0);
  }
  // An empty window block is present and reads as that window's defaults.
  const TBytes emptyWindow = TBlockBuilder().From(whole, {"AST"}).Bytes("AST", {}).Block();
  TAnalyticsVCAClassObject read;
  EXPECT_TRUE(read.Deserialize(emptyWindow));
  EXPECT_EQ(read.AreaSetting.AreaUp, 2000);
}

// HUN, HGT and TLT are stored under their keys but with a kind other than the record writes.
// Reading still succeeds, takes only SUN and FOV, and leaves the others at their defaults
// (HeightUnits 0, Height 10, Tilt 30).
TEST(VCASections, CalibrationTakesOnlyItsOwnKinds) {
  const TBytes block = TBlockBuilder()
                           .Integer("HUN", 3)
                           .Cardinal("SUN", 2)
                           .Single("HGT", 1.0f)
                           .Integer("TLT", 12)
                           .Double("FOV", 55.5)
                           .Block();
  TAnalyticsVCACalibration read;
  ASSERT_TRUE(read.Deserialize(block));
  EXPECT_EQ(read.HeightUnits, 0u);
  EXPECT_EQ(read.SpeedUnits, 2u);
  EXPECT_EQ(read.Height, 10.0);
  EXPECT_EQ(read.Tilt, 30.0);
  EXPECT_EQ(read.FOV, 55.5);
}

TEST(VCASections, TamperTakesTheOlderAlarmActionText) {
  // The older form nests packed strings: "ME:" holds an action type and a message, and "AR:" holds
  // the receiving users.
  const std::string older =
      PackStrings({"ME:" + PackStrings({"AT:1", "DME:tampered"}), "AR:" + PackStrings({"USR:ops"})});
  TAnalyticsVCATamper tamper;
  tamper.SetDefaults();
  tamper.Active = true;
  const TBytes block =
      TBlockBuilder().From(tamper.Serialize(), {"EAC"}).String("AAC", CompressTextToBase64(older)).Block();
  // The block is also kept as a fuzz seed for the tamper reader.
  testkit::WriteEngineBlockSeed(TEngineBlockSeedReader::VCATamper, "vca-tamper-older-actions", block);
  TAnalyticsVCATamper read;
  ASSERT_TRUE(read.Deserialize(block));
  EXPECT_TRUE(read.Active);
  EXPECT_EQ(read.EventActions.Receivers.Users, "ops");
  EXPECT_FALSE(read.EventActions.Actions.empty());
}

}  // namespace
}  // namespace roamlens
