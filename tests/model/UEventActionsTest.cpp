/*
 * Tests the event-action records. The settings of each action kind are written as a parameter set
 * with a fixed key order, and they are read back with defaults for missing or mistyped keys. Lists
 * are written as Count plus Item1 to ItemN. TEventActions bundles the action list with the
 * receiver groups and users, in a prefixed-params form, a bytes form and a field-table form. The
 * second half drives the conversion from the older packed alarm-action text, where sections become
 * action records in a fixed table order, and pins how schedules, preset lists, output lists,
 * object type numbers and bad counts are handled.
 */
#include "UEventActions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "UFuncoes.h"
#include "UModelTestSupport.h"
#include "UPackedStrings.h"
#include "URecordSerialization.h"

namespace roamlens {
namespace {

using model_test::Layout;
using model_test::Pack;
using model_test::Parse;
using Keys = std::vector<std::string>;

// Each case covers one record kind: serialize builds the record, calling SetDefaults where the
// kind has it, and keys gives the name:type pairs in write order.
struct SettingsLayoutCase {
  const char* record;
  std::function<TBytes()> serialize;
  Keys keys;
};

TEST(EventActionSettings, EveryRecordWritesItsKeysInOrder) {
  const SettingsLayoutCase cases[] = {
      {"SendEmail",
       [] {
         TEventActionSendEmailData d;
         d.SetDefaults();
         return d.Serialize();
       },
       {"EmailGroup:S", "MessageText:S", "AttachCameraImage:B", "AttachCameraImageQuantity:I",
        "AttachCameraImageCameras:S", "AttachEventImage:B", "Playback:Y", "SMSType:I"}},
      {"PlaybackLink",
       [] {
         TEventActionSendEmailAttachCameraImageDataPlaybackLink d;
         d.SetDefaults();
         return d.Serialize();
       },
       {"AddPlaybackLink:B", "CustomServer:Y"}},
      {"CustomServer",
       [] {
         TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer d;
         d.SetDefaults();
         return d.Serialize();
       },
       {"UseCustomServer:B", "Address:S", "Port:I", "AutoLogin:B", "Username:S", "Password:S"}},
      {"ShowObjects", [] { return TEventActionShowObjectsData().Serialize(); }, {"Objects:S"}},
      {"ShowPlaybackLoop",
       [] { return TEventActionShowPlaybackLoopData().Serialize(); },
       {"Cameras:S", "SecondsBefore:I", "SecondsAfter:I", "EdgePlayback:B"}},
      {"ShowSnapshots",
       [] { return TEventActionShowSnapshotsData().Serialize(); },
       {"Objects:S", "NumberOfImages:I", "IncludeEventSnapshot:B"}},
      {"PlaySound", [] { return TEventActionPlaySoundData().Serialize(); }, {"Filename:S", "RepeatType:I", "PlayTime:I"}},
      {"SendMessage", [] { return TEventActionSendMessageData().Serialize(); }, {"MessageText:S"}},
      {"RequestAck", [] { return TEventActionRequestAcknowledgeData().Serialize(); }, {"Mandatory:B"}},
      {"CallPreset", [] { return TEventActionCallPresetData().Serialize(); }, {"Presets:Y"}},
      {"CallPresetRecord", [] { return TEventActionCallPresetRecord().Serialize(); }, {"Camera:S", "Preset:I"}},
      {"ActivateOutput", [] { return TEventActionActivateOutputData().Serialize(); }, {"Outputs:Y"}},
      {"ActivateOutputRecord",
       [] { return TEventActionActivateOutputRecord().Serialize(); },
       {"DeviceName:S", "ObjectType:I", "Output:S"}},
      {"HTTPRequestItem",
       [] { return TEventActionHTTPRequestItem().Serialize(); },
       {"HTTPMethod:I", "Name:S", "Description:S", "URL:S", "Username:S", "Password:S", "Data:S", "ExtraHeaders:S"}},
      {"CreateTimer", [] { return TEventActionCreateTimerData().Serialize(); }, {"Timers:S"}},
      {"ActionRecord", [] { return TEventActionRecord().Serialize(); }, {"ActionType:S", "ActionData:Y", "Schedule:Y"}},
      {"EventActions",
       [] { return TEventActions().Serialize(); },
       {"Actions:Y", "ReceiversUserGroups:S", "ReceiversUsers:S"}},
  };
  // The comparison covers order as well as names and types. Any reordering, renaming or change of
  // a key's type fails here, and a Y key holds a nested record, as Playback and CustomServer show.
  for (const auto& c : cases) EXPECT_EQ(Layout(c.serialize()), c.keys) << c.record;
}

// SetDefaults also fills the nested records. The mail's Playback bytes hold a link record, and its
// CustomServer bytes hold port 8600 with the custom server turned off.
TEST(EventActionSettings, DefaultsOfTheWrittenRecords) {
  TEventActionSendEmailData mail;
  mail.SetDefaults();
  auto params = Parse(mail.Serialize());
  EXPECT_EQ(params->ReadIntegerParam("AttachCameraImageQuantity"), 1);
  EXPECT_EQ(params->ReadIntegerParam("SMSType"), 0);
  auto playback = Parse(params->ReadBytesParam("Playback"));
  EXPECT_TRUE(playback->ReadBooleanParam("AddPlaybackLink"));
  auto server = Parse(playback->ReadBytesParam("CustomServer"));
  EXPECT_EQ(server->ReadIntegerParam("Port"), 8600);
  EXPECT_FALSE(server->ReadBooleanParam("UseCustomServer"));

  TEventActionHTTPRequestItem item;
  // SetDefaults overwrites values that are already set, so the password is cleared and the method
  // goes back to GET.
  item.Password = "x";
  item.SetDefaults();
  EXPECT_EQ(item.HTTPMethod, TEventActionHTTPRequestMethod::rqHTTPGet);
  EXPECT_TRUE(item.Password.empty());
}

TEST(EventActionSettings, ReadersApplyDefaultsForMissingOrMistypedKeys) {
  TEventActionShowPlaybackLoopData loop{"c", 1, 2, true};
  // Empty bytes still deserialize with true. Every field falls back to its default, not to the
  // value the object held before.
  ASSERT_TRUE(loop.Deserialize(TBytes()));
  EXPECT_EQ(loop.Cameras, "");
  EXPECT_EQ(loop.SecondsBefore, 10);
  EXPECT_EQ(loop.SecondsAfter, 10);
  EXPECT_FALSE(loop.EdgePlayback);

  TEventActionShowSnapshotsData snapshots{"o", 7, false};
  ASSERT_TRUE(snapshots.Deserialize(TBytes()));
  EXPECT_EQ(snapshots.NumberOfImages, 1);
  EXPECT_TRUE(snapshots.IncludeEventSnapshot);

  // PlayTime stored as a string counts as missing and falls back to 5. RepeatType is read from the
  // integer 1, which gives srLoop, and the absent Filename becomes Alarm01.wav.
  TEventActionPlaySoundData sound{"x.wav", TEventActionPlaySoundRepeatType::srLoop, 1};
  TCommParams mistyped;
  mistyped.CreateStringParam("PlayTime", "9");
  mistyped.CreateIntegerParam("RepeatType", 1);
  ASSERT_TRUE(sound.Deserialize(mistyped.Serialize()));
  EXPECT_EQ(sound.Filename, "Alarm01.wav");
  EXPECT_EQ(sound.RepeatType, TEventActionPlaySoundRepeatType::srLoop);
  EXPECT_EQ(sound.PlayTime, 5);

  TEventActionSendMessageData message{"m"};
  TEventActionRequestAcknowledgeData ack{true};
  TEventActionShowObjectsData objects{"o"};
  // Bytes that are no parameter set behave like empty input.
  ASSERT_TRUE(message.Deserialize(TBytes{9, 9}));
  ASSERT_TRUE(ack.Deserialize(TBytes()));
  ASSERT_TRUE(objects.Deserialize(TBytes()));
  EXPECT_EQ(message.MessageText, "");
  EXPECT_FALSE(ack.Mandatory);
  EXPECT_EQ(objects.Objects, "");

  // Round trips of values that differ from the defaults.
  TEventActionShowPlaybackLoopData loopOut{"cam1,cam2", 3, 4, true};
  ASSERT_TRUE(loop.Deserialize(loopOut.Serialize()));
  EXPECT_EQ(loop.Cameras, "cam1,cam2");
  EXPECT_EQ(loop.SecondsBefore, 3);
  EXPECT_EQ(loop.SecondsAfter, 4);
  EXPECT_TRUE(loop.EdgePlayback);
}

TEST(EventActionSettings, OlderSoundIndexNamesTheFile) {
  TCommParams params;
  // The older SoundIndex key overrides any Filename key, so index 7 names Alarm07.wav even though
  // Other.wav is stored.
  params.CreateIntegerParam("SoundIndex", 7);
  params.CreateStringParam("Filename", "Other.wav");
  TEventActionPlaySoundData sound;
  ASSERT_TRUE(sound.Deserialize(params.Serialize()));
  EXPECT_EQ(sound.Filename, "Alarm07.wav");
  // The number is padded to at least two digits, with the sign placed before the padding: -3 gives
  // Alarm-03, 123 stays three digits, and INT32_MIN is written in full.
  EXPECT_EQ(AlarmSoundFileName(123), "Alarm123.wav");
  EXPECT_EQ(AlarmSoundFileName(0), "Alarm00.wav");
  EXPECT_EQ(AlarmSoundFileName(-3), "Alarm-03.wav");
  EXPECT_EQ(AlarmSoundFileName(std::numeric_limits<int32_t>::min()), "Alarm-2147483648.wav");

  // With nothing stored, the sound defaults to Alarm01.wav, srTime and a PlayTime of 5.
  TEventActionPlaySoundData empty;
  ASSERT_TRUE(empty.Deserialize(TBytes()));
  EXPECT_EQ(empty.Filename, "Alarm01.wav");
  EXPECT_EQ(empty.RepeatType, TEventActionPlaySoundRepeatType::srTime);
  EXPECT_EQ(empty.PlayTime, 5);
}

TEST(EventActionTypes, NamesAndUnknownOrdinals) {
  // There are 19 kinds. Ordinals at or past the count, such as 19 and 255, have no name and give
  // an empty string, as eaNone does, so a record with no type writes an empty ActionType.
  EXPECT_EQ(EnumCount<TEventActionType>(), 19u);
  EXPECT_EQ(ActionTypeName(TEventActionType::eaNone), "");
  EXPECT_EQ(ActionTypeName(TEventActionType::eaSendEmail), "SEND_EMAIL");
  EXPECT_EQ(ActionTypeName(TEventActionType::eaHTTPRequest), "HTTP_REQUEST");
  EXPECT_EQ(ActionTypeName(TEventActionType::eaCreateTimer), "CREATE_TIMER");
  EXPECT_EQ(ActionTypeName(static_cast<TEventActionType>(19)), "");
  EXPECT_EQ(ActionTypeName(static_cast<TEventActionType>(255)), "");

  TEventActionRecord none;
  EXPECT_EQ(Parse(none.Serialize())->ReadStringParam("ActionType"), "");
}

TEST(EventActionLists, CountAndItemsFromOne) {
  TEventActions actions;
  // Items are numbered from 1 under Item<N> after a Count key. Each item is an action record whose
  // ActionType is written by name and whose data is kept as raw bytes.
  actions.SetActions({{TEventActionType::eaSendMessage, {1}, {2}}, {TEventActionType::eaRequestAck, {3}, {4}}});
  EXPECT_EQ(Layout(actions.Actions), (Keys{"Count:I", "Item1:Y", "Item2:Y"}));
  EXPECT_EQ(Parse(actions.Actions)->ReadIntegerParam("Count"), 2);
  auto second = Parse(Parse(actions.Actions)->ReadBytesParam("Item2"));
  EXPECT_EQ(second->ReadStringParam("ActionType"), "REQUEST_ACK");
  EXPECT_EQ(second->ReadBytesParam("ActionData"), TBytes{3});

  // An empty list still writes its Count key.
  actions.SetActions({});
  EXPECT_EQ(Layout(actions.Actions), (Keys{"Count:I"}));

  TEventActionActivateOutputData outputs;
  outputs.SetOutputs({{"io-1", TSystemObjectType::soIODevice, "out2"}});
  auto output = Parse(Parse(outputs.Outputs)->ReadBytesParam("Item1"));
  // ObjectType is stored as the ordinal of TSystemObjectType, and soIODevice is written as 3.
  EXPECT_EQ(output->ReadIntegerParam("ObjectType"), 3);
  EXPECT_EQ(output->ReadStringParam("Output"), "out2");

  TEventActionCallPresetData presets;
  presets.SetPresets({{"cam", 4}, {"cam2", 5}});
  EXPECT_EQ(Layout(presets.Presets), (Keys{"Count:I", "Item1:Y", "Item2:Y"}));
}

TEST(EventActionLists, AddOrSetActionKeepsOneRecordPerKind) {
  TEventActionRecordArray array;
  // AddOrSetAction replaces the data and schedule of an existing record of the same kind in place,
  // keeping its position, and appends a new record otherwise. IndexOfActionType returns -1 for a
  // kind that is absent.
  AddOrSetAction(array, TEventActionType::eaPlaySound, {1}, {10});
  AddOrSetAction(array, TEventActionType::eaSendEmail, {2}, {20});
  AddOrSetAction(array, TEventActionType::eaPlaySound, {3}, {30});
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0].ActionData, TBytes{3});
  EXPECT_EQ(array[0].Schedule, TBytes{30});
  EXPECT_EQ(IndexOfActionType(array, TEventActionType::eaSendEmail), 1);
  EXPECT_EQ(IndexOfActionType(array, TEventActionType::eaCreateTimer), -1);
}

TEST(EventActions, PrefixedParamsAndBytesForm) {
  TEventActions actions;
  actions.SetActions({{TEventActionType::eaShowObjects, {5}, {6}}});
  actions.Receivers = {"operators", "ana,bob"};

  TCommParams params;
  // SaveParams puts the given name in front of each key, so several action sets can share one
  // parameter set.
  actions.SaveParams(params, "Motion");
  EXPECT_EQ(Layout(params.Serialize()), (Keys{"MotionActions:Y", "MotionReceiversUserGroups:S", "MotionReceiversUsers:S"}));
  TEventActions back;
  back.ReadParams(params, "Motion");
  EXPECT_EQ(back.Actions, actions.Actions);
  EXPECT_EQ(back.Receivers.Users, "ana,bob");
  // Reading under a prefix that has no keys clears the fields instead of keeping the values read
  // before.
  back.ReadParams(params, "Other");
  EXPECT_TRUE(back.Actions.empty());
  EXPECT_TRUE(back.Receivers.UserGroups.empty());

  ASSERT_TRUE(back.Deserialize(actions.Serialize()));
  EXPECT_EQ(back.Actions, actions.Actions);
  EXPECT_EQ(back.Receivers.UserGroups, "operators");
  // Bytes that cannot be decoded clear the actions and still report success.
  ASSERT_TRUE(back.Deserialize(TBytes{1, 2, 3}));
  EXPECT_TRUE(back.Actions.empty());

  // The newer form wins over the older text whenever it holds a byte.
  ASSERT_TRUE(back.Deserialize(actions.Serialize(), "garbage", true));
  EXPECT_EQ(back.Receivers.Users, "ana,bob");
  // With empty bytes and empty text the result is an empty list that still has its Count key, and
  // the receivers are cleared.
  ASSERT_TRUE(back.Deserialize(TBytes(), "", false));
  EXPECT_EQ(Layout(back.Actions), (Keys{"Count:I"}));
  EXPECT_TRUE(back.Receivers.Users.empty());

  // The field table the record walk of other vocabularies uses.
  EXPECT_EQ(Layout(TRecordSerialization::Serialize(actions)), (Keys{"Actions:Y", "Receivers:Y"}));
  // The field table nests the receivers as one Y record, while Serialize writes the two receiver
  // keys flat.
  TEventActions walked;
  ASSERT_TRUE(TRecordSerialization::Deserialize(walked, TRecordSerialization::Serialize(actions)));
  EXPECT_EQ(walked.Actions, actions.Actions);
  EXPECT_EQ(walked.Receivers.Users, "ana,bob");
}

// ---- The older alarm-action text -----------------------------------------------------------

struct DecodedAction {
  // The ActionType name of one item, followed by its nested data bytes and schedule bytes as
  // stored.
  std::string type;
  TBytes data;
  TBytes schedule;
};

// Walks Item1 to ItemCount of the action list, the same numbering SetActions writes, into plain
// structs that the tests can compare.
std::vector<DecodedAction> Decode(const TEventActions& actions) {
  auto list = Parse(actions.Actions);
  std::vector<DecodedAction> out;
  const int32_t count = list->ReadIntegerParam("Count");
  for (int32_t i = 1; i <= count; ++i) {
    auto item = Parse(list->ReadBytesParam("Item" + std::to_string(i)));
    out.push_back({item->ReadStringParam("ActionType"), item->ReadBytesParam("ActionData"), item->ReadBytesParam("Schedule")});
  }
  return out;
}

std::vector<std::string> Types(const TEventActions& actions) {
  std::vector<std::string> types;
  for (const auto& a : Decode(actions)) types.push_back(a.type);
  return types;
}

// Converts older text through the empty-bytes path. Users is set to stale first, so each case can
// check that the conversion clears the receivers when the text has no AR section.
TEventActions Convert(const std::string& text) {
  TEventActions actions;
  actions.Receivers.Users = "stale";
  EXPECT_TRUE(actions.Deserialize(TBytes(), text, false));
  return actions;
}

TEST(LegacyEventActions, ActiveFlagAndSectionOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> types;
  };
  // AT must read exactly 1: a 0, a word, or a 1 with a leading blank all leave the section
  // inactive. Section keys and setting keys match in any case, and the actions come out in the
  // conversion's own table order, EM before TI, whatever order the text uses. The ten sections
  // give nine actions, because AR carries receivers only.
  const Case cases[] = {
      {"empty text", "", {}},
      {"AT 0", Pack({"ME:" + Pack({"AT:0", "DME:x"})}), {}},
      {"AT a word", Pack({"ME:" + Pack({"AT:yes", "DME:x"})}), {}},
      {"AT with a blank", Pack({"ME:" + Pack({"AT: 1", "DME:x"})}), {}},
      {"lower-case key", Pack({"me:" + Pack({"at:1", "DME:x"})}), {"SEND_MESSAGE"}},
      {"table order, not text order",
       Pack({"TI:" + Pack({"AT:1", "DTI:t1"}), "EM:" + Pack({"AT:1", "DGR:g"})}),
       {"SEND_EMAIL", "CREATE_TIMER"}},
      {"every section",
       Pack({"EM:" + Pack({"AT:1"}), "IM:" + Pack({"AT:1"}), "SM:" + Pack({"AT:1"}), "ME:" + Pack({"AT:1"}),
             "SC:" + Pack({"AT:1"}), "PR:" + Pack({"AT:1"}), "SA:" + Pack({"AT:1"}), "HR:" + Pack({"AT:1"}),
             "TI:" + Pack({"AT:1"}), "AR:" + Pack({"AT:1"})}),
       {"SEND_EMAIL", "SHOW_OBJECTS", "PLAY_SOUND", "SEND_MESSAGE", "REQUEST_ACK", "CALL_PRESET", "ACTIVATE_OUTPUT",
        "HTTP_REQUEST", "CREATE_TIMER"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TEventActions actions = Convert(c.text);
    EXPECT_EQ(Types(actions), c.types);
    // Even with no actions, the list starts with its Count key.
    EXPECT_EQ(Layout(actions.Actions)[0], "Count:I");
    EXPECT_TRUE(actions.Receivers.Users.empty());
  }
}

TEST(LegacyEventActions, SettingsOfEachSection) {
  // In this schedule text SG fills Monday and DM fills Sunday. The other days stay empty, and the
  // XX key is dropped.
  const std::string schedule = Pack({"SG:08:00-18:00", "DM:off", "XX:ignored"});
  const std::string text = Pack({
      "EM:" + Pack({"AT:1", "AG:" + schedule, "DGR:group", "DME:hello", "ACIA:1", "ACIC:cam1", "SMS:1"}),
      "IM:" + Pack({"AT:1", "DCA:cam1,map2"}),
      "SM:" + Pack({"AT:1", "DID:3", "DDR:12"}),
      "SC:" + Pack({"AT:1", "DSO:1"}),
      "HR:" + Pack({"AT:1", "DMT:257", "DUR:http://h/x", "DUS:u", "DPW:p w", "DDT:body"}),
      "TI:" + Pack({"AT:1", "DTI:t1;t2"}),
      "AR:" + Pack({"UGR:g1", "USR:u1"}),
  });
  const TEventActions actions = Convert(text);
  EXPECT_EQ(actions.Receivers.UserGroups, "g1");
  EXPECT_EQ(actions.Receivers.Users, "u1");
  const auto decoded = Decode(actions);
  // There are seven sections but only six actions, because AR only sets the receivers.
  ASSERT_EQ(decoded.size(), 6u);

  // The mail record keeps the fields the text does not carry at their SetDefaults values, such as
  // quantity 1 and the playback link on port 8600.
  auto mail = Parse(decoded[0].data);
  EXPECT_EQ(mail->ReadStringParam("EmailGroup"), "group");
  EXPECT_EQ(mail->ReadStringParam("MessageText"), "hello");
  EXPECT_TRUE(mail->ReadBooleanParam("AttachCameraImage"));
  EXPECT_EQ(mail->ReadIntegerParam("AttachCameraImageQuantity"), 1);
  EXPECT_EQ(mail->ReadStringParam("AttachCameraImageCameras"), "cam1");
  EXPECT_EQ(mail->ReadIntegerParam("SMSType"), 1);
  auto playback = Parse(mail->ReadBytesParam("Playback"));
  EXPECT_TRUE(playback->ReadBooleanParam("AddPlaybackLink"));
  EXPECT_EQ(Parse(playback->ReadBytesParam("CustomServer"))->ReadIntegerParam("Port"), 8600);
  // Each converted schedule is a record of seven day keys, Monday to Sunday, in week order.
  EXPECT_EQ(Layout(decoded[0].schedule),
            (Keys{"Monday:S", "Tuesday:S", "Wednesday:S", "Thursday:S", "Friday:S", "Saturday:S", "Sunday:S"}));
  auto days = Parse(decoded[0].schedule);
  EXPECT_EQ(days->ReadStringParam("Monday"), "08:00-18:00");
  EXPECT_EQ(days->ReadStringParam("Tuesday"), "");
  EXPECT_EQ(days->ReadStringParam("Sunday"), "off");

  TEventActionShowObjectsData objects;
  ASSERT_TRUE(objects.Deserialize(decoded[1].data));
  EXPECT_EQ(objects.Objects, "cam1,map2");
  TEventActionPlaySoundData sound;
  ASSERT_TRUE(sound.Deserialize(decoded[2].data));
  // DID 3 names the file with the same numbering SoundIndex uses, giving Alarm03.wav, and DDR
  // gives a PlayTime of 12.
  EXPECT_EQ(sound.Filename, "Alarm03.wav");
  EXPECT_EQ(sound.PlayTime, 12);
  TEventActionRequestAcknowledgeData ack;
  ASSERT_TRUE(ack.Deserialize(decoded[3].data));
  EXPECT_TRUE(ack.Mandatory);
  auto http = Parse(decoded[4].data);
  EXPECT_EQ(http->ReadIntegerParam("HTTPMethod"), 1);  // low 8 bits of 257
  EXPECT_EQ(http->ReadStringParam("URL"), "http://h/x");
  EXPECT_EQ(http->ReadStringParam("Password"), "p w");
  EXPECT_EQ(http->ReadStringParam("Data"), "body");
  // Keys the older text lacks, such as Name, are written as empty strings.
  EXPECT_EQ(http->ReadStringParam("Name"), "");
  EXPECT_EQ(Parse(decoded[5].data)->ReadStringParam("Timers"), "t1;t2");

  // An empty schedule gives seven empty days; numbers that are no numbers keep the defaults.
  const auto plain = Decode(Convert(Pack({"SM:" + Pack({"AT:1", "DDR:x"}), "EM:" + Pack({"AT:1", "SMS:z"})})));
  // The mail action comes first although the text lists SM first, because the conversion follows
  // its table order.
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(Parse(plain[0].data)->ReadIntegerParam("SMSType"), 0);
  ASSERT_TRUE(sound.Deserialize(plain[1].data));
  EXPECT_EQ(sound.Filename, "Alarm01.wav");
  EXPECT_EQ(sound.PlayTime, 5);
  EXPECT_EQ(Parse(plain[1].schedule)->ReadStringParam("Wednesday"), "");
  // A section with no AG key still gets all seven day keys.
  EXPECT_EQ(Parse(plain[1].schedule)->Count(), 7u);

  // The packed and compressed storage form.
  TEventActions unpacked;
  // The true flag marks text in its compressed base64 storage form, and that text converts to the
  // same action list as the plain text.
  ASSERT_TRUE(unpacked.Deserialize(TBytes(), CompressTextToBase64(text), true));
  EXPECT_EQ(unpacked.Actions, actions.Actions);
}

// Collects the camera and preset pairs from every action's Presets list, so for a single PR
// section the result is its converted preset list.
std::vector<std::pair<std::string, int32_t>> PresetsOf(const TEventActions& actions) {
  std::vector<std::pair<std::string, int32_t>> out;
  for (const auto& a : Decode(actions)) {
    auto list = Parse(Parse(a.data)->ReadBytesParam("Presets"));
    for (int32_t i = 1; i <= list->ReadIntegerParam("Count"); ++i) {
      auto item = Parse(list->ReadBytesParam("Item" + std::to_string(i)));
      out.emplace_back(item->ReadStringParam("Camera"), item->ReadIntegerParam("Preset"));
    }
  }
  return out;
}

// Formats each output as device, ObjectType ordinal and output joined by slashes, so that one
// string compares the whole record.
std::vector<std::string> OutputsOf(const TEventActions& actions) {
  std::vector<std::string> out;
  for (const auto& a : Decode(actions)) {
    auto list = Parse(Parse(a.data)->ReadBytesParam("Outputs"));
    for (int32_t i = 1; i <= list->ReadIntegerParam("Count"); ++i) {
      auto item = Parse(list->ReadBytesParam("Item" + std::to_string(i)));
      out.push_back(item->ReadStringParam("DeviceName") + "/" + std::to_string(item->ReadIntegerParam("ObjectType")) +
                    "/" + item->ReadStringParam("Output"));
    }
  }
  return out;
}

// Packs the keys of one list entry with the same packing used for the sections.
std::string Entry(const TStringArray& keys) { return Pack(keys); }

TEST(LegacyEventActions, PresetLists) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::pair<std::string, int32_t>> presets;
  };
  const std::string valid = Entry({"CAM:cam1", "ID:4"});
  // The older entries are numbered from REG0, while the converted items are numbered from Item1.
  // An empty entry, or an ID that is no number, stops the reading, but the list still gets CO
  // entries, with the rest left as an empty camera and preset 0. A missing CO, or a CO larger than
  // the list holds, gives no presets at all.
  const Case cases[] = {
      {"two entries", Pack({"CO:2", "REG0:" + valid, "REG1:" + Entry({"CAM:cam2", "ID:7"})}), {{"cam1", 4}, {"cam2", 7}}},
      {"an empty REG0 ends the reading", Pack({"CO:2", "REG0:", "REG1:" + valid}), {{"", 0}, {"", 0}}},
      {"an ID that is no number", Pack({"CO:2", "REG0:" + Entry({"CAM:cam1", "ID:x"}), "REG1:" + valid}),
       {{"cam1", 0}, {"", 0}}},
      {"no CO", Pack({"REG0:" + valid}), {}},
      // Stored text never sizes the list beyond the entries it holds.
      {"CO 2^31-1", Pack({"CO:2147483647", "REG0:" + valid}), {}},
      {"CO negative", Pack({"CO:-1", "REG0:" + valid}), {}},
      {"CO above the items", Pack({"CO:5", "REG0:" + valid}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PresetsOf(Convert(Pack({"PR:" + Pack({"AT:1", "DPR:" + c.list})}))), c.presets);
  }
  TListaAcaoAlarmePosicionarPTZReg list;
  // ReadLegacyPresetList reports a rejected count as false and leaves the preset list empty. The
  // conversion above treats the same case as no presets, and the conversion itself still succeeds.
  EXPECT_TRUE(ReadLegacyPresetList(Pack({"CO:1", "REG0:" + valid}), list));
  EXPECT_FALSE(ReadLegacyPresetList(Pack({"CO:2147483647"}), list));
  EXPECT_TRUE(list.Presets.empty());
}

TEST(LegacyEventActions, OutputListsAndOlderTypeNumbers) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> outputs;
  };
  // Camera entries become ObjectType 1. Device entries keep the NO name and map TP through
  // MapLegacyObjectType, so 2 becomes 24, 11 becomes 0 and 256 becomes 1. An entry without ID
  // keeps its camera with an empty output and stops the reading, which leaves the second entry as
  // an empty name, type 0 and an empty output.
  const Case cases[] = {
      {"camera and devices",
       Pack({"CO:4", "REG0:" + Entry({"CAM:cam1", "ID:o1"}), "REG1:" + Entry({"NO:srv", "TP:2", "ID:o2"}),
             "REG2:" + Entry({"NO:dev", "TP:11", "ID:o3"}), "REG3:" + Entry({"NO:io", "TP:256", "ID:o4"})}),
       {"cam1/1/o1", "srv/24/o2", "dev/0/o3", "io/1/o4"}},
      {"an entry without output ends the reading",
       Pack({"CO:2", "REG0:" + Entry({"CAM:cam1"}), "REG1:" + Entry({"CAM:cam2", "ID:o"})}),
       {"cam1/1/", "/0/"}},
      {"CO 2^31-1", Pack({"CO:2147483647", "REG0:" + Entry({"CAM:c", "ID:o"})}), {}},
      {"CO negative", Pack({"CO:-7", "REG0:" + Entry({"CAM:c", "ID:o"})}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputsOf(Convert(Pack({"SA:" + Pack({"AT:1", "DSA:" + c.list})}))), c.outputs);
  }

  // The expectations agree with only the low 8 bits counting: 256 acts as 0 and -255 as 1. The
  // numbers 11 to 255 give soUnknown.
  const std::pair<int32_t, TSystemObjectType> numbers[] = {
      {0, TSystemObjectType::soCamera},          {1, TSystemObjectType::soIODevice},
      {2, TSystemObjectType::soTelvarisServer},  {5, TSystemObjectType::soAnalyticsConfiguration},
      {10, TSystemObjectType::soLPRZoneGroup},   {11, TSystemObjectType::soUnknown},
      {255, TSystemObjectType::soUnknown},       {256, TSystemObjectType::soCamera},
      {-255, TSystemObjectType::soIODevice},     {std::numeric_limits<int32_t>::min(), TSystemObjectType::soCamera},
  };
  for (const auto& [number, type] : numbers) EXPECT_EQ(MapLegacyObjectType(number), type) << number;
}

TEST(LegacyEventActions, DeviceEntryWithoutTypeNumberFailsTheConversion) {
  // A device entry whose TP is missing or is no number fails the whole conversion, even though the
  // EM and AR sections around it are valid.
  for (const char* tp : {"TP:x", "TP:"}) {
    SCOPED_TRACE(tp);
    const std::string text = Pack({"EM:" + Pack({"AT:1"}),
                                   "SA:" + Pack({"AT:1", "DSA:" + Pack({"CO:1", "REG0:" + Entry({"NO:dev", tp, "ID:o"})})}),
                                   "AR:" + Pack({"USR:u"})});
    TEventActions actions;
    // Actions and users are set beforehand, so the checks below show that the failed conversion
    // clears both of them rather than keeping the old values.
    actions.SetActions({{TEventActionType::eaSendMessage, {1}, {2}}});
    actions.Receivers.Users = "old";
    EXPECT_THROW(actions.Deserialize(TBytes(), text, false), EEventActionsConversionError);
    EXPECT_TRUE(actions.Actions.empty());
    EXPECT_TRUE(actions.Receivers.Users.empty());
  }
}

}  // namespace
}  // namespace roamlens
