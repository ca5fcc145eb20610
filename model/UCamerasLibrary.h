#pragma once
// The camera configuration record with its fifteen sections (identity and connection, motion
// detection, audio, image, lens, streaming, recording, rights, PTZ, input/output, events, privacy,
// object links, map icon and the driver's extra parameters), the camera status record, the lists
// that carry them and the camera command set. The record is a parameter format that travels inside
// command blocks and is stored in that form, so every key, type, default and write order is binding.
//
// Key scheme: a section joins its prefix and each field key without a separator, and calls its
// subsections with the prefix followed by the subsection's key ("General" + "Connection" +
// "Address"). Values: enumerations are Integer ordinals (kept unchecked on reading), identifiers
// Bytes of 16, coordinates Single. Every read is lenient: a missing key, or one of another kind,
// gives the tabled default. Writers write only the keys of the given mode; readers read every key.
// Each section is described once, by a table of (key, field, read default, modes) in write order;
// the writers, the readers and the key listing all walk those tables.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommunicationLibrary.h"
#include "UDeviceDriverTypes.h"
#include "UEnumNames.h"
#include "UEventCommands.h"
#include "ULatLng.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"
#include "UTBuffer.h"
#include "UTUID.h"

namespace roamlens {

// What a serialization carries: the stored form, what a live-view client needs, or only the image
// attributes and filters.
ROAMLENS_ENUM(TCameraDataSerializationMode, cdsFull, cdsView, cdsFilters)

ROAMLENS_ENUM(TTransportType, ttAuto, ttTCP, ttUDP)

// A minimum and maximum pair (joystick scaling).
struct TScale {
  int32_t Min = 0;
  int32_t Max = 0;

  // Integer Prefix+"Min", Prefix+"Max".
  void SaveParams(TCommParams& Params, std::string Prefix) const;
  // A missing key leaves its field as it was.
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- General section -------------------------------------------------------------------------

struct TCameraDataGeneralConnection {
  std::string Address;
  int32_t Port = 0;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  TSafeString Username;
  TSafeString Password;
  bool UseSSL = false;
  int32_t Timeout = 0;
  TTransportType Transport = TTransportType::ttAuto;

  // The credentials are written as encrypted configuration values, never in plain text; a camera
  // viewed through the relay sends none.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode, bool Relay) const;
  // An encrypted credential is decrypted; any other text is the plain credential. Raises
  // EParamNotFound when an announced extra port is missing.
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataGeneral {
  TTUID TUID;
  std::string Name;
  std::string Description;
  std::string Model;
  std::string Firmware;
  int32_t Channel = 0;
  TCameraDataGeneralConnection Connection;
  std::string Shortcut;
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  std::string Memo;
  std::string Directory;
  bool Activate = false;
  TTUID Group;

  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode, bool Relay) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- Audio, image and lens -------------------------------------------------------------------

struct TCameraDataAudioInput {
  bool Activate = false;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataAudioOutput {
  bool Activate = false;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataAudio {
  TCameraDataAudioInput Input;
  TCameraDataAudioOutput Output;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataImageAttributes {
  int32_t Red = 0;
  int32_t Green = 0;
  int32_t Blue = 0;
  int32_t Contrast = 0;
  int32_t Brightness = 0;
  int32_t Saturation = 0;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataImageFiltersCrop {
  bool Activate = false;
  bool BilinearStretch = false;
  TBytes Data;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataImageFilters {
  bool Flip = false;
  bool Flop = false;
  bool Grayscale = false;
  bool Invert = false;
  bool Sharpen = false;
  int32_t SharpenFactor = 0;
  bool Deinterlacing = false;
  TCameraDataImageFiltersCrop Crop;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataImage {
  TCameraDataImageAttributes Attributes;
  TCameraDataImageFilters Filters;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

ROAMLENS_ENUM(TCameraLensType, ltNormal, ltPanomorph, ltFisheye)

struct TCameraDataLens {
  TCameraLensType LensType = TCameraLensType::ltNormal;
  TBytes LensData;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- Motion detection and streaming: the parts whose defaults are this module's own -----------

ROAMLENS_ENUM(TMotionDetectionType, mdSoftware, mdExternal, mdDevice)
// The kind of a motion-sensor area.
ROAMLENS_ENUM(TTipoDeteccaoMovimento, tdmNone, tdmIncluir, tdmExcluir, tdmEsconde)

struct TCameraDataMotionDetectionProfileData {
  bool UseProfile = false;
  std::string Profile;  // a media profile name
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  // The profile defaults to the recording profile's name in the active language.
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataMotionDetectionSensorData {
  std::string Area;
  TTipoDeteccaoMovimento DetectionType = TTipoDeteccaoMovimento::tdmNone;
  int32_t Sensitivity = 0;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataMotionDetectionAutoDisablePTZData {
  bool DisableOnPTZOperation = false;
  bool DisableOnPTZPreset = false;
  int32_t HoldoffTime = 0;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataMotionDetectionAutoDisableData {
  TCameraDataMotionDetectionAutoDisablePTZData PTZ;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// Stored form only: the other modes carry no motion-detection key.
struct TCameraDataMotionDetection {
  TMotionDetectionType DetectionType = TMotionDetectionType::mdSoftware;
  bool UseIFrameOnly = false;
  TCameraDataMotionDetectionProfileData Profile;
  TCameraDataMotionDetectionSensorData Sensor;
  TCameraDataMotionDetectionAutoDisableData AutoDisable;
  int32_t EndInterval = 0;
  int32_t MinDuration = 0;  // stored under "MinimumDuration"
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingRecordingProfileChangeOnEvent {
  bool Active = false;
  std::string StartEvents;
  std::string EndEvents;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingRecordingProfileChangeBookmark {
  bool Activate = false;
  TColor Color = 0;  // 0x00BBGGRR
  std::string Description;

  // The translated default description, as of the last language change.
  static std::string DefaultDescription();

  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingRecordingProfileChange {
  bool ChangeOnMotion = false;
  TCameraDataStreamingRecordingProfileChangeOnEvent ChangeOnEvent;
  std::string MediaProfile;
  TCameraDataStreamingRecordingProfileChangeBookmark Bookmark;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingRecordingSnapshotBuffer {
  bool Activate = false;
  int32_t Size = 0;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingVisualizationSelection {
  bool Active = false;
  std::string ChangeMediaProfile;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingRecording {
  std::string MediaProfile;
  TCameraDataStreamingRecordingProfileChange ProfileChange;
  TCameraDataStreamingRecordingSnapshotBuffer SnapshotBuffer;
  // The profile name in the full and view modes; the profile change and the snapshot buffer in the
  // full mode only.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreamingVisualization {
  std::string InternalAddress;
  int32_t InternalPort = 0;
  std::string ExternalAddress;
  int32_t ExternalPort = 0;
  int32_t Timeout = 0;
  std::string MediaProfile;
  std::string MobileMediaProfile;
  TCameraDataStreamingVisualizationSelection CameraSelection;
  bool Relay = false;  // the camera is viewed through the relay
  // "Relay" is written before the camera selection, unlike the field order.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataStreaming {
  std::string MediaProfiles;  // the camera's media profile list text
  TCameraDataStreamingRecording Recording;
  TCameraDataStreamingVisualization Visualization;
  // Full and view modes only.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  // The profile list and names default to the media defaults of the active language.
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- Recording and rights --------------------------------------------------------------------

ROAMLENS_ENUM(TRecordingType, rtUnknown, rtScheduled, rtContinuous, rtMotion)
ROAMLENS_ENUM(TCameraDataRecordingSelfHealingSource, shsCameraEdge, shsFailover)
ROAMLENS_ENUM(TCameraMetadataType, cmNone, cmAnalytics, cmMotionOrEvent)

struct TCameraDataRecordingConfigurationScheduling {
  TBytes Schedule;
  std::string InitialEvents;
  std::string FinalEvents;

  // The schedule a record reads when it has none: nothing fills it, so it stays empty.
  static TBytes DefaultSchedule();

  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRecordingConfiguration {
  TRecordingType RecordingType = TRecordingType::rtUnknown;
  int32_t RecordingDays = 0;
  bool KeepConnectionOpen = false;
  int32_t BufferPre = 0;
  int32_t BufferPos = 0;
  TCameraDataRecordingConfigurationScheduling Scheduling;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRecordingSelfHealingBookmark {
  bool Activate = false;
  TColor Color = 0;  // 0x00BBGGRR
  std::string Description;
  bool AutoDownload = false;

  // The translated default description, as of the last language change.
  static std::string DefaultDescription();

  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRecordingSelfHealing {
  bool Activate = false;
  TCameraDataRecordingSelfHealingSource Source = TCameraDataRecordingSelfHealingSource::shsCameraEdge;
  TCameraDataRecordingSelfHealingBookmark Bookmark;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRecordingArchiving {
  bool Activate = false;
  std::string Directory;
  bool WipeRecordings = false;
  int32_t WipeRecordingsDays = 0;
  int32_t SyncDays = 0;
  TBytes OperationSchedule;
  bool ArchivingErrorAlert = false;
  bool ArchivingCompleteAlert = false;
  std::string AlertGroup;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRecordingMetadata {
  bool Activate = false;
  TCameraMetadataType MetadataType = TCameraMetadataType::cmNone;
  std::string SourceObject;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRecording {
  TCameraDataRecordingConfiguration Config;
  TCameraDataRecordingSelfHealing SelfHealing;
  TCameraDataRecordingArchiving Archiving;
  TCameraDataRecordingMetadata Metadata;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRightsData {
  std::string Users;
  std::string UserGroups;
  // Always writes both keys; its callers call it in the full mode only.
  void SaveParams(TCommParams& Params, std::string Prefix) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRightsAudio {
  TCameraDataRightsData Listen;
  TCameraDataRightsData Speak;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataRights {
  TCameraDataRightsData Playback;
  TCameraDataRightsData LiveView;
  TCameraDataRightsData PTZ;
  TCameraDataRightsAudio Audio;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- PTZ and input/output --------------------------------------------------------------------

ROAMLENS_ENUM(TPTZType, ptzUnknown, ptzInternal, ptzAnalog)

struct TCameraDataPTZOperationSchedule {
  TBytes Schedule;
  std::string ExcludedUserGroups;
  std::string ExcludedUsers;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPTZUsageData {
  int32_t UsageTime = 0;
  bool KeepLastUser = false;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPTZLockData {
  bool UnlockTimer = false;
  int32_t UnlockTime = 0;
  bool UnlockOnDeselect = false;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPTZPatrolData {
  bool Active = false;
  bool ResumeAfterTime = false;
  int32_t ResumeAfterTimeInt = 0;
  bool ResumeOnExit = false;
  bool AllowStop = false;
  TBytes Schedule;
  TBytes Schemes;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPTZAuxiliaryData {
  TBytes List;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPTZJoystickAdjust {
  int32_t Delay = 0;
  TScale PanScale;
  TScale TiltScale;
  TScale ZoomScale;
  TScale FocusScale;
  TScale IrisScale;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  // The scales keep their values when their keys are missing.
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPTZ {
  bool Activate = false;
  TPTZType PTZType = TPTZType::ptzUnknown;
  std::string Driver;
  int32_t ID485 = 0;
  int32_t COMPort = 0;
  std::string Presets;
  int32_t Home = 0;
  TCameraDataPTZOperationSchedule OperationSchedule;
  TCameraDataPTZUsageData Usage;
  TCameraDataPTZLockData Lock;
  TCameraDataPTZPatrolData Patrol;
  TCameraDataPTZAuxiliaryData Auxiliary;
  TCameraDataPTZJoystickAdjust Joystick;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataIOInput {
  std::string InputEvents;
  int32_t PoolingInterval = 0;
  int32_t Timeout = 0;
  TBytes Scheduling;
  bool IgnoreFirstState = false;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataIOOutput {
  std::string Scripts;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataIO {
  TCameraDataIOInput Input;
  TCameraDataIOOutput Output;
  TVirtualIOData VPorts;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- Events, privacy, object links, map icon and extra parameters ----------------------------
// Every event's actions lie behind its prefix followed by "EventActions".

struct TCameraDataEventsCommunicationFailure {
  bool Activate = false;
  int32_t FailureTime = 0;
  bool Retrigger = false;
  TEventActions EventActions;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsCommunicationRestore {
  bool Activate = false;
  bool TriggerOnFailureOnly = false;
  TEventActions EventActions;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsCommunication {
  TCameraDataEventsCommunicationFailure Failure;
  TCameraDataEventsCommunicationRestore Restored;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsRecordingError {
  bool Activate = false;
  int32_t RearmTime = 0;
  TEventActions EventActions;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsRecordingRestored {
  bool Activate = false;
  bool RearmFailure = false;
  TEventActions EventActions;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsRecording {
  TCameraDataEventsRecordingError Failure;
  TCameraDataEventsRecordingRestored Restored;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsMotionDetection {
  bool Activate = false;
  int32_t RearmTime = 0;
  int32_t RearmTimeEmail = 0;
  TEventActions EventActions;
  TBytes Scheduling;
  // The schedule is written before the actions.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsAudioDetectionData {
  bool Activate = false;
  int32_t Threshold = 0;
  double DetectionTime = 0;
  TBytes Scheduling;
  TEventActions EventActions;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsAudioDetection {
  TCameraDataEventsAudioDetectionData High;
  TCameraDataEventsAudioDetectionData Low;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEventsDeviceEvents {
  bool Activate = false;
  TBytes Events;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataEvents {
  TCameraDataEventsCommunication Communication;
  TCameraDataEventsRecording Recording;
  TCameraDataEventsMotionDetection MotionDetection;
  TCameraDataEventsAudioDetection AudioDetection;
  TCameraDataEventsDeviceEvents DeviceEvents;
  // The manual-events text: a packed list "CO:<count>", "EV1:<event>", ... whose events are packed
  // lists "NO:", "DE:", "EA:" (Base64 of the actions' block) and "AC:" (the older alarm-action
  // text), the whole compressed to Base64.
  std::string ManualEvents;

  // What a live-view client gets: the list uncompressed, each event with its name and description
  // only, one "EV" item for each entry LoadManualEvents gave (the unread ones empty).
  std::string MakeLiveViewManualEvents() const;

  // Full: "ManualEvents" as stored, then the subsections; view: "ManualEvents" holding the live-view
  // form only; filters: nothing.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// The count of a manual-events text (its "CO" item), 0 when missing or no number.
int32_t GetManualEventsCount(std::string_view Text);
// Reads the event "EV"+Index. False, leaving Event untouched, when the list has no such item; false
// also when the name is blank (the stored name keeps its blanks) or when its older alarm-action
// text does not convert (the actions are then left cleared). The actions come from "EA" when it
// holds any byte, otherwise from "AC".
bool LoadManualEvent(std::string_view Text, int32_t Index, TManualEvent& Event);
// Reads every event of the text (inflated from Base64 first when Compressed), stopping at the first
// that does not read; the entries after it keep what they held. Events gets one entry per counted
// event. A count below 0, or above the number of items the text holds, is damaged input: no events,
// false.
bool LoadManualEvents(std::string_view Text, TManualEventArray& Events, bool Compressed);

ROAMLENS_ENUM(TCameraPrivacyMaskType, pmOpaque, pmBlurred)
ROAMLENS_ENUM(TCameraPrivacyModeLogic, cpBlock, cpAllow)

struct TCameraDataPrivacyMask {
  std::string Mask;
  TCameraPrivacyMaskType MaskType = TCameraPrivacyMaskType::pmOpaque;
  int32_t BlurFactor = 0;
  std::string Users;
  std::string UserGroups;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPrivacyMode {
  TCameraPrivacyModeLogic Logic = TCameraPrivacyModeLogic::cpBlock;
  bool AutoDeactivate = false;
  int32_t AutoDeactivateTime = 0;
  bool AutoOperationOnPTZUsage = false;
  bool AutoOperationOnPTZPatrol = false;
  std::string UserGroups;
  std::string Users;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataPrivacy {
  TCameraDataPrivacyMask PrivacyMask;
  TCameraDataPrivacyMode PrivacyMode;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataObjectLinks {
  TBytes ObjectLinks;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

struct TCameraDataOperationalMaps {
  std::string IconFilename;
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// The driver's extra parameters, written in every mode.
struct TCameraDataExtraParameters {
  TDeviceDriverExtraParameterDriverArray ExtraParameters;
  void SaveParams(TCommParams& Params, std::string Prefix) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// ---- The whole record ------------------------------------------------------------------------

// One camera: fifteen sections, written and read in this order under their section keys.
struct TCameraData {
  TCameraDataGeneral General;
  TCameraDataMotionDetection MotionDetection;
  TCameraDataAudio Audio;
  TCameraDataImage Image;
  TCameraDataLens Lens;
  TCameraDataStreaming Streaming;
  TCameraDataRecording Recording;
  TCameraDataRights Rights;
  TCameraDataPTZ PTZ;
  TCameraDataIO IO;
  TCameraDataEvents Events;
  TCameraDataPrivacy Privacy;
  TCameraDataObjectLinks ObjectLinks;
  TCameraDataOperationalMaps OperationalMaps;
  TCameraDataExtraParameters ExtraParameters;

  // The block of the record in that mode, under the empty prefix.
  TBytes Serialize(TCameraDataSerializationMode Mode = TCameraDataSerializationMode::cdsFull) const;
  // Reads every section from Data; bytes that are no block read as an empty one (every default)
  // and still answer true. False only when a reader raised (the sections read before keep their
  // new values).
  bool Deserialize(const TBytes& Data);
  // The general section is told whether the camera is viewed through the relay.
  void SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const;
  void ReadParams(TCommParams& Params, std::string Prefix);
};

// One key of the camera record and the kind of its parameter.
struct TCameraDataKey {
  std::string Name;
  TCommParamType Kind = ptInteger;
  bool operator==(const TCameraDataKey&) const = default;
};

// The keys TCameraData::Serialize writes in Mode, in write order, for a camera viewed through the
// relay or not; the blocks of other modules (extra ports and parameters, event actions, virtual
// ports) are listed with the keys their writers give an empty one.
std::vector<TCameraDataKey> ListCameraDataKeys(TCameraDataSerializationMode Mode, bool Relay);

// ---- Status and lists ------------------------------------------------------------------------

ROAMLENS_ENUM(TRecordingOperation, roDoNotRecord, roContinuous, roMotion, roEvent, roEventMotion)
ROAMLENS_ENUM(TEstadoAtivoInativo, toInativo, toAtivo)

// The run-time summary of one camera, under short keys and without modes.
struct TCameraStatusData {
  std::string Name;                 // "NA"
  std::string Description;          // "DE"
  bool Activated = false;           // "AC"
  bool Working = false;             // "WO"
  std::string Model;                // "MO"
  std::string Address;              // "IP"
  int64_t ActiveTime = 0;           // "AT"
  int64_t InactiveTime = 0;         // "IT"
  bool ConfiguredToRecord = false;  // "CR"
  bool WrittingToDisk = false;      // "WD"
  int64_t RecordedVideoFrames = 0;  // "RVF"
  int64_t RecordedAudioFrames = 0;  // "RAF"
  int32_t VideoFPS = 0;             // "FPS"
  int32_t TotalBPS = 0;             // "BPS"
  int32_t RecordedBPS = 0;          // "RBS"
  TBytes Connections;               // "CN"
  TRecordingOperation RecordingScheduling = TRecordingOperation::roDoNotRecord;  // "RS", Integer ordinal
  TEstadoAtivoInativo IOScheduling = TEstadoAtivoInativo::toInativo;             // "IOS", Integer ordinal
  std::array<std::string, 3> IOPortStates;  // "IOP0", "IOP1", "IOP2"
  std::string DeviceEventsStatus;       // "DES"
  std::string SelfHealingEngineStatus;  // "ERS"
  std::string SelfHealingMergerStatus;  // "EMS"
  TBytes SelfHealingDownloadQueue;      // "EDQ"
  int64_t RecordedBytes = 0;            // "RB"
  float RecordingDays = 0;              // "RD"
  float RecordingDaysEstimated = 0;     // "RE"
  int32_t RecordingLimit = 0;           // "RL"
  int64_t UsedDiskSpace = 0;            // "US"
  int32_t RecordingBuffer = 0;          // "BS"

  TBytes Serialize() const;
  // Every key read leniently (the zero value when missing or of another kind); false only when a
  // reader raised.
  bool Deserialize(const TBytes& Data);
};

// Cameras in their stored form, sorted (when sorted) by name ignoring case.
class TCameraDataList : public TSerializableSimpleDataList<TCameraData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TCameraData& Item) const override;
  bool BytesToItem(TCameraData& Item, const TBytes& Data) const override;

protected:
  int Compare(const TCameraData& Left, const TCameraData& Right) const override;
};

// Status records; the list knows no order of them.
class TCameraStatusDataList : public TSerializableSimpleDataList<TCameraStatusData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TCameraStatusData& Item) const override;
  bool BytesToItem(TCameraStatusData& Item, const TBytes& Data) const override;
};

// ---- Commands --------------------------------------------------------------------------------
// Registered so that their frames decode; nothing in this system handles them. Unless a class says
// otherwise its fields travel by the class walk (Booleans and the mode as their names).

class TCommCommandGetCameraData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetCameraData, TCommCommand, Camera, Mode)
  std::string Camera;
  TCameraDataSerializationMode Mode = TCameraDataSerializationMode::cdsFull;
};

// Bytes "Data" (the record in Mode), then the registration result. The mode itself is not sent:
// a loaded command keeps the Mode it was made with.
class TCommCommandCameraData : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandCameraData, TCommCommandRegistrationResult, Data, Mode)
  TCameraData Data;
  TCameraDataSerializationMode Mode = TCameraDataSerializationMode::cdsFull;

  bool SaveParams(TCommParams& Params) const override;
  // The registration result first; "Data" only when that was read.
  bool LoadParams(TCommParams& Params) override;
};

// Bytes "Cameras" (the list's block, compressed), then String "CustomAuditMsg".
class TCommCommandSetCameras : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetCameras, TCommCommand, Cameras, CustomAuditMsg)
  TCameraDataList Cameras;
  std::string CustomAuditMsg;

  bool SaveParams(TCommParams& Params) const override;
  // Bytes that do not inflate read as an empty block; the answer is the list's.
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelCameras : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelCameras, TCommCommand, Cameras, DeleteRecordings, DeleteRecordingsAdminPass,
                   DeleteRecordingsReason)
  std::string Cameras;
  bool DeleteRecordings = false;
  std::string DeleteRecordingsAdminPass;
  std::string DeleteRecordingsReason;
};

class TCommCommandDelCamerasResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelCamerasResponse, TCommCommand, Cameras, OK, ErrorMsg)
  std::string Cameras;
  bool OK = false;
  std::string ErrorMsg;
};

class TCommCommandGetCamerasStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetCamerasStatus, TCommCommand, ShowDeactivated, GroupFilter, Filter)
  bool ShowDeactivated = false;
  std::string GroupFilter;
  std::string Filter;
};

class TCommCommandGetCameraSnapshot : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetCameraSnapshot, TCommCommand, Camera, Width, Height)
  std::string Camera;
  int32_t Width = 0;
  int32_t Height = 0;
};

class TCommCommandCameraSnapshot : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandCameraSnapshot, TCommCommand, Camera, JPEGSnapshot)
  std::string Camera;
  TBytes JPEGSnapshot;  // a JPEG picture
};

class TCommCommandGetCameraPrivacyModeState : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetCameraPrivacyModeState, TCommCommand, Camera)
  std::string Camera;
};

class TCommCommandCameraPrivacyModeState : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandCameraPrivacyModeState, TCommCommand, Camera, State)
  std::string Camera;
  bool State = false;
};

class TCommCommandSetCameraPrivacyModeState : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetCameraPrivacyModeState, TCommCommand, Camera, State)
  std::string Camera;
  bool State = false;
};

class TCommCommandSetCameraPreset : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetCameraPreset, TCommCommand, Camera, VCam, Data)
  std::string Camera;
  int32_t VCam = 0;
  TPreset Data;
};

class TCommCommandSetCameraPresetResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetCameraPresetResponse, TCommCommand, OK, Camera, VCam, Preset)
  bool OK = false;
  std::string Camera;
  int32_t VCam = 0;
  int32_t Preset = 0;
};

class TCommCommandNotifyCameraPTZUsage : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandNotifyCameraPTZUsage, TCommCommand, Camera, InUse)
  std::string Camera;
  bool InUse = false;
};

class TCommCommandGetCameraPTZUsage : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetCameraPTZUsage, TCommCommand, Camera)
  std::string Camera;
};

class TCommCommandCameraPTZUsage : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandCameraPTZUsage, TCommCommand, Camera, InUseByID, InUseBy)
  std::string Camera;
  int32_t InUseByID = 0;
  std::string InUseBy;
};

class TCommCommandCameraPTZOutOfSchedule : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandCameraPTZOutOfSchedule, TCommCommand, Camera)
  std::string Camera;
};

// The module's command classes, in registration order.
using TCameraCommands = TCommandList<
    TCommCommandGetCameraData,
    TCommCommandCameraData,
    TCommCommandSetCameras,
    TCommCommandDelCameras,
    TCommCommandDelCamerasResponse,
    TCommCommandGetCamerasStatus,
    TCommCommandGetCameraSnapshot,
    TCommCommandCameraSnapshot,
    TCommCommandGetCameraPrivacyModeState,
    TCommCommandCameraPrivacyModeState,
    TCommCommandSetCameraPrivacyModeState,
    TCommCommandSetCameraPreset,
    TCommCommandSetCameraPresetResponse,
    TCommCommandNotifyCameraPTZUsage,
    TCommCommandGetCameraPTZUsage,
    TCommCommandCameraPTZUsage,
    TCommCommandCameraPTZOutOfSchedule>;

// Registers the seventeen camera commands, in this order; a second run raises on the first.
void RegisterCameraCommands();

// ---- Default texts ---------------------------------------------------------------------------

// Takes the bookmark descriptions in the active language (the module's language procedure).
void UpdateCameraDefaultTexts();
// Puts RegisterCameraCommands on the command-registration list and subscribes
// UpdateCameraDefaultTexts to language changes, building the texts at once when a language is
// active already; part of the program's start-up registration.
void RegisterCamerasLibraryStartup();

}  // namespace roamlens
