/*
 * Checks the wire forms of the event library: the size and stored values of the system object
 * enum, the five-key event record with its length-prefixed metadata text, and the counted event
 * array. The reading cases cover the required type key and its 16-bit truncation. They also cover
 * TUIDs, which are taken only at exactly 16 bytes, and counts that a block cannot hold. Arrays are
 * rebuilt from CO and REC0 onward, and the rebuilt records replace whatever the target already
 * held.
 */
#include "UEventsLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "UModelTestSupport.h"

namespace roamlens {
namespace {

using model_test::Layout;
using model_test::Parse;

TEST(SystemObjectType, TwentyEightMembersInStoredOrder) {
  EXPECT_EQ(EnumCount<TSystemObjectType>(), 28u);
  EXPECT_EQ(static_cast<int>(TSystemObjectType::soIODevice), 3);
  EXPECT_EQ(static_cast<int>(TSystemObjectType::soLPRPlateCategoryGroup), 21);
  EXPECT_EQ(static_cast<int>(TSystemObjectType::soTelvarisServer), 24);
  EXPECT_EQ(EnumToName(TSystemObjectType::soOperationalMapCustomObj), "soOperationalMapCustomObj");
  // A value one past the last member has no name and maps to an empty string.
  EXPECT_EQ(EnumToName(static_cast<TSystemObjectType>(28)), "");
}

// Each sample differs by type and by its ID "id-<type>", so the array tests can tell the records
// apart; the name holds non-ASCII bytes to check that text survives the trip.
TEventData SampleEvent(int16_t type) {
  TEventData event;
  event.SetDefaults();
  event.EventTUID = TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFF");
  event.EventName = "Door \xC3\xA9";
  event.EventType = type;
  event.ID = "id-" + std::to_string(type);
  event.Metadata.Items = {"plate:ABC1234", "lane:2"};
  return event;
}

TEST(EventData, WritesFiveKeysInOrderAndReadsThemBack) {
  const TEventData event = SampleEvent(-300);
  const TBytes block = event.Serialize();
  EXPECT_EQ(Layout(block), (std::vector<std::string>{"DID:Y", "NAM:S", "TYP:I", "IDE:S", "DTA:S"}));
  // Metadata is stored as one string, each item as its length, a dash and then the text:
  // "plate:ABC1234" becomes "13-plate:ABC1234" and "lane:2" becomes "6-lane:2".
  EXPECT_EQ(Parse(block)->ReadStringParam("DTA"), "13-plate:ABC12346-lane:2");

  TEventData back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.EventTUID, event.EventTUID);
  EXPECT_EQ(back.EventName, event.EventName);
  EXPECT_EQ(back.EventType, -300);
  EXPECT_EQ(back.ID, event.ID);
  EXPECT_EQ(back.Metadata.Items, event.Metadata.Items);

  // Reading a defaults record overwrites what back held, leaving type -1 and an empty TUID.
  TEventData defaults;
  defaults.SetDefaults();
  ASSERT_TRUE(back.Deserialize(defaults.Serialize()));
  EXPECT_EQ(back.EventType, -1);
  EXPECT_TRUE(back.EventTUID.IsEmpty());
}

TEST(EventData, MetadataDropsEmptyItems) {
  TEventMetadata metadata;
  metadata.Items = {"a", "", "bc"};
  // The empty item is skipped when written, so three items become "1-a2-bc" and read back as two.
  EXPECT_EQ(metadata.Serialize(), "1-a2-bc");
  TEventMetadata back;
  back.Deserialize(metadata.Serialize());
  EXPECT_EQ(back.Items, (TStringArray{"a", "bc"}));
  TEventMetadata copy;
  copy.Items = {"old"};
  // CopyFrom replaces the old item rather than appending to it.
  copy.CopyFrom(back);
  EXPECT_EQ(copy.Items, back.Items);
}

struct EventBlockCase {
  const char* name;
  void (*fill)(TCommParams&);
  bool ok;
  int16_t type;
  bool tuidEmpty;
};

TEST(EventData, ReadingEdgeCases) {
  // Every case starts from a preset TUID: only a DID of exactly 16 bytes replaces it, and a
  // missing or wrongly sized DID leaves it empty. A missing TYP, or one stored as a string, fails;
  // 70000 keeps its low 16 bits, 70000 - 65536 = 4464.
  const EventBlockCase cases[] = {
      {"no TYP", [](TCommParams& p) { p.CreateStringParam("NAM", "x"); }, false, 0, true},
      {"TYP as a String", [](TCommParams& p) { p.CreateStringParam("TYP", "5"); }, false, 0, true},
      {"TYP keeps 16 bits", [](TCommParams& p) { p.CreateIntegerParam("TYP", 70000); }, true, 4464, true},
      {"DID of 15 bytes stays empty",
       [](TCommParams& p) {
         p.CreateBytesParam("DID", TBytes(15, 7));
         p.CreateIntegerParam("TYP", 1);
       },
       true, 1, true},
      {"DID of 17 bytes stays empty",
       [](TCommParams& p) {
         p.CreateBytesParam("DID", TBytes(17, 7));
         p.CreateIntegerParam("TYP", 1);
       },
       true, 1, true},
      {"DID of 16 bytes is taken",
       [](TCommParams& p) {
         p.CreateBytesParam("DID", TBytes(16, 7));
         p.CreateIntegerParam("TYP", 2);
       },
       true, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    c.fill(params);
    TEventData event;
    event.EventTUID = TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(event.Deserialize(params.Serialize()), c.ok);
    if (c.ok) {
      EXPECT_EQ(event.EventType, c.type);
    }
    EXPECT_EQ(event.EventTUID.IsEmpty(), c.tuidEmpty);
  }
  TEventData event;
  // A three-byte buffer fails to read.
  EXPECT_FALSE(event.Deserialize(TBytes{1, 2, 3}));
}

TEST(EventDataArray, RoundTripUsesCountAndRecordsFromZero) {
  TEventDataArray events = {SampleEvent(1), SampleEvent(2)};
  const TBytes block = SerializeEventDataArray(events);
  EXPECT_EQ(Layout(block), (std::vector<std::string>{"CO:I", "REC0:Y", "REC1:Y"}));
  // back starts with three records; the read replaces them and leaves exactly two.
  TEventDataArray back = {SampleEvent(9), SampleEvent(9), SampleEvent(9)};
  ASSERT_TRUE(DeserializeEventDataArray(back, block));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].EventType, 1);
  EXPECT_EQ(back[1].ID, "id-2");
  ClearEventDataArray(back);
  EXPECT_TRUE(back.empty());
}

struct ArrayCase {
  const char* name;
  void (*fill)(TCommParams&);
  bool ok;
  size_t length;
};

TEST(EventDataArray, CountsAndMissingItems) {
  // Each case starts from a one-record array, so a length of 0 means the read cleared it; with CO
  // 3, REC0 and REC2 the array is sized to 3 and fails at the gap, while CO 3 with only REC0
  // exceeds the parameters held and leaves nothing.
  const ArrayCase cases[] = {
      {"no CO reads as empty", [](TCommParams&) {}, true, 0},
      // The gap at REC1 ends the reading; REC2 keeps the count within what the block holds.
      {"CO 3 without REC1",
       [](TCommParams& p) {
         p.CreateIntegerParam("CO", 3);
         p.CreateBytesParam("REC0", SampleEvent(5).Serialize());
         p.CreateBytesParam("REC2", SampleEvent(6).Serialize());
       },
       false, 3},
      {"an item without TYP",
       [](TCommParams& p) {
         p.CreateIntegerParam("CO", 1);
         p.CreateBytesParam("REC0", TCommParams().Serialize());
       },
       false, 1},
      // A peer's count never sizes the array beyond the parameters the block holds.
      {"CO 2^31-1", [](TCommParams& p) { p.CreateIntegerParam("CO", std::numeric_limits<int32_t>::max()); }, false, 0},
      {"CO negative", [](TCommParams& p) { p.CreateIntegerParam("CO", -1); }, false, 0},
      {"CO above the parameters",
       [](TCommParams& p) {
         p.CreateIntegerParam("CO", 3);
         p.CreateBytesParam("REC0", SampleEvent(5).Serialize());
       },
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    c.fill(params);
    TEventDataArray events = {SampleEvent(9)};
    EXPECT_EQ(DeserializeEventDataArray(events, params.Serialize()), c.ok);
    ASSERT_EQ(events.size(), c.length);
  }

  // After the gap, the first record has been read and the remaining slots keep empty records with
  // type 0 and no name; REC2 is never taken, though it holds type 6.
  TCommParams params;
  params.CreateIntegerParam("CO", 3);
  params.CreateBytesParam("REC0", SampleEvent(5).Serialize());
  params.CreateBytesParam("REC2", SampleEvent(6).Serialize());
  TEventDataArray events;
  ASSERT_FALSE(DeserializeEventDataArray(events, params.Serialize()));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].EventType, 5);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(events[i].EventType, 0) << i;
    EXPECT_TRUE(events[i].EventName.empty()) << i;
  }
}

}  // namespace
}  // namespace roamlens
