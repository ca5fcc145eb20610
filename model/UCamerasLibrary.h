#pragma once
// The sections of the camera configuration record: identity and connection, motion detection,
// audio, image, lens, streaming, recording, rights, PTZ and input/output. The record is a parameter format that travels inside
// command blocks and is stored in that form, so every key, type, default and write order is binding.
//
// Key scheme: a section joins its prefix and each field key without a separator, and calls its
// subsections with the prefix followed by the subsection's key ("General" + "Connection" +
// "Address"). Values: enumerations are Integer ordinals (kept unchecked on reading), identifiers
// Bytes of 16, coordinates Single. Every read is lenient: a missing key, or one of another kind,
// gives the tabled default. Writers write only the keys of the given mode; readers read every key.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UDeviceDriverTypes.h"
#include "UEnumNames.h"
#include "UEventCommands.h"
#include "ULatLng.h"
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

// ---- Default texts ---------------------------------------------------------------------------

// Takes the bookmark descriptions in the active language (the module's language procedure).
void UpdateCameraDefaultTexts();
// Subscribes UpdateCameraDefaultTexts to language changes, building the texts at once when a
// language is active already; part of the program's start-up registration.
void RegisterCamerasLibraryStartup();

}  // namespace roamlens
