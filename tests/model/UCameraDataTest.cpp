// The whole camera record, its manual events, the status record, the camera lists and the camera
// command set.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UCamerasLibrary.h"
#include "UCommandFrames.h"
#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UCameraTestSupport.h"
#include "UModelTestSupport.h"
#include "UPackedStrings.h"

namespace roamlens {
namespace {

using model_test::As;
using model_test::Layout;
using model_test::Pack;
using model_test::Parse;
using model_test::SampleGeneral;
using model_test::ThroughFrame;
using Keys = std::vector<std::string>;
using enum TCameraDataSerializationMode;

// The largest int32 count, used as a count far above the items a list really holds; the tests use
// it to show that readers fail on it and still read the items present, rather than sizing storage
// from it.
constexpr int32_t HugeCount = std::numeric_limits<int32_t>::max();

// One event as the test writes it into the stored list: the four fields become the NO, DE, EA and
// AC entries of that event's EVn item.
struct ManualEventText {
  std::string Name;
  std::string Description;
  TBytes Actions;            // "EA", Base64-encoded
  std::string OlderActions;  // "AC"
};

// The stored list of manual events, uncompressed, with an explicit count.
std::string ManualEventsList(int32_t count, const std::vector<ManualEventText>& events) {
  // The count is written as CO regardless of events.size(), so a test can store a count above,
  // below or under zero; for example ManualEventsList(3, one event) gives CO:3 with only EV1
  // present.
  TStringArray items{"CO:" + std::to_string(count)};
  // Items are numbered from 1, so events[0] is stored as EV1 and events[1] as EV2.
  for (size_t i = 0; i < events.size(); ++i)
    items.push_back("EV" + std::to_string(i + 1) + ":" +
                    Pack({"NO:" + events[i].Name, "DE:" + events[i].Description,
                          "EA:" + Base64EncodeBytes(events[i].Actions), "AC:" + events[i].OlderActions}));
  // The result is the uncompressed list; callers pass it through CompressTextToBase64 before
  // putting it in Events.ManualEvents.
  return Pack(items);
}

// Receivers are derived from the argument so a test can tell where an event's actions came from:
// SomeActions("op") gives Users "op" and UserGroups "op group".
TEventActions SomeActions(const std::string& users) {
  TEventActions actions;
  actions.SetActions({{TEventActionType::eaSendMessage, {1, 2}, {3}}});
  actions.Receivers.Users = users;
  actions.Receivers.UserGroups = users + " group";
  return actions;
}

// An older action text whose output entry has no type number: it does not convert.
const std::string BadOlderActions =
    Pack({"SA:" + Pack({"AT:1", "DSA:" + Pack({"CO:1", "REG0:" + Pack({"NO:dev", "TP:x", "ID:o"})})})});

// A camera whose every section holds values other than the defaults.
TCameraData SampleCamera() {
  TCameraData c;
  // The round-trip and view tests below expect from this general section the name "Lobby", the
  // username "admin" and the password text they compare.
  c.General = SampleGeneral();

  // Each value set from here on is chosen to differ from what an empty block reads, which
  // FullRoundTripKeepsEverySection checks key by key.
  auto& m = c.MotionDetection;
  m.DetectionType = TMotionDetectionType::mdExternal;
  m.UseIFrameOnly = true;
  m.Profile = {true, "low"};
  m.Sensor = {"area", TTipoDeteccaoMovimento::tdmExcluir, 40};
  m.AutoDisable.PTZ = {true, true, 8};
  m.EndInterval = 900;
  m.MinDuration = 2;

  c.Audio.Input.Activate = false;
  c.Audio.Output.Activate = false;
  c.Image.Attributes = {1, 2, 3, 4, 5, 6};
  c.Image.Filters = {true, true, true, true, true, 7, true, {true, true, {9, 9}}};
  c.Lens = {TCameraLensType::ltPanomorph, {4, 5}};

  auto& s = c.Streaming;
  s.MediaProfiles = "profiles";
  s.Recording.MediaProfile = "rec";
  s.Recording.ProfileChange.ChangeOnMotion = true;
  s.Recording.ProfileChange.ChangeOnEvent = {true, "start", "end"};
  s.Recording.ProfileChange.MediaProfile = "hi";
  s.Recording.ProfileChange.Bookmark = {true, 0x00FF00, "bookmark"};
  s.Recording.SnapshotBuffer = {true, 9};
  s.Visualization.InternalAddress = "in";
  s.Visualization.InternalPort = 81;
  s.Visualization.ExternalAddress = "out";
  s.Visualization.ExternalPort = 82;
  s.Visualization.Timeout = 100;
  s.Visualization.MediaProfile = "live";
  s.Visualization.MobileMediaProfile = "mobile";
  s.Visualization.CameraSelection = {true, "sel"};
  s.Visualization.Relay = false;

  auto& r = c.Recording;
  r.Config = {TRecordingType::rtMotion, 7, true, 1, 2, {{1}, "a", "b"}};
  r.SelfHealing = {true, TCameraDataRecordingSelfHealingSource::shsFailover, {false, 0xFF0000, "heal", true}};
  r.Archiving = {true, "/arch", false, 5, 6, {2}, false, true, "alerts"};
  r.Metadata = {true, TCameraMetadataType::cmAnalytics, "src"};
  c.Rights.Playback = {"u1", "g1"};
  c.Rights.LiveView = {"u2", "g2"};
  c.Rights.PTZ = {"u3", "g3"};
  c.Rights.Audio.Listen = {"u4", "g4"};
  c.Rights.Audio.Speak = {"u5", "g5"};

  auto& p = c.PTZ;
  p.Activate = false;
  p.PTZType = TPTZType::ptzAnalog;
  p.Driver = "pelco";
  p.ID485 = 3;
  p.COMPort = 2;
  p.Presets = "presets";
  p.Home = 5;
  p.OperationSchedule = {{1}, "xg", "xu"};
  p.Usage = {30, true};
  p.Lock = {true, 60, false};
  p.Patrol = {false, false, 10, false, true, {1}, {2}};
  p.Auxiliary.List = {3};
  p.Joystick = {100, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}, {-5, 5}};
  c.IO.Input = {"in-events", 500, 600, {4}, true};
  c.IO.Output.Scripts = "scripts";
  c.IO.VPorts = {4, -2};

  auto& e = c.Events;
  e.Communication.Failure = {false, 30, false, SomeActions("f")};
  e.Communication.Restored = {false, false, SomeActions("r")};
  e.Recording.Failure = {false, 60, SomeActions("rf")};
  e.Recording.Restored = {false, false, SomeActions("rr")};
  e.MotionDetection = {true, 20, 200, SomeActions("m"), {6}};
  e.AudioDetection.High = {true, 70, 2.5, {7}, SomeActions("h")};
  e.AudioDetection.Low = {true, 10, 0.5, {8}, SomeActions("l")};
  e.DeviceEvents = {true, {9}};
  // Stored compressed: the first event carries an actions block and no older text, the second has
  // no block and an older text that holds only an empty AR entry.
  e.ManualEvents = CompressTextToBase64(ManualEventsList(
      2, {{"Open gate", "opens it", SomeActions("op").Serialize(), ""}, {"Alarm", "", TBytes(), "AR:"}}));

  c.Privacy.PrivacyMask = {"mask", TCameraPrivacyMaskType::pmBlurred, 4, "mu", "mg"};
  c.Privacy.PrivacyMode = {TCameraPrivacyModeLogic::cpAllow, true, 30, true, true, "pg", "pu"};
  c.ObjectLinks.ObjectLinks = {1, 2, 3};
  c.OperationalMaps.IconFilename = "icon.png";
  // One extra-parameter entry whose single pair reads back as "15" in the round-trip test and
  // makes the written form carry ExtraParametersExtraParametersCO and REC0.
  c.ExtraParameters.ExtraParameters = {{2, {{"fps", "15"}}}};
  return c;
}

// Each parameter as "Name:kind=value bytes", credentials as their plain text: two records with
// equal value lists hold the same stored form.
std::vector<std::string> Values(const TBytes& block) {
  // Values works on the serialized block, so it compares what is stored, not the fields of the
  // record.
  auto params = Parse(block);
  std::vector<std::string> values;
  for (size_t i = 0; i < params->Count(); ++i) {
    const TCommParam& p = params->Param(i);
    std::string value;
    // Credentials are compared by their decrypted text rather than by their stored bytes, so two
    // records with the same username and password give equal entries.
    if (p.Name() == "GeneralConnectionUsername" || p.Name() == "GeneralConnectionPassword") {
      value = "plain " + TSimpleConfigCrypt::DecryptValue(params->ReadStringParam(p.Name()));
    } else {
      // Every other parameter is compared by its raw data bytes, Base64-encoded so the entry stays
      // printable.
      TBytes raw(p.DataSize());
      p.WriteData(raw.data(), raw.size());
      value = Base64EncodeBytes(raw);
    }
    // An entry reads like "GeneralName:S=<Base64>"; the part before '=' is the key the default
    // comparison below matches on.
    values.push_back(p.Name() + ":" + model_test::KindLetter(p.ParamType()) + "=" + value);
  }
  return values;
}

TEST(CameraData, FullRoundTripKeepsEverySection) {
  const TCameraData camera = SampleCamera();
  // The full form is the one that carries every section, stored-only fields included.
  const TBytes stored = camera.Serialize(cdsFull);
  TCameraData back;
  ASSERT_TRUE(back.Deserialize(stored));
  // Comparing the value lists of the first and second serialization catches any field the reader
  // drops or the writer changes, without naming each field.
  EXPECT_EQ(Values(back.Serialize(cdsFull)), Values(stored));
  EXPECT_EQ(back.General.Connection.Password.Text(), "p\xC3\xA4ss");
  EXPECT_EQ(back.General.Connection.Username.Text(), "admin");
  EXPECT_EQ(back.Events.ManualEvents, camera.Events.ManualEvents);
  EXPECT_DOUBLE_EQ(back.Events.AudioDetection.High.DetectionTime, 2.5);
  EXPECT_EQ(back.Events.MotionDetection.EventActions.Receivers.Users, "m");
  EXPECT_EQ(back.ExtraParameters.ExtraParameters.at(0).ExtraParameters.at(0).Value, "15");
  // Every value of the sample differs from what an empty block reads, so no field can slip through
  // the round trip unnoticed.
  TCameraData defaults;
  // An empty block reads as success and leaves every field at its default, as
  // EmptyOrUndecodableBlockGivesEveryDefault checks in detail.
  ASSERT_TRUE(defaults.Deserialize(TBytes()));
  std::map<std::string, std::string> defaultValues;
  // Keyed by "Name:kind"; for example an entry "PTZHome:I=..." is stored under "PTZHome:I".
  for (const std::string& v : Values(defaults.Serialize(cdsFull))) defaultValues[v.substr(0, v.find('='))] = v;
  // Keys the default form does not write, such as items of arrays that are empty by default, find
  // no match and are skipped.
  for (const std::string& v : Values(stored)) {
    const auto found = defaultValues.find(v.substr(0, v.find('=')));
    if (found != defaultValues.end()) {
      EXPECT_NE(v, found->second);
    }
  }
}

// The exact keys, in written order, of the view form of the sample camera; stored-only fields such
// as the directory, the address and the rights are absent, and the last two come from the sample's
// one extra-parameter entry.
const Keys ViewKeys = {
    "GeneralTUID:Y", "GeneralName:S", "GeneralDescription:S", "GeneralModel:S", "GeneralFirmware:S",
    "GeneralChannel:I", "GeneralShortcut:S", "GeneralLatitude:F", "GeneralLongitude:F", "GeneralMemo:S",
    "GeneralActivate:B", "GeneralGroup:Y", "GeneralConnectionUseSSL:B", "GeneralConnectionUsername:S",
    "GeneralConnectionPassword:S", "GeneralConnectionTransport:I", "AudioInputActivate:B", "AudioOutputActivate:B",
    "ImageAttributesRed:I", "ImageAttributesGreen:I", "ImageAttributesBlue:I", "ImageAttributesContrast:I",
    "ImageAttributesBrightness:I", "ImageAttributesSaturation:I", "ImageFiltersFlip:B", "ImageFiltersFlop:B",
    "ImageFiltersGrayscale:B", "ImageFiltersInvert:B", "ImageFiltersSharpen:B", "ImageFiltersSharpenFactor:I",
    "ImageFiltersDeinterlacing:B", "ImageFiltersCropActivate:B", "ImageFiltersCropBilinearStretch:B",
    "ImageFiltersCropData:Y", "LensLensType:I", "LensData:Y", "StreamingMediaProfiles:S",
    "StreamingRecordingMediaProfile:S", "StreamingVisualizationInternalAddress:S",
    "StreamingVisualizationInternalPort:I", "StreamingVisualizationExternalAddress:S",
    "StreamingVisualizationExternalPort:I", "StreamingVisualizationTimeout:I", "StreamingVisualizationMediaProfile:S",
    "StreamingVisualizationMobileMediaProfile:S", "StreamingVisualizationRelay:B",
    "StreamingVisualizationCameraSelectionActive:B", "StreamingVisualizationCameraSelectionChangeMediaProfile:S",
    "PTZActivate:B", "PTZPTZType:I", "PTZDriver:S", "PTZID485:I", "PTZCOMPort:I", "PTZPresets:S", "PTZHome:I",
    "PTZOperationScheduleSchedule:Y", "PTZOperationScheduleExcludedUserGroups:S",
    "PTZOperationScheduleExcludedUsers:S", "PTZLockUnlockOnDeselect:B", "PTZPatrolActive:B",
    "PTZPatrolResumeOnExit:B", "PTZPatrolAllowStop:B", "PTZPatrolSchemes:Y", "PTZAuxiliaryList:Y",
    "PTZJoystickDelay:I", "PTZJoystickPanScaleMin:I", "PTZJoystickPanScaleMax:I", "PTZJoystickTiltScaleMin:I",
    "PTZJoystickTiltScaleMax:I", "PTZJoystickZoomScaleMin:I", "PTZJoystickZoomScaleMax:I",
    "PTZJoystickFocusScaleMin:I", "PTZJoystickFocusScaleMax:I", "PTZJoystickIrisScaleMin:I",
    "PTZJoystickIrisScaleMax:I", "EventsManualEvents:S", "PrivacyPrivacyMaskMask:S", "PrivacyPrivacyMaskMaskType:I",
    "PrivacyPrivacyMaskBlurFactor:I", "ObjectLinksObjectLinks:Y", "OperationalMapsIconFilename:S",
    "ExtraParametersExtraParametersCO:I", "REC0:Y"};

// The filter form carries only the image attributes, the image filters and the extra parameters.
const Keys FilterKeys = {
    "ImageAttributesRed:I", "ImageAttributesGreen:I", "ImageAttributesBlue:I", "ImageAttributesContrast:I",
    "ImageAttributesBrightness:I", "ImageAttributesSaturation:I", "ImageFiltersFlip:B", "ImageFiltersFlop:B",
    "ImageFiltersGrayscale:B", "ImageFiltersInvert:B", "ImageFiltersSharpen:B", "ImageFiltersSharpenFactor:I",
    "ImageFiltersDeinterlacing:B", "ImageFiltersCropActivate:B", "ImageFiltersCropBilinearStretch:B",
    "ImageFiltersCropData:Y", "ExtraParametersExtraParametersCO:I", "REC0:Y"};

TEST(CameraData, ViewAndFilterFormsCarryTheirKeysOnly) {
  const TCameraData camera = SampleCamera();
  // Layout lists names with their kind tags in written order, so a reordered writer fails this
  // comparison too.
  EXPECT_EQ(Layout(camera.Serialize(cdsView)), ViewKeys);
  EXPECT_EQ(Layout(camera.Serialize(cdsFilters)), FilterKeys);

  // Viewed through the relay, the connection sends the transport only.
  TCameraData relayed = SampleCamera();
  // With the relay on, the view form leaves out the SSL flag and both credentials while keeping
  // the transport.
  relayed.Streaming.Visualization.Relay = true;
  Keys relayedKeys = ViewKeys;
  std::erase_if(relayedKeys, [](const std::string& k) {
    return k == "GeneralConnectionUseSSL:B" || k == "GeneralConnectionUsername:S" ||
           k == "GeneralConnectionPassword:S";
  });
  EXPECT_EQ(Layout(relayed.Serialize(cdsView)), relayedKeys);

  // A view read back holds the stored-only fields at their defaults.
  TCameraData view;
  // Reading a view form must succeed even though most stored keys are absent.
  ASSERT_TRUE(view.Deserialize(camera.Serialize(cdsView)));
  EXPECT_EQ(view.General.Name, "Lobby");
  // Directory and Address are not among ViewKeys, so the reader leaves them at their empty
  // defaults.
  EXPECT_EQ(view.General.Directory, "");
  EXPECT_EQ(view.General.Connection.Address, "");
  // The password is part of the view form when the relay is off, so the sample's text survives.
  EXPECT_EQ(view.General.Connection.Password.Text(), "p\xC3\xA4ss");
  EXPECT_EQ(view.Recording.Config.RecordingDays, 30);
  // The sample stores a failure time of 30; the view form does not carry it, so the default 60 is
  // read.
  EXPECT_EQ(view.Events.Communication.Failure.FailureTime, 60);
  // BlurFactor is in ViewKeys and keeps the sample's 4, while the mask's Users are not and read as
  // empty.
  EXPECT_EQ(view.Privacy.PrivacyMask.BlurFactor, 4);
  EXPECT_EQ(view.Privacy.PrivacyMask.Users, "");
}

TEST(CameraData, KeyListingIsWhatEachFormWrites) {
  // Each of the three forms is checked with the relay off and on, six combinations in all.
  for (const auto mode : {cdsFull, cdsView, cdsFilters}) {
    for (const bool relay : {false, true}) {
      SCOPED_TRACE(std::string(EnumToName(mode)) + (relay ? " relay" : ""));
      // The listing gives the driver's arrays empty.
      TCameraData camera = SampleCamera();
      // Both arrays are cleared because the listing describes them empty; left filled, the written
      // form would carry their count and item keys and differ from the listing.
      camera.General.Connection.ExtraPorts.clear();
      camera.ExtraParameters.ExtraParameters.clear();
      camera.Streaming.Visualization.Relay = relay;
      Keys listed;
      // ListCameraDataKeys takes the same form and relay setting as the writer and must name the
      // same keys with the same kinds in the same order.
      for (const TCameraDataKey& k : ListCameraDataKeys(mode, relay))
        listed.push_back(k.Name + ":" + model_test::KindLetter(k.Kind));
      EXPECT_EQ(listed, Layout(camera.Serialize(mode)));
    }
  }
}

TEST(CameraData, EmptyOrUndecodableBlockGivesEveryDefault) {
  // Both the empty block and three bytes that do not decode read as success.
  for (const TBytes& block : {TBytes(), TBytes{1, 2, 3}}) {
    TCameraData camera = SampleCamera();
    // The camera starts from the sample, so each default checked below shows that reading replaces
    // earlier values rather than keeping them.
    ASSERT_TRUE(camera.Deserialize(block));
    EXPECT_EQ(camera.General.Model, "3S Vision N1071");
    EXPECT_EQ(camera.General.Connection.Port, 80);
    EXPECT_EQ(camera.MotionDetection.EndInterval, 1500);
    EXPECT_TRUE(camera.Audio.Input.Activate);
    EXPECT_EQ(camera.Image.Attributes.Saturation, 255);
    EXPECT_EQ(camera.Streaming.Visualization.Timeout, 4000);
    EXPECT_TRUE(camera.Streaming.Visualization.Relay);
    EXPECT_EQ(camera.Recording.Config.RecordingType, TRecordingType::rtContinuous);
    EXPECT_EQ(camera.PTZ.Home, -1);
    EXPECT_EQ(camera.IO.Input.PoolingInterval, 2000);
    EXPECT_EQ(camera.Rights.PTZ.Users, "");
    // The event, privacy and map defaults.
    const auto& e = camera.Events;
    EXPECT_TRUE(e.Communication.Failure.Activate);
    EXPECT_EQ(e.Communication.Failure.FailureTime, 60);
    EXPECT_TRUE(e.Communication.Failure.Retrigger);
    EXPECT_TRUE(e.Communication.Restored.Activate);
    EXPECT_TRUE(e.Communication.Restored.TriggerOnFailureOnly);
    EXPECT_TRUE(e.Recording.Failure.Activate);
    EXPECT_EQ(e.Recording.Failure.RearmTime, 3600);
    EXPECT_TRUE(e.Recording.Restored.RearmFailure);
    EXPECT_FALSE(e.MotionDetection.Activate);
    EXPECT_EQ(e.MotionDetection.RearmTime, 10);
    EXPECT_EQ(e.MotionDetection.RearmTimeEmail, 300);
    EXPECT_TRUE(e.MotionDetection.EventActions.Actions.empty());
    EXPECT_EQ(e.AudioDetection.High.Threshold, 50);
    EXPECT_DOUBLE_EQ(e.AudioDetection.High.DetectionTime, 1.0);
    EXPECT_EQ(e.AudioDetection.Low.Threshold, 50);
    EXPECT_DOUBLE_EQ(e.AudioDetection.Low.DetectionTime, 1.0);
    EXPECT_FALSE(e.DeviceEvents.Activate);
    EXPECT_EQ(e.ManualEvents, "");
    EXPECT_EQ(camera.Privacy.PrivacyMask.MaskType, TCameraPrivacyMaskType::pmOpaque);
    EXPECT_EQ(camera.Privacy.PrivacyMask.BlurFactor, 1);
    EXPECT_EQ(camera.Privacy.PrivacyMode.Logic, TCameraPrivacyModeLogic::cpBlock);
    EXPECT_EQ(camera.Privacy.PrivacyMode.AutoDeactivateTime, 600);
    EXPECT_TRUE(camera.ObjectLinks.ObjectLinks.empty());
    EXPECT_EQ(camera.OperationalMaps.IconFilename, "Camera_3dRight_Blue.png");
    EXPECT_TRUE(camera.ExtraParameters.ExtraParameters.empty());
  }

  // Only a reader that raises fails the record: extra ports promised but absent.
  TCommParams damaged;
  // A count of extra ports with no items behind it makes the reader raise, which is the only case
  // shown where Deserialize answers false.
  damaged.CreateIntegerParam("GeneralConnectionExtraPortsCO", HugeCount);
  TCameraData camera;
  EXPECT_FALSE(camera.Deserialize(damaged.Serialize()));
  // After the failed read no extra port is kept.
  EXPECT_TRUE(camera.General.Connection.ExtraPorts.empty());
}

// ---- Manual events ---------------------------------------------------------------------------

TEST(ManualEvents, ReadingTheStoredList) {
  // An older action text with an EM entry and an AR entry whose USR value becomes the receivers'
  // Users.
  const std::string older = Pack({"EM:" + Pack({"AT:1"}), "AR:" + Pack({"USR:from older text"})});
  const TEventActions actions = SomeActions("from block");
  // Three events: a block with older text beside it, older text only, and a name made only of
  // control characters.
  const std::string list = ManualEventsList(
      3, {{"Open gate", "opens it", actions.Serialize(), older}, {" Siren ", "loud", TBytes(), older},
          {"\t\r", "control characters only", TBytes(), ""}});
  // GetManualEventsCount reports the stored CO value.
  EXPECT_EQ(GetManualEventsCount(list), 3);

  TManualEventArray events;
  // The false answer comes from the third, blank name, yet all three entries are still read.
  EXPECT_FALSE(LoadManualEvents(list, events, false));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Name, "Open gate");
  EXPECT_EQ(events[0].Description, "opens it");
  // The block wins when it holds any byte; otherwise the older text gives the actions.
  EXPECT_EQ(events[0].EventActions.Actions, actions.Actions);
  EXPECT_EQ(events[0].EventActions.Receivers.Users, "from block");
  EXPECT_EQ(events[1].Name, " Siren ");  // stored as is
  EXPECT_FALSE(events[1].EventActions.Actions.empty());
  // With an empty block the older text is converted, so its USR value becomes the receivers.
  EXPECT_EQ(events[1].EventActions.Receivers.Users, "from older text");
  EXPECT_EQ(events[2].Name, "\t\r");  // read, but a blank name ends the list with false

  // The compressed form reads the same.
  TManualEventArray fromCompressed;
  // The last argument tells the reader the text is compressed Base64; the uncompressed list above
  // was read with false.
  EXPECT_FALSE(LoadManualEvents(CompressTextToBase64(list), fromCompressed, true));
  ASSERT_EQ(fromCompressed.size(), 3u);
  EXPECT_EQ(fromCompressed[1].Description, "loud");

  // A missing event leaves the entry untouched.
  TManualEvent untouched{"kept", "d", {}};
  // Event 4 is past the count of 3, so the call answers false and the entry keeps its name.
  EXPECT_FALSE(LoadManualEvent(list, 4, untouched));
  EXPECT_EQ(untouched.Name, "kept");

  // Text that does not unpack is an empty list.
  for (const std::string& text : {std::string("not base64 !"), std::string()}) {
    TManualEventArray none{TManualEvent{}};
    EXPECT_TRUE(LoadManualEvents(text, none, true));
    EXPECT_TRUE(none.empty());
  }
}

TEST(ManualEvents, LiveViewFormCarriesNamesAndDescriptionsOnly) {
  struct Case {
    const char* name;
    std::string stored;  // uncompressed
    std::string view;
  };
  // Three spaces, a name that counts as blank when the list is read.
  const std::string spaces = "   ";
  const Case cases[] = {
      {"two events",
       ManualEventsList(2, {{"Open gate", "opens it", SomeActions("u").Serialize(), "x"}, {"Siren", "", {}, ""}}),
       Pack({"CO:2", "EV1:" + Pack({"NO:Open gate", "DE:opens it"}), "EV2:" + Pack({"NO:Siren", "DE:"})})},
      // A blank second name fails the reading but both entries are sent, the name as stored.
      {"blank name", ManualEventsList(2, {{"A", "a", {}, ""}, {spaces, "b", {}, ""}}),
       Pack({"CO:2", "EV1:" + Pack({"NO:A", "DE:a"}), "EV2:" + Pack({"NO:" + spaces, "DE:b"})})},
      // An event missing from the list is sent empty.
      {"missing event", ManualEventsList(2, {{"A", "a", {}, ""}}),
       Pack({"CO:2", "EV1:" + Pack({"NO:A", "DE:a"}), "EV2:" + Pack({"NO:", "DE:"})})},
      // One stored legacy text that does not convert fails that event, not the writer.
      {"unconvertible older actions", ManualEventsList(1, {{"A", "a", {}, BadOlderActions}}),
       Pack({"CO:1", "EV1:" + Pack({"NO:A", "DE:a"})})},
      // Counts the list cannot hold are damaged input: nothing is sized from them.
      {"count above the items", ManualEventsList(3, {{"A", "a", {}, ""}}), Pack({"CO:0"})},
      {"huge count", ManualEventsList(HugeCount, {{"A", "a", {}, ""}}), Pack({"CO:0"})},
      {"negative count", ManualEventsList(-1, {{"A", "a", {}, ""}}), Pack({"CO:0"})},
      {"no events", "", Pack({"CO:0"})},
  };
  // Each case stores its list compressed, the way the camera record holds it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCameraData camera;
    camera.Events.ManualEvents = CompressTextToBase64(c.stored);
    // MakeLiveViewManualEvents and the view writer must give the same text, so the second check
    // reads it back out of the written block.
    EXPECT_EQ(camera.Events.MakeLiveViewManualEvents(), c.view);
    TBytes view;
    // The writer must not raise, even for the damaged counts and the unconvertible older text.
    ASSERT_NO_THROW(view = camera.Serialize(cdsView));
    EXPECT_EQ(Parse(view)->ReadStringParam("EventsManualEvents"), c.view);
  }
}

TEST(ManualEvents, DamagedInputAnswersFalse) {
  // The array starts with one entry so the checks show that a failed read empties it.
  TManualEventArray events{TManualEvent{"old", "", {}}};
  EXPECT_FALSE(LoadManualEvents(ManualEventsList(HugeCount, {{"A", "a", {}, ""}}), events, false));
  EXPECT_TRUE(events.empty());
  // A negative count also answers false and leaves nothing behind.
  EXPECT_FALSE(LoadManualEvents(ManualEventsList(-2, {}), events, false));
  EXPECT_TRUE(events.empty());

  TManualEvent event;
  event.EventActions = SomeActions("old");
  // The event's older text does not convert, so the call answers false.
  EXPECT_FALSE(LoadManualEvent(ManualEventsList(1, {{"A", "a", {}, BadOlderActions}}), 1, event));
  // The name is still read even though the event fails.
  EXPECT_EQ(event.Name, "A");
  // The actions set before the call are cleared, not kept, when the conversion fails.
  EXPECT_TRUE(event.EventActions.Actions.empty());
  EXPECT_TRUE(event.EventActions.Receivers.Users.empty());
}

// ---- Status record and lists -----------------------------------------------------------------

TEST(CameraStatus, LayoutRoundTripAndEmptyRead) {
  TCameraStatusData status;
  status.Name = "Lobby";
  status.Activated = true;
  // A value above the 32-bit range, so it only survives if ActiveTime travels as a 64-bit
  // parameter.
  status.ActiveTime = int64_t{1} << 40;
  status.RecordedBytes = -5;
  status.VideoFPS = 15;
  status.RecordingScheduling = TRecordingOperation::roEventMotion;
  status.IOScheduling = TEstadoAtivoInativo::toAtivo;
  // Three port states become IOP0 to IOP2 in the layout; the empty middle one is still written.
  status.IOPortStates = {"on", "", "off"};
  status.RecordingDays = 1.5f;
  status.SelfHealingDownloadQueue = {1, 2};
  const TBytes block = status.Serialize();
  // Fields written as 64-bit integers show the tag ptInt64 rather than a letter.
  EXPECT_EQ(Layout(block),
            (Keys{"NA:S",      "DE:S",      "AC:B",    "WO:B",    "MO:S",    "IP:S",     "AT:ptInt64",
                  "IT:ptInt64", "CR:B",     "WD:B",    "RVF:ptInt64", "RAF:ptInt64", "FPS:I", "BPS:I",
                  "RBS:I",     "CN:Y",      "RS:I",    "IOS:I",   "IOP0:S",  "IOP1:S",   "IOP2:S",
                  "DES:S",     "ERS:S",     "EMS:S",   "EDQ:Y",   "RB:ptInt64", "RD:F",  "RE:F",
                  "RL:I",      "US:ptInt64", "BS:I"}));
  TCameraStatusData back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.Name, "Lobby");
  EXPECT_TRUE(back.Activated);
  EXPECT_EQ(back.ActiveTime, int64_t{1} << 40);
  EXPECT_EQ(back.RecordedBytes, -5);
  EXPECT_EQ(back.RecordingScheduling, TRecordingOperation::roEventMotion);
  EXPECT_EQ(back.IOScheduling, TEstadoAtivoInativo::toAtivo);
  EXPECT_EQ(back.IOPortStates, status.IOPortStates);
  EXPECT_FLOAT_EQ(back.RecordingDays, 1.5f);
  EXPECT_EQ(back.SelfHealingDownloadQueue, (TBytes{1, 2}));

  // An empty block resets every field: writing it again equals writing a fresh default record.
  ASSERT_TRUE(back.Deserialize(TBytes()));
  EXPECT_EQ(back.Serialize(), TCameraStatusData().Serialize());
}

// A default camera differing only in its name, enough for the sorting and list tests.
TCameraData Named(const std::string& name) {
  TCameraData camera;
  camera.General.Name = name;
  return camera;
}

TEST(CameraLists, SortByNameIgnoringCaseAndCarryTheStoredForm) {
  TCameraDataList list;
  // Sorted lists place each added camera by name, ignoring case; a byte-order comparison would put
  // "Beta" first, since uppercase letters sort before lowercase ones in ASCII.
  list.SetSorted(true);
  list.Add(Named("gamma"));
  list.Add(Named("alpha"));
  list.Add(Named("Beta"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].General.Name, "alpha");
  EXPECT_EQ(list[1].General.Name, "Beta");
  EXPECT_EQ(list[2].General.Name, "gamma");

  TCameraDataList stored;
  // The list round trip carries each camera's full stored form, credentials and rights included.
  stored.Add(SampleCamera());
  TCameraDataList back;
  ASSERT_TRUE(back.Deserialize(stored.Serialize()));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0].General.Connection.Password.Text(), "p\xC3\xA4ss");
  EXPECT_EQ(back[0].Rights.Audio.Speak.UserGroups, "g5");
  // The sample's 60 here is its own value; the 3600 default would mean the section was lost.
  EXPECT_EQ(back[0].Events.Recording.Failure.RearmTime, 60);

  // Status lists know no order of their own: they keep the order given.
  TCameraStatusDataList statuses;
  TCameraStatusData b;
  b.Name = "b";
  TCameraStatusData a;
  a.Name = "a";
  statuses.Add(b);
  statuses.Add(a);
  TCameraStatusDataList statusesBack;
  ASSERT_TRUE(statusesBack.Deserialize(statuses.Serialize()));
  ASSERT_EQ(statusesBack.Count(), 2);
  // The status list kept "b" first, the order in which it was added.
  EXPECT_EQ(statusesBack[0].Name, "b");
}

TEST(CameraLists, CountsBeyondTheItemsFail) {
  TCommParams huge;
  // A count far above the single REC0 item present.
  huge.CreateIntegerParam("CO", HugeCount);
  huge.CreateBytesParam("REC0", Named("x").Serialize());
  TCameraDataList cameras;
  EXPECT_FALSE(cameras.Deserialize(huge.Serialize()));
  // Count is 1: the item that is there is read even though the list answers false.
  EXPECT_EQ(cameras.Count(), 1);  // the items present are read, nothing is sized from the count
  TCameraStatusDataList statuses;
  // The status list reads the same block and fails in the same way.
  EXPECT_FALSE(statuses.Deserialize(huge.Serialize()));
}

// ---- Commands --------------------------------------------------------------------------------

void EnsureCameraCommandsRegistered() {
  // Registration happens only when the first camera command class is not yet known, because
  // registering twice raises, as the last test shows.
  if (!CommandMapping().LocateCommandClass(TCommCommandGetCameraData::ClassName)) RegisterCameraCommands();
}

// The parameters a command writes, as comparable values.
std::vector<std::string> Written(const TCommCommand& command) {
  // A fresh parameter set, so only what SaveParams writes is compared.
  TCommParams params;
  EXPECT_TRUE(command.SaveParams(params));
  return Values(params.Serialize());
}

// One command class: its name, a factory that fills it, and the keys with kinds it must write in
// order.
struct CommandCase {
  const char* name;
  std::function<std::unique_ptr<TCommCommand>()> make;  // with every field away from its initial value
  Keys layout;
};

// Builds T with its defaults, lets fill set the fields and hands it back as the base type the
// frame code uses.
template <class T>
std::unique_ptr<TCommCommand> Make(const std::function<void(T&)>& fill) {
  auto command = std::make_unique<T>();
  fill(*command);
  return command;
}

TEST(CameraCommands, EveryClassTravelsThroughAFrame) {
  EnsureCameraCommandsRegistered();
  const CommandCase cases[] = {
      {"TCommCommandGetCameraData", [] { return Make<TCommCommandGetCameraData>([](auto& c) {
                                         c.Camera = "Lobby";
                                         c.Mode = cdsFilters;
                                       }); },
       {"Camera:S", "Mode:S"}},
      {"TCommCommandCameraData", [] { return Make<TCommCommandCameraData>([](auto& c) {
                                      c.RegistrationError = reObjectNotFound;
                                      c.Data = SampleCamera();
                                    }); },
       {"Data:Y", "RegistrationError:I"}},
      {"TCommCommandSetCameras", [] { return Make<TCommCommandSetCameras>([](auto& c) {
                                      c.Cameras.Add(SampleCamera());
                                      c.Cameras.Add(Named("second"));
                                      c.CustomAuditMsg = "why";
                                    }); },
       {"Cameras:Y", "CustomAuditMsg:S"}},
      {"TCommCommandDelCameras", [] { return Make<TCommCommandDelCameras>([](auto& c) {
                                      c.Cameras = "a,b";
                                      c.DeleteRecordings = true;
                                      c.DeleteRecordingsAdminPass = "p";
                                      c.DeleteRecordingsReason = "r";
                                    }); },
       {"Cameras:S", "DeleteRecordings:S", "DeleteRecordingsAdminPass:S", "DeleteRecordingsReason:S"}},
      {"TCommCommandDelCamerasResponse", [] { return Make<TCommCommandDelCamerasResponse>([](auto& c) {
                                              c.Cameras = "a";
                                              c.OK = true;
                                              c.ErrorMsg = "e";
                                            }); },
       {"Cameras:S", "OK:S", "ErrorMsg:S"}},
      {"TCommCommandGetCamerasStatus", [] { return Make<TCommCommandGetCamerasStatus>([](auto& c) {
                                            c.ShowDeactivated = true;
                                            c.GroupFilter = "g";
                                            c.Filter = "f";
                                          }); },
       {"ShowDeactivated:S", "GroupFilter:S", "Filter:S"}},
      {"TCommCommandGetCameraSnapshot", [] { return Make<TCommCommandGetCameraSnapshot>([](auto& c) {
                                             c.Camera = "c";
                                             c.Width = 640;
                                             c.Height = 480;
                                           }); },
       {"Camera:S", "Width:I", "Height:I"}},
      {"TCommCommandCameraSnapshot", [] { return Make<TCommCommandCameraSnapshot>([](auto& c) {
                                          c.Camera = "c";
                                          c.JPEGSnapshot = {0xFF, 0xD8};
                                        }); },
       {"Camera:S", "JPEGSnapshot:Y"}},
      {"TCommCommandGetCameraPrivacyModeState",
       [] { return Make<TCommCommandGetCameraPrivacyModeState>([](auto& c) { c.Camera = "c"; }); }, {"Camera:S"}},
      {"TCommCommandCameraPrivacyModeState", [] { return Make<TCommCommandCameraPrivacyModeState>([](auto& c) {
                                                  c.Camera = "c";
                                                  c.State = true;
                                                }); },
       {"Camera:S", "State:S"}},
      {"TCommCommandSetCameraPrivacyModeState", [] { return Make<TCommCommandSetCameraPrivacyModeState>([](auto& c) {
                                                     c.Camera = "c";
                                                     c.State = true;
                                                   }); },
       {"Camera:S", "State:S"}},
      {"TCommCommandSetCameraPreset", [] { return Make<TCommCommandSetCameraPreset>([](auto& c) {
                                           c.Camera = "c";
                                           c.VCam = 2;
                                           c.Data = {7, "door"};
                                         }); },
       {"Camera:S", "VCam:I", "Data:Y"}},
      {"TCommCommandSetCameraPresetResponse", [] { return Make<TCommCommandSetCameraPresetResponse>([](auto& c) {
                                                   c.OK = true;
                                                   c.Camera = "c";
                                                   c.VCam = 2;
                                                   c.Preset = 7;
                                                 }); },
       {"OK:S", "Camera:S", "VCam:I", "Preset:I"}},
      {"TCommCommandNotifyCameraPTZUsage", [] { return Make<TCommCommandNotifyCameraPTZUsage>([](auto& c) {
                                                c.Camera = "c";
                                                c.InUse = true;
                                              }); },
       {"Camera:S", "InUse:S"}},
      {"TCommCommandGetCameraPTZUsage",
       [] { return Make<TCommCommandGetCameraPTZUsage>([](auto& c) { c.Camera = "c"; }); }, {"Camera:S"}},
      {"TCommCommandCameraPTZUsage", [] { return Make<TCommCommandCameraPTZUsage>([](auto& c) {
                                          c.Camera = "c";
                                          c.InUseByID = 12;
                                          c.InUseBy = "ana";
                                        }); },
       {"Camera:S", "InUseByID:I", "InUseBy:S"}},
      {"TCommCommandCameraPTZOutOfSchedule",
       [] { return Make<TCommCommandCameraPTZOutOfSchedule>([](auto& c) { c.Camera = "c"; }); }, {"Camera:S"}},
  };
  // The row count is pinned so the comparison with the module's names below cannot pass on a
  // shortened table.
  ASSERT_EQ(std::size(cases), 17u);
  // The module's list names the classes of the rows, in their order.
  std::vector<std::string_view> names;
  for (const auto& c : cases) names.push_back(c.name);
  // Names() must give the class names of the rows in the same order.
  EXPECT_EQ(TCameraCommands::Names(), names);
  testkit::ForEachListedRow<TCameraCommands>(cases, [](const CommandCase& c) {
    auto command = c.make();
    EXPECT_EQ(command->CommandName(), c.name);
    // GetParams shows the keys the sender writes, checked against the row's layout.
    EXPECT_EQ(Layout(command->GetParams().Serialize()), c.layout);
    // ThroughFrame returns the command made on the receiving side; null means no registered class
    // matched the name.
    const auto made = ThroughFrame(*command);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->CommandName(), c.name);
    // What the received command writes again is what was sent.
    EXPECT_EQ(Written(*made), Written(*command));
  });
}

TEST(CameraCommands, ModeTravelsByNameOrNotAtAll) {
  EnsureCameraCommandsRegistered();
  TCommCommandGetCameraData get;
  get.Mode = cdsFilters;
  // The mode travels as its enum name, not as a number.
  EXPECT_EQ(get.GetParams().ReadStringParam("Mode"), "cdsFilters");
  EXPECT_EQ(As<TCommCommandGetCameraData>(ThroughFrame(get)).Mode, cdsFilters);

  // The record goes in the sender's mode; the receiver keeps its own initial mode and reads the
  // stored-only fields as defaults.
  TCommCommandCameraData data;
  data.Mode = cdsView;
  data.Data = SampleCamera();
  // The sender writes the record in its view form, which the receiver reads as a full record.
  const auto made = ThroughFrame(data);
  auto& back = As<TCommCommandCameraData>(made);
  // The receiver's Mode stays at its initial cdsFull; only the data is read.
  EXPECT_EQ(back.Mode, cdsFull);
  EXPECT_EQ(back.Data.General.Name, "Lobby");
  // The directory is not part of the view form, so it reads as empty on arrival.
  EXPECT_EQ(back.Data.General.Directory, "");
  EXPECT_EQ(back.Data.Recording.Config.RecordingDays, 30);

  // Without a registration result nothing is read.
  TCommCommandCameraData unread;
  unread.Data.General.Name = "kept";
  TCommParams onlyData;
  onlyData.CreateBytesParam("Data", SampleCamera().Serialize());
  // Without RegistrationError the load answers false before Data is touched, so the name set above
  // stays.
  EXPECT_FALSE(unread.LoadParams(onlyData));
  EXPECT_EQ(unread.Data.General.Name, "kept");
}

TEST(CameraCommands, SetCamerasLayoutAndDamagedLists) {
  EnsureCameraCommandsRegistered();
  TCommCommandSetCameras empty;
  TCommParams& params = empty.GetParams();
  EXPECT_EQ(Layout(params.Serialize()), (Keys{"Cameras:Y", "CustomAuditMsg:S"}));
  // Even an empty camera list is stored compressed, and unpacks to a count alone.
  EXPECT_EQ(Layout(DecompressBytes(params.ReadBytesParam("Cameras"))), (Keys{"CO:I"}));

  TCommCommandSetCameras reader;
  TCommParams damaged;
  // Bytes that do not unpack to a list still load as success: the list is empty and the audit
  // message is read.
  damaged.CreateBytesParam("Cameras", TBytes{0x78, 0x9c, 1, 2});
  damaged.CreateStringParam("CustomAuditMsg", "m");
  EXPECT_TRUE(reader.LoadParams(damaged));
  EXPECT_EQ(reader.Cameras.Count(), 0);
  EXPECT_EQ(reader.CustomAuditMsg, "m");

  TCommParams hugeList;
  hugeList.CreateIntegerParam("CO", HugeCount);
  TCommParams frame;
  // A well-formed compressed list whose count promises more cameras than it holds.
  frame.CreateBytesParam("Cameras", CompressBytes(hugeList.Serialize()));
  // This load answers false, and no camera is added from the count.
  EXPECT_FALSE(reader.LoadParams(frame));
  EXPECT_EQ(reader.Cameras.Count(), 0);
}

TEST(CameraCommands, SecondRegistrationRaisesOnTheFirstClass) {
  EnsureCameraCommandsRegistered();
  try {
    // The first class of the set is already registered, so the call raises with its name; FAIL is
    // reached only if nothing is raised.
    RegisterCameraCommands();
    FAIL() << "a second registration must fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Command TCommCommandGetCameraData already registered");
  }
}

}  // namespace
}  // namespace roamlens
