/*
 * Exercises the analytics driver configuration base through two test subclasses: one that only
 * stores bytes and one that also keeps an event/alarm action table. Calls go through a base
 * reference so that the overrides, not the base defaults, are what run. The class records returned
 * by ClassRef are checked for their names, their inheritance and for creating an instance that
 * loads given bytes with the most derived Load. The row list is checked for holding copies,
 * keeping order and refusing a bad index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UTAnalyticsDriverConfiguration.h"

namespace roamlens {
namespace {

using TRow = TAnalyticsDriverConfigurationEventAlarmActionData;
using TRowList = TAnalyticsDriverConfigurationEventAlarmActionDataList;

// Every text field is built from the name, so two rows with different names differ in each field
// that ExpectSameRow compares.
TRow SampleRow(const std::string& Name, TAnalyticsEventType Type, int32_t RearmTime) {
  TRow row;
  row.EventName = Name;
  row.EventType = Type;
  row.ZoneName = Name + " zone";
  row.RuleName = Name + " rule";
  row.EventActions.SetActions({{TEventActionType::eaSendMessage, {1, 2, 3}, {4}}});
  row.EventActions.Receivers.UserGroups = "Operators";
  row.EventActions.Receivers.Users = "alice";
  row.RearmTime = RearmTime;
  return row;
}

// Compares field by field; the action list is compared as a whole through its own equality.
void ExpectSameRow(const TRow& Expected, const TRow& Actual) {
  EXPECT_EQ(Expected.EventName, Actual.EventName);
  EXPECT_EQ(Expected.EventType, Actual.EventType);
  EXPECT_EQ(Expected.ZoneName, Actual.ZoneName);
  EXPECT_EQ(Expected.RuleName, Actual.RuleName);
  EXPECT_EQ(Expected.EventActions.Actions, Actual.EventActions.Actions);
  EXPECT_EQ(Expected.EventActions.Receivers.UserGroups, Actual.EventActions.Receivers.UserGroups);
  EXPECT_EQ(Expected.EventActions.Receivers.Users, Actual.EventActions.Receivers.Users);
  EXPECT_EQ(Expected.RearmTime, Actual.RearmTime);
}

// A configuration with bytes only: it keeps the base's event/alarm action operations.
class TBytesOnlyConfiguration : public TAnalyticsDriverConfiguration {
  ROAMLENS_ANALYTICS_DRIVER_CONFIGURATION_CLASS(TBytesOnlyConfiguration, TAnalyticsDriverConfiguration)

public:
  void Load(const TBytes& Data) override {
    // A leading 0xFF byte is the only input refused, which lets a test see an exception thrown by
    // Load come out of Create.
    if (!Data.empty() && Data[0] == 0xFF) throw Exception("Bad configuration");
    FData = Data;
  }
  TBytes Save() override { return FData; }

private:
  TBytes FData;
};

// A configuration with a table; its Load marks the bytes so that a test can tell whose Load ran.
class TTableConfiguration : public TBytesOnlyConfiguration {
  ROAMLENS_ANALYTICS_DRIVER_CONFIGURATION_CLASS(TTableConfiguration, TBytesOnlyConfiguration)

public:
  void Load(const TBytes& Data) override {
    // For input {1, 2} the stored bytes become {1, 2, 0x7E}, so Save shows that this Load, and not
    // only the one it derives from, ran.
    TBytes marked = Data;
    marked.push_back(0x7E);
    TBytesOnlyConfiguration::Load(marked);
  }
  bool GetEventAlarmActionList(TRowList& List) override {
    // Assign replaces whatever the caller's list held, which is why the stale row is gone in the
    // table test.
    List.Assign(&FRows);
    return true;
  }
  void SetEventAlarmActionList(const TRowList& List) override { FRows.Assign(&List); }

private:
  TRowList FRows;
};

TEST(AnalyticsDriverConfigurationTest, BaseTableOperationsLeaveListAndConfigurationAlone) {
  TBytesOnlyConfiguration configuration;
  configuration.Load({1, 2, 3});
  TRowList list;
  list.Add(SampleRow("Intrusion", TAnalyticsEventType::aeEnter, 30));
  list.Add(SampleRow("Loitering", TAnalyticsEventType::aeLoitering, 60));

  TAnalyticsDriverConfiguration& base = configuration;
  // The base reports false and must touch neither the list nor the stored bytes.
  EXPECT_FALSE(base.GetEventAlarmActionList(list));
  ASSERT_EQ(2, list.Count());
  ExpectSameRow(SampleRow("Intrusion", TAnalyticsEventType::aeEnter, 30), list[0]);
  ExpectSameRow(SampleRow("Loitering", TAnalyticsEventType::aeLoitering, 60), list[1]);

  base.SetEventAlarmActionList(list);
  EXPECT_EQ((TBytes{1, 2, 3}), base.Save());
  EXPECT_FALSE(base.GetEventAlarmActionList(list));
  EXPECT_EQ(2, list.Count());
}

TEST(AnalyticsDriverConfigurationTest, OverriddenTableTravelsThroughTheBase) {
  TTableConfiguration configuration;
  TAnalyticsDriverConfiguration& base = configuration;
  {
    TRowList rows;
    rows.Add(SampleRow("Zulu", TAnalyticsEventType::aeFire, 5));
    rows.Add(SampleRow("Alpha", TAnalyticsEventType::aeSmoke, 10));
    base.SetEventAlarmActionList(rows);
  }  // the caller's list is gone; the configuration kept its own rows

  TRowList list;
  // This row must be replaced, not kept: the count of two below shows that Get overwrites rather
  // than appends.
  list.Add(SampleRow("Stale", TAnalyticsEventType::aeNone, 0));
  ASSERT_TRUE(base.GetEventAlarmActionList(list));
  ASSERT_EQ(2, list.Count());
  ExpectSameRow(SampleRow("Zulu", TAnalyticsEventType::aeFire, 5), list[0]);
  ExpectSameRow(SampleRow("Alpha", TAnalyticsEventType::aeSmoke, 10), list[1]);
}

TEST(AnalyticsDriverConfigurationTest, ListHoldsRowsByValueInTheOrderAdded) {
  TRowList list;
  TRow row = SampleRow("Zulu", TAnalyticsEventType::aeCountingLineB, 15);
  list.Add(row);
  // Changing the local row after Add must not reach the copy the list holds.
  row.EventName = "changed after adding";
  row.EventActions.Actions.clear();
  list.Add(SampleRow("Alpha", TAnalyticsEventType::aePresence, 20));
  // Insert at index 1 puts the row between the two already added, giving Zulu, Mike, Alpha.
  list.Insert(1, SampleRow("Mike", TAnalyticsEventType::aeExit, 25));

  ASSERT_EQ(3, list.Count());
  EXPECT_EQ("Zulu", list[0].EventName);
  EXPECT_EQ("Mike", list[1].EventName);
  EXPECT_EQ("Alpha", list[2].EventName);
  ExpectSameRow(SampleRow("Zulu", TAnalyticsEventType::aeCountingLineB, 15), list[0]);

  // Edits to this local copy must leave the stored row as it was.
  TRow copy = list[2];
  copy.RearmTime = 999;
  copy.EventActions.Receivers.Users = "mallory";
  copy.EventType = TAnalyticsEventType::aeFight;
  ExpectSameRow(SampleRow("Alpha", TAnalyticsEventType::aePresence, 20), list[2]);

  list.Delete(0);
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ("Mike", list[0].EventName);
  // After the delete two rows remain, so index 2 is past the end and must throw.
  EXPECT_THROW(list.Delete(2), EListError);
}

TEST(AnalyticsDriverConfigurationTest, ClassReferenceCreatesAndLoadsTheActualClass) {
  const TAnalyticsDriverConfigurationClass base = TAnalyticsDriverConfiguration::ClassRef();
  EXPECT_EQ("TAnalyticsDriverConfiguration", base->Name);
  // The base record creates no instance, with or without bytes.
  EXPECT_EQ(nullptr, base->Create());
  EXPECT_EQ(nullptr, base->Create(TBytes{1}));

  const TAnalyticsDriverConfigurationClass table = TTableConfiguration::ClassRef();
  EXPECT_EQ("TTableConfiguration", table->Name);
  // Inheritance is followed across both levels but never upward, and a null class is never an
  // ancestor.
  EXPECT_TRUE(table->InheritsFrom(TBytesOnlyConfiguration::ClassRef()));
  EXPECT_TRUE(table->InheritsFrom(base));
  EXPECT_FALSE(TBytesOnlyConfiguration::ClassRef()->InheritsFrom(table));
  EXPECT_FALSE(table->InheritsFrom(nullptr));

  auto empty = table->Create();
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(table, empty->ClassType());
  EXPECT_TRUE(empty->Save().empty());

  // The derived class's Load runs, not that of the class it derives from.
  auto loaded = table->Create(TBytes{1, 2});
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(table, loaded->ClassType());
  EXPECT_EQ((TBytes{1, 2, 0x7E}), loaded->Save());

  EXPECT_EQ((TBytes{3}), TBytesOnlyConfiguration::ClassRef()->Create(TBytes{3})->Save());
  // An exception thrown by Load leaves Create rather than being turned into a null result.
  EXPECT_THROW(TBytesOnlyConfiguration::ClassRef()->Create(TBytes{0xFF}), Exception);
}

}  // namespace
}  // namespace roamlens
