/*
 * Tests for analytics counters, zones and events. Each test builds filled samples, serializes them
 * to parameter blocks, checks the parameter layout, loads the block into a fresh instance and
 * expects the same bytes back. TBlockBuilder copies a block with chosen parameters dropped or
 * replaced. These tampered blocks show which parameters are required, which older forms are still
 * read, and what a failed read leaves in place. The tabled blocks also go to WriteAnalyticsSeed
 * under the matching reader number. Event seeds put the event-type byte before the block.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsTypes.h"
#include "UAnalyticsTestSeeds.h"
#include "UCommandTestKit.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TAnalyticsSeedReader;
using testkit::TBlockBuilder;

// The name embeds the ID, so a list round trip can tell its items apart ("Entrance 5" after
// reloading SampleCounter(5)). The rectangle's negative left edge also travels through the Rect
// bytes.
TAnalyticsCounter SampleCounter(int32_t ID) {
  TAnalyticsCounter counter;
  counter.ID = ID;
  counter.Name = "Entrance " + std::to_string(ID);
  counter.Value = 1234;
  counter.Rect = Rect(-5, 10, 60, 40);
  counter.Color = 0x0000FF;
  return counter;
}

// A polygon zone of three points, one with a negative Y. After a round trip, Area is compared as a
// whole vector, so point order matters.
TAnalyticsZone SampleZone(int32_t ID) {
  TAnalyticsZone zone;
  zone.ID = ID;
  zone.Name = "Gate";
  zone.Color = 0xFF00FF;
  zone.ZoneStyle = TAnalyticsZoneStyle::azsPolygon;
  zone.Area = {{0, 0}, {100, 0}, {100, -100}};
  return zone;
}

// An event of the given type with every field set, a snapshot, a rectangle and an object.
std::unique_ptr<TAnalyticsEvent> SampleEvent(TAnalyticsEventType Type) {
  // Only real event types may be passed here: CreateAnalyticsEvent gives null for aeNone and for
  // ordinals from 63 up. The object's single classification property means a nested property list
  // goes through every serialization too.
  std::unique_ptr<TAnalyticsEvent> event = CreateAnalyticsEvent(Type);
  event->ID = 77;
  event->RuleName = "Rule";
  event->StartTime = TDateTime(46000.25);
  event->EndTime = TDateTime(46000.5);
  event->ZoneName = "Gate";
  event->ObjectClass = "Person";
  event->Status = 3;
  event->EventMetadata.Items = {"Camera:1", "Lane:2"};
  event->JPEGData = {0xFF, 0xD8, 0xFF, 0xD9};
  event->ObjRect = Rect(1, 2, 30, 40);
  event->Object = std::make_unique<TAnalyticsObject>();
  event->Object->ID = "obj";
  event->Object->Rect = Rect(1, 2, 30, 40);
  event->Object->Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>("Person"));
  return event;
}

// Lists serialize as Width, Height, the count CO, then REC0, REC1 and so on, one per item. Each
// case reloads its block into a fresh record, checks a few fields and serializes again. Equal
// bytes show the read lost nothing.
TEST(AnalyticsCountersZonesEvents, CountersAndZonesRoundTripAlone_AndInTheirLists) {
  struct Case {
    const char* name;
    TAnalyticsSeedReader reader;
    TBytes block;
    // Reload reports the Deserialize result through ok, so the loop can check it separately from
    // the byte comparison.
    std::function<TBytes(const TBytes&, bool&)> reload;
    std::string layout;
  };
  TAnalyticsCounterList counters;
  counters.Width = 1920;
  counters.Height = 1080;
  counters.Add(std::make_unique<TAnalyticsCounter>(SampleCounter(1)));
  counters.Add(std::make_unique<TAnalyticsCounter>(SampleCounter(2)));
  TAnalyticsZoneList zones;
  zones.Width = 640;
  zones.Height = 360;
  zones.Add(std::make_unique<TAnalyticsZone>(SampleZone(9)));
  const std::vector<Case> cases = {
      {"counter", TAnalyticsSeedReader::Counter, SampleCounter(5).Serialize(),
       [](const TBytes& b, bool& ok) {
         TAnalyticsCounter c;
         ok = c.Deserialize(b);
         EXPECT_EQ(c.Rect, Rect(-5, 10, 60, 40));
         EXPECT_EQ(c.Name, "Entrance 5");
         return c.Serialize();
       },
       "ID:Integer Name:String Value:Integer Rect:Bytes Color:Integer"},
      {"zone", TAnalyticsSeedReader::Zone, SampleZone(5).Serialize(),
       [](const TBytes& b, bool& ok) {
         TAnalyticsZone z;
         ok = z.Deserialize(b);
         EXPECT_EQ(z.Area, SampleZone(5).Area);
         EXPECT_EQ(z.ZoneStyle, TAnalyticsZoneStyle::azsPolygon);
         return z.Serialize();
       },
       "ID:Integer Name:String Color:Integer ZoneStyle:Integer Area:Bytes"},
      {"counter list", TAnalyticsSeedReader::CounterList, counters.Serialize(),
       [](const TBytes& b, bool& ok) {
         TAnalyticsCounterList l;
         ok = l.Deserialize(b);
         EXPECT_EQ(l.Count(), 2);
         EXPECT_EQ(l.Width, 1920);
         EXPECT_EQ(l.Item(1)->ID, 2);
         return l.Serialize();
       },
       "Width:Integer Height:Integer CO:Integer REC0:Bytes REC1:Bytes"},
      {"zone list", TAnalyticsSeedReader::ZoneList, zones.Serialize(),
       [](const TBytes& b, bool& ok) {
         TAnalyticsZoneList l;
         ok = l.Deserialize(b);
         EXPECT_EQ(l.Count(), 1);
         EXPECT_EQ(l.Height, 360);
         return l.Serialize();
       },
       "Width:Integer Height:Integer CO:Integer REC0:Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Layout(c.block), c.layout);
    // ok starts false, so a reload that never assigns it fails EXPECT_TRUE.
    bool ok = false;
    EXPECT_EQ(c.reload(c.block, ok), c.block);
    EXPECT_TRUE(ok);
    testkit::WriteAnalyticsSeed(c.reader, c.name, c.block);
  }
  TCommParams saved;
  // Each list item is wrapped: REC0 is a block whose only parameter, Data, carries the counter's
  // own block.
  saved.Deserialize(counters.Serialize());
  EXPECT_EQ(Layout(saved.ReadBytesParam("REC0")), "Data:Bytes");

  // A failing item ends the list, keeping those before it; Width and Height are required.
  const TBytes listBlock = counters.Serialize();
  TAnalyticsCounterList loaded;
  // REC1 is replaced by a single byte that is not a parameter block. The read reports false, but
  // the counter from REC0 stays loaded, so Count is 1.
  EXPECT_FALSE(loaded.Deserialize(TBlockBuilder().From(listBlock, {"REC1"}).Bytes("REC1", {9}).Block()));
  EXPECT_EQ(loaded.Count(), 1);
  // Without Height the zone list read fails, even though its items are intact.
  EXPECT_FALSE(TAnalyticsZoneList().Deserialize(TBlockBuilder().From(zones.Serialize(), {"Height"}).Block()));
}

TEST(AnalyticsCountersZonesEvents, CounterAndZoneReadingRules) {
  const TBytes counter = SampleCounter(4).Serialize();
  struct CounterCase {
    const char* name;
    TBytes block;
    bool result;
    TRect rect;
  };
  // Start is a marker. Every failing case expects Rect still equal to it, including "no value" and
  // "colour as text", whose blocks keep a valid Rect. So a bad Value or Color also leaves the
  // rectangle unread.
  const TRect start = Rect(7, 7, 7, 7);
  // The rectangle comes from Rect or from the older Position record. Position wins when both are
  // present ("record form wins" keeps the sample's Rect yet reads 1,2,3,4). A missing rectangle or
  // Rect bytes of a wrong length, such as 17, fail the read.
  const std::vector<CounterCase> counterCases = {
      {"older record form", TBlockBuilder().From(counter, {"Rect"}).Bytes("Position", TRecordSerialization::SerializeRecord(Rect(1, 2, 3, 4))).Block(),
       true, Rect(1, 2, 3, 4)},
      {"record form wins", TBlockBuilder().From(counter).Bytes("Position", TRecordSerialization::SerializeRecord(Rect(1, 2, 3, 4))).Block(),
       true, Rect(1, 2, 3, 4)},
      {"no rectangle at all", TBlockBuilder().From(counter, {"Rect"}).Block(), false, start},
      {"a rectangle of 17 bytes", TBlockBuilder().From(counter, {"Rect"}).Bytes("Rect", TBytes(17)).Block(), false, start},
      {"no value", TBlockBuilder().From(counter, {"Value"}).Block(), false, start},
      {"colour as text", TBlockBuilder().From(counter, {"Color"}).String("Color", "red").Block(), false, start},
  };
  for (const CounterCase& c : counterCases) {
    SCOPED_TRACE(c.name);
    TAnalyticsCounter read;
    read.Rect = start;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    EXPECT_EQ(read.Rect, c.rect);
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Counter, std::string("counter-") + c.name, c.block);
  }
  // Without a rectangle the other fields are read all the same.
  TAnalyticsCounter partly;
  EXPECT_FALSE(partly.Deserialize(TBlockBuilder().From(counter, {"Rect"}).Block()));
  EXPECT_EQ(partly.ID, 4);
  EXPECT_EQ(partly.Name, "Entrance 4");
  EXPECT_EQ(partly.Value, 1234);
  EXPECT_EQ(partly.Color, 0x0000FF);

  // The older Position form of a zone area is a point list: CO, then PT1, PT2 and so on, each
  // holding X and Y. Numbering starts at 1.
  const TBytes zone = SampleZone(3).Serialize();
  const TBytes pointList = TBlockBuilder()
                               .Integer("CO", 1)
                               .Bytes("PT1", TBlockBuilder().Integer("X", 4).Integer("Y", -4).Block())
                               .Block();
  struct ZoneCase {
    const char* name;
    TBytes block;
    bool result;
    TAnalyticsZoneStyle style;
    size_t points;
  };
  // Style keeps only the low 8 bits of its Integer: 258 gives 2 (azsPolygon), -1 gives 255, and 3
  // is held though no member names it. With no area form the read succeeds with zero points. A
  // 12-byte Area, a missing style or a missing ID fail, and the five preset points stay.
  const std::vector<ZoneCase> zoneCases = {
      {"neither form", TBlockBuilder().From(zone, {"Area"}).Block(), true, TAnalyticsZoneStyle::azsPolygon, 0},
      {"older point list", TBlockBuilder().From(zone, {"Area"}).Bytes("Position", pointList).Block(), true,
       TAnalyticsZoneStyle::azsPolygon, 1},
      {"area of 12 bytes", TBlockBuilder().From(zone, {"Area"}).Bytes("Area", TBytes(12)).Block(), false,
       TAnalyticsZoneStyle::azsPolygon, 5},
      {"style 258 keeps its low byte", TBlockBuilder().From(zone, {"ZoneStyle"}).Integer("ZoneStyle", 258).Block(), true,
       TAnalyticsZoneStyle::azsPolygon, 3},
      {"style 1", TBlockBuilder().From(zone, {"ZoneStyle"}).Integer("ZoneStyle", 1).Block(), true,
       TAnalyticsZoneStyle::azsTripwire, 3},
      {"style 3 is held though it names none", TBlockBuilder().From(zone, {"ZoneStyle"}).Integer("ZoneStyle", 3).Block(),
       true, static_cast<TAnalyticsZoneStyle>(3), 3},
      {"style -1 keeps its low byte", TBlockBuilder().From(zone, {"ZoneStyle"}).Integer("ZoneStyle", -1).Block(), true,
       static_cast<TAnalyticsZoneStyle>(255), 3},
      {"no style", TBlockBuilder().From(zone, {"ZoneStyle"}).Block(), false, TAnalyticsZoneStyle::azsNotDefined, 5},
      {"no identifier", TBlockBuilder().From(zone, {"ID"}).Block(), false, TAnalyticsZoneStyle::azsNotDefined, 5},
  };
  for (const ZoneCase& c : zoneCases) {
    SCOPED_TRACE(c.name);
    TAnalyticsZone read;
    // Area starts with five points, so each case shows whether the read replaced, cleared or left
    // the area.
    read.Area.resize(5);
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    EXPECT_EQ(read.ZoneStyle, c.style);
    EXPECT_EQ(read.Area.size(), c.points);
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Zone, std::string("zone-") + c.name, c.block);
  }
}

// EnumCount of 63 covers ordinals 0..62. Ordinal 0 (aeNone) and anything from 63 up make no event,
// and a bare TAnalyticsEvent reports aeNone.
TEST(AnalyticsCountersZonesEvents, EveryEventTypeHasItsClassAndRoundTrips) {
  EXPECT_EQ(CreateAnalyticsEvent(TAnalyticsEventType::aeNone), nullptr);
  for (int beyond : {63, 200, 255}) EXPECT_EQ(CreateAnalyticsEvent(static_cast<TAnalyticsEventType>(beyond)), nullptr);
  EXPECT_EQ(TAnalyticsEvent().EventType(), TAnalyticsEventType::aeNone);
  EXPECT_EQ(EnumCount<TAnalyticsEventType>(), 63u);

  for (size_t ordinal = 1; ordinal < EnumCount<TAnalyticsEventType>(); ++ordinal) {
    const auto type = static_cast<TAnalyticsEventType>(ordinal);
    SCOPED_TRACE(std::string(EnumToName(type)));
    std::unique_ptr<TAnalyticsEvent> event = SampleEvent(type);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->EventType(), type);
    // The class is named after its type, without the "ae".
    std::string expected = "TAnalyticsEvent" + std::string(EnumToName(type).substr(2));
    if (type == TAnalyticsEventType::aeAbandonedObjects) expected = "TAnalyticsEventAbandonedObject";
    if (type == TAnalyticsEventType::aeRemovedObjects) expected = "TAnalyticsEventRemovedObject";
    EXPECT_EQ(event->ClassName(), expected);

    const TBytes block = event->Serialize();
    std::unique_ptr<TAnalyticsEvent> back = CreateAnalyticsEvent(type);
    ASSERT_TRUE(back->Deserialize(block));
    EXPECT_EQ(back->Serialize(), block);
    EXPECT_EQ(back->EventType(), type);
    // The Event reader's seed form: one byte with the type ordinal, then the event block.
    TBytes seed{static_cast<uint8_t>(ordinal)};
    seed.insert(seed.end(), block.begin(), block.end());
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Event, "event-" + std::string(EnumToName(type)), seed);
  }
  // The factory returns the subclasses themselves, as the dynamic_cast checks show.
  EXPECT_NE(dynamic_cast<TAnalyticsEventAbandonedObject*>(CreateAnalyticsEvent(TAnalyticsEventType::aeAbandonedObjects).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TAnalyticsEventRepeatedly*>(CreateAnalyticsEvent(TAnalyticsEventType::aeRepeatedly).get()), nullptr);

  const std::unique_ptr<TAnalyticsEvent> event = SampleEvent(TAnalyticsEventType::aeLoitering);
  const TBytes block = event->Serialize();
  EXPECT_EQ(Layout(block), "ID:Integer RuleName:String StartTime:DateTime EndTime:DateTime ZoneName:String "
                           "ObjectClass:String Status:Integer EventMetadata:String Metadata:Bytes Object:Bytes");
  TCommParams saved;
  saved.Deserialize(block);
  // Each metadata item is written as its length, a dash and its text, with no separator.
  // "Camera:1" has 8 characters and "Lane:2" has 6, giving "8-Camera:1" followed by "6-Lane:2".
  EXPECT_EQ(saved.ReadStringParam("EventMetadata"), "8-Camera:16-Lane:2");
  // The snapshot and the object rectangle travel together inside one nested Metadata block.
  EXPECT_EQ(Layout(saved.ReadBytesParam("Metadata")), "JPEGData:Bytes Rect:Bytes");
  TAnalyticsEventLoitering back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.StartTime, TDateTime(46000.25));
  EXPECT_EQ(back.EventMetadata.Items, event->EventMetadata.Items);
  EXPECT_EQ(back.JPEGData, event->JPEGData);
  EXPECT_EQ(back.ObjRect, Rect(1, 2, 30, 40));
  ASSERT_NE(back.Object, nullptr);
  EXPECT_EQ(back.Object->ID, "obj");
  EXPECT_EQ(back.Object->Properties.Count(), 1);
}

TEST(AnalyticsCountersZonesEvents, EventEdgeCases) {
  // No snapshot and an empty rectangle: an empty "Metadata"; loading it keeps the rectangle held.
  TAnalyticsEventEnter bare;
  bare.ObjRect = Rect(5, 5, 5, 50);  // right edge not beyond the left: empty
  const TBytes bareBlock = bare.Serialize();
  TCommParams saved;
  saved.Deserialize(bareBlock);
  // Metadata is written even when it holds nothing, while Object is left out entirely when the
  // event has none.
  EXPECT_EQ(Layout(saved), "ID:Integer RuleName:String StartTime:DateTime EndTime:DateTime ZoneName:String "
                           "ObjectClass:String Status:Integer EventMetadata:String Metadata:Bytes");
  EXPECT_TRUE(saved.ReadBytesParam("Metadata").empty());
  testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Event, "event-bare", [&] {
    TBytes seed{2};
    seed.insert(seed.end(), bareBlock.begin(), bareBlock.end());
    return seed;
  }());

  // Loading the bare block into a filled event overwrites scalar fields (ID becomes 0) and empties
  // the snapshot. The rectangle and the object stay as held, because the block carries neither.
  std::unique_ptr<TAnalyticsEvent> holder = SampleEvent(TAnalyticsEventType::aeEnter);
  ASSERT_TRUE(holder->Deserialize(bareBlock));
  EXPECT_EQ(holder->ObjRect, Rect(1, 2, 30, 40));
  EXPECT_TRUE(holder->JPEGData.empty());
  // ...and the object it had, since the block has none.
  ASSERT_NE(holder->Object, nullptr);
  EXPECT_EQ(holder->Object->ID, "obj");
  EXPECT_EQ(holder->ID, 0);

  // The snapshot alone, or the rectangle alone, makes a block holding only that one.
  TAnalyticsEventFire fire;
  fire.JPEGData = {1};
  EXPECT_EQ(Layout(fire.SaveMetadata()), "JPEGData:Bytes");
  fire.JPEGData.clear();
  fire.ObjRect = Rect(0, 0, 1, 1);
  EXPECT_EQ(Layout(fire.SaveMetadata()), "Rect:Bytes");

  struct Case {
    const char* name;
    TBytes block;
    bool result;
  };
  // The full block of a filled aeFall event; each case drops or retypes parameters. StartTime and
  // Status are required, and EndTime must be a DateTime. The names and Metadata are optional. An
  // Object or Metadata of bytes that is not a block is tolerated, but an Object of another
  // parameter type fails.
  const TBytes full = SampleEvent(TAnalyticsEventType::aeFall)->Serialize();
  const std::vector<Case> cases = {
      {"no start", TBlockBuilder().From(full, {"StartTime"}).Block(), false},
      {"end as a double", TBlockBuilder().From(full, {"EndTime"}).Double("EndTime", 1).Block(), false},
      {"no status", TBlockBuilder().From(full, {"Status"}).Block(), false},
      {"no names or metadata", TBlockBuilder().From(full, {"RuleName", "ZoneName", "ObjectClass", "EventMetadata", "Metadata"}).Block(),
       true},
      {"damaged object", TBlockBuilder().From(full, {"Object"}).Bytes("Object", {1, 2}).Block(), true},
      {"object of another kind", TBlockBuilder().From(full, {"Object"}).String("Object", "x").Block(), false},
      {"metadata no block", TBlockBuilder().From(full, {"Metadata"}).Bytes("Metadata", {3}).Block(), true},
      {"status 0x1FF keeps its low byte", TBlockBuilder().From(full, {"Status"}).Integer("Status", 0x1FF).Block(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsEventFall read;
    EXPECT_EQ(read.Deserialize(c.block), c.result);
    TBytes seed{static_cast<uint8_t>(TAnalyticsEventType::aeFall)};
    seed.insert(seed.end(), c.block.begin(), c.block.end());
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Event, std::string("event-") + c.name, seed);
  }
  TAnalyticsEventFall status;
  ASSERT_TRUE(status.Deserialize(TBlockBuilder().From(full, {"Status"}).Integer("Status", 0x1FF).Block()));
  // 0x1FF is 511; only its low byte 0xFF is kept.
  EXPECT_EQ(status.Status, 0xFF);
  TAnalyticsEventFall damaged;
  ASSERT_TRUE(damaged.Deserialize(TBlockBuilder().From(full, {"Object"}).Bytes("Object", {1, 2}).Block()));
  // A damaged Object block still leaves an object attached, and the whole read succeeds.
  EXPECT_NE(damaged.Object, nullptr);
}

TEST(AnalyticsCountersZonesEvents, AssignAndCopy) {
  const std::unique_ptr<TAnalyticsEvent> source = SampleEvent(TAnalyticsEventType::aeQueue);

  TAnalyticsEventCounter plain;
  plain.ObjRect = Rect(9, 9, 19, 19);
  // With false, JPEGData and ObjRect stay as the target had them. ID, names, times, Status and
  // metadata items are copied, and the class stays aeCounter.
  plain.Assign(*source, false);
  EXPECT_EQ(plain.ID, 77);
  EXPECT_EQ(plain.RuleName, "Rule");
  EXPECT_EQ(plain.EndTime, TDateTime(46000.5));
  EXPECT_EQ(plain.Status, 3);
  EXPECT_EQ(plain.EventMetadata.Items, source->EventMetadata.Items);
  EXPECT_TRUE(plain.JPEGData.empty());
  EXPECT_EQ(plain.ObjRect, Rect(9, 9, 19, 19));
  ASSERT_NE(plain.Object, nullptr);
  // The object is copied deeply: a separate instance with the same bytes.
  EXPECT_NE(plain.Object.get(), source->Object.get());
  EXPECT_EQ(plain.Object->Serialize(), source->Object->Serialize());
  EXPECT_EQ(plain.EventType(), TAnalyticsEventType::aeCounter);

  // A source without an object leaves the target's.
  TAnalyticsEventCounter noObject;
  // With an empty source object and rectangle, the target keeps both of its own.
  plain.Assign(noObject, true);
  ASSERT_NE(plain.Object, nullptr);
  EXPECT_EQ(plain.Object->ID, "obj");
  EXPECT_EQ(plain.ObjRect, Rect(9, 9, 19, 19));  // an empty source rectangle is not carried

  // The copying constructor takes the snapshot and rectangle too, and keeps its own class.
  const TAnalyticsEventSmoke copy(*source);
  EXPECT_EQ(copy.EventType(), TAnalyticsEventType::aeSmoke);
  EXPECT_EQ(copy.JPEGData, source->JPEGData);
  EXPECT_EQ(copy.ObjRect, source->ObjRect);
  EXPECT_EQ(copy.Serialize(), source->Serialize());
  // The copy owns its object, so renaming the source's object leaves the copy's ID as "obj".
  source->Object->ID = "changed";
  EXPECT_EQ(copy.Object->ID, "obj");
}

}  // namespace
}  // namespace roamlens
