/*
 * Tests the engine-block serializer, which turns a record into a keyed parameter block and back,
 * using small probe records. Each probe has one VisitBlock, templated on record and block, that
 * both SerializeEngineBlock and DeserializeEngineBlock drive. Each probe also has a SetDefaults.
 * Rebuilt copies a block while dropping keys and appending new entries, so each reading rule is
 * tested by editing one serialized sample. The checks cover written layout, round trips, wrong or
 * missing entries, mandatory sections, the older event-action text and arrays.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UAnalyticsEngineBlocks.h"
#include "UCommandTestKit.h"
#include "UEngineBlockTestKit.h"
#include "UFuncoes.h"
#include "UPackedStrings.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TBlockBuilder;

// A small section: one field, defaults away from zero.
struct TProbeSection {
  int32_t Value = 0;
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    // The only entry is VAL, and an empty block reads back as the default 7, as the damaged-block
    // test checks.
    B("VAL", S.Value);
  }
  void SetDefaults() { Value = 7; }
  TBytes Serialize() const { return SerializeEngineBlock(*this); }
  bool Deserialize(const TBytes& Data) { return DeserializeEngineBlock(*this, Data); }
};

// One entry of every kind the rules know, written in an order that differs from the reading order.
struct TProbeRecord {
  bool Flag = false;
  int32_t Number = 0;
  uint32_t Units = 0;
  double Ratio = 0;
  std::string Text;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TRect Position;
  TAnalyticsPointList Points;
  TProbeSection First;
  TRect Window;
  TProbeSection Last;
  TEventActions EventActions;
  std::vector<TProbeSection> Items;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("FLG", S.Flag);
    B("NUM", S.Number);
    // PointCount writes the CO count here, while Points writes the PTX/PTY pairs later, after POS,
    // so the count and the coordinates sit apart in the block.
    B.PointCount(S.Points);
    B("UNI", S.Units);
    B("RAT", S.Ratio);
    B("TXT", S.Text);
    B("CLR", S.Color);
    B("POS", S.Position);
    B.Points(S.Points);
    B.Section("FST", S.First);
    // Window is the only mandatory section. If it is missing or damaged, the read fails and the
    // sections after it keep their defaults.
    B.Section("WIN", S.Window, TSectionPresence::Mandatory);
    // Event actions are written under EAC. Reading also takes the older AAC text when EAC is
    // absent or empty.
    B.EventActions(S.EventActions);
    B.Section("LST", S.Last);
  }
  void SetDefaults() {
    *this = TProbeRecord();
    Number = 3;
    Units = 4;
    Ratio = 1.5;
    Text = "probe";
    Color = TAnalyticsColor::caGreen;
    First.SetDefaults();
    Last.SetDefaults();
    EventActions.SetDefaults();
  }
  TBytes Serialize() const { return SerializeEngineBlock(*this); }
  bool Deserialize(const TBytes& Data) { return DeserializeEngineBlock(*this, Data); }
};

struct TProbeList {
  std::vector<TProbeSection> Items;
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    // Array writes a CO count and one IT<n> entry per item.
    B.Array("IT", S.Items);
  }
  // The defaults are two items of 9, yet an empty block reads an empty array, so array reading
  // does not keep these defaults.
  void SetDefaults() { Items.assign(2, TProbeSection{9}); }
  TBytes Serialize() const { return SerializeEngineBlock(*this); }
  bool Deserialize(const TBytes& Data) { return DeserializeEngineBlock(*this, Data); }
};

struct TProbeIdentifiers {
  int32_t Logic = 0;
  std::vector<int32_t> IDs;
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("LO", S.Logic);
    B.Array("ID", S.IDs);
  }
  void SetDefaults() { *this = TProbeIdentifiers(); }
  TBytes Serialize() const { return SerializeEngineBlock(*this); }
  bool Deserialize(const TBytes& Data) { return DeserializeEngineBlock(*this, Data); }
};

TProbeRecord SampleProbe() {
  TProbeRecord r;
  r.SetDefaults();
  r.Flag = true;
  r.Number = -12;
  // Each value differs from its default. Units lies above the int32 range, Ratio and the window
  // edges are negative, and Text has a non-ASCII letter, so a reading that dropped or
  // reinterpreted any of them would show.
  r.Units = 0xFFFFFFF0u;
  r.Ratio = -2.25;
  r.Text = "zona ç";
  r.Color = TAnalyticsColor::caGrey;
  r.Position = Rect(1, 2, 3, 4);
  r.Points = {{10, 20}, {-30, 40}};
  r.First.Value = 100;
  r.Window = Rect(-5, -6, 70, 80);
  r.Last.Value = 200;
  r.EventActions.Actions = {1, 2, 3};
  r.EventActions.Receivers.Users = "ops";
  return r;
}

TBytes Rebuilt(const TBytes& Block, std::initializer_list<std::string_view> Without,
               const std::function<void(TBlockBuilder&)>& Add = {}) {
  TBlockBuilder builder;
  // Copies every entry of Block except the keys in Without; Add then appends entries after the
  // copied ones.
  builder.From(Block, Without);
  if (Add) Add(builder);
  return builder.Block();
}

TEST(EngineBlocks, WriteInTableOrderAndReadBack) {
  const TProbeRecord probe = SampleProbe();
  const TBytes block = probe.Serialize();
  EXPECT_EQ(Layout(block),
            "FLG:Boolean NUM:Integer CO:Integer UNI:Cardinal RAT:Double TXT:String CLR:Integer POS:Bytes "
            "PTX0:Integer PTY0:Integer PTX1:Integer PTY1:Integer FST:Bytes WIN:Bytes EAC:Bytes LST:Bytes");
  // An empty parameter set serializes to a block with no entries.
  EXPECT_EQ(Layout(TCommParams().Serialize()), "");
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(block));
  // The enumeration is stored as a plain integer entry.
  EXPECT_EQ(params.ReadIntegerParam("CLR"), 12);
  // A rectangle is written both as four edges and as its two corner points.
  EXPECT_EQ(Layout(params.ReadBytesParam("WIN")),
            "Left:Integer Top:Integer Right:Integer Bottom:Integer "
            "TopLeft:Bytes BottomRight:Bytes");
  EXPECT_EQ(Layout(params.ReadBytesParam("EAC")), "Actions:Bytes ReceiversUserGroups:String ReceiversUsers:String");

  TProbeRecord back;
  ASSERT_TRUE(back.Deserialize(block));
  // Writing again after a read gives the same bytes, so a round trip loses or reorders nothing.
  EXPECT_EQ(back.Serialize(), block);
  EXPECT_EQ(back.Points, probe.Points);
  EXPECT_EQ(back.Window, probe.Window);
  EXPECT_EQ(back.Units, probe.Units);
  EXPECT_EQ(back.EventActions.Receivers.Users, "ops");
}

TEST(EngineBlocks, AnEmptyOrDamagedBlockReadsAsTheDefaults) {
  const TProbeRecord defaults = testkit::DefaultsAsRead<TProbeRecord>();
  const TBytes whole = SampleProbe().Serialize();
  // The size window is mandatory, so only the empty and undecodable blocks succeed.
  for (const TBytes& data : {TBytes{}, TBytes{0xFF, 0x00, 0x13}, TBytes(whole.begin(), whole.begin() + 3)}) {
    TProbeRecord read = SampleProbe();
    EXPECT_FALSE(read.Deserialize(data));
    EXPECT_EQ(read.Serialize(), defaults.Serialize());
  }
  TProbeSection section{55};
  // A section with no mandatory entry accepts an empty block and takes its defaults.
  EXPECT_TRUE(section.Deserialize({}));
  EXPECT_EQ(section.Value, 7);
}

// Each row edits the sample's block and says what reading it gives.
TEST(EngineBlocks, ReadingRules) {
  const TBytes sample = SampleProbe().Serialize();
  const TBytes brokenRect = TBlockBuilder().Integer("Left", 1).Integer("Top", 2).Block();
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    std::function<void(const TProbeRecord&)> check;
  };
  // Reading applies the defaults first: each read starts from a default-constructed record, yet
  // the checks expect Units 4 and Ratio 1.5. Reading follows VisitBlock order and stops at the
  // first failure. Entries before it keep what was read, and entries after it keep their defaults.
  // For example, with WIN damaged, FST reads 100 while LST stays 7.
  const std::vector<Case> cases = {
      {"a field of another kind keeps its default",
       Rebuilt(sample, {"UNI", "FLG", "RAT"},
               [](auto& b) { b.Integer("UNI", 9).Integer("FLG", 1).Single("RAT", 2.0f); }),
       true,
       [](const TProbeRecord& r) {
         // UNI and FLG written as Integer and RAT written as Single are not converted, so each
         // keeps its default.
         EXPECT_EQ(r.Units, 4u);
         EXPECT_FALSE(r.Flag);
         EXPECT_EQ(r.Ratio, 1.5);
       }},
      {"an enumeration keeps the low byte, known or not",
       Rebuilt(sample, {"CLR"}, [](auto& b) { b.Integer("CLR", 0x1FE); }), true,
       [](const TProbeRecord& r) { EXPECT_EQ(static_cast<int>(r.Color), 0xFE); }},
      {"a damaged rectangle among the fields keeps the edges read and the record loads",
       Rebuilt(sample, {"POS"}, [&](auto& b) { b.Bytes("POS", brokenRect); }), true,
       [](const TProbeRecord& r) { EXPECT_EQ(r.Position, Rect(1, 2, 0, 0)); }},
      {"a mandatory rectangle without an edge fails, the sections after it keep their defaults",
       Rebuilt(sample, {"WIN"}, [&](auto& b) { b.Bytes("WIN", brokenRect); }), false,
       [](const TProbeRecord& r) {
         EXPECT_EQ(r.Window, Rect(1, 2, 0, 0));
         EXPECT_EQ(r.First.Value, 100);
         EXPECT_EQ(r.Last.Value, 7);
       }},
      {"a missing mandatory section fails", Rebuilt(sample, {"WIN"}), false,
       [](const TProbeRecord& r) { EXPECT_EQ(r.Last.Value, 7); }},
      {"a missing optional section keeps its defaults and counts as read", Rebuilt(sample, {"FST"}), true,
       [](const TProbeRecord& r) {
         EXPECT_EQ(r.First.Value, 7);
         EXPECT_EQ(r.Last.Value, 200);
       }},
      {"a section of another kind fails", Rebuilt(sample, {"FST"}, [](auto& b) { b.Integer("FST", 1); }), false,
       [](const TProbeRecord& r) { EXPECT_EQ(r.Window, TRect{}); }},
      {"a point list missing a coordinate fails after the fields", Rebuilt(sample, {"PTY1"}), false,
       [](const TProbeRecord& r) {
         // The first point keeps both coordinates, and the second keeps its X with Y left at zero.
         // TXT, visited before the points, is read, while EAC and FST after them keep their
         // defaults.
         EXPECT_EQ(r.Points, (TAnalyticsPointList{{10, 20}, {-30, 0}}));
         EXPECT_EQ(r.Text, "zona ç");
         EXPECT_EQ(r.EventActions.Receivers.Users, "");
         EXPECT_EQ(r.First.Value, 7);
       }},
      {"a point count the block cannot hold is refused",
       Rebuilt(sample, {"CO"}, [](auto& b) { b.Integer("CO", 0x7FFFFFFF); }), false,
       [](const TProbeRecord& r) { EXPECT_TRUE(r.Points.empty()); }},
      {"a negative point count is refused", Rebuilt(sample, {"CO"}, [](auto& b) { b.Integer("CO", -1); }), false,
       [](const TProbeRecord& r) { EXPECT_TRUE(r.Points.empty()); }},
      {"no point count reads no points", Rebuilt(sample, {"CO"}), true,
       [](const TProbeRecord& r) { EXPECT_TRUE(r.Points.empty()); }},
      {"unknown keys are ignored", Rebuilt(sample, {}, [](auto& b) { b.Boolean("ZZZ", true).Bytes("YYY", {1}); }), true,
       [](const TProbeRecord& r) { EXPECT_EQ(r.Last.Value, 200); }},
  };
  // Each case reads into a fresh record, so one case's values cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeRecord read;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    c.check(read);
  }
}

TEST(EngineBlocks, EventActionsFallBackToTheOlderText) {
  // The older form is a packed, compressed text whose receiver user "older" appears only when the
  // current EAC form is absent or empty.
  const std::string older =
      PackStrings({"ME:" + PackStrings({"AT:1", "DME:lost"}), "AR:" + PackStrings({"USR:older"})});
  const TBytes sample = SampleProbe().Serialize();
  struct Case {
    const char* name;
    TBytes block;
    std::string users;
  };
  const std::vector<Case> cases = {
      {"only the older text", Rebuilt(sample, {"EAC"}, [&](auto& b) { b.String("AAC", CompressTextToBase64(older)); }),
       "older"},
      {"an empty current form",
       Rebuilt(sample, {"EAC"}, [&](auto& b) { b.Bytes("EAC", {}).String("AAC", CompressTextToBase64(older)); }),
       "older"},
      {"the current form wins", Rebuilt(sample, {}, [&](auto& b) { b.String("AAC", CompressTextToBase64(older)); }),
       "ops"},
      {"neither", Rebuilt(sample, {"EAC"}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeRecord read;
    ASSERT_TRUE(read.Deserialize(c.block));
    EXPECT_EQ(read.EventActions.Receivers.Users, c.users);
    // Only the current form is written back.
    EXPECT_EQ(Layout(read.Serialize()).find("AAC"), std::string::npos);
    // With the sample's EAC kept, its actions are read exactly as written.
    if (c.users == "ops") {
      EXPECT_EQ(read.EventActions.Actions, (TBytes{1, 2, 3}));
      continue;
    }
    // Without either form the actions are those of an empty older text: a list without items.
    TCommParams actions;
    ASSERT_TRUE(actions.Deserialize(read.EventActions.Actions));
    // The older text yields a one-item action list; with neither form the count is zero.
    EXPECT_EQ(actions.ReadIntegerParam("Count"), c.users.empty() ? 0 : 1);
  }
}

TEST(EngineBlocks, ArraysOfRecordsAndIntegers) {
  TProbeList list;
  list.Items = {{1}, {2}, {3}};
  const TBytes block = list.Serialize();
  // Item records are nested as byte entries after the count.
  EXPECT_EQ(Layout(block), "CO:Integer IT0:Bytes IT1:Bytes IT2:Bytes");

  struct Case {
    const char* name;
    TBytes block;
    bool result;
    std::vector<int32_t> values;
  };
  const std::vector<Case> cases = {
      {"whole", block, true, {1, 2, 3}},
      {"no count reads an empty array", Rebuilt(block, {"CO"}), true, {}},
      {"an empty block reads an empty array, not the defaults", TBytes{}, true, {}},
      {"a missing item ends the array, later items all zero", Rebuilt(block, {"IT1"}), false, {1, 0, 0}},
      {"an item of another kind fails",
       Rebuilt(block, {"IT0"}, [](auto& b) { b.Integer("IT0", 1); }),
       false,
       {0, 0, 0}},
      {"an item read from an empty block takes its defaults",
       Rebuilt(block, {"IT2"}, [](auto& b) { b.Bytes("IT2", {}); }),
       true,
       {1, 2, 7}},
      {"a count the block cannot hold is refused",
       Rebuilt(block, {"CO"}, [](auto& b) { b.Integer("CO", 1 << 30); }),
       false,
       {}},
      {"a negative count is refused", Rebuilt(block, {"CO"}, [](auto& b) { b.Integer("CO", -3); }), false, {}},
      {"a count of another kind reads as none", Rebuilt(block, {"CO"}, [](auto& b) { b.Cardinal("CO", 3); }), true, {}},
  };
  // A gap ends the array: the count still sizes it to three, the items from the gap on are zero
  // rather than 7, and the read fails. A wrong-kind first item gives three zeros, while an empty
  // item block gives that item its defaults. A count the block cannot hold, or a negative one,
  // leaves the array empty. A count stored as Cardinal reads as no items.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeList read;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    std::vector<int32_t> values;
    for (const TProbeSection& item : read.Items) values.push_back(item.Value);
    EXPECT_EQ(values, c.values);
  }

  TProbeIdentifiers ids;
  ids.Logic = 1;
  ids.IDs = {4, -5};
  const TBytes idBlock = ids.Serialize();
  // Integer arrays store each element directly as an Integer entry.
  EXPECT_EQ(Layout(idBlock), "LO:Integer CO:Integer ID0:Integer ID1:Integer");
  TProbeIdentifiers idsBack;
  ASSERT_TRUE(idsBack.Deserialize(idBlock));
  EXPECT_EQ(idsBack.IDs, ids.IDs);
  // A missing element fails the read. LO, read before the array, keeps 1, and the element at the
  // gap is zero.
  EXPECT_FALSE(idsBack.Deserialize(Rebuilt(idBlock, {"ID1"})));
  EXPECT_EQ(idsBack.Logic, 1);
  EXPECT_EQ(idsBack.IDs, (std::vector<int32_t>{4, 0}));
}

}  // namespace
}  // namespace roamlens
