/*
 * Checks how the camera data sections write and read their parameters. Each section's SaveParams
 * fills a TCommParams with keys under a caller's prefix, chosen by the serialization mode (full,
 * view, filters) and, for the general section, by whether the record passes through the relay.
 * ReadParams fills a record back from such a set. Written collects the prefix-stripped key layout
 * that a save produces, and ListedUnder gives what ListCameraDataKeys advertises for the same
 * form. WithoutItems drops the record-dependent array items so that both lists compare in order.
 * Further tests pin empty-block defaults, round trips, credential encryption and the default texts
 * that follow the active language.
 */
#include "UCamerasLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "UFuncoesCrypt.h"
#include "ULocalization.h"
#include "UMediaProfilesLibrary.h"
#include "UCameraTestSupport.h"
#include "UModelTestSupport.h"
#include "UPackedStrings.h"
#include "UTraducao.h"
#include "UTypes.h"

namespace roamlens {
namespace {

using model_test::Layout;
using model_test::SampleGeneral;
using model_test::SomeTUID;
using Keys = std::vector<std::string>;
using enum TCameraDataSerializationMode;

// Keys written by a section, with the prefix taken off so that the tables stay readable.
template <class F>
Keys Written(const std::string& prefix, F&& save) {
  // Each call uses a fresh set, so keys from another save never mix into the result.
  TCommParams params;
  save(params);
  // The tables expect each entry as key, colon and kind letter, as in "Name:S".
  Keys keys = Layout(params.Serialize());
  for (auto& k : keys) {
    // A key that does not start with the prefix fails here, yet the next line still cuts
    // prefix.size() characters from it. A key shorter than the prefix makes substr throw
    // std::out_of_range.
    EXPECT_EQ(k.rfind(prefix, 0), 0u) << k;
    k = k.substr(prefix.size());
  }
  return keys;
}

// The numbered items of the driver's arrays ("...REC0") depend on the record: the key listing
// gives the arrays empty.
Keys WithoutItems(Keys keys) {
  // An entry is dropped when its last "REC" is followed by one or more digits that run straight to
  // the colon. In "ConnectionExtraPortsREC0:Y" the digit run from at + 3 ends at the colon, so it
  // goes, while "ConnectionExtraPortsCO:I" has no "REC" and stays. The test colon > at + 3 keeps a
  // bare "REC:" with no digits.
  std::erase_if(keys, [](const std::string& k) {
    const size_t at = k.rfind("REC");
    const size_t colon = k.find(':');
    return at != std::string::npos && colon > at + 3 &&
           k.find_first_not_of("0123456789", at + 3) == colon;
  });
  return keys;
}

// The keys the tables list for the record in that form under a section's prefix, the prefix taken
// off.
Keys ListedUnder(const std::string& prefix, TCameraDataSerializationMode mode, bool relay = false) {
  // Keeps the listed descriptors whose name starts with the prefix, strips the prefix and appends
  // the kind letter. This gives the same form as Written, so whole vectors, order included, can be
  // compared.
  Keys keys;
  for (const TCameraDataKey& k : ListCameraDataKeys(mode, relay))
    if (k.Name.rfind(prefix, 0) == 0)
      keys.push_back(k.Name.substr(prefix.size()) + ":" + model_test::KindLetter(k.Kind));
  return keys;
}

// These general keys open both the full and the view form, relay or not. Each case appends the
// connection keys that its form adds.
const Keys GeneralViewKeys = {"TUID:Y",     "Name:S",    "Description:S", "Model:S",    "Firmware:S",
                              "Channel:I",  "Shortcut:S", "Latitude:F",   "Longitude:F", "Memo:S",
                              "Activate:B", "Group:Y"};

// Takes a by value and returns it with b appended, keeping both orders, since the tables compare
// sequences.
Keys Join(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CameraGeneral, KeysByModeAndRelay) {
  const TCameraDataGeneral g = SampleGeneral();
  struct Case {
    TCameraDataSerializationMode mode;
    bool relay;
    Keys keys;
  };
  // Full writes the same keys with or without the relay. View drops Directory, the address, port,
  // extra ports and timeout. View through the relay keeps only the transport, and filters writes
  // no general key.
  const Case cases[] = {
      {cdsFull, false,
       Join(GeneralViewKeys, {"Directory:S", "ConnectionAddress:S", "ConnectionPort:I", "ConnectionExtraPortsCO:I",
                              "ConnectionExtraPortsREC0:Y", "ConnectionUseSSL:B", "ConnectionUsername:S",
                              "ConnectionPassword:S", "ConnectionTimeout:I", "ConnectionTransport:I"})},
      {cdsFull, true,
       Join(GeneralViewKeys, {"Directory:S", "ConnectionAddress:S", "ConnectionPort:I", "ConnectionExtraPortsCO:I",
                              "ConnectionExtraPortsREC0:Y", "ConnectionUseSSL:B", "ConnectionUsername:S",
                              "ConnectionPassword:S", "ConnectionTimeout:I", "ConnectionTransport:I"})},
      {cdsView, false,
       Join(GeneralViewKeys,
            {"ConnectionUseSSL:B", "ConnectionUsername:S", "ConnectionPassword:S", "ConnectionTransport:I"})},
      // Viewed through the relay: no credentials leave the server.
      {cdsView, true, Join(GeneralViewKeys, {"ConnectionTransport:I"})},
      {cdsFilters, false, {}},
      {cdsFilters, true, {}},
  };
  for (const auto& c : cases) {
    // Labels a failure with the mode's name and a relay marker.
    SCOPED_TRACE(std::string(EnumToName(c.mode)) + (c.relay ? " relay" : ""));
    EXPECT_EQ(Written("General", [&](TCommParams& p) { g.SaveParams(p, "General", c.mode, c.relay); }), c.keys);
    // SampleGeneral has one extra port, so the written keys hold a single REC0 item, which the
    // listing lacks.
    EXPECT_EQ(ListedUnder("General", c.mode, c.relay), WithoutItems(c.keys));
  }
}

TEST(CameraGeneral, RoundTripAndCredentials) {
  const TCameraDataGeneral g = SampleGeneral();
  TCommParams params;
  g.SaveParams(params, "General", cdsFull, false);
  // Field keys join the prefix and the nested names, so the connection password is stored as
  // "GeneralConnectionPassword".
  const std::string stored = params.ReadStringParam("GeneralConnectionPassword");
  EXPECT_EQ(stored.find("p\xC3\xA4ss"), std::string::npos) << "a credential is never written in plain text";
  // The stored text is a packed set of named values with a non-empty "EV1" entry.
  EXPECT_TRUE(GetPackedNamedValue(stored, "EV1").size() > 0);
  // Decryption needs only the stored string and gives back the original bytes.
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(stored), "p\xC3\xA4ss");

  // A default record is filled from the params. SampleGeneral's values differ from what an empty
  // block reads, so each check below shows the value came through the round trip.
  TCameraDataGeneral back;
  back.ReadParams(params, "General");
  EXPECT_EQ(back.TUID, g.TUID);
  EXPECT_EQ(back.Name, "Lobby");
  EXPECT_EQ(back.Channel, 4);
  EXPECT_FLOAT_EQ(back.Latitude, -23.5f);
  EXPECT_EQ(back.Directory, "/rec");
  EXPECT_FALSE(back.Activate);
  EXPECT_EQ(back.Group, g.Group);
  EXPECT_EQ(back.Connection.Address, "10.0.0.9");
  // ASSERT ends the test before ExtraPorts[0] is indexed when the size is wrong.
  ASSERT_EQ(back.Connection.ExtraPorts.size(), 1u);
  EXPECT_EQ(back.Connection.ExtraPorts[0].Port, 554);
  EXPECT_EQ(back.Connection.Username.Text(), "admin");
  EXPECT_EQ(back.Connection.Password.Text(), "p\xC3\xA4ss");
  EXPECT_EQ(back.Connection.Transport, TTransportType::ttUDP);

  // An empty credential is encrypted like any other.
  TCameraDataGeneralConnection empty;
  TCommParams emptyParams;
  empty.SaveParams(emptyParams, "C", cdsFull, false);
  // The default connection's username is empty, and its stored value still passes IsValueEncryted.
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(emptyParams.ReadStringParam("CUsername")));
}

TEST(CameraGeneral, ReadingEdgeCases) {
  TCommParams params;
  // A 15-byte value where an identifier is expected is not taken: TUID reads as empty rather than
  // partly filled.
  params.CreateBytesParam("GeneralTUID", TBytes(15, 7));
  // A string where an integer is expected is not parsed: Channel reads 1, not 9.
  params.CreateStringParam("GeneralChannel", "9");
  // A password stored without encryption is taken as it stands.
  params.CreateStringParam("GeneralConnectionPassword", "plain secret");
  // The lowercase "ev1" is not taken as the encryption marker, so the whole packed text becomes
  // the username.
  params.CreateStringParam("GeneralConnectionUsername", PackStrings({"ev1:abc"}));
  // Only the low byte of the stored integer is kept. 300 is 0x12C, so Transport reads 0x2C, that
  // is 44.
  params.CreateIntegerParam("GeneralConnectionTransport", 300);
  // Starting from SampleGeneral shows that reading puts defaults into fields whose keys are absent
  // instead of keeping the sample values, as Model, Name and Group show below.
  TCameraDataGeneral g = SampleGeneral();
  g.ReadParams(params, "General");
  EXPECT_TRUE(g.TUID.IsEmpty());
  EXPECT_EQ(g.Channel, 1);
  EXPECT_EQ(g.Connection.Password.Text(), "plain secret");
  EXPECT_EQ(g.Connection.Username.Text(), PackStrings({"ev1:abc"}));  // the marker's case counts
  EXPECT_EQ(static_cast<int>(g.Connection.Transport), 300 & 0xFF);
  // The defaults of an empty block.
  EXPECT_EQ(g.Model, "3S Vision N1071");
  EXPECT_EQ(g.Firmware, "1.01");
  EXPECT_TRUE(g.Activate);
  EXPECT_EQ(g.Connection.Port, 80);
  EXPECT_EQ(g.Connection.Timeout, 30000);
  EXPECT_TRUE(g.Connection.ExtraPorts.empty());
  EXPECT_EQ(g.Name, "");
  EXPECT_TRUE(g.Group.IsEmpty());

  // Stored extra ports never size themselves beyond the parameters present.
  TCommParams attack;
  // The count claims INT32_MAX items but no item exists, so reading throws EParamNotFound at the
  // first missing one.
  attack.CreateIntegerParam("GeneralConnectionExtraPortsCO", std::numeric_limits<int32_t>::max());
  EXPECT_THROW(g.ReadParams(attack, "General"), EParamNotFound);
  // After the throw, g holds no partly read list.
  EXPECT_TRUE(g.Connection.ExtraPorts.empty());
}

// One section's keys per mode for a camera whose values all differ from the defaults.
struct SectionCase {
  const char* name;
  // Writes the section into the given params in the given form, capturing the object to save by
  // reference.
  std::function<void(TCommParams&, TCameraDataSerializationMode)> save;
  Keys full, view, filters;
};

// The tables list what the section writes, form by form.
void ExpectListed(const SectionCase& c) {
  EXPECT_EQ(ListedUnder(c.name, cdsFull), WithoutItems(c.full));
  EXPECT_EQ(ListedUnder(c.name, cdsView), WithoutItems(c.view));
  EXPECT_EQ(ListedUnder(c.name, cdsFilters), WithoutItems(c.filters));
}

TEST(CameraSections, KeysByMode) {
  // Each object gets at least one value off its default before its keys are checked.
  TCameraDataAudio audio;
  audio.Input.Activate = false;
  TCameraDataImage image;
  image.Attributes.Saturation = 7;
  image.Filters.Crop.Data = {1};
  TCameraDataLens lens{TCameraLensType::ltFisheye, {2}};
  TCameraDataRecording recording;
  recording.Config.RecordingType = TRecordingType::rtMotion;
  TCameraDataRights rights;
  rights.PTZ.Users = "ana";
  TCameraDataPTZ ptz;
  ptz.Home = 3;
  TCameraDataIO io;
  io.VPorts = {2, -1};
  TCameraDataMotionDetectionSensorData sensor{"area", TTipoDeteccaoMovimento::tdmExcluir, 5};
  TCameraDataMotionDetectionAutoDisableData autoDisable;
  autoDisable.PTZ.HoldoffTime = 9;
  TCameraDataStreamingRecordingProfileChange profileChange;
  profileChange.Bookmark.Color = 0x00FF00;
  TCameraDataStreamingRecordingSnapshotBuffer snapshots{true, 9};
  TCameraDataStreamingVisualizationSelection selection{true, "hd"};
  TCameraDataMotionDetection motion;
  motion.DetectionType = TMotionDetectionType::mdDevice;
  motion.MinDuration = 4;
  motion.Profile = {true, "low"};
  TCameraDataStreaming streaming;
  streaming.MediaProfiles = "profiles";
  streaming.Recording.MediaProfile = "rec";
  streaming.Visualization.Relay = false;
  streaming.Visualization.CameraSelection = {true, "hd"};

  // Image is the one section in cases that writes in filters form, and it writes the same sixteen
  // keys in every form.
  const Keys imageKeys = {"AttributesRed:I",        "AttributesGreen:I",   "AttributesBlue:I",
                          "AttributesContrast:I",   "AttributesBrightness:I", "AttributesSaturation:I",
                          "FiltersFlip:B",          "FiltersFlop:B",       "FiltersGrayscale:B",
                          "FiltersInvert:B",        "FiltersSharpen:B",    "FiltersSharpenFactor:I",
                          "FiltersDeinterlacing:B", "FiltersCropActivate:B", "FiltersCropBilinearStretch:B",
                          "FiltersCropData:Y"};
  // The view form of PTZ leaves out the usage keys, the unlock timer and time, and the patrol's
  // resume-after-time pair and schedule, all of which ptzFull carries in between.
  const Keys ptzView = {"Activate:B", "PTZType:I", "Driver:S", "ID485:I", "COMPort:I", "Presets:S", "Home:I",
                        "OperationScheduleSchedule:Y", "OperationScheduleExcludedUserGroups:S",
                        "OperationScheduleExcludedUsers:S", "LockUnlockOnDeselect:B", "PatrolActive:B",
                        "PatrolResumeOnExit:B", "PatrolAllowStop:B", "PatrolSchemes:Y", "AuxiliaryList:Y",
                        "JoystickDelay:I", "JoystickPanScaleMin:I", "JoystickPanScaleMax:I", "JoystickTiltScaleMin:I",
                        "JoystickTiltScaleMax:I", "JoystickZoomScaleMin:I", "JoystickZoomScaleMax:I",
                        "JoystickFocusScaleMin:I", "JoystickFocusScaleMax:I", "JoystickIrisScaleMin:I",
                        "JoystickIrisScaleMax:I"};
  const Keys ptzFull = {"Activate:B", "PTZType:I", "Driver:S", "ID485:I", "COMPort:I", "Presets:S", "Home:I",
                        "OperationScheduleSchedule:Y", "OperationScheduleExcludedUserGroups:S",
                        "OperationScheduleExcludedUsers:S", "UsageUsageTime:I", "UsageKeepLastUser:B",
                        "LockUnlockTimer:B", "LockUnlockTime:I", "LockUnlockOnDeselect:B", "PatrolActive:B",
                        "PatrolResumeOnExit:B", "PatrolAllowStop:B", "PatrolSchemes:Y", "PatrolResumeAfterTime:B",
                        "PatrolResumeAfterTimeInt:I", "PatrolSchedule:Y", "AuxiliaryList:Y", "JoystickDelay:I",
                        "JoystickPanScaleMin:I", "JoystickPanScaleMax:I", "JoystickTiltScaleMin:I",
                        "JoystickTiltScaleMax:I", "JoystickZoomScaleMin:I", "JoystickZoomScaleMax:I",
                        "JoystickFocusScaleMin:I", "JoystickFocusScaleMax:I", "JoystickIrisScaleMin:I",
                        "JoystickIrisScaleMax:I"};

  // Recording, Rights, IO, the motion sensor and auto-disable, the recording profile change and
  // the snapshot buffer write only in full form. Audio, Lens and the camera selection write the
  // same keys in full and view.
  const SectionCase cases[] = {
      {"Audio", [&](TCommParams& p, auto m) { audio.SaveParams(p, "Audio", m); },
       {"InputActivate:B", "OutputActivate:B"}, {"InputActivate:B", "OutputActivate:B"}, {}},
      {"Image", [&](TCommParams& p, auto m) { image.SaveParams(p, "Image", m); }, imageKeys, imageKeys, imageKeys},
      {"Lens", [&](TCommParams& p, auto m) { lens.SaveParams(p, "Lens", m); },
       {"LensType:I", "Data:Y"}, {"LensType:I", "Data:Y"}, {}},
      {"Recording", [&](TCommParams& p, auto m) { recording.SaveParams(p, "Recording", m); },
       {"ConfigRecordingType:I", "ConfigRecordingDays:I", "ConfigKeepConnectionOpen:B", "ConfigBufferPre:I",
        "ConfigBufferPos:I", "ConfigSchedulingSchedule:Y", "ConfigSchedulingInitialEvents:S",
        "ConfigSchedulingFinalEvents:S", "SelfHealingActivate:B", "SelfHealingSource:I",
        "SelfHealingBookmarkActivate:B", "SelfHealingBookmarkColor:I", "SelfHealingBookmarkDescription:S",
        "SelfHealingBookmarkAutoDownload:B", "ArchivingActivate:B", "ArchivingDirectory:S",
        "ArchivingWipeRecordings:B", "ArchivingWipeRecordingsDays:I", "ArchivingSyncDays:I",
        "ArchivingOperationSchedule:Y", "ArchivingArchivingErrorAlert:B", "ArchivingArchivingCompleteAlert:B",
        "ArchivingAlertGroup:S", "MetadataActivate:B", "MetadataMetadataType:I", "MetadataSourceObject:S"},
       {}, {}},
      {"Rights", [&](TCommParams& p, auto m) { rights.SaveParams(p, "Rights", m); },
       {"PlaybackUsers:S", "PlaybackUserGroups:S", "LiveViewUsers:S", "LiveViewUserGroups:S", "PTZUsers:S",
        "PTZUserGroups:S", "AudioListenUsers:S", "AudioListenUserGroups:S", "AudioSpeakUsers:S",
        "AudioSpeakUserGroups:S"},
       {}, {}},
      {"PTZ", [&](TCommParams& p, auto m) { ptz.SaveParams(p, "PTZ", m); }, ptzFull, ptzView, {}},
      {"IO", [&](TCommParams& p, auto m) { io.SaveParams(p, "IO", m); },
       {"InputInputEvents:S", "InputPoolingInterval:I", "InputTimeout:I", "InputScheduling:Y",
        "InputIgnoreFirstState:B", "OutputScripts:S", "VPortsDigitalPortCount:I", "VPortsDigitalPortState:I"},
       {}, {}},
      {"MotionDetectionSensor", [&](TCommParams& p, auto m) { sensor.SaveParams(p, "MotionDetectionSensor", m); },
       {"Area:S", "DetectionType:I", "Sensitivity:I"}, {}, {}},
      {"MotionDetectionAutoDisable",
       [&](TCommParams& p, auto m) { autoDisable.SaveParams(p, "MotionDetectionAutoDisable", m); },
       {"PTZDisableOnPTZOperation:B", "PTZDisableOnPTZPreset:B", "PTZHoldoffTime:I"}, {}, {}},
      {"StreamingRecordingProfileChange",
       [&](TCommParams& p, auto m) { profileChange.SaveParams(p, "StreamingRecordingProfileChange", m); },
       {"ChangeOnMotion:B", "MediaProfile:S", "ChangeOnEventActive:B", "ChangeOnEventStartEvents:S",
        "ChangeOnEventEndEvents:S", "BookmarkActivate:B", "BookmarkColor:I", "BookmarkDescription:S"},
       {}, {}},
      {"StreamingRecordingSnapshotBuffer",
       [&](TCommParams& p, auto m) { snapshots.SaveParams(p, "StreamingRecordingSnapshotBuffer", m); },
       {"Activate:B", "Size:I"}, {}, {}},
      {"StreamingVisualizationCameraSelection",
       [&](TCommParams& p, auto m) { selection.SaveParams(p, "StreamingVisualizationCameraSelection", m); },
       {"Active:B", "ChangeMediaProfile:S"}, {"Active:B", "ChangeMediaProfile:S"}, {}},
  };
  const Keys streamingView = {"MediaProfiles:S",
                               "RecordingMediaProfile:S",
                               "VisualizationInternalAddress:S",
                               "VisualizationInternalPort:I",
                               "VisualizationExternalAddress:S",
                               "VisualizationExternalPort:I",
                               "VisualizationTimeout:I",
                               "VisualizationMediaProfile:S",
                               "VisualizationMobileMediaProfile:S",
                               "VisualizationRelay:B",
                               "VisualizationCameraSelectionActive:B",
                               "VisualizationCameraSelectionChangeMediaProfile:S"};
  // Full puts the recording profile change and snapshot buffer keys after the two recording
  // profile keys, then the visualization keys. begin() + 2 skips MediaProfiles and
  // RecordingMediaProfile, which are already listed.
  const Keys streamingFull = Join(
      {"MediaProfiles:S", "RecordingMediaProfile:S", "RecordingProfileChangeChangeOnMotion:B",
       "RecordingProfileChangeMediaProfile:S", "RecordingProfileChangeChangeOnEventActive:B",
       "RecordingProfileChangeChangeOnEventStartEvents:S", "RecordingProfileChangeChangeOnEventEndEvents:S",
       "RecordingProfileChangeBookmarkActivate:B", "RecordingProfileChangeBookmarkColor:I",
       "RecordingProfileChangeBookmarkDescription:S", "RecordingSnapshotBufferActivate:B",
       "RecordingSnapshotBufferSize:I"},
      Keys(streamingView.begin() + 2, streamingView.end()));
  TCameraDataEvents events;
  events.ManualEvents = "stored";
  TCameraDataPrivacy privacy;
  privacy.PrivacyMask.BlurFactor = 6;
  TCameraDataObjectLinks links{{1}};
  TCameraDataOperationalMaps maps{"icon.png"};
  TCameraDataExtraParameters extra{{{2, {{"fps", "15"}}}}};
  // Each event block ends with the same three action keys under its own prefix.
  const auto actions = [](const std::string& prefix) {
    return Keys{prefix + "EventActionsActions:Y", prefix + "EventActionsReceiversUserGroups:S",
                prefix + "EventActionsReceiversUsers:S"};
  };
  // The high and low audio detections share this layout. The detection time's kind is written out
  // as ptDouble rather than a letter.
  const auto audioLevel = [&](const std::string& prefix) {
    return Join({prefix + "Activate:B", prefix + "Threshold:I", prefix + "DetectionTime:ptDouble",
                 prefix + "Scheduling:Y"},
                actions(prefix));
  };
  // Nesting keeps the write order: manual events, communication failure and restore, recording
  // failure and restore, motion detection, high and low audio detection, then device events. The
  // view form keeps only ManualEvents.
  const Keys eventsFull = Join(
      Join(Join(Join({"ManualEvents:S", "CommunicationFailureActivate:B", "CommunicationFailureFailureTime:I",
                      "CommunicationFailureRetrigger:B"},
                     actions("CommunicationFailure")),
                Join({"CommunicationRestoredActivate:B", "CommunicationRestoredTriggerOnFailureOnly:B"},
                     actions("CommunicationRestored"))),
           Join(Join({"RecordingFailureActivate:B", "RecordingFailureRearmTime:I"}, actions("RecordingFailure")),
                Join({"RecordingRestoredActivate:B", "RecordingRestoredRearmFailure:B"},
                     actions("RecordingRestored")))),
      Join(Join(Join({"MotionDetectionActivate:B", "MotionDetectionRearmTime:I", "MotionDetectionRearmTimeEmail:I",
                      "MotionDetectionScheduling:Y"},
                     actions("MotionDetection")),
                Join(audioLevel("AudioDetectionHigh"), audioLevel("AudioDetectionLow"))),
           {"DeviceEventsActivate:B", "DeviceEventsEvents:Y"}));
  // Privacy's view form keeps the mask, its type and its blur factor, but none of the user lists
  // or privacy mode keys.
  const SectionCase others[] = {
      {"Events", [&](TCommParams& p, auto m) { events.SaveParams(p, "Events", m); }, eventsFull,
       {"ManualEvents:S"}, {}},
      {"Privacy", [&](TCommParams& p, auto m) { privacy.SaveParams(p, "Privacy", m); },
       {"PrivacyMaskMask:S", "PrivacyMaskMaskType:I", "PrivacyMaskBlurFactor:I", "PrivacyMaskUsers:S",
        "PrivacyMaskUserGroups:S", "PrivacyModeLogic:I", "PrivacyModeAutoDeactivate:B",
        "PrivacyModeAutoDeactivateTime:I", "PrivacyModeAutoOperationOnPTZUsage:B",
        "PrivacyModeAutoOperationOnPTZPatrol:B", "PrivacyModeUserGroups:S", "PrivacyModeUsers:S"},
       {"PrivacyMaskMask:S", "PrivacyMaskMaskType:I", "PrivacyMaskBlurFactor:I"}, {}},
      {"ObjectLinks", [&](TCommParams& p, auto m) { links.SaveParams(p, "ObjectLinks", m); }, {"ObjectLinks:Y"},
       {"ObjectLinks:Y"}, {}},
      {"OperationalMaps", [&](TCommParams& p, auto m) { maps.SaveParams(p, "OperationalMaps", m); },
       {"IconFilename:S"}, {"IconFilename:S"}, {}},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsFull); }), c.full);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsView); }), c.view);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsFilters); }), c.filters);
    ExpectListed(c);
  }
  // The driver's extra parameters know no mode: every mode carries them. Their items are numbered
  // without the prefix.
  TCommParams extraParams;
  // This SaveParams takes no mode.
  extra.SaveParams(extraParams, "ExtraParameters");
  // The count key repeats the name after the prefix, while the item key REC0 carries no prefix.
  // Written demands the prefix on every key, so it cannot be used here.
  EXPECT_EQ(Layout(extraParams.Serialize()), (Keys{"ExtraParametersExtraParametersCO:I", "REC0:Y"}));
  // Stripping the prefix once leaves "ExtraParametersCO:I", and the listing has no item key in any
  // form.
  for (const auto mode : {cdsFull, cdsView, cdsFilters})
    EXPECT_EQ(ListedUnder("ExtraParameters", mode), (Keys{"ExtraParametersCO:I"}));
  // Parent sections nest their children's keys under sub-prefixes such as Sensor, AutoDisable,
  // RecordingProfileChange and VisualizationCameraSelection. MotionDetection writes only in full
  // form, and Streaming writes nothing in filters form.
  const SectionCase parents[] = {
      {"MotionDetection", [&](TCommParams& p, auto m) { motion.SaveParams(p, "MotionDetection", m); },
       {"DetectionType:I", "UseIFrameOnly:B", "EndInterval:I", "MinimumDuration:I", "ProfileUseProfile:B",
        "ProfileProfile:S", "SensorArea:S", "SensorDetectionType:I", "SensorSensitivity:I",
        "AutoDisablePTZDisableOnPTZOperation:B", "AutoDisablePTZDisableOnPTZPreset:B", "AutoDisablePTZHoldoffTime:I"},
       {}, {}},
      {"Streaming", [&](TCommParams& p, auto m) { streaming.SaveParams(p, "Streaming", m); }, streamingFull,
       streamingView, {}},
  };
  for (const auto& c : parents) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsFull); }), c.full);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsView); }), c.view);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsFilters); }), c.filters);
    ExpectListed(c);
  }
  // Each check builds its own params, so the order of the three loops does not change any result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsFull); }), c.full);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsView); }), c.view);
    EXPECT_EQ(Written(c.name, [&](TCommParams& p) { c.save(p, cdsFilters); }), c.filters);
    ExpectListed(c);
  }
}

TEST(CameraSections, DefaultsOfAnEmptyBlock) {
  TCommParams empty;
  TCameraDataAudio audio;
  audio.ReadParams(empty, "Audio");
  EXPECT_TRUE(audio.Input.Activate);
  EXPECT_TRUE(audio.Output.Activate);

  TCameraDataImage image;
  // Values set before a read, such as Red = 9 or Crop.Data = {1}, show that reading an empty block
  // resets fields instead of keeping them.
  image.Attributes.Red = 9;
  image.Filters.Crop.Data = {1};
  image.ReadParams(empty, "Image");
  EXPECT_EQ(image.Attributes.Red, 0);
  // Saturation defaults to 255 while Red reads 0.
  EXPECT_EQ(image.Attributes.Saturation, 255);
  EXPECT_EQ(image.Filters.SharpenFactor, 2);
  EXPECT_TRUE(image.Filters.Crop.Data.empty());

  // Both the fisheye type and the lens data are reset, the data to empty.
  TCameraDataLens lens{TCameraLensType::ltFisheye, {1}};
  lens.ReadParams(empty, "Lens");
  EXPECT_EQ(lens.LensType, TCameraLensType::ltNormal);
  EXPECT_TRUE(lens.LensData.empty());

  TCameraDataRecording recording;
  // The preset schedule is cleared, as Crop.Data and LensData are above.
  recording.Config.Scheduling.Schedule = {1};
  recording.ReadParams(empty, "Recording");
  EXPECT_EQ(recording.Config.RecordingType, TRecordingType::rtContinuous);
  EXPECT_EQ(recording.Config.RecordingDays, 30);
  EXPECT_EQ(recording.Config.BufferPre, 3);
  EXPECT_EQ(recording.Config.BufferPos, 3);
  EXPECT_TRUE(recording.Config.Scheduling.Schedule.empty());
  EXPECT_FALSE(recording.SelfHealing.Activate);
  EXPECT_TRUE(recording.SelfHealing.Bookmark.Activate);
  EXPECT_EQ(recording.SelfHealing.Bookmark.Color, 255);
  EXPECT_EQ(recording.SelfHealing.Bookmark.Description, TCameraDataRecordingSelfHealingBookmark::DefaultDescription());
  EXPECT_TRUE(recording.Archiving.WipeRecordings);
  EXPECT_EQ(recording.Archiving.WipeRecordingsDays, 2);
  EXPECT_EQ(recording.Archiving.SyncDays, 1);
  EXPECT_TRUE(recording.Archiving.ArchivingErrorAlert);
  EXPECT_FALSE(recording.Archiving.ArchivingCompleteAlert);
  EXPECT_EQ(recording.Metadata.MetadataType, TCameraMetadataType::cmNone);

  TCameraDataPTZ ptz;
  // These preset scales must survive the read of an empty block.
  ptz.Joystick.PanScale = {-5, 5};
  ptz.Joystick.IrisScale = {1, 2};
  ptz.ReadParams(empty, "PTZ");
  EXPECT_TRUE(ptz.Activate);
  EXPECT_EQ(ptz.PTZType, TPTZType::ptzInternal);
  EXPECT_EQ(ptz.COMPort, 1);
  EXPECT_EQ(ptz.Home, -1);
  EXPECT_EQ(ptz.Usage.UsageTime, 60);
  EXPECT_EQ(ptz.Lock.UnlockTime, 120);
  EXPECT_TRUE(ptz.Lock.UnlockOnDeselect);
  EXPECT_TRUE(ptz.Patrol.Active);
  EXPECT_TRUE(ptz.Patrol.ResumeAfterTime);
  EXPECT_EQ(ptz.Patrol.ResumeAfterTimeInt, 60);
  EXPECT_TRUE(ptz.Patrol.ResumeOnExit);
  EXPECT_EQ(ptz.Joystick.Delay, 200);
  // The joystick scales keep what they held when their keys are missing.
  EXPECT_EQ(ptz.Joystick.PanScale.Min, -5);
  EXPECT_EQ(ptz.Joystick.PanScale.Max, 5);
  EXPECT_EQ(ptz.Joystick.IrisScale.Max, 2);
  // A fresh object shows the scales' starting value when nothing is read over them: 0 for
  // ZoomScale.Min.
  TCameraDataPTZ fresh;
  fresh.ReadParams(empty, "PTZ");
  EXPECT_EQ(fresh.Joystick.ZoomScale.Min, 0);

  TCameraDataMotionDetectionSensorData sensor;
  // The prefixes "S", "A", "P" and "B" are arbitrary, since the block is empty and no key is found
  // under any of them.
  sensor.ReadParams(empty, "S");
  EXPECT_EQ(sensor.DetectionType, TTipoDeteccaoMovimento::tdmIncluir);
  EXPECT_EQ(sensor.Sensitivity, 80);
  TCameraDataMotionDetectionAutoDisableData autoDisable;
  autoDisable.ReadParams(empty, "A");
  EXPECT_EQ(autoDisable.PTZ.HoldoffTime, 3);
  TCameraDataStreamingRecordingProfileChange profileChange;
  // MediaProfile is reset to empty, not to a default profile name.
  profileChange.MediaProfile = "x";
  profileChange.ReadParams(empty, "P");
  EXPECT_EQ(profileChange.MediaProfile, "");
  EXPECT_EQ(profileChange.Bookmark.Color, 255);
  EXPECT_EQ(profileChange.Bookmark.Description,
            TCameraDataStreamingRecordingProfileChangeBookmark::DefaultDescription());
  TCameraDataStreamingRecordingSnapshotBuffer snapshots;
  snapshots.ReadParams(empty, "B");
  EXPECT_EQ(snapshots.Size, 5);

  TCameraDataMotionDetection motion;
  // The external type and MinDuration 9 are set so the checks show the reset to software detection
  // and 0.
  motion.DetectionType = TMotionDetectionType::mdExternal;
  motion.MinDuration = 9;
  motion.ReadParams(empty, "MotionDetection");
  EXPECT_EQ(motion.DetectionType, TMotionDetectionType::mdSoftware);
  EXPECT_FALSE(motion.UseIFrameOnly);
  EXPECT_EQ(motion.EndInterval, 1500);
  EXPECT_EQ(motion.MinDuration, 0);
  EXPECT_FALSE(motion.Profile.UseProfile);
  // The motion profile defaults to the recording profile name, as Streaming's recording profile
  // does below.
  EXPECT_EQ(motion.Profile.Profile, DefaultRecordingProfileName());
  EXPECT_EQ(motion.Sensor.DetectionType, TTipoDeteccaoMovimento::tdmIncluir);
  EXPECT_EQ(motion.AutoDisable.PTZ.HoldoffTime, 3);

  TCameraDataStreaming streaming;
  streaming.ReadParams(empty, "Streaming");
  EXPECT_EQ(streaming.MediaProfiles, GetDefaultMediaProfilesText());
  EXPECT_EQ(streaming.Recording.MediaProfile, DefaultRecordingProfileName());
  EXPECT_EQ(streaming.Recording.SnapshotBuffer.Size, 5);
  EXPECT_EQ(streaming.Recording.ProfileChange.Bookmark.Color, 255);
  EXPECT_EQ(streaming.Visualization.InternalPort, 80);
  EXPECT_EQ(streaming.Visualization.ExternalPort, 80);
  EXPECT_EQ(streaming.Visualization.Timeout, 4000);
  // Visualization's main and mobile profiles both default to the live profile name.
  EXPECT_EQ(streaming.Visualization.MediaProfile, DefaultLiveProfileName());
  EXPECT_EQ(streaming.Visualization.MobileMediaProfile, DefaultLiveProfileName());
  EXPECT_TRUE(streaming.Visualization.Relay);
  EXPECT_FALSE(streaming.Visualization.CameraSelection.Active);

  TCameraDataIO io;
  io.ReadParams(empty, "IO");
  EXPECT_EQ(io.Input.PoolingInterval, 2000);
  EXPECT_EQ(io.Input.Timeout, 10000);
  EXPECT_EQ(io.VPorts.DigitalPortCount, 0);
  // DigitalPortState defaults to 1, with no digital ports counted.
  EXPECT_EQ(io.VPorts.DigitalPortState, 1);
}

TEST(CameraSections, MotionAndStreamingRoundTrip) {
  TCameraDataMotionDetection motion;
  motion.DetectionType = TMotionDetectionType::mdDevice;
  motion.UseIFrameOnly = true;
  motion.EndInterval = 700;
  motion.MinDuration = 12;
  motion.Profile = {true, "low"};
  TCameraDataStreaming streaming;
  streaming.MediaProfiles = "profiles";
  streaming.Recording.MediaProfile = "rec";
  streaming.Recording.ProfileChange.ChangeOnEvent.EndEvents = "e";
  streaming.Visualization.ExternalAddress = "cam.example";
  streaming.Visualization.MobileMediaProfile = "mobile";
  streaming.Visualization.Relay = false;
  TCommParams params;
  // Both sections share one params set, and their prefixes keep the keys apart.
  motion.SaveParams(params, "MotionDetection", cdsFull);
  streaming.SaveParams(params, "Streaming", cdsFull);
  // The field is stored under the older key name.
  EXPECT_EQ(params.ReadIntegerParam("MotionDetectionMinimumDuration"), 12);

  TCameraDataMotionDetection motionBack;
  TCameraDataStreaming streamingBack;
  motionBack.ReadParams(params, "MotionDetection");
  streamingBack.ReadParams(params, "Streaming");
  EXPECT_EQ(motionBack.DetectionType, TMotionDetectionType::mdDevice);
  EXPECT_TRUE(motionBack.UseIFrameOnly);
  EXPECT_EQ(motionBack.EndInterval, 700);
  EXPECT_EQ(motionBack.MinDuration, 12);
  EXPECT_EQ(motionBack.Profile.Profile, "low");
  EXPECT_EQ(streamingBack.MediaProfiles, "profiles");
  EXPECT_EQ(streamingBack.Recording.MediaProfile, "rec");
  EXPECT_EQ(streamingBack.Recording.ProfileChange.ChangeOnEvent.EndEvents, "e");
  EXPECT_EQ(streamingBack.Visualization.ExternalAddress, "cam.example");
  EXPECT_EQ(streamingBack.Visualization.MobileMediaProfile, "mobile");
  EXPECT_FALSE(streamingBack.Visualization.Relay);
}

TEST(CameraSections, RoundTripsUnderTheirPrefixes) {
  TCameraDataPTZ ptz;
  ptz.Driver = "pelco";
  ptz.PTZType = TPTZType::ptzAnalog;
  // Patrol.Schedule appears only in the full form, so saving with cdsFull is what lets it come
  // back.
  ptz.Patrol.Schedule = {4};
  ptz.Joystick.TiltScale = {-9, 9};
  TCameraDataRights rights;
  rights.PTZ.Users = "ana";
  rights.Audio.Speak.UserGroups = "ops";
  TCameraDataIO io;
  io.Output.Scripts = "s";
  // A negative DigitalPortState, -1, comes back unchanged.
  io.VPorts = {2, -1};
  TCommParams params;
  // Three sections go into one params set under distinct prefixes.
  ptz.SaveParams(params, "PTZ", cdsFull);
  rights.SaveParams(params, "Rights", cdsFull);
  io.SaveParams(params, "IO", cdsFull);

  TCameraDataPTZ ptzBack;
  TCameraDataRights rightsBack;
  TCameraDataIO ioBack;
  ptzBack.ReadParams(params, "PTZ");
  rightsBack.ReadParams(params, "Rights");
  ioBack.ReadParams(params, "IO");
  EXPECT_EQ(ptzBack.Driver, "pelco");
  EXPECT_EQ(ptzBack.PTZType, TPTZType::ptzAnalog);
  EXPECT_EQ(ptzBack.Patrol.Schedule, TBytes{4});
  EXPECT_EQ(ptzBack.Joystick.TiltScale.Min, -9);
  // The rights' "PTZ" and the PTZ section never share a key.
  EXPECT_EQ(rightsBack.PTZ.Users, "ana");
  EXPECT_EQ(rightsBack.Audio.Speak.UserGroups, "ops");
  EXPECT_EQ(ioBack.Output.Scripts, "s");
  EXPECT_EQ(ioBack.VPorts.DigitalPortState, -1);
}

TEST(CameraDefaultTexts, FollowTheActiveLanguage) {
  // At language index 0, the default descriptions are empty and the recording profile name is the
  // bare text identifier. These checks run only in that state.
  if (GetActiveLanguageIndex() == 0) {
    EXPECT_EQ(TCameraDataRecordingSelfHealingBookmark::DefaultDescription(), "");
    EXPECT_EQ(TCameraDataStreamingRecordingProfileChangeBookmark::DefaultDescription(), "");
    EXPECT_EQ(DefaultRecordingProfileName(), "IDS_16000");
  }
  // The startups are registered before the language is set. The end of the test unsubscribes
  // UpdateCameraDefaultTexts and unregisters the media types to undo them.
  RegisterMediaTypesStartup();
  RegisterCamerasLibraryStartup();
  SetActiveLanguage("");
  {
    // The profile names the sections default to are the translated ones once a language is active.
    TCommParams empty;
    TCameraDataStreaming streaming;
    streaming.ReadParams(empty, "Streaming");
    // Profile names read from an empty block are the translated texts, checked not to be the
    // identifier itself.
    EXPECT_EQ(streaming.Recording.MediaProfile, GetTranslatedText("IDS_16000"));
    EXPECT_NE(streaming.Recording.MediaProfile, "IDS_16000");
    EXPECT_EQ(streaming.Visualization.MediaProfile, GetTranslatedText("IDS_16002"));
    TCameraDataMotionDetection motion;
    motion.ReadParams(empty, "MotionDetection");
    EXPECT_EQ(motion.Profile.Profile, GetTranslatedText("IDS_16000"));
  }
  const std::string expected = GetTranslatedText("IDS_201000");
  // A translation was found, since the text does not start with "IDS_".
  EXPECT_NE(expected.rfind("IDS_", 0), 0u);
  TCommParams empty;
  TCameraDataRecordingSelfHealingBookmark bookmark;
  // A bookmark read from an empty block takes the translated default description.
  bookmark.ReadParams(empty, "B");
  EXPECT_EQ(bookmark.Description, expected);
  TCameraDataStreamingRecordingProfileChangeBookmark profileBookmark;
  profileBookmark.ReadParams(empty, "B");
  EXPECT_EQ(profileBookmark.Description, GetTranslatedText("IDS_201001"));
  // The two bookmark kinds use different text identifiers, and their translations differ.
  EXPECT_NE(profileBookmark.Description, expected);

  // Readers on other threads take copies while the language procedure rewrites the texts.
  std::atomic<bool> stop{false};
  // The reader loops until stop is set and compares each description copy with expected, while the
  // main thread rewrites the texts 200 times.
  std::thread reader([&] {
    while (!stop.load()) EXPECT_EQ(TCameraDataRecordingSelfHealingBookmark::DefaultDescription(), expected);
  });
  for (int i = 0; i < 200; ++i) UpdateCameraDefaultTexts();
  // Stop is set and the reader joined before the teardown, so no reader call overlaps the
  // unsubscribe.
  stop = true;
  reader.join();
  LanguageUpdateNotifier().Unsubscribe(&UpdateCameraDefaultTexts);
  UnregisterMediaTypesStartup();
}

}  // namespace
}  // namespace roamlens
