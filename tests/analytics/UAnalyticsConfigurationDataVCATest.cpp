/*
 * Tests for the VCA analytics configuration: written defaults, empty-block reads, round trips, and
 * the order in which sections are read and fail. TSectionBlocks visits a record through its
 * VisitBlock table and collects only the nested sections, each with its key and serialized block.
 * ExpectSectionsReadInOrder uses that to check, for any record, that an absent section still reads
 * while a damaged one fails the record. On such a failure, earlier sections keep their values and
 * later ones their defaults. Further tests cover how zone and counter failures spread upward, the
 * sub-counter's zero-for-absent reading, and unknown keys being ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UAnalyticsConfigurationDataVCA.h"
#include "UCommandTestKit.h"
#include "UEngineBlockTestKit.h"

namespace roamlens {
namespace {

using testkit::DefaultsDump;
using testkit::Dump;
using testkit::Layout;
using testkit::NoEventActionsDump;
using testkit::TBlockBuilder;
using testkit::TEngineBlockSeedReader;

using testkit::Replaced;
using testkit::ZeroRect;

// Builds the expected dump of a rule: ACT and RTM, then the extra keys, then the event actions.
// For example, RuleDump("STM:Integer=5") gives "ACT:Boolean=false RTM:Integer=0 STM:Integer=5 "
// followed by NoEventActionsDump. An empty Extras adds no second space.
std::string RuleDump(const std::string& Extras) {
  return "ACT:Boolean=false RTM:Integer=0 " + Extras + (Extras.empty() ? "" : " ") + NoEventActionsDump;
}

// A record's sections in table order, each with its block as the record holds it.
class TSectionBlocks {
public:
  // Plain fields, event actions, arrays and points are visited but ignored, so only Section calls
  // add entries.
  template <class F>
  void operator()(std::string_view, const F&) {}
  template <class S>
  void Section(std::string_view Key, const S& Value, TSectionPresence = TSectionPresence::Optional) {
    Keys.emplace_back(Key);
    Blocks.push_back(Value.Serialize());
  }
  void EventActions(const TEventActions&) {}
  template <class T>
  void Array(std::string_view, const std::vector<T>&) {}
  void PointCount(const TAnalyticsPointList&) {}
  void Points(const TAnalyticsPointList&) {}

  // Keys and Blocks grow together, one entry per section, in the order VisitBlock walks the table.
  std::vector<std::string> Keys;
  std::vector<TBytes> Blocks;
};

template <class R>
TSectionBlocks SectionsOf(const R& Record) {
  TSectionBlocks sections;
  // Walks the same table the record's own serializer uses, so the collected order is the written
  // order.
  R::VisitBlock(Record, sections);
  return sections;
}

// An absent section keeps its defaults and counts as read; a section that does not read fails the
// record, and the sections after it keep their defaults.
template <class R>
void ExpectSectionsReadInOrder(const char* Name) {
  // Sections are compared as serialized blocks, so any field difference inside a section shows as
  // a mismatch.
  SCOPED_TRACE(Name);
  const R distinct = testkit::DistinctRecord<R>();
  const TBytes block = distinct.Serialize();
  const TSectionBlocks written = SectionsOf(distinct);
  R defaults;
  defaults.SetDefaults();
  const TSectionBlocks defaulted = SectionsOf(defaults);
  // The defaults as read from an empty block can differ from SetDefaults, so an absent section is
  // compared with these.
  const TSectionBlocks asRead = SectionsOf(testkit::DefaultsAsRead<R>());
  // At least two sections are required, so there is always a section before or after the failing
  // one to check.
  ASSERT_GT(written.Keys.size(), 1u);
  for (size_t failing = 0; failing < written.Keys.size(); ++failing) {
    SCOPED_TRACE(written.Keys[failing]);
    R withoutIt;
    EXPECT_TRUE(withoutIt.Deserialize(TBlockBuilder().From(block, {written.Keys[failing]}).Block()));
    const TSectionBlocks absent = SectionsOf(withoutIt);
    R damaged;
    const TBytes damagedBlock =
        TBlockBuilder().From(block, {written.Keys[failing]}).Integer(written.Keys[failing], 1).Block();
    EXPECT_FALSE(damaged.Deserialize(damagedBlock));
    const TSectionBlocks afterFailure = SectionsOf(damaged);
    for (size_t i = 0; i < written.Keys.size(); ++i) {
      // Removing one section changes only that section; the others still match what was written.
      EXPECT_EQ(absent.Blocks[i], i == failing ? asRead.Blocks[i] : written.Blocks[i]) << written.Keys[i];
      // The failing section itself is not checked, because it may be partly read.
      if (i < failing) {
        EXPECT_EQ(afterFailure.Blocks[i], written.Blocks[i]) << written.Keys[i];
      } else if (i > failing) {
        EXPECT_EQ(afterFailure.Blocks[i], defaulted.Blocks[i]) << written.Keys[i];
      }
    }
  }
}

TEST(VCAConfiguration, DefaultsAsWritten) {
  struct Case {
    const char* name;
    std::string written;
    std::string expected;
  };
  // Some records are checked by layout only, where their defaults are nested blocks. The
  // counting-line rule has no ACT, RTM or event actions, unlike the other rules.
  const std::vector<Case> cases = {
      {"features", DefaultsDump<TAnalyticsVCAFeatures>(),
       "OBT:Boolean=true ARO:Boolean=true CTL:Boolean=true CSC:Boolean=false"},
      {"tracker", DefaultsDump<TAnalyticsVCATracker>(), "MOS:Integer=10 OHT:Integer=60 TDP:Integer=0"},
      {"advanced", Layout(TAnalyticsVCAAdvanced().Serialize()), "FTR:Bytes TRK:Bytes EVT:Bytes"},
      {"presence", DefaultsDump<TAnalyticsVCARulePresence>(), RuleDump("")},
      {"disappear", DefaultsDump<TAnalyticsVCARuleDisappear>(), RuleDump("")},
      {"stopped", DefaultsDump<TAnalyticsVCARuleStopped>(), RuleDump("STM:Integer=5")},
      {"direction filter", DefaultsDump<TAnalyticsVCARuleDirectionFilter>(),
       RuleDump("DTN:Integer=90 AGL:Integer=180")},
      {"speed filter", DefaultsDump<TAnalyticsVCARuleSpeedFilter>(), RuleDump("LBD:Integer=0 UBD:Integer=200")},
      {"loitering", DefaultsDump<TAnalyticsVCARuleLoitering>(), RuleDump("LTT:Integer=20")},
      {"tailgating", DefaultsDump<TAnalyticsVCARuleTailgating>(), RuleDump("TRG:Integer=0 THR:Integer=5")},
      {"abandoned objects", DefaultsDump<TAnalyticsVCARuleAbandonedObjects>(), RuleDump("ATM:Integer=20")},
      {"removed objects", DefaultsDump<TAnalyticsVCARuleRemovedObjects>(), RuleDump("RMT:Integer=20")},
      {"counting line", DefaultsDump<TAnalyticsVCARuleCountingLine>(),
       "DRA:Boolean=false DRB:Boolean=false UCB:Boolean=true WID:Double=6.1 SHW:Boolean=false"},
      {"rules", Layout(TAnalyticsVCARules().Serialize()),
       "PSC:Bytes ETR:Bytes EXT:Bytes APP:Bytes DPP:Bytes STP:Bytes DFT:Bytes SFT:Bytes LTR:Bytes TLG:Bytes "
       "CTL:Bytes ABO:Bytes RMO:Bytes"},
      {"objects class", DefaultsDump<TAnalyticsVCAObjectsClass>(), "LO:Integer=0 CO:Integer=0"},
      {"zone", Layout(TAnalyticsVCAZone().Serialize()),
       "ID:Integer NAM:String CLR:Integer CO:Integer ZTP:Integer ZSL:Integer XWR:Integer YHR:Integer RLS:Bytes "
       "COB:Bytes"},
      {"sub-counter", DefaultsDump<TAnalyticsVCASubCounter>(), "ZID:Integer=-1 RTP:Integer=0"},
      {"counter", DefaultsDump<TAnalyticsVCACounter>(),
       "ID:Integer=-1 DES:String='' CLR:Integer=0 POS:Bytes=" + ZeroRect +
           " RFW:Integer=0 RFH:Integer=0 SCI:Bytes=[CO:Integer=0] SCD:Bytes=[CO:Integer=0] SCO:Bytes=[CO:Integer=0]"},
      {"configuration", Layout(TAnalyticsConfigurationDataVCA().Serialize()),
       "ADV:Bytes TMP:Bytes CCL:Bytes ZNS:Bytes CNT:Bytes CSO:Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, c.expected);
  }

  // The zone's sections are those of its own defaults; the configuration holds no zone or counter
  // and the three default object classes.
  TAnalyticsVCAZone zone;
  zone.SetDefaults();
  TAnalyticsVCARules rules;
  rules.SetDefaults();
  EXPECT_EQ(zone.Rules.Serialize(), rules.Serialize());
  TAnalyticsConfigurationDataVCA configuration;
  configuration.SetDefaults();
  const TSectionBlocks sections = SectionsOf(configuration);
  // The indices follow the configuration layout ADV, TMP, CCL, ZNS, CNT, CSO, so 3 is the zones, 4
  // the counters, 5 the class objects and 0 the advanced settings.
  EXPECT_EQ(Dump(sections.Blocks[3]), "CO:Integer=0");
  EXPECT_EQ(Dump(sections.Blocks[4]), "CO:Integer=0");
  EXPECT_EQ(Layout(sections.Blocks[5]), "CO:Integer CL0:Bytes CL1:Bytes CL2:Bytes");
  EXPECT_EQ(Dump(sections.Blocks[0]), "FTR:Bytes=[" + DefaultsDump<TAnalyticsVCAFeatures>() + "] TRK:Bytes=[" +
                                          DefaultsDump<TAnalyticsVCATracker>() + "] EVT:Bytes=[ART:Integer=5]");

  // An empty block reads as the defaults, the sub-counter excepted (see SubCounterReadsZeroForWhatIsAbsent).
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsConfigurationDataVCA>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCAAdvanced>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCAFeatures>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCATracker>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCAZones>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCAZone>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCAObjectsClass>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCARules>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCARuleExit>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCARuleTailgating>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCARuleCountingLine>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCACounters>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCACounter>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsVCASubCounters>());
}

TEST(VCAConfiguration, EveryRecordRoundTrips) {
  using R = TEngineBlockSeedReader;
  testkit::ExpectRoundTrip<TAnalyticsConfigurationDataVCA>(R::VCAConfiguration, "vca-configuration");
  testkit::ExpectRoundTrip<TAnalyticsVCAAdvanced>(R::VCAAdvanced, "vca-advanced");
  testkit::ExpectRoundTrip<TAnalyticsVCAFeatures>(R::VCAFeatures, "vca-features");
  testkit::ExpectRoundTrip<TAnalyticsVCATracker>(R::VCATracker, "vca-tracker");
  testkit::ExpectRoundTrip<TAnalyticsVCAZones>(R::VCAZones, "vca-zones");
  testkit::ExpectRoundTrip<TAnalyticsVCAZone>(R::VCAZone, "vca-zone");
  testkit::ExpectRoundTrip<TAnalyticsVCAObjectsClass>(R::VCAObjectsClass, "vca-objects-class");
  testkit::ExpectRoundTrip<TAnalyticsVCARules>(R::VCARules, "vca-rules");
  // The five simple rules share one seed reader, as they share one layout.
  testkit::ExpectRoundTrip<TAnalyticsVCARulePresence>(R::VCARuleSimple, "vca-rule-presence");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleEnter>(R::VCARuleSimple, "vca-rule-enter");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleExit>(R::VCARuleSimple, "vca-rule-exit");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleAppear>(R::VCARuleSimple, "vca-rule-appear");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleDisappear>(R::VCARuleSimple, "vca-rule-disappear");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleStopped>(R::VCARuleStopped, "vca-rule-stopped");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleDirectionFilter>(R::VCARuleDirectionFilter, "vca-rule-direction");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleSpeedFilter>(R::VCARuleSpeedFilter, "vca-rule-speed");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleLoitering>(R::VCARuleLoitering, "vca-rule-loitering");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleTailgating>(R::VCARuleTailgating, "vca-rule-tailgating");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleCountingLine>(R::VCARuleCountingLine, "vca-rule-counting-line");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleAbandonedObjects>(R::VCARuleAbandonedObjects, "vca-rule-abandoned");
  testkit::ExpectRoundTrip<TAnalyticsVCARuleRemovedObjects>(R::VCARuleRemovedObjects, "vca-rule-removed");
  testkit::ExpectRoundTrip<TAnalyticsVCACounters>(R::VCACounters, "vca-counters");
  testkit::ExpectRoundTrip<TAnalyticsVCACounter>(R::VCACounter, "vca-counter");
  testkit::ExpectRoundTrip<TAnalyticsVCASubCounters>(R::VCASubCounters, "vca-sub-counters");
  testkit::ExpectRoundTrip<TAnalyticsVCASubCounter>(R::VCASubCounter, "vca-sub-counter");

  // The distinct record reaches the leaves of every kind through the whole tree.
  const TAnalyticsConfigurationDataVCA distinct = testkit::DistinctRecord<TAnalyticsConfigurationDataVCA>();
  TAnalyticsConfigurationDataVCA back;
  ASSERT_TRUE(back.Deserialize(distinct.Serialize()));
  ASSERT_EQ(back.Zones.Zones.size(), 2u);
  ASSERT_EQ(back.Counters.Counters.size(), 2u);
  EXPECT_EQ(back.Zones.Zones[1].Points, distinct.Zones.Zones[1].Points);
  EXPECT_EQ(back.Zones.Zones[1].ClassObject.TrackObjs, distinct.Zones.Zones[1].ClassObject.TrackObjs);
  EXPECT_EQ(back.Zones.Zones[1].Rules.CountingLine.Width, distinct.Zones.Zones[1].Rules.CountingLine.Width);
  EXPECT_EQ(back.Zones.Zones[1].Rules.RemovedObjects.EventActions.Receivers.Users,
            distinct.Zones.Zones[1].Rules.RemovedObjects.EventActions.Receivers.Users);
  EXPECT_EQ(back.Counters.Counters[1].Position, distinct.Counters.Counters[1].Position);
  EXPECT_EQ(back.Counters.Counters[1].SubCountersInstant.SubCounters[1].RuleType,
            distinct.Counters.Counters[1].SubCountersInstant.SubCounters[1].RuleType);
}

// Run for every record with more than one section.
TEST(VCAConfiguration, SectionsReadInOrder) {
  ExpectSectionsReadInOrder<TAnalyticsConfigurationDataVCA>("configuration");
  ExpectSectionsReadInOrder<TAnalyticsVCAAdvanced>("advanced");
  ExpectSectionsReadInOrder<TAnalyticsVCARules>("rules");
  ExpectSectionsReadInOrder<TAnalyticsVCAZone>("zone");
  ExpectSectionsReadInOrder<TAnalyticsVCACounter>("counter");
}

// A zone that does not read fails the zone list and the configuration; what was read before it stays.
TEST(VCAConfiguration, ZoneFailuresReachTheConfiguration) {
  TAnalyticsVCAZone zone = testkit::DistinctRecord<TAnalyticsVCAZone>();
  // Three explicit points give a known layout, so the missing-coordinate case can be written as
  // {5, 0}.
  zone.Points = {{1, 2}, {3, 4}, {5, 6}};
  const TBytes block = zone.Serialize();
  EXPECT_EQ(Layout(block),
            "ID:Integer NAM:String CLR:Integer CO:Integer ZTP:Integer ZSL:Integer XWR:Integer YHR:Integer "
            "PTX0:Integer PTY0:Integer PTX1:Integer PTY1:Integer PTX2:Integer PTY2:Integer RLS:Bytes COB:Bytes");

  // Removing ID1 leaves the object-class filter with a count one larger than its items.
  const TBytes classWithoutSecond = TBlockBuilder().From(zone.ClassObject.Serialize(), {"ID1"}).Block();
  struct Case {
    const char* name;
    TBytes zone;
    TAnalyticsPointList points;
    bool rulesRead;
  };
  // A missing PTY2 stops inside the points, before RLS, so the rules stay unread. A count of 1 <<
  // 28 is refused before any point. The short class filter is COB, which comes after RLS, so both
  // the points and the rules are read before the zone fails.
  const std::vector<Case> cases = {
      {"a missing coordinate", TBlockBuilder().From(block, {"PTY2"}).Block(), {{1, 2}, {3, 4}, {5, 0}}, false},
      {"a count the block cannot hold", TBlockBuilder().From(block, {"CO"}).Integer("CO", 1 << 28).Block(), {}, false},
      {"an object-class filter short of an item", Replaced(block, "COB", classWithoutSecond), zone.Points, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsVCAZone read;
    EXPECT_FALSE(read.Deserialize(c.zone));
    EXPECT_EQ(read.Points, c.points);
    EXPECT_EQ(read.YHeightRef, zone.YHeightRef);
    EXPECT_EQ(read.Rules.Serialize() == zone.Rules.Serialize(), c.rulesRead);

    TAnalyticsConfigurationDataVCA configuration = testkit::DistinctRecord<TAnalyticsConfigurationDataVCA>();
    // The failing zone replaces the second zone, so the first zone is read in full before the
    // failure.
    const TBytes zonesBlock = Replaced(configuration.Zones.Serialize(), "ZN1", c.zone);
    const TBytes configurationBlock = Replaced(configuration.Serialize(), "ZNS", zonesBlock);
    testkit::WriteEngineBlockSeed(TEngineBlockSeedReader::VCAConfiguration,
                                  std::string("vca-configuration-failing-zone-") + c.name, configurationBlock);
    TAnalyticsVCAZones zones;
    EXPECT_FALSE(zones.Deserialize(zonesBlock));
    TAnalyticsConfigurationDataVCA back;
    EXPECT_FALSE(back.Deserialize(configurationBlock));
    // CCL comes before ZNS in the configuration, so the camera calibration is read before the zone
    // failure.
    EXPECT_EQ(back.CameraCalibration.Serialize(), configuration.CameraCalibration.Serialize());
    ASSERT_EQ(back.Zones.Zones.size(), 2u);
    EXPECT_EQ(back.Zones.Zones[0].Serialize(), configuration.Zones.Zones[0].Serialize());
    EXPECT_EQ(back.Zones.Zones[1].Points, c.points);
    // CNT and CSO come after ZNS, so the counters stay empty and the class objects keep their
    // three defaults.
    EXPECT_TRUE(back.Counters.Counters.empty());
    EXPECT_EQ(back.ClassObjects.ClassObjects.size(), 3u);
    EXPECT_EQ(back.ClassObjects.ClassObjects[2].AreaSetting.AreaUp, 1000);
  }
}

TEST(VCAConfiguration, SubCounterReadsZeroForWhatIsAbsent) {
  struct Case {
    const char* name;
    TBytes block;
    int32_t zoneID;
    TAnalyticsVCARuleType ruleType;
  };
  // Every case returns true. A missing or differently typed field reads as zero, not as the -1 of
  // SetDefaults. ZID written as a Cardinal is ignored, giving 0. The rule type keeps only its low
  // byte, so 0x10D reads as 0x0D, which is vcrCountingLineB. Undecodable bytes read like an empty
  // block.
  const std::vector<Case> cases = {
      {"empty", {}, 0, TAnalyticsVCARuleType::vcrNone},
      {"no zone", TBlockBuilder().Integer("RTP", 3).Block(), 0, TAnalyticsVCARuleType::vcrExit},
      {"no rule", TBlockBuilder().Integer("ZID", 7).Block(), 7, TAnalyticsVCARuleType::vcrNone},
      {"a zone of another kind", TBlockBuilder().Cardinal("ZID", 7).Integer("RTP", 15).Block(), 0,
       TAnalyticsVCARuleType::vcrRemovedObjects},
      {"the low byte of the rule", TBlockBuilder().Integer("ZID", -1).Integer("RTP", 0x10D).Block(), -1,
       TAnalyticsVCARuleType::vcrCountingLineB},
      {"no block", {0xFF, 0x01}, 0, TAnalyticsVCARuleType::vcrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsVCASubCounter read;
    // SetDefaults first gives ZoneID -1, so a 0 after reading shows the reader zeroes absent
    // fields instead of keeping the defaults.
    read.SetDefaults();
    EXPECT_TRUE(read.Deserialize(c.block));
    EXPECT_EQ(read.ZoneID, c.zoneID);
    EXPECT_EQ(read.RuleType, c.ruleType);
  }
}

TEST(VCAConfiguration, CounterPositionAndSources) {
  const TAnalyticsVCACounter counter = testkit::DistinctRecord<TAnalyticsVCACounter>();
  const TBytes block = counter.Serialize();

  // A position without its bottom edge keeps the corners read so far; the counter still reads.
  const TBytes brokenPosition = TBlockBuilder().Integer("Left", 1).Integer("Top", 2).Integer("Right", 3).Block();
  TAnalyticsVCACounter read;
  // An incomplete position still counts as read: Left, Top and Right keep their values, Bottom
  // stays 0, and the later lists are read.
  EXPECT_TRUE(read.Deserialize(Replaced(block, "POS", brokenPosition)));
  EXPECT_EQ(read.Position, Rect(1, 2, 3, 0));
  EXPECT_EQ(read.SubCountersInstant.Serialize(), counter.SubCountersInstant.Serialize());

  // An increment list short of an item stops the counter there: the item after stays all zero and
  // the later lists are not read.
  const TBytes shortList = TBlockBuilder().From(counter.SubCountersIncrement.Serialize(), {"SUB1"}).Block();
  TAnalyticsVCACounter failed;
  // The increment list's count is two but SUB1 is missing, so the list fails at its second item.
  EXPECT_FALSE(failed.Deserialize(Replaced(block, "SCI", shortList)));
  ASSERT_EQ(failed.SubCountersIncrement.SubCounters.size(), 2u);
  EXPECT_EQ(failed.SubCountersIncrement.SubCounters[0].ZoneID, counter.SubCountersIncrement.SubCounters[0].ZoneID);
  // The unread sub-counter is zero-filled, ZoneID 0, rather than holding the default -1.
  EXPECT_EQ(failed.SubCountersIncrement.SubCounters[1].ZoneID, 0);
  EXPECT_TRUE(failed.SubCountersDecrement.SubCounters.empty());
  EXPECT_TRUE(failed.SubCountersInstant.SubCounters.empty());
  // The description is read before the lists, so it survives the failure.
  EXPECT_EQ(failed.Description, counter.Description);
}

TEST(VCAConfiguration, UnknownKeysAreIgnored) {
  const TAnalyticsVCARuleCountingLine line = testkit::DistinctRecord<TAnalyticsVCARuleCountingLine>();
  // ACT and RTM are keys of the other rules but not of the counting-line rule, so here they are
  // unknown keys just like AAC and XYZ.
  const TBytes withRuleKeys = TBlockBuilder()
                                  .From(line.Serialize())
                                  .Boolean("ACT", true)
                                  .Integer("RTM", 9)
                                  .String("AAC", "ignored")
                                  .Integer("XYZ", 5)
                                  .Block();
  TAnalyticsVCARuleCountingLine read;
  ASSERT_TRUE(read.Deserialize(withRuleKeys));
  // The rewritten block equals the original, so the extra keys neither changed a field nor failed
  // the read.
  EXPECT_EQ(read.Serialize(), line.Serialize());

  const TAnalyticsVCATracker tracker = testkit::DistinctRecord<TAnalyticsVCATracker>();
  TAnalyticsVCATracker trackerRead;
  // An unknown key of the Bytes kind is ignored too, so a nested block the tracker does not know
  // does not fail it.
  ASSERT_TRUE(trackerRead.Deserialize(TBlockBuilder().From(tracker.Serialize()).Bytes("ZZZ", {1, 2}).Block()));
  EXPECT_EQ(trackerRead.Serialize(), tracker.Serialize());
}

}  // namespace
}  // namespace roamlens
