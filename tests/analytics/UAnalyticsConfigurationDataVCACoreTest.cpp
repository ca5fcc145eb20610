/*
 * Tests for the VCACore analytics configuration: defaults, round trips, observable name mapping,
 * and how zone, counter, observable and section failures end the read. A configuration is a chain
 * of seven nested section blocks, ZNS, CNT, OBS, TMP, CCL, CSO and ADV, read in that order. A
 * section that fails stops the chain and leaves the later sections at their defaults. Observables
 * are read leniently: unknown names are dropped, and damaged blocks or counts beyond the stored
 * keys still succeed. Most cases also write fuzz seeds keyed by TVCACoreBlockSeedReader, so they
 * double as the fuzz corpus.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UAnalyticsConfigurationDataVCACore.h"
#include "UCommandTestKit.h"
#include "UEngineBlockTestKit.h"
#include "UFuzzSeeds.h"

namespace roamlens {

namespace {

using testkit::Dump;
using testkit::Layout;
using testkit::TBlockBuilder;

// The reader a seed of fuzz/analytics_vcacore_blocks is meant for; the fuzz target dispatches on the
// same numbers.
enum class TVCACoreBlockSeedReader : uint8_t {
  // Changing or reordering these values would make existing seed files feed the wrong reader.
  Configuration = 0,
  Zones = 1,
  Zone = 2,
  Counters = 3,
  Counter = 4,
  IntegerList = 5,
  Observables = 6,
  Calibration = 7,
  Advanced = 8,
  Tracker = 9,
  SceneChange = 10,
};

// The reader number is written as one byte next to the seed data, which is why the enum is based
// on uint8_t.
void WriteSeed(TVCACoreBlockSeedReader Reader, const std::string& Name, const TBytes& Data) {
  testkit::WriteFuzzSeed(static_cast<uint8_t>(Reader), Name, Data);
}

using TObservableType = TAnalyticsVCACoreObservableType;

using testkit::Replaced;
using testkit::ZeroRect;

// One observable of every type, each with data of its own.
TAnalyticsVCACoreObservables EveryObservable() {
  TAnalyticsVCACoreObservables observables;
  // Each observable's data begins with its own index, so no two observables carry the same bytes,
  // and a mix-up between entries shows in the comparisons.
  for (size_t i = 0; i < EnumCount<TObservableType>(); ++i)
    observables.Observables.push_back({static_cast<TObservableType>(i), {static_cast<uint8_t>(i), 0xC0}});
  return observables;
}

// Every section away from its defaults, observables included.
TAnalyticsConfigurationDataVCACore SampleConfiguration() {
  TAnalyticsConfigurationDataVCACore configuration = testkit::DistinctRecord<TAnalyticsConfigurationDataVCACore>();
  // The distinct record's observables are replaced so that the sample covers every observable type
  // once.
  configuration.Observables = EveryObservable();
  return configuration;
}

TEST(VCACoreConfiguration, DefaultsAsWritten) {
  // Kept as strings because the advanced defaults embed the same tracker and scene-change dumps
  // inside TRK and SCH.
  const std::string tracker =
      "STT:Integer=5 SHT:Integer=60 MOS:Integer=10 MAX:Integer=21600 RIM:Boolean=true DPT:Integer=0 STH:Integer=4 "
      "DLC:Boolean=false";
  const std::string sceneChange = "SDT:Integer=1 STT:Integer=10 SAT:Integer=50";
  struct Case {
    const char* name;
    std::string written;
    std::string expected;
    bool emptyReadsAsDefaults;
  };
  // Each case pairs the written defaults with whether an empty block reads back as them. The
  // observables case passes true directly; its empty read is checked separately at the end of the
  // test.
  const std::vector<Case> cases = {
      {"zones", testkit::DefaultsDump<TAnalyticsVCACoreZones>(), "CO:Integer=0",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreZones>()},
      {"zone", testkit::DefaultsDump<TAnalyticsVCACoreZone>(),
       "ID:Integer=0 NAM:String='' CLR:Integer=0 CO:Integer=0 ZTP:Integer=0 ZSL:Integer=0 XWR:Integer=0 YHR:Integer=0",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreZone>()},
      {"counters", testkit::DefaultsDump<TAnalyticsVCACoreCounters>(), "CO:Integer=0",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreCounters>()},
      {"counter", testkit::DefaultsDump<TAnalyticsVCACoreCounter>(),
       "ID:Integer=-1 DES:String='' CLR:Integer=0 POS:Bytes=" + ZeroRect +
           " RFW:Integer=0 RFH:Integer=0 SCI:Bytes=[CO:Integer=0] SCD:Bytes=[CO:Integer=0] SCO:Bytes=[CO:Integer=0] "
           "SCR:Bytes=[CO:Integer=0]",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreCounter>()},
      {"integer list", testkit::DefaultsDump<TAnalyticsVCACoreIntegerList>(), "CO:Integer=0",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreIntegerList>()},
      {"calibration", testkit::DefaultsDump<TAnalyticsVCACoreCalibration>(),
       "ACT:Boolean=true CLB:Bytes=[HGT:Double=10 TLT:Double=30 PAN:Double=0 RLL:Double=0 FOV:Double=40 "
       "HUN:Cardinal=0 SUN:Cardinal=0]",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreCalibration>()},
      {"tracker", testkit::DefaultsDump<TAnalyticsVCACoreTracker>(), tracker,
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreTracker>()},
      {"scene change", testkit::DefaultsDump<TAnalyticsVCACoreSceneChange>(), sceneChange,
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreSceneChange>()},
      {"advanced", testkit::DefaultsDump<TAnalyticsVCACoreAdvanced>(),
       "TEG:Integer=0 TRK:Bytes=[" + tracker + "] EVT:Bytes=[ART:Integer=5] SCH:Bytes=[" + sceneChange +
           "] CBF:Boolean=false",
       testkit::EmptyReadsAsDefaults<TAnalyticsVCACoreAdvanced>()},
      {"observables", testkit::DefaultsDump<TAnalyticsVCACoreObservables>(), "OCO:Integer=0", true},
  };
  // Checked in one loop so that a failure names the record through SCOPED_TRACE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, c.expected);
    EXPECT_TRUE(c.emptyReadsAsDefaults);
  }

  TAnalyticsConfigurationDataVCACore configuration;
  configuration.SetDefaults();
  // The configuration layout fixes the order of the seven sections, which is also the order in
  // which they are read.
  EXPECT_EQ(Layout(configuration.Serialize()), "ZNS:Bytes CNT:Bytes OBS:Bytes TMP:Bytes CCL:Bytes CSO:Bytes ADV:Bytes");
  // Three class objects exist by default; the round-trip test expects two after reading the
  // distinct record.
  EXPECT_EQ(configuration.ClassObjects.ClassObjects.size(), 3u);
  EXPECT_TRUE(configuration.Calibration.Activate);
  EXPECT_EQ(configuration.Calibration.Data.Height, 10.0);
  EXPECT_EQ(configuration.Tamper.TamperTime, 20);
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsConfigurationDataVCACore>());

  // An empty block leaves no observable.
  TAnalyticsVCACoreObservables observables = EveryObservable();
  EXPECT_TRUE(observables.Deserialize({}));
  EXPECT_TRUE(observables.Observables.empty());
}

TEST(VCACoreConfiguration, EveryRecordRoundTrips) {
  using R = TVCACoreBlockSeedReader;
  // Each call also writes a seed for the reader given, which is why the enum values must match the
  // fuzz target.
  testkit::ExpectRoundTrip<TAnalyticsConfigurationDataVCACore>(R::Configuration, "vcacore-configuration");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreZones>(R::Zones, "vcacore-zones");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreZone>(R::Zone, "vcacore-zone");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreCounters>(R::Counters, "vcacore-counters");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreCounter>(R::Counter, "vcacore-counter");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreIntegerList>(R::IntegerList, "vcacore-integer-list");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreCalibration>(R::Calibration, "vcacore-calibration");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreAdvanced>(R::Advanced, "vcacore-advanced");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreTracker>(R::Tracker, "vcacore-tracker");
  testkit::ExpectRoundTrip<TAnalyticsVCACoreSceneChange>(R::SceneChange, "vcacore-scene-change");

  const TAnalyticsVCACoreCounter counter = testkit::DistinctRecord<TAnalyticsVCACoreCounter>();
  // An integer list is written as CO followed by SUB0, SUB1 and so on, one item per index.
  EXPECT_EQ(Dump(counter.SubCountersOccupancy.Serialize()),
            "CO:Integer=2 SUB0:Integer=" + std::to_string(counter.SubCountersOccupancy.Items[0]) +
                " SUB1:Integer=" + std::to_string(counter.SubCountersOccupancy.Items[1]));
  TAnalyticsVCACoreZone zone = testkit::DistinctRecord<TAnalyticsVCACoreZone>();
  // Zone points are written after YHR as alternating PTXn and PTYn keys.
  EXPECT_EQ(Layout(zone.Serialize()),
            "ID:Integer NAM:String CLR:Integer CO:Integer ZTP:Integer ZSL:Integer XWR:Integer YHR:Integer "
            "PTX0:Integer PTY0:Integer PTX1:Integer PTY1:Integer");

  // The whole tree, observables of every type included.
  const TAnalyticsConfigurationDataVCACore configuration = SampleConfiguration();
  const TBytes block = configuration.Serialize();
  WriteSeed(R::Configuration, "vcacore-configuration-with-observables", block);
  // The observables get a seed of their own because the generic round-trip call above does not
  // cover them.
  WriteSeed(R::Observables, "vcacore-observables", configuration.Observables.Serialize());
  TAnalyticsConfigurationDataVCACore back;
  ASSERT_TRUE(back.Deserialize(block));
  // Byte equality of the rewritten block proves that no field was lost or reordered across the
  // whole tree.
  EXPECT_EQ(back.Serialize(), block);
  // One entry per enum value means no observable type was dropped on reading, not even the none
  // type.
  ASSERT_EQ(back.Observables.Observables.size(), EnumCount<TObservableType>());
  EXPECT_EQ(back.Zones.Zones[1].Points, configuration.Zones.Zones[1].Points);
  EXPECT_EQ(back.Counters.Counters[1].Position, configuration.Counters.Counters[1].Position);
  EXPECT_EQ(back.Counters.Counters[1].SubCountersReset.Items,
            configuration.Counters.Counters[1].SubCountersReset.Items);
  EXPECT_EQ(back.Advanced.SceneChange.AreaThreshold, configuration.Advanced.SceneChange.AreaThreshold);
  // Two, not the default three, shows that the class-object list was read from the block and not
  // left at its defaults.
  EXPECT_EQ(back.ClassObjects.ClassObjects.size(), 2u);
}

TEST(VCACoreConfiguration, ObservableNames) {
  EXPECT_EQ(VCACoreObservableTypeToName(TObservableType::vcoNone), "");
  EXPECT_EQ(VCACoreObservableTypeToName(TObservableType::vcoAbandoned), "vca.observable.Abandoned");
  EXPECT_EQ(VCACoreObservableTypeToName(TObservableType::vcoSpeedFilter), "vca.observable.Speed");
  EXPECT_EQ(VCACoreObservableTypeToName(TObservableType::vcoCountingLine), "vca.observable.Line_Counter");
  EXPECT_EQ(VCACoreObservableTypeToName(TObservableType::vcoFight), "vca.observable.AggressiveBehaviour");
  EXPECT_EQ(VCACoreObservableTypeToName(TObservableType::vcoRemoved), "vca.observable.Removed");
  // 29 is outside the enum as this test uses it, and an out-of-range type maps to an empty name.
  EXPECT_EQ(VCACoreObservableTypeToName(static_cast<TObservableType>(29)), "");

  // Every name leads back to its type, but the one name the two presence types share leads to the
  // first of them.
  for (size_t i = 0; i < EnumCount<TObservableType>(); ++i) {
    const auto type = static_cast<TObservableType>(i);
    // The output starts at a value that differs from most types, so a lookup that succeeded
    // without writing the type would show.
    TObservableType found = TObservableType::vcoRemoved;
    ASSERT_TRUE(VCACoreObservableNameToType(VCACoreObservableTypeToName(type), found)) << i;
    // vcoDLPresence writes the same name as vcoPresence, and the lookup returns the first match,
    // vcoPresence.
    EXPECT_EQ(found, type == TObservableType::vcoDLPresence ? TObservableType::vcoPresence : type) << i;
  }
  TObservableType found = TObservableType::vcoNone;
  // Name lookup ignores case but not surrounding characters: an uppercase name matches, but a
  // trailing space does not.
  EXPECT_TRUE(VCACoreObservableNameToType("VCA.OBSERVABLE.FALL", found));
  EXPECT_EQ(found, TObservableType::vcoFall);
  EXPECT_FALSE(VCACoreObservableNameToType("vca.observable.Loitering", found));
  EXPECT_FALSE(VCACoreObservableNameToType("vca.observable.Fall ", found));
}

TEST(VCACoreConfiguration, ObservablesAsRead) {
  using T = TObservableType;
  // Two different data payloads, so that each expected observable can be told apart by its data.
  const TBytes a = {1, 2};
  const TBytes b = {3};
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    std::vector<TAnalyticsVCACoreObservable> read;
  };
  // The cases show how the observables reader recovers. An unknown name drops that entry entirely,
  // but an absent, empty or non-string name keeps the entry as vcoNone with its data. Key lookup
  // ignores case, so obd5 fills index 5, while OBT07 matches no index. A huge count reads up to
  // the highest index with a stored key, which is why 1 << 30 yields three entries and INT32_MAX
  // yields six. A count smaller than the keys stops at the count. Every case returns true.
  const std::vector<Case> cases = {
      {"the deep-learning presence reads as the presence",
       TAnalyticsVCACoreObservables{{{T::vcoDLPresence, a}}}.Serialize(),
       true,
       {{T::vcoPresence, a}}},
      {"an unknown name is skipped",
       TBlockBuilder()
           .Integer("OCO", 3)
           .String("OBT0", "vca.observable.Enter")
           .Bytes("OBD0", a)
           .String("OBT1", "vca.observable.Loitering")
           .Bytes("OBD1", b)
           .String("OBT2", "vca.observable.Exit")
           .Bytes("OBD2", b)
           .Block(),
       true,
       {{T::vcoEnter, a}, {T::vcoExit, b}}},
      {"an absent or empty name is no type, with its data",
       TBlockBuilder().Integer("OCO", 2).Bytes("OBD0", a).String("OBT1", "").Block(),
       true,
       {{T::vcoNone, a}, {T::vcoNone, {}}}},
      {"names match ignoring case", TBlockBuilder().Integer("OCO", 1).String("OBT0", "VCA.OBSERVABLE.FALL").Block(),
       true,
       {{T::vcoFall, {}}}},
      {"a name of another kind reads as absent",
       TBlockBuilder().Integer("OCO", 1).Integer("OBT0", 22).Bytes("OBD0", b).Block(),
       true,
       {{T::vcoNone, b}}},
      {"no count, no observable", TBlockBuilder().String("OBT0", "vca.observable.Enter").Block(), true, {}},
      {"a negative count reads none", TBlockBuilder().Integer("OCO", -4).Block(), true, {}},
      {"a count beyond what the block holds reads what is there",
       TBlockBuilder().Integer("OCO", 1 << 30).String("OBT0", "vca.observable.Enter").Bytes("OBD2", b).Block(),
       true,
       {{T::vcoEnter, {}}, {T::vcoNone, {}}, {T::vcoNone, b}}},
      {"the largest count with a key far out",
       TBlockBuilder().Integer("OCO", INT32_MAX).Bytes("obd5", a).String("OBT07", "vca.observable.Exit").Block(),
       true,
       {{T::vcoNone, {}}, {T::vcoNone, {}}, {T::vcoNone, {}}, {T::vcoNone, {}}, {T::vcoNone, {}}, {T::vcoNone, a}}},
      {"a count below the keys stops at the count",
       TBlockBuilder().Integer("OCO", 1).String("OBT0", "vca.observable.Enter").String("OBT1", "vca.observable.Exit").Block(),
       true,
       {{T::vcoEnter, {}}}},
      {"damaged bytes read as an empty block", {0xFF, 0x01}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case name is appended to the seed name, so each block becomes its own seed file.
    WriteSeed(TVCACoreBlockSeedReader::Observables, std::string("vcacore-observables-") + c.name, c.block);
    // Starting from a full list shows that Deserialize replaces the old entries instead of
    // appending to them.
    TAnalyticsVCACoreObservables read = EveryObservable();
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    // An ASSERT here stops the loop below before it could index past the shorter list.
    ASSERT_EQ(read.Observables.size(), c.read.size());
    for (size_t i = 0; i < c.read.size(); ++i) {
      EXPECT_EQ(read.Observables[i].ObservableType, c.read[i].ObservableType) << i;
      EXPECT_EQ(read.Observables[i].ObservableData, c.read[i].ObservableData) << i;
    }
  }
}

// An observables block whose count runs past its keys leaves the rest of the configuration read.
TEST(VCACoreConfiguration, ObservablesWithALargeCountKeepTheLaterSections) {
  const TAnalyticsConfigurationDataVCACore configuration = SampleConfiguration();
  // A count of 1 << 20 with only indices 0 and 1 stored: the reader reads two observables and
  // succeeds, so the chain goes on to TMP, CCL, CSO and ADV.
  const TBytes observables = TBlockBuilder()
                                 .Integer("OCO", 1 << 20)
                                 .String("OBT0", "vca.observable.Enter")
                                 .String("OBT1", "vca.observable.Exit")
                                 .Block();
  const TBytes block = Replaced(configuration.Serialize(), "OBS", observables);
  WriteSeed(TVCACoreBlockSeedReader::Configuration, "vcacore-configuration-observable-count-beyond-keys", block);
  TAnalyticsConfigurationDataVCACore read;
  // Success here, unlike a failing section, means the later sections are compared against the
  // sample rather than against the defaults.
  ASSERT_TRUE(read.Deserialize(block));
  ASSERT_EQ(read.Observables.Observables.size(), 2u);
  EXPECT_EQ(read.Observables.Observables[1].ObservableType, TObservableType::vcoExit);
  EXPECT_EQ(read.Tamper.Serialize(), configuration.Tamper.Serialize());
  EXPECT_EQ(read.Calibration.Serialize(), configuration.Calibration.Serialize());
  EXPECT_EQ(read.ClassObjects.Serialize(), configuration.ClassObjects.Serialize());
  EXPECT_EQ(read.Advanced.Serialize(), configuration.Advanced.Serialize());
}

TEST(VCACoreConfiguration, ZoneAndCounterReading) {
  const TAnalyticsVCACoreZone zone = testkit::DistinctRecord<TAnalyticsVCACoreZone>();
  const TBytes zoneBlock = zone.Serialize();
  struct ZoneCase {
    const char* name;
    TBytes block;
    bool result;
    TAnalyticsPointList points;
  };
  // A missing PTY1 stops the read at that coordinate, after PTX1 was read, so the second point
  // keeps its X and has a zero Y. A count of 1 << 28 is refused before any point is read. An
  // absent CO means zero points and succeeds.
  const std::vector<ZoneCase> zoneCases = {
      {"a missing coordinate fails", TBlockBuilder().From(zoneBlock, {"PTY1"}).Block(), false,
       {zone.Points[0], {zone.Points[1].X, 0}}},
      {"a count the block cannot hold is refused",
       TBlockBuilder().From(zoneBlock, {"CO"}).Integer("CO", 1 << 28).Block(), false, {}},
      {"no count, no points", TBlockBuilder().From(zoneBlock, {"CO"}).Block(), true, {}},
  };
  for (const ZoneCase& c : zoneCases) {
    SCOPED_TRACE(c.name);
    WriteSeed(TVCACoreBlockSeedReader::Zone, std::string("vcacore-zone-") + c.name, c.block);
    TAnalyticsVCACoreZone read;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    EXPECT_EQ(read.Points, c.points);
    // The plain fields are read before the points.
    EXPECT_EQ(read.YHeightRef, zone.YHeightRef);
    EXPECT_EQ(read.ZoneStyle, zone.ZoneStyle);
  }
  TAnalyticsVCACoreZone styled;
  // Both values are above a byte. The expectations pin how the zone turns them into its enum
  // types, and the keys are written in reverse order to show that reading goes by key, not by
  // position.
  ASSERT_TRUE(styled.Deserialize(TBlockBuilder().Integer("ZSL", 258).Integer("ZTP", 257).Block()));
  EXPECT_EQ(styled.ZoneStyle, TAnalyticsZoneStyle::azsPolygon);
  EXPECT_EQ(styled.ZoneType, TAnalyticsVCAZoneType::vztNonDetection);

  const TAnalyticsVCACoreCounter counter = testkit::DistinctRecord<TAnalyticsVCACoreCounter>();
  const TBytes counterBlock = counter.Serialize();
  // An empty list stands for an integer list that was never read.
  const std::vector<int32_t> none;
  struct CounterCase {
    const char* name;
    TBytes block;
    bool result;
    TRect position;
    std::vector<int32_t> increment, decrement, occupancy;
  };
  // The counter is read in stages. A missing or incomplete position leaves edges zero and does not
  // fail the counter. The sub-counter lists are read in the order increment, decrement, occupancy.
  // A list whose count exceeds its items fails, keeping the items read and zeroing the rest, so
  // the decrement case gives {77, 0}, and the lists after it stay empty. An item stored as a
  // string fails the list at that item, which stays 0.
  const std::vector<CounterCase> counterCases = {
      {"no position: it stays all zero, and the counter reads",
       TBlockBuilder().From(counterBlock, {"POS"}).Block(),
       true,
       TRect(),
       counter.SubCountersIncrement.Items,
       counter.SubCountersDecrement.Items,
       counter.SubCountersOccupancy.Items},
      {"a position without its bottom edge does not fail the counter",
       Replaced(counterBlock, "POS", TBlockBuilder().Integer("Left", 1).Integer("Top", 2).Integer("Right", 3).Block()),
       true,
       Rect(1, 2, 3, 0),
       counter.SubCountersIncrement.Items,
       counter.SubCountersDecrement.Items,
       counter.SubCountersOccupancy.Items},
      {"a decrement list missing an item stops the lists after it",
       Replaced(counterBlock, "SCD", TBlockBuilder().Integer("CO", 2).Integer("SUB0", 77).Block()),
       false,
       counter.Position,
       counter.SubCountersIncrement.Items,
       {77, 0},
       none},
      {"a list item of another kind fails",
       Replaced(counterBlock, "SCI", TBlockBuilder().Integer("CO", 1).String("SUB0", "1").Block()),
       false,
       counter.Position,
       {0},
       none,
       none},
  };
  for (const CounterCase& c : counterCases) {
    SCOPED_TRACE(c.name);
    WriteSeed(TVCACoreBlockSeedReader::Counter, std::string("vcacore-counter-") + c.name, c.block);
    TAnalyticsVCACoreCounter read;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    EXPECT_EQ(read.Position, c.position);
    EXPECT_EQ(read.SubCountersIncrement.Items, c.increment);
    EXPECT_EQ(read.SubCountersDecrement.Items, c.decrement);
    EXPECT_EQ(read.SubCountersOccupancy.Items, c.occupancy);
    // YHeightRef is read before the position and the lists, so it keeps the sample value even when
    // the counter fails.
    EXPECT_EQ(read.YHeightRef, counter.YHeightRef);
  }
}

// The advanced settings read the tracking engine and the calibration-filtering switch before their
// sections; the calibration reads its switch before its block.
TEST(VCACoreConfiguration, PlainFieldsAreReadBeforeAFailingSection) {
  const TAnalyticsVCACoreAdvanced advanced = testkit::DistinctRecord<TAnalyticsVCACoreAdvanced>();
  // TRK is replaced by an integer, so the tracker section cannot be read as a block.
  const TBytes advancedBlock = TBlockBuilder().From(advanced.Serialize(), {"TRK"}).Integer("TRK", 1).Block();
  WriteSeed(TVCACoreBlockSeedReader::Advanced, "vcacore-advanced-failing-tracker", advancedBlock);
  TAnalyticsVCACoreAdvanced readAdvanced;
  EXPECT_FALSE(readAdvanced.Deserialize(advancedBlock));
  // TEG and CBF are read before any section, even though CBF is written after SCH. EVT and SCH
  // follow the failing TRK, so they keep their defaults, 5 and 10.
  EXPECT_EQ(readAdvanced.TrackingEngine, advanced.TrackingEngine);
  EXPECT_EQ(readAdvanced.CalibrationFiltering, advanced.CalibrationFiltering);
  EXPECT_EQ(readAdvanced.Events.RetriggerTime, 5);
  EXPECT_EQ(readAdvanced.SceneChange.TimeThreshold, 10);

  const TAnalyticsVCACoreCalibration calibration = testkit::DistinctRecord<TAnalyticsVCACoreCalibration>();
  const TBytes calibrationBlock =
      TBlockBuilder().From(calibration.Serialize(), {"CLB"}).String("CLB", "not a block").Block();
  TAnalyticsVCACoreCalibration readCalibration;
  EXPECT_FALSE(readCalibration.Deserialize(calibrationBlock));
  EXPECT_EQ(readCalibration.Activate, calibration.Activate);
  // 40 is the default field of view, so the calibration data was left untouched by the failed
  // read.
  EXPECT_EQ(readCalibration.Data.FOV, 40.0);
}

// The seven sections are one chain: the one that fails and every one after it keep their defaults,
// the ones before it are read.
TEST(VCACoreConfiguration, ASectionFailureEndsTheChain) {
  const TAnalyticsConfigurationDataVCACore sample = SampleConfiguration();
  const TBytes block = sample.Serialize();
  TAnalyticsConfigurationDataVCACore defaults;
  defaults.SetDefaults();

  // The keys in configuration order; the sections lambda returns the serialized sections in the
  // same order, so the indices line up.
  const std::vector<std::string_view> keys = {"ZNS", "CNT", "OBS", "TMP", "CCL", "CSO", "ADV"};
  const auto sections = [](const TAnalyticsConfigurationDataVCACore& c) {
    return std::vector<TBytes>{c.Zones.Serialize(),        c.Counters.Serialize(),     c.Observables.Serialize(),
                               c.Tamper.Serialize(),       c.Calibration.Serialize(),  c.ClassObjects.Serialize(),
                               c.Advanced.Serialize()};
  };
  const std::vector<TBytes> sampleSections = sections(sample);
  const std::vector<TBytes> defaultSections = sections(defaults);

  // Each section in turn is made to fail, so every position in the chain is covered, the first and
  // the last included.
  for (size_t failing = 0; failing < keys.size(); ++failing) {
    const std::string key(keys[failing]);
    SCOPED_TRACE(key);
    // A section that is not a block.
    const TBytes broken = TBlockBuilder().From(block, {key}).Integer(key, 1).Block();
    WriteSeed(TVCACoreBlockSeedReader::Configuration, "vcacore-configuration-failing-" + key, broken);
    // The record is not given SetDefaults here, yet the later sections must equal the SetDefaults
    // sections, so a failed read leaves them at those defaults.
    TAnalyticsConfigurationDataVCACore read;
    EXPECT_FALSE(read.Deserialize(broken));
    const std::vector<TBytes> readSections = sections(read);
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(readSections[i], i < failing ? sampleSections[i] : defaultSections[i]) << keys[i];
  }

  // A zone lacking a point parameter fails the zone list and so the whole configuration; the zone
  // after it is never read.
  const TBytes zones = Replaced(sample.Zones.Serialize(), "ZN0",
                                TBlockBuilder().From(sample.Zones.Zones[0].Serialize(), {"PTX1"}).Block());
  const TBytes broken = Replaced(block, "ZNS", zones);
  WriteSeed(TVCACoreBlockSeedReader::Configuration, "vcacore-configuration-failing-zone-point", broken);
  TAnalyticsConfigurationDataVCACore read;
  EXPECT_FALSE(read.Deserialize(broken));
  // The list is sized to two before the first zone fails. The first zone keeps its name, read
  // before its points, and the second stays zero-filled with an empty name.
  ASSERT_EQ(read.Zones.Zones.size(), 2u);
  EXPECT_EQ(read.Zones.Zones[0].Name, sample.Zones.Zones[0].Name);
  EXPECT_TRUE(read.Zones.Zones[1].Name.empty());
  // Counters, observables and advanced all come after ZNS, so each keeps its default, empty lists
  // included.
  EXPECT_TRUE(read.Counters.Counters.empty());
  EXPECT_TRUE(read.Observables.Observables.empty());
  EXPECT_EQ(sections(read)[6], defaultSections[6]);
}

}  // namespace
}  // namespace roamlens
