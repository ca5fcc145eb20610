/*
 * Checks how the serializable list templates turn their items into a parameter block and back. A
 * saved list holds an integer "CO" with the item count, followed by one bytes parameter per item
 * named by ListRecordName (REC0, REC1, ...), each holding that item's own serialized block. String
 * and date-time items keep their value in a "Data" parameter, record items use their field tables,
 * and object-owner items add a "ClassName" so the list's CreateItem can rebuild the right class.
 * Loading reads the count, then the items in order, and stops at the first missing or broken item
 * while keeping those read before it. The compressed helpers wrap the whole list block in one
 * zlib-compressed bytes parameter.
 */
#include "USerializableLists.h"

#include <gtest/gtest.h>

#include "URegistrationResults.h"

namespace roamlens {
namespace {

// Record item whose field table lists Id and Name; the last record test shows a list of it failing
// on an item block that does not decode.
struct TRequiredItem {
  int32_t Id = 0;
  std::string Name;
  ROAMLENS_FIELDS(Id, Name)
};
// Adds no members of its own: the template reads and writes each item through the item's field
// table.
class TRequiredItemList : public TSerializableSimpleDataList<TRequiredItem> {};

// An empty list writes only CO = 0, and loading that block clears items already present, so a load
// replaces the list's content rather than appending to it.
TEST(SerializableLists, EmptyListWritesOnlyTheCount) {
  TSerializableStringList list;
  TCommParams p;
  ASSERT_TRUE(list.SaveParams(p));
  ASSERT_EQ(p.Count(), 1u);
  EXPECT_EQ(p.ReadIntegerParam("CO"), 0);
  // Added after the save so that the load has something to remove.
  list.Add("stale");
  EXPECT_TRUE(list.LoadParams(p));
  EXPECT_EQ(list.Count(), 0);
}

// For b, a, c the block holds 4 parameters: CO = 3 at index 0, then REC0 to REC2 at indexes 1 to 3
// in item order, each decoding to a block with exactly one parameter, Data.
TEST(SerializableLists, StringItemsTravelAsBlocksWithOneDataString) {
  TSerializableStringList list;
  for (const char* s : {"b", "a", "c"}) list.Add(s);
  TCommParams p;
  ASSERT_TRUE(list.SaveParams(p));
  ASSERT_EQ(p.Count(), 4u);
  EXPECT_EQ(p.ReadIntegerParam("CO"), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Param(i + 1) because CO takes index 0.
    EXPECT_EQ(p.Param(i + 1).Name(), ListRecordName(i));
    TCommParams item;
    ASSERT_TRUE(item.Deserialize(p.ReadBytesParam(ListRecordName(i))));
    ASSERT_EQ(item.Count(), 1u);
    EXPECT_EQ(item.ReadStringParam("Data"), list[i]);
  }
  // Record names are REC followed by the plain decimal index, with no padding.
  EXPECT_EQ(ListRecordName(12), "REC12");

  // An unsorted list keeps the saved order, so b stays first.
  TSerializableStringList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[0], "b");
}

TEST(SerializableLists, MissingOrDamagedItemsStopTheReadKeepingEarlierOnes) {
  TSerializableStringList source;
  source.Add("one");
  source.Add("two");
  // One valid item block, planted below under chosen record names.
  const TBytes good = source.ItemToBytes("one");

  struct Case {
    const char* what;
    int32_t count;
    std::vector<std::pair<std::string, TBytes>> records;
    bool result;
    int32_t items;
  };
  // Each case gives CO, the records present, the expected LoadParams result and the items left.
  // With count 2 and only REC0, REC0 is read and REC1 is missing, so the result is false with 1
  // item. A count of 1 reads only REC0 even when REC1 exists, and a negative count reads nothing
  // and returns true.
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

  // REC0 is present but as a string parameter instead of bytes, and the load fails.
  TCommParams mistyped;
  mistyped.CreateIntegerParam("CO", 1);
  mistyped.CreateStringParam("REC0", "one");
  TSerializableStringList list;
  EXPECT_FALSE(list.LoadParams(mistyped));

  // Bytes that are no parameter block: an empty list and true.
  EXPECT_TRUE(list.Deserialize(TBytes{1, 2, 3}));
  EXPECT_EQ(list.Count(), 0);
}

// SetSorted before Deserialize makes the loaded items land in sorted position instead of in the
// order they were saved.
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

// A date-time item is stored as a Data parameter of type ptDateTime, not as a plain number.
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
  // One millisecond as a fraction of a day, the unit TDateTime counts in.
  const double ms = 1.0 / TDateTime::MSecsPerDay;
  sorted.Add(TDateTime(1.0));
  sorted.Add(TDateTime(1.0 + 2 * ms));
  // 1 + 2.4 ms lies within one millisecond of the item at index 1 (1 + 2 ms), so the two compare
  // equal and the insert lands at index 1, ahead of that item.
  EXPECT_EQ(sorted.Add(TDateTime(1.0 + 2.4 * ms)), 1);
  // Earlier than the first item, so it goes to index 0.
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
  // Both records hold the single byte 7, which does not decode as a parameter block.
  p.CreateIntegerParam("CO", 2);
  p.CreateBytesParam("REC0", TBytes{7});
  p.CreateBytesParam("REC1", TBytes{7});
  // back held two items before this call; the failed load leaves it with none, because REC0 is the
  // first item to fail.
  EXPECT_FALSE(back.LoadParams(p));
  EXPECT_EQ(back.Count(), 0);

  // The same block loads into two status items with empty fields, and the call reports true.
  TSerializableObjectStatusList statuses;
  EXPECT_TRUE(statuses.LoadParams(p));
  ASSERT_EQ(statuses.Count(), 2);
  EXPECT_EQ(statuses[1].Name, "");
}

// int32_t has no item codec: saving succeeds but writes an empty REC0, and loading that block
// fails.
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

namespace roamlens {
namespace {

// Two classes of one item family, told apart by their class names.
class TShape : public TSerializableObject {
public:
  // Name written beside each item so that the owner list can pick the class to create on load.
  virtual std::string_view ClassName() const = 0;
};
// Needs R on load: a missing R makes ReadIntegerParam throw, and the catch turns that into false.
class TCircle : public TShape {
public:
  int32_t Radius = 0;
  std::string_view ClassName() const override { return "TCircle"; }
  bool SaveParams(TCommParams& Params) const override {
    Params.CreateIntegerParam("R", Radius);
    return true;
  }
  bool LoadParams(TCommParams& Params) override {
    try {
      Radius = Params.ReadIntegerParam("R");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
};
// Its LoadParams reads T with a second argument of true and returns true in every case.
class TLabel : public TShape {
public:
  std::string Text;
  std::string_view ClassName() const override { return "TLabel"; }
  bool SaveParams(TCommParams& Params) const override {
    Params.CreateStringParam("T", Text);
    return true;
  }
  bool LoadParams(TCommParams& Params) override {
    Text = Params.ReadStringParam("T", true);
    return true;
  }
};
// CreateItem maps a saved class name to a new, empty object; returning nullptr for any other name
// makes the list end the load there.
class TShapeList : public TSerializableSimpleObjectOwnerList<TShape> {
public:
  std::unique_ptr<TShape> CreateItem(std::string_view ClassName) const override {
    if (ClassName == "TCircle") return std::make_unique<TCircle>();
    if (ClassName == "TLabel") return std::make_unique<TLabel>();
    return nullptr;
  }
};

// Builds one item block by hand in the layout the owner list writes: the class name as a string,
// plus the object's own serialized block as Data.
TBytes ShapeBlock(std::string_view ClassName, const TShape& Shape) {
  TCommParams block;
  block.CreateStringParam("ClassName", std::string(ClassName));
  block.CreateBytesParam("Data", Shape.Serialize());
  return block.Serialize();
}

// REC1 decodes to ClassName TLabel with Data as bytes; on reading back, dynamic_cast to a
// reference throws std::bad_cast if an item came back as the wrong class.
TEST(SerializableObjectOwnerList, ItemsOfSeveralClassesTravelWithTheirClassNames) {
  TShapeList list;
  auto circle = std::make_unique<TCircle>();
  circle->Radius = 7;
  auto label = std::make_unique<TLabel>();
  label->Text = "door";
  list.Add(std::move(circle));
  list.Add(std::move(label));

  TCommParams params;
  ASSERT_TRUE(list.SaveParams(params));
  EXPECT_EQ(params.ReadIntegerParam("CO"), 2);
  TCommParams item;
  ASSERT_TRUE(item.Deserialize(params.ReadBytesParam("REC1")));
  EXPECT_EQ(item.ReadStringParam("ClassName"), "TLabel");
  EXPECT_EQ(item.ParamType("Data"), ptBytes);

  TShapeList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(dynamic_cast<TCircle&>(*back.Object(0)).Radius, 7);
  EXPECT_EQ(dynamic_cast<TLabel&>(*back.Object(1)).Text, "door");
}

TEST(SerializableObjectOwnerList, AnUnknownClassOrABrokenItemEndsTheLoadKeepingEarlierItems) {
  TCircle circle;
  circle.Radius = 3;
  TLabel label;
  struct Case {
    const char* name;
    TBytes second;
  };
  // Names a known class but carries no Data, so the created item has nothing to load from.
  TCommParams noRadius;
  noRadius.CreateStringParam("ClassName", "TCircle");
  const std::vector<Case> cases = {
      {"unknown class", ShapeBlock("TTriangle", label)},
      {"no class name", TBytes{}},
      {"item does not load", noRadius.Serialize()},
  };
  // In every case REC0 loads, REC1 fails and REC2 is never reached, so exactly one circle, with
  // radius 3, remains.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    params.CreateIntegerParam("CO", 3);
    params.CreateBytesParam("REC0", ShapeBlock("TCircle", circle));
    params.CreateBytesParam("REC1", c.second);
    params.CreateBytesParam("REC2", ShapeBlock("TLabel", label));
    TShapeList list;
    EXPECT_FALSE(list.LoadParams(params));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(dynamic_cast<TCircle&>(*list.Object(0)).Radius, 3);
  }

  // A count far beyond the items present reserves nothing and ends at the first missing item.
  TCommParams huge;
  huge.CreateIntegerParam("CO", 2000000000);
  TShapeList list;
  EXPECT_FALSE(list.LoadParams(huge));
  EXPECT_EQ(list.Count(), 0);
}

// SaveCompressedList stores the list's block under the given name, and LoadCompressedList inflates
// it and loads the list from it.
TEST(CompressedList, WritesTheListBlockCompressedAndReadsWhatInflates) {
  TSerializableStringList list;
  list.Add("10.0.0.1");
  list.Add("10.0.0.2");
  TCommParams params;
  SaveCompressedList(params, "List", list);
  // Inflating the stored parameter gives exactly list.Serialize().
  EXPECT_EQ(DecompressBytes(params.ReadBytesParam("List")), list.Serialize());
  TSerializableStringList back;
  ASSERT_TRUE(LoadCompressedList(params, "List", back));
  EXPECT_EQ(back.Count(), 2);

  // Missing, not a zlib stream, or inflating beyond the cap: the empty block, an empty list, true.
  const TBytes beyondCap = CompressBytes(TBytes(MaxDecompressedSize + 1, 0));
  struct Case {
    const char* name;
    bool present;
    TBytes value;
  };
  // Each case starts with a stale item to show that the list is cleared, not left as it was, while
  // the call still reports true.
  for (const Case& c : {Case{"missing", false, {}}, Case{"not zlib", true, TBytes{1, 2, 3, 4}},
                        Case{"beyond the cap", true, beyondCap}}) {
    SCOPED_TRACE(c.name);
    TCommParams p;
    if (c.present) p.CreateBytesParam("List", c.value);
    TSerializableStringList stale;
    stale.Add("stale");
    EXPECT_TRUE(LoadCompressedList(p, "List", stale));
    EXPECT_EQ(stale.Count(), 0);
  }

  // A list block that inflates but whose items are missing: the list's own answer.
  TCommParams broken;
  // CO = 1 with no REC0 inflates without trouble, but the list's own LoadParams fails, and
  // LoadCompressedList passes that false on.
  TCommParams block;
  block.CreateIntegerParam("CO", 1);
  broken.CreateBytesParam("List", CompressBytes(block.Serialize()));
  EXPECT_FALSE(LoadCompressedList(broken, "List", back));
}

}  // namespace
}  // namespace roamlens
