#include "USerializableLists.h"

#include <gtest/gtest.h>

#include "URegistrationResults.h"

namespace roamlens {
namespace {

struct TRequiredItem {
  int32_t Id = 0;
  std::string Name;
  ROAMLENS_FIELDS(Id, Name)
};
class TRequiredItemList : public TSerializableSimpleDataList<TRequiredItem> {};

TEST(SerializableLists, EmptyListWritesOnlyTheCount) {
  TSerializableStringList list;
  TCommParams p;
  ASSERT_TRUE(list.SaveParams(p));
  ASSERT_EQ(p.Count(), 1u);
  EXPECT_EQ(p.ReadIntegerParam("CO"), 0);
  list.Add("stale");
  EXPECT_TRUE(list.LoadParams(p));
  EXPECT_EQ(list.Count(), 0);
}

TEST(SerializableLists, StringItemsTravelAsBlocksWithOneDataString) {
  TSerializableStringList list;
  for (const char* s : {"b", "a", "c"}) list.Add(s);
  TCommParams p;
  ASSERT_TRUE(list.SaveParams(p));
  ASSERT_EQ(p.Count(), 4u);
  EXPECT_EQ(p.ReadIntegerParam("CO"), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.Param(i + 1).Name(), ListRecordName(i));
    TCommParams item;
    ASSERT_TRUE(item.Deserialize(p.ReadBytesParam(ListRecordName(i))));
    ASSERT_EQ(item.Count(), 1u);
    EXPECT_EQ(item.ReadStringParam("Data"), list[i]);
  }
  EXPECT_EQ(ListRecordName(12), "REC12");

  TSerializableStringList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[0], "b");
}

TEST(SerializableLists, MissingOrDamagedItemsStopTheReadKeepingEarlierOnes) {
  TSerializableStringList source;
  source.Add("one");
  source.Add("two");
  const TBytes good = source.ItemToBytes("one");

  struct Case {
    const char* what;
    int32_t count;
    std::vector<std::pair<std::string, TBytes>> records;
    bool result;
    int32_t items;
  };
  const Case cases[] = {
      {"second announced item missing", 2, {{"REC0", good}}, false, 1},
      {"item block without Data", 2, {{"REC0", good}, {"REC1", TCommParams().Serialize()}}, false, 1},
      {"item that is no block", 1, {{"REC0", TBytes{9, 9}}}, false, 0},
      {"items beyond the count are ignored", 1, {{"REC0", good}, {"REC1", good}}, true, 1},
      {"negative count", -4, {{"REC0", good}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCommParams p;
    p.CreateIntegerParam("CO", c.count);
    for (const auto& [name, data] : c.records) p.CreateBytesParam(name, data);
    TSerializableStringList list;
    EXPECT_EQ(list.LoadParams(p), c.result);
    EXPECT_EQ(list.Count(), c.items);
  }

  TCommParams mistyped;
  mistyped.CreateIntegerParam("CO", 1);
  mistyped.CreateStringParam("REC0", "one");
  TSerializableStringList list;
  EXPECT_FALSE(list.LoadParams(mistyped));

  // Bytes that are no parameter block: an empty list and true.
  EXPECT_TRUE(list.Deserialize(TBytes{1, 2, 3}));
  EXPECT_EQ(list.Count(), 0);
}

TEST(SerializableLists, SortedListsPlaceItemsByTheirOrder) {
  TSerializableStringList source;
  for (const char* s : {"delta", "Alpha", "charlie", "BRAVO"}) source.Add(s);
  TSerializableStringList sorted;
  sorted.SetSorted(true);
  ASSERT_TRUE(sorted.Deserialize(source.Serialize()));
  const char* expected[] = {"Alpha", "BRAVO", "charlie", "delta"};
  ASSERT_EQ(sorted.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sorted[i], expected[i]);
}

TEST(SerializableLists, DateTimeItemsTravelAsDateTimeParameters) {
  TSerializableDateTimeList list;
  list.Add(TDateTime(45000.5));
  TCommParams item;
  ASSERT_TRUE(item.Deserialize(list.ItemToBytes(list[0])));
  EXPECT_EQ(item.ParamType("Data"), ptDateTime);

  TSerializableDateTimeList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  EXPECT_EQ(back[0], TDateTime(45000.5));

  // Values within one millisecond compare equal: a sorted insert meets the equal one first.
  TSerializableDateTimeList sorted;
  sorted.SetSorted(true);
  const double ms = 1.0 / TDateTime::MSecsPerDay;
  sorted.Add(TDateTime(1.0));
  sorted.Add(TDateTime(1.0 + 2 * ms));
  EXPECT_EQ(sorted.Add(TDateTime(1.0 + 2.4 * ms)), 1);
  EXPECT_EQ(sorted.Add(TDateTime(1.0 - ms)), 0);
}

TEST(SerializableLists, RecordItemsUseTheirFieldTables) {
  TRequiredItemList list;
  list.Add({1, "one"});
  list.Add({2, "two"});
  TRequiredItemList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1].Id, 2);
  EXPECT_EQ(back[1].Name, "two");

  // A record with a required field fails on an item block that does not decode; one made only
  // of optional fields reads an item with empty fields and goes on.
  TCommParams p;
  p.CreateIntegerParam("CO", 2);
  p.CreateBytesParam("REC0", TBytes{7});
  p.CreateBytesParam("REC1", TBytes{7});
  EXPECT_FALSE(back.LoadParams(p));
  EXPECT_EQ(back.Count(), 0);

  TSerializableObjectStatusList statuses;
  EXPECT_TRUE(statuses.LoadParams(p));
  ASSERT_EQ(statuses.Count(), 2);
  EXPECT_EQ(statuses[1].Name, "");
}

TEST(SerializableLists, ListsOfOtherItemsHaveNoCodec) {
  TSerializableSimpleDataList<int32_t> numbers;
  numbers.Add(5);
  TCommParams p;
  ASSERT_TRUE(numbers.SaveParams(p));
  EXPECT_TRUE(p.ReadBytesParam("REC0").empty());
  EXPECT_FALSE(numbers.LoadParams(p));
}

}  // namespace
}  // namespace roamlens
