/*
 * Exercises the event command classes: their registration under fixed names, the parameters each
 * one writes, and their return through the frame codec by way of ThroughFrame. The event-kind
 * request carries its kinds as text flags. The event list carries one compressed block of counted
 * records, and the notification nests one block per member, down to the event object. Every test
 * first makes sure the commands are registered, because a second registration raises. Decoding is
 * probed with missing keys, oversized counts and damaged payloads. The tests also check which
 * later members stay at their defaults once a required key is missing.
 */
#include "UEventCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UCommandFrames.h"
#include "UFuncoes.h"
#include "UModelTestSupport.h"

namespace roamlens {
namespace {

using model_test::As;
using model_test::Layout;
using model_test::Parse;
using model_test::ThroughFrame;
using Keys = std::vector<std::string>;

// Registers only when the list command's class is not yet in the shared mapping, so tests can run
// in any order; calling RegisterEventCommands a second time would raise, as the first test shows.
void EnsureEventCommandsRegistered() {
  if (!CommandMapping().LocateCommandClass(TCommCommandEventList::ClassName)) RegisterEventCommands();
}

// SetDefaults runs first, so every field other than type and name holds its default before the two
// given values are set.
TEventData Event(int16_t type, std::string name) {
  TEventData event;
  event.SetDefaults();
  event.EventType = type;
  event.EventName = std::move(name);
  return event;
}

TEST(EventCommands, EachNameDecodesToItsClassAndASecondRunRaises) {
  EnsureEventCommandsRegistered();
  const std::vector<std::string_view> names = {"TCommCommandGetEventList", "TCommCommandEventList",
                                               "TCommCommandEventNotification"};
  // Names() lists the classes in registration order; each lookup below uses the lower-cased name
  // and still finds a class whose Name and created command keep the original case.
  EXPECT_EQ(TEventCommands::Names(), names);
  for (const std::string_view name : names) {
    const TCommCommandClass found = CommandMapping().LocateCommandClass(AnsiLowerCase(name));
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->Name, name);
    EXPECT_EQ(found->Create()->CommandName(), name);
  }
  // All three classes are already present, so the second run fails on the first name in the order,
  // and the message names TCommCommandGetEventList.
  try {
    RegisterEventCommands();
    FAIL() << "a second registration must fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Command TCommCommandGetEventList already registered");
  }
}

TEST(EventCommands, GetEventListSendsTheKindsAsTrueFalseTexts) {
  EnsureEventCommandsRegistered();
  TCommCommandGetEventList request;
  request.IODeviceEvents = true;
  request.ServerEvents = true;
  // All eight kind flags are written as string keys in this fixed order whatever their values,
  // true as "True" and false as "False"; the frame round trip turns them back into Booleans.
  EXPECT_EQ(Layout(request.GetParams().Serialize()),
            (Keys{"CameraEvents:S", "IODeviceEvents:S", "ScheduledEvents:S", "GlobalEvents:S", "AnalyticsEvents:S",
                  "LPREvents:S", "FailoverMonitors:S", "ServerEvents:S"}));
  EXPECT_EQ(request.GetParams().ReadStringParam("IODeviceEvents"), "True");
  EXPECT_EQ(request.GetParams().ReadStringParam("CameraEvents"), "False");
  const auto made = ThroughFrame(request);
  auto& back = As<TCommCommandGetEventList>(made);
  EXPECT_TRUE(back.IODeviceEvents);
  EXPECT_TRUE(back.ServerEvents);
  EXPECT_FALSE(back.LPREvents);
}

TEST(EventCommands, EventListTravelsCompressed) {
  EnsureEventCommandsRegistered();
  TCommCommandEventList list;
  list.Events = {Event(3, "motion"), Event(-2, "input")};
  TCommParams& params = list.GetParams();
  // The whole array travels as one compressed byte key; once inflated it holds the count under CO
  // and one record per event as REC0, REC1, numbered from zero.
  EXPECT_EQ(Layout(params.Serialize()), (Keys{"Events:Y"}));
  const TBytes inflated = DecompressBytes(params.ReadBytesParam("Events"));
  EXPECT_EQ(Layout(inflated), (Keys{"CO:I", "REC0:Y", "REC1:Y"}));
  EXPECT_EQ(Parse(inflated)->ReadIntegerParam("CO"), 2);

  const auto made = ThroughFrame(list);
  auto& back = As<TCommCommandEventList>(made);
  ASSERT_EQ(back.Events.size(), 2u);
  EXPECT_EQ(back.Events[0].EventName, "motion");
  EXPECT_EQ(back.Events[1].EventType, -2);

  // With no Events key at all, loading succeeds and leaves the list empty.
  TCommCommandEventList reader;
  TCommParams none;
  EXPECT_TRUE(reader.LoadParams(none));
  EXPECT_TRUE(reader.Events.empty());
  // A peer's count is bounded by the parameters the inflated block holds.
  TCommParams huge;
  huge.CreateIntegerParam("CO", std::numeric_limits<int32_t>::max());
  TCommParams frame;
  frame.CreateBytesParam("Events", CompressBytes(huge.Serialize()));
  // A count of 2^31-1 with no records behind it makes LoadParams fail, and Events stays empty
  // instead of being sized from the count.
  EXPECT_FALSE(reader.LoadParams(frame));
  EXPECT_TRUE(reader.Events.empty());
  // A damaged Events payload is accepted as a load with no events, whereas the oversized count
  // above is refused.
  TCommParams damaged;
  damaged.CreateBytesParam("Events", TBytes{0x78, 0x9c, 1, 2});
  EXPECT_TRUE(reader.LoadParams(damaged));
  EXPECT_TRUE(reader.Events.empty());
}

// Fills every notification member with distinct values, including byte buffers and an object with
// a fixed TUID, so the round trip can tell each field apart.
TClientEventNotificationData SampleNotification() {
  TClientEventNotificationData data;
  data.SetDefaults();
  data.Event.Data = Event(12, "line crossing");
  data.Event.Obj.TUID = TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFF");
  data.Event.Obj.Name = "Gate";
  data.Event.Obj.Description = "north";
  data.Event.Obj.ObjType = TSystemObjectType::soIODevice;
  data.Event.ID = 77;
  data.Event.Timestamp = TDateTime(45000.5);
  data.Event.Msg = "crossed";
  data.ShowObjects.Active = true;
  data.ShowObjects.Data.Objects = "cam1";
  data.ShowPlaybackLoop.Active = true;
  data.ShowPlaybackLoop.Data.SecondsBefore = 3;
  data.ShowSnapshots.Snapshots = {1, 2, 3};
  data.PlaySound.Active = true;
  data.PlaySound.Data.Filename = "Alarm04.wav";
  data.PlaySound.SoundData = {9, 9};
  data.ShowMessage.Data.MessageText = "look";
  data.RequestAck.Active = true;
  data.RequestAck.Data.Mandatory = true;
  return data;
}

TEST(EventNotification, RoundTripThroughTheRegistry) {
  EnsureEventCommandsRegistered();
  TCommCommandEventNotification notification;
  notification.Data = SampleNotification();
  // The notification is one byte key holding seven member blocks in this order; the checked
  // members pair an Active flag with a Data block, plus extras such as Snapshots or SoundData,
  // while Event nests the event data and the object block in turn.
  EXPECT_EQ(Layout(notification.GetParams().Serialize()), (Keys{"Data:Y"}));
  const TBytes payload = notification.GetParams().ReadBytesParam("Data");
  EXPECT_EQ(Layout(payload), (Keys{"Event:Y", "ShowObjects:Y", "ShowPlaybackLoop:Y", "ShowSnapshots:Y", "PlaySound:Y",
                                   "ShowMessage:Y", "RequestAck:Y"}));
  auto event = Parse(payload)->ReadBytesParam("Event");
  EXPECT_EQ(Layout(event), (Keys{"Data:Y", "Obj:Y", "ID:I", "Timestamp:D", "Msg:S"}));
  EXPECT_EQ(Layout(Parse(event)->ReadBytesParam("Obj")), (Keys{"TUID:Y", "Name:S", "Description:S", "ObjType:I"}));
  EXPECT_EQ(Layout(Parse(payload)->ReadBytesParam("ShowSnapshots")), (Keys{"Active:B", "Data:Y", "Snapshots:Y"}));
  EXPECT_EQ(Layout(Parse(payload)->ReadBytesParam("PlaySound")), (Keys{"Active:B", "Data:Y", "SoundData:Y"}));
  EXPECT_EQ(Layout(Parse(payload)->ReadBytesParam("ShowMessage")), (Keys{"Active:B", "Data:Y"}));

  const auto made = ThroughFrame(notification);
  auto& back = As<TCommCommandEventNotification>(made).Data;
  EXPECT_EQ(back.Event.Data.EventName, "line crossing");
  EXPECT_EQ(back.Event.Obj.ObjType, TSystemObjectType::soIODevice);
  EXPECT_EQ(back.Event.Obj.TUID, notification.Data.Event.Obj.TUID);
  EXPECT_EQ(back.Event.ID, 77);
  EXPECT_EQ(back.Event.Timestamp, TDateTime(45000.5));
  EXPECT_EQ(back.ShowPlaybackLoop.Data.SecondsBefore, 3);
  EXPECT_EQ(back.ShowSnapshots.Snapshots, (TBytes{1, 2, 3}));
  EXPECT_EQ(back.PlaySound.Data.Filename, "Alarm04.wav");
  EXPECT_EQ(back.PlaySound.SoundData, (TBytes{9, 9}));
  EXPECT_TRUE(back.RequestAck.Data.Mandatory);
}

// Rewrites one member block of a notification payload without one of its keys.
TBytes WithoutKey(const TBytes& payload, const std::string& member, const std::string& key) {
  auto outer = Parse(payload);
  TCommParams rebuilt;
  for (size_t i = 0; i < outer->Count(); ++i) {
    const std::string name = outer->Param(i).Name();
    TBytes value = outer->ReadBytesParam(name);
    if (name == member) {
      auto inner = Parse(value);
      TCommParams trimmed;
      for (size_t j = 0; j < inner->Count(); ++j) {
        const TCommParam& p = inner->Param(j);
        if (p.Name() == key) continue;
        // Each kept parameter is rebuilt by its kind so its type tag survives: bytes are copied
        // raw through WriteData, and the other kinds are read back through their typed readers.
        TBytes raw(p.DataSize());
        p.WriteData(raw.data(), raw.size());
        switch (p.ParamType()) {
          case ptBytes: trimmed.CreateBytesParam(p.Name(), raw); break;
          case ptString: trimmed.CreateStringParam(p.Name(), inner->ReadStringParam(p.Name())); break;
          case ptInteger: trimmed.CreateIntegerParam(p.Name(), inner->ReadIntegerParam(p.Name())); break;
          case ptBoolean: trimmed.CreateBooleanParam(p.Name(), inner->ReadBooleanParam(p.Name())); break;
          case ptDateTime: trimmed.CreateDateTimeParam(p.Name(), inner->ReadDateTimeParam(p.Name())); break;
          default: ADD_FAILURE() << "unexpected kind";
        }
      }
      value = trimmed.Serialize();
    }
    // An empty key drops the whole member rather than writing it trimmed; every other member is
    // copied unchanged, in its original order.
    if (!(name == member && key.empty())) rebuilt.CreateBytesParam(name, value);
  }
  return rebuilt.Serialize();
}

TEST(EventNotification, RequiredKeysAndTheDecodeChain) {
  // Each case removes one key, then checks the result and how far decoding got: after a failure in
  // Event, ShowObjects is still inactive; after one in PlaySound or ShowMessage, RequestAck is;
  // and where the read succeeds, RequestAck is active.
  const TBytes payload = SampleNotification().Serialize();
  struct Case {
    const char* member;
    const char* key;  // empty: the whole member is absent
    bool ok;
    // The first member left at its defaults (later ones are not decoded after a failure).
    std::function<bool(const TClientEventNotificationData&)> laterAtDefaults;
  };
  auto showObjectsDefault = [](const TClientEventNotificationData& d) { return !d.ShowObjects.Active; };
  auto requestAckDefault = [](const TClientEventNotificationData& d) { return !d.RequestAck.Active; };
  const Case cases[] = {
      {"Event", "Msg", false, showObjectsDefault},
      {"Event", "ID", false, showObjectsDefault},
      {"Event", "Timestamp", false, showObjectsDefault},
      {"Event", "Data", false, showObjectsDefault},  // an absent event data block has no "TYP"
      {"Event", "Obj", false, showObjectsDefault},   // nor has an absent object block its keys
      {"Event", "", false, showObjectsDefault},
      {"PlaySound", "SoundData", false, requestAckDefault},
      {"PlaySound", "Active", false, requestAckDefault},
      {"ShowMessage", "", false, requestAckDefault},
      {"ShowSnapshots", "Snapshots", true, [](const TClientEventNotificationData& d) { return d.RequestAck.Active; }},
      {"ShowPlaybackLoop", "Data", true, [](const TClientEventNotificationData& d) {
         // With its Data block absent, SecondsBefore reads as 10 rather than the 3 written, and
         // decoding still goes on to RequestAck.
         return d.ShowPlaybackLoop.Data.SecondsBefore == 10 && d.RequestAck.Active;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " without " + (*c.key ? c.key : "itself"));
    TClientEventNotificationData data;
    EXPECT_EQ(data.Deserialize(WithoutKey(payload, c.member, c.key)), c.ok);
    EXPECT_TRUE(c.laterAtDefaults(data));
  }
  // Each of the four object keys is required: a block holding the other three, with a 16-byte
  // TUID, still fails.
  TClientEventNotificationDataEventObject object;
  for (const char* key : {"TUID", "Name", "Description", "ObjType"}) {
    TCommParams params;
    for (const char* other : {"TUID", "Name", "Description", "ObjType"}) {
      if (std::string(other) == key) continue;
      if (std::string(other) == "TUID") params.CreateBytesParam(other, TBytes(16, 1));
      else if (std::string(other) == "ObjType") params.CreateIntegerParam(other, 1);
      else params.CreateStringParam(other, "x");
    }
    EXPECT_FALSE(object.Deserialize(params.Serialize())) << key;
  }
}

TEST(VirtualIOData, PrefixedKeysDefaultsAndSignedState) {
  TCommParams empty;
  // A read with no keys present gives count 0 and state 1, replacing the 5 and 0 set here rather
  // than keeping them.
  TVirtualIOData io{5, 0};
  io.ReadParams(empty, "IOVPorts");
  EXPECT_EQ(io.DigitalPortCount, 0);
  EXPECT_EQ(io.DigitalPortState, 1);

  TVirtualIOData written{8, -1};
  TCommParams params;
  // The prefix is joined straight onto each field name, so "IOVPorts" yields
  // "IOVPortsDigitalPortCount" with no separator.
  written.SaveParams(params, "IOVPorts");
  EXPECT_EQ(Layout(params.Serialize()), (Keys{"IOVPortsDigitalPortCount:I", "IOVPortsDigitalPortState:I"}));
  EXPECT_EQ(params.ReadIntegerParam("IOVPortsDigitalPortState"), -1);
  TVirtualIOData back;
  back.ReadParams(params, "IOVPorts");
  EXPECT_EQ(back.DigitalPortCount, 8);
  EXPECT_EQ(back.DigitalPortState, -1);

  TCommParams wide;
  // With an empty prefix the bare names are read; 0x1FF keeps only 0xFF, which as a signed byte is
  // -1.
  wide.CreateIntegerParam("DigitalPortState", 0x1FF);
  back.ReadParams(wide, "");
  EXPECT_EQ(back.DigitalPortState, -1);  // the low 8 bits
}

}  // namespace
}  // namespace roamlens
