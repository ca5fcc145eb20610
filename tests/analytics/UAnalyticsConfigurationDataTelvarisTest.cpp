/*
 * Tests for the Telvaris analytics configuration records: their written defaults, whether an empty
 * block reads back as those defaults, round trips, and how a read failure spreads. Each record
 * serializes to a keyed block, and a parent holds its children as nested byte blocks. The tests
 * build blocks from a record's own output, then remove, retype or replace one key with
 * TBlockBuilder and Replaced. They check three things: that a failing child makes every enclosing
 * reader return false, that fields read before the failure keep their values, and that fields
 * after it stay as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UAnalyticsConfigurationDataTelvaris.h"
#include "UCommandTestKit.h"
#include "UEngineBlockTestKit.h"

namespace roamlens {

namespace {

using testkit::Dump;
using testkit::Layout;
using testkit::Replaced;
using testkit::TBlockBuilder;
using testkit::TEngineBlockSeedReader;
using testkit::ZeroRect;

// A zone with two points, rules away from their defaults, and its block.
TAnalyticsTelvarisZone SampleZone() { return testkit::DistinctRecord<TAnalyticsTelvarisZone>(); }

// The dumps pin each default value and each key as written, so changing a default or a key breaks
// these expectations on purpose.
TEST(TelvarisConfiguration, DefaultsAsWritten) {
  EXPECT_EQ(testkit::DefaultsDump<TAnalyticsConfigurationDataTelvaris>(),
            "FCD:Bytes=[ACT:Boolean=false] ZNS:Bytes=[CO:Integer=0]");
  // Both rectangles of the size window default to all zero, and ZeroRect is the testkit's dump of
  // such a rectangle.
  const std::string sizeWindow = "OSZ:Bytes=[MAX:Bytes=" + ZeroRect + " MIN:Bytes=" + ZeroRect + "]";
  EXPECT_EQ(testkit::DefaultsDump<TAnalyticsTelvarisRuleAbandonedObjects>(),
            "ACT:Boolean=false RTM:Integer=0 FTM:Integer=20 ITA:Boolean=false " + sizeWindow + " " +
                testkit::NoEventActionsDump);
  EXPECT_EQ(testkit::DefaultsDump<TAnalyticsTelvarisRuleRemovedObjects>(),
            "ACT:Boolean=false RTM:Integer=0 ATM:Integer=20 " + testkit::NoEventActionsDump);
  // Layout lists only keys and kinds. The rules record holds one nested block per rule, and FOJ is
  // the abandoned-objects rule (it is the key replaced by a failing abandoned rule below).
  EXPECT_EQ(Layout(TAnalyticsTelvarisRules().Serialize()), "FOJ:Bytes MOJ:Bytes");

  TAnalyticsTelvarisZone zone;
  zone.SetDefaults();
  EXPECT_EQ(Layout(zone.Serialize()), "ID:Integer NAM:String CLR:Integer CO:Integer XWR:Integer YHR:Integer RLS:Bytes");
  TAnalyticsTelvarisRules rules;
  rules.SetDefaults();
  // A defaulted zone carries exactly the defaulted rules, so SetDefaults on the zone reaches its
  // nested rules.
  EXPECT_EQ(zone.Rules.Serialize(), rules.Serialize());

  // An empty block reads as the defaults everywhere but in the size window, whose rectangles are
  // mandatory.
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsConfigurationDataTelvaris>());
  // The size-objects record is left out of this list because an empty block fails for it, as
  // checked next.
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsTelvarisFaceDetect>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsTelvarisZones>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsTelvarisZone>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsTelvarisRules>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsTelvarisRuleAbandonedObjects>());
  EXPECT_TRUE(testkit::EmptyReadsAsDefaults<TAnalyticsTelvarisRuleRemovedObjects>());
  // The window starts from a distinct record, so an all-zero Max after the failed read shows that
  // the reader resets it rather than leaving the old value.
  TTelvarisAnalyticsSizeObjects window = testkit::DistinctRecord<TTelvarisAnalyticsSizeObjects>();
  EXPECT_FALSE(window.Deserialize({}));
  EXPECT_EQ(window.Max, TRect());
}

TEST(TelvarisConfiguration, EveryRecordRoundTrips) {
  using R = TEngineBlockSeedReader;
  // Each call writes a fuzz seed for the given reader as well as checking serialize, deserialize,
  // serialize.
  testkit::ExpectRoundTrip<TAnalyticsConfigurationDataTelvaris>(R::TelvarisConfiguration, "telvaris-configuration");
  testkit::ExpectRoundTrip<TAnalyticsTelvarisFaceDetect>(R::TelvarisFaceDetect, "telvaris-face-detect");
  testkit::ExpectRoundTrip<TAnalyticsTelvarisZones>(R::TelvarisZones, "telvaris-zones");
  testkit::ExpectRoundTrip<TAnalyticsTelvarisZone>(R::TelvarisZone, "telvaris-zone");
  testkit::ExpectRoundTrip<TAnalyticsTelvarisRules>(R::TelvarisRules, "telvaris-rules");
  testkit::ExpectRoundTrip<TAnalyticsTelvarisRuleAbandonedObjects>(R::TelvarisAbandonedObjects,
                                                                   "telvaris-abandoned-objects");
  testkit::ExpectRoundTrip<TAnalyticsTelvarisRuleRemovedObjects>(R::TelvarisRemovedObjects, "telvaris-removed-objects");
  testkit::ExpectRoundTrip<TTelvarisAnalyticsSizeObjects>(R::TelvarisSizeObjects, "telvaris-size-objects");

  const TAnalyticsTelvarisZone zone = SampleZone();
  // With two points, each point adds a PTXn and a PTYn key between YHR and RLS, so the layout
  // grows by four keys.
  EXPECT_EQ(Layout(zone.Serialize()),
            "ID:Integer NAM:String CLR:Integer CO:Integer XWR:Integer YHR:Integer PTX0:Integer PTY0:Integer "
            "PTX1:Integer PTY1:Integer RLS:Bytes");
  TAnalyticsTelvarisZone back;
  ASSERT_TRUE(back.Deserialize(zone.Serialize()));
  EXPECT_EQ(back.Points, zone.Points);
  // Comparing the minimum rectangle shows that the nested chain zone, rules, abandoned rule and
  // size window all survive the round trip.
  EXPECT_EQ(back.Rules.AbandonedObjectsRule.ObjectSize.Min, zone.Rules.AbandonedObjectsRule.ObjectSize.Min);
}

TEST(TelvarisConfiguration, TheSizeWindowNeedsBothRectangles) {
  const TAnalyticsTelvarisRuleAbandonedObjects rule = testkit::DistinctRecord<TAnalyticsTelvarisRuleAbandonedObjects>();
  const TBytes ruleBlock = rule.Serialize();

  // Without "OSZ" the window keeps its all-zero defaults and the rule reads.
  TAnalyticsTelvarisRuleAbandonedObjects read;
  // From copies the block without the listed keys, so the OSZ section is absent rather than
  // damaged, and an absent section counts as read.
  ASSERT_TRUE(read.Deserialize(TBlockBuilder().From(ruleBlock, {"OSZ"}).Block()));
  EXPECT_EQ(read.ObjectSize.Max, TRect());
  EXPECT_EQ(read.AbandonedObjectsTime, rule.AbandonedObjectsTime);

  const TBytes windowBlock = rule.ObjectSize.Serialize();
  const TBytes withoutMin = TBlockBuilder().From(windowBlock, {"MIN"}).Block();
  const TBytes withoutMax = TBlockBuilder().From(windowBlock, {"MAX"}).Block();
  // A MAX rectangle that lacks its Bottom key, used to show that the rectangle reader keeps the
  // edges read before it stops.
  const TBytes brokenMax =
      Replaced(windowBlock, "MAX", TBlockBuilder().Integer("Left", 1).Integer("Top", 2).Integer("Right", 3).Block());
  struct Case {
    const char* name;
    TBytes window;
    TRect max;
  };
  // MAX is read before MIN. Without MIN, Max is still read; without MAX, the reader stops before
  // MIN, so both stay zero. Min is zero in every case.
  const std::vector<Case> cases = {
      {"no MIN", withoutMin, rule.ObjectSize.Max},
      {"no MAX: MIN is not read", withoutMax, TRect()},
      {"a MAX without its bottom edge", brokenMax, Rect(1, 2, 3, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTelvarisAnalyticsSizeObjects window;
    EXPECT_FALSE(window.Deserialize(c.window));
    EXPECT_EQ(window.Max, c.max);
    EXPECT_EQ(window.Min, TRect());

    // The failure reaches the rule (whose event actions, read before the window, stay read), the
    // rules (whose removed-objects rule is not read), the zone, the zone list and the configuration.
    const TBytes failingRule = Replaced(ruleBlock, "OSZ", c.window);
    TAnalyticsTelvarisRuleAbandonedObjects ruleRead;
    EXPECT_FALSE(ruleRead.Deserialize(failingRule));
    EXPECT_EQ(ruleRead.EventActions.Receivers.Users, rule.EventActions.Receivers.Users);

    TAnalyticsTelvarisZone zone = SampleZone();
    const TBytes rulesBlock = Replaced(zone.Rules.Serialize(), "FOJ", failingRule);
    TAnalyticsTelvarisRules rulesRead;
    EXPECT_FALSE(rulesRead.Deserialize(rulesBlock));
    // AlarmTime 20 is the removed-objects default, so a rules reader stopped at the abandoned rule
    // never reaches the removed rule.
    EXPECT_EQ(rulesRead.RemovedObjectsRule.AlarmTime, 20);

    const TBytes zoneBlock = Replaced(zone.Serialize(), "RLS", rulesBlock);
    TAnalyticsTelvarisZones zones;
    // Two copies of the zone, with only the first replaced, show what happens to a list element
    // after the failing one.
    zones.Zones = {zone, zone};
    const TBytes zonesBlock = Replaced(zones.Serialize(), "ZN0", zoneBlock);
    TAnalyticsConfigurationDataTelvaris configuration;
    configuration.SetDefaults();
    configuration.FaceDetect.Active = true;
    const TBytes configurationBlock = Replaced(configuration.Serialize(), "ZNS", zonesBlock);
    // The failing configuration is kept as a fuzz seed under the same reader as the round-trip
    // seed.
    testkit::WriteEngineBlockSeed(TEngineBlockSeedReader::TelvarisConfiguration,
                                  std::string("telvaris-configuration-failing-") + c.name, configurationBlock);
    TAnalyticsConfigurationDataTelvaris read;
    EXPECT_FALSE(read.Deserialize(configurationBlock));
    // FCD is read before ZNS, so the face-detection switch set to true survives the later failure.
    EXPECT_TRUE(read.FaceDetect.Active);
    ASSERT_EQ(read.Zones.Zones.size(), 2u);
    EXPECT_EQ(read.Zones.Zones[0].Points, zone.Points);  // read before the rules
    // The list is sized to two before the reading stops. The unread second zone is zero-filled and
    // not defaulted: its AlarmTime is 0, not 20.
    EXPECT_TRUE(read.Zones.Zones[1].Points.empty());     // never read: all zero
    EXPECT_EQ(read.Zones.Zones[1].Rules.RemovedObjectsRule.AlarmTime, 0);
  }
}

TEST(TelvarisConfiguration, ZonePoints) {
  const TAnalyticsTelvarisZone zone = SampleZone();
  const TBytes block = zone.Serialize();
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    TAnalyticsPointList points;
    bool rulesRead;
  };
  // Each case deletes or overrides counts and coordinates. The first case gives a valid pointless
  // zone. A count larger than the stored points resizes the list first and then fails at the first
  // missing coordinate. A count of 1 << 28 (268435456) would need twice as many coordinate keys,
  // so the count is refused before any point is read.
  const std::vector<Case> cases = {
      {"no points, valid rules",
       TBlockBuilder().From(block, {"CO", "PTX0", "PTY0", "PTX1", "PTY1"}).Integer("CO", 0).Block(),
       true,
       {},
       true},
      {"a missing coordinate fails before the rules",
       TBlockBuilder().From(block, {"PTX1"}).Block(),
       false,
       {zone.Points[0], {0, 0}},
       false},
      {"a count beyond the points fails",
       TBlockBuilder().From(block, {"CO"}).Integer("CO", 3).Block(),
       false,
       {zone.Points[0], zone.Points[1], {0, 0}},
       false},
      {"a count the block cannot hold is refused",
       TBlockBuilder().From(block, {"CO"}).Integer("CO", 1 << 28).Block(),
       false,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsTelvarisZone read;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    EXPECT_EQ(read.Points, c.points);
    EXPECT_EQ(read.XWidthRef, zone.XWidthRef);
    // The sample zone's removed-objects AlarmTime differs from every value a failed read could
    // leave, so equality stands in for whether the rules were read.
    EXPECT_EQ(read.Rules.RemovedObjectsRule.AlarmTime == zone.Rules.RemovedObjectsRule.AlarmTime, c.rulesRead);
  }
}

TEST(TelvarisConfiguration, ZonesAreReadOnlyAfterTheFaceDetection) {
  TAnalyticsConfigurationDataTelvaris configuration;
  configuration.SetDefaults();
  configuration.Zones.Zones = {SampleZone()};
  // FCD is replaced by an integer, so the face-detection section is not a block; the configuration
  // fails before ZNS, and the zones list stays empty.
  const TBytes block = TBlockBuilder().From(configuration.Serialize(), {"FCD"}).Integer("FCD", 1).Block();
  TAnalyticsConfigurationDataTelvaris read;
  EXPECT_FALSE(read.Deserialize(block));
  EXPECT_TRUE(read.Zones.Zones.empty());
}

}  // namespace
}  // namespace roamlens
