#pragma once
// The LPR configuration model: which camera is processed, where and by which engine, with its
// server, edge-server and event sections (record form); the engine configuration object with its
// sensor, image, options and plate-attribute sections (short-key form); the server-wide options,
// the status of a running configuration and the cameras offered for LPR.

#include <cstdint>
#include <memory>
#include <string>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEnumNames.h"
#include "UEventActions.h"
#include "UEventsLibrary.h"
#include "ULPRTypes.h"
#include "URecordDiff.h"
#include "URecordSerialization.h"
#include "USafeStringField.h"
#include "USerializableLists.h"
#include "UTUID.h"
#include "UVideoEncoding.h"

namespace roamlens {

ROAMLENS_ENUM(TLPRSpeedMetric, smKMh, smMPh)
ROAMLENS_ENUM(TLPRConfigurationOptionSaveMode, lsmDatabase, lsmDisk)
ROAMLENS_ENUM(TLPRFeature, rtVehicleManufacturer, rtVehicleModel, rtVehicleType, rtVehicleColor, rtVehicleYear,
              rtPlateColor, rtCountry, rtState, rtReability, rtPlateCode, rtSpeed, rtPlateCoordinates,
              rtVehicleCoordinates)
// The optional recognition results a driver can deliver.
using TLPRFeatures = TEnumSet<TLPRFeature>;

// ---- Configuration record (record form) ------------------------------------------------------

struct TLPRConfigurationServerDataActivationByPreset {
  int32_t Preset = 0;
  ROAMLENS_FIELDS(Preset)
};

struct TLPRConfigurationServerDataActivation {
  TLPRActivationType ActivationType = TLPRActivationType::laNone;
  TLPRConfigurationServerDataActivationByPreset ActivationByPreset;
  ROAMLENS_FIELDS(ActivationType, ActivationByPreset)
};

// Processing on a processing server.
struct TLPRConfigurationServerData {
  std::string MediaProfile;
  std::string Network;
  bool UseSSL = false;
  std::string APIKey;
  TLPREngineType Engine = TLPREngineType::lprNone;
  TLPRConfigurationServerDataActivation Activation;
  ROAMLENS_FIELDS(MediaProfile, Network, UseSSL, APIKey, Engine, Activation)
};

// Processing on an edge device or edge server; the login travels encrypted in the record form.
struct TLPRConfigurationEdgeServerData {
  std::string ServerType;
  std::string Version;
  std::string Address;
  int32_t Port = 0;
  bool UseSSL = false;
  TSafeString User;
  TSafeString Password;
  std::string CameraID;
  ROAMLENS_FIELDS(ServerType, Version, Address, Port, UseSSL, User, Password, CameraID)
};

struct TLPRConfigurationDataEventsCommunicationFailure {
  bool Activate = false;
  int32_t FailureTime = 0;
  bool Retrigger = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, FailureTime, Retrigger, EventActions)
};

struct TLPRConfigurationDataEventsCommunicationRestored {
  bool Activate = false;
  bool TriggerOnFailureOnly = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, TriggerOnFailureOnly, EventActions)
};

struct TLPRConfigurationDataEventsCommunication {
  TLPRConfigurationDataEventsCommunicationFailure Failure;
  TLPRConfigurationDataEventsCommunicationRestored Restored;
  ROAMLENS_FIELDS(Failure, Restored)
};

struct TLPRConfigurationDataEvents {
  TLPRConfigurationDataEventsCommunication Communication;
  ROAMLENS_FIELDS(Communication)
};

// One LPR configuration.
struct TLPRConfigurationData {
  bool Active = false;
  std::string Name;
  std::string Description;
  std::string Camera;
  TLPRProcessingType ProcessingType = TLPRProcessingType::lpNone;
  TLPRConfigurationServerData ServerData;
  TLPRConfigurationEdgeServerData EdgeServerData;
  TBytes EngineData;  // TLPRConfigurationEngineData::Serialize of the engine in ServerData.Engine
  TBytes OperationSchedule;
  std::string SurroundingCameras;
  std::string UserRights;
  std::string UserGroupRights;
  TLPRConfigurationDataEvents Events;
  ROAMLENS_FIELDS(Active, Name, Description, Camera, ProcessingType, ServerData, EdgeServerData, EngineData,
                  OperationSchedule, SurroundingCameras, UserRights, UserGroupRights, Events)

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

class TLPRConfigurationDataList : public TSerializableSimpleDataList<TLPRConfigurationData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// Server-wide LPR options.
struct TLPRConfigurationOptions {
  TLPRConfigurationOptionSaveMode SaveMode = TLPRConfigurationOptionSaveMode::lsmDatabase;
  std::string SaveLocation;
  bool SaveSurroundingCameraImages = false;
  bool ActivateRecordCleaner = false;
  int32_t RecordCleanerDays = 0;
  bool ResizeImages = false;
  int32_t ResizeImagesWidth = 0;
  int32_t ResizeImagesHeight = 0;
  int32_t ImageBuffer = 0;
  TLPRSpeedMetric SpeedMetric = TLPRSpeedMetric::smKMh;
  ROAMLENS_FIELDS(SaveMode, SaveLocation, SaveSurroundingCameraImages, ActivateRecordCleaner, RecordCleanerDays,
                  ResizeImages, ResizeImagesWidth, ResizeImagesHeight, ImageBuffer, SpeedMetric)
};

// The state of one running configuration.
struct TLPRConfigurationStatus {
  std::string Name;
  std::string Description;
  std::string Camera;
  std::string MediaProfile;
  int32_t FPS = 0;
  int64_t ActiveTime = 0;
  int64_t InactiveTime = 0;
  bool Working = false;
  std::string Status;
  std::string Address;
  std::string ProcessingNetwork;
  int32_t LostFrames = 0;
  TLPRServerStatus CurrentServer;
  ROAMLENS_FIELDS(Name, Description, Camera, MediaProfile, FPS, ActiveTime, InactiveTime, Working, Status, Address,
                  ProcessingNetwork, LostFrames, CurrentServer)
};

class TLPRConfigurationStatusList : public TSerializableSimpleDataList<TLPRConfigurationStatus> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// A camera that can be given an LPR configuration.
struct TLPRConfigurationCamera {
  std::string Camera;
  std::string Model;
  std::string Firmware;
  TTUID Group;
  std::string MediaProfiles;
  std::string Presets;
  ROAMLENS_FIELDS(Camera, Model, Firmware, Group, MediaProfiles, Presets)
};

class TLPRConfigurationCameraList : public TSerializableSimpleDataList<TLPRConfigurationCamera> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// ---- Engine configuration sections (short-key form; field tables for the record form) ---------
//
// Each section reads its block over its defaults: a missing or mistyped key keeps the default, a
// nested block falls back to the nested record's current block. Member initialisers are zero (an
// engine configuration is created zeroed); SetDefaults gives the working defaults.

struct TLPRConfigurationEngineDataSensor {
  TLPRSensorType SensorType = TLPRSensorType::lptrVirtual;
  TEventDataArray Events;
  ROAMLENS_FIELDS(SensorType, Events)

  void SetDefaults();
  TBytes Serialize() const;
  // The result of reading the event array; an ordinal that names no sensor type keeps the current one.
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataImageResize {
  bool Activate = false;
  int32_t Width = 0;
  int32_t Height = 0;
  ROAMLENS_FIELDS(Activate, Width, Height)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataImageCropROI {
  bool Activate = false;
  TImageCrop Data;
  ROAMLENS_FIELDS(Activate, Data)

  void SetDefaults();
  TBytes Serialize() const;
  // The result of reading the crop.
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataImage {
  TLPRConfigurationEngineDataImageResize Resize;
  TLPRConfigurationEngineDataImageCropROI Crop;
  TLPRConfigurationEngineDataImageCropROI ROI;
  ROAMLENS_FIELDS(Resize, Crop, ROI)

  void SetDefaults();
  TBytes Serialize() const;
  // Resize, crop, ROI; stops at the first that fails (the rest keeps its defaults).
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataRetriggerPlate {
  int32_t RetriggerHoldoff = 0;
  int32_t RetriggerHoldoffSimilarity = 0;
  ROAMLENS_FIELDS(RetriggerHoldoff, RetriggerHoldoffSimilarity)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataAdvanced {
  int32_t PlateSimilarityRatio = 0;
  int32_t PlateGroupTimeClose = 0;
  int32_t PlateGroupTimeMax = 0;
  int32_t PlatePositionMarginH = 0;
  int32_t PlatePositionMarginV = 0;
  int32_t MotionSensitivity = 0;
  ROAMLENS_FIELDS(PlateSimilarityRatio, PlateGroupTimeClose, PlateGroupTimeMax, PlatePositionMarginH,
                  PlatePositionMarginV, MotionSensitivity)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataOptions {
  bool TriggerUnrecognizedLicensePlates = false;
  TLPRConfigurationEngineDataRetriggerPlate RetriggerPlates;
  TLPRConfigurationEngineDataAdvanced Advanced;
  ROAMLENS_FIELDS(TriggerUnrecognizedLicensePlates, RetriggerPlates, Advanced)

  void SetDefaults();
  TBytes Serialize() const;
  // Retrigger, then advanced; stops at the first that fails.
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataPlateAttributes {
  bool UseCharMask = false;
  std::string CharMask;
  bool CharMaskDiscard = false;
  bool UseCharCount = false;
  int32_t CharCountMin = 0;
  int32_t CharCountMax = 0;
  ROAMLENS_FIELDS(UseCharMask, CharMask, CharMaskDiscard, UseCharCount, CharCountMin, CharCountMax)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The engine configuration: "SNS", "IMG", "OPT", "PAT", then the keys an engine's class adds.
class TLPRConfigurationEngineData {
public:
  TLPRConfigurationEngineData() = default;
  TLPRConfigurationEngineData(const TLPRConfigurationEngineData&) = delete;
  TLPRConfigurationEngineData& operator=(const TLPRConfigurationEngineData&) = delete;
  virtual ~TLPRConfigurationEngineData() = default;

  // The class of the engine (the base class for engines without settings of their own), every
  // section zeroed: the defaults are not applied.
  static std::unique_ptr<TLPRConfigurationEngineData> Create(TLPREngineType EngineType);

  TBytes Serialize() const;
  // Defaults, then the block (bytes that are no block read as an empty one); false when a section
  // fails.
  bool Deserialize(const TBytes& Data);

  virtual void WriteParams(TCommParams& Params) const;
  // The sections in order, each over its current value; false at the first that fails, the later
  // ones keeping their values.
  virtual bool ReadParams(TCommParams& Params);
  virtual void SetDefaults();
  // Deep copy of the sections.
  virtual void Assign(const TLPRConfigurationEngineData& Value);
  // Appends the audit lines of the changes from this configuration to NewData (Diff is not cleared).
  virtual void AnalyzeDiff(const TLPRConfigurationEngineData& NewData, std::string& Diff) const;

  TLPRConfigurationEngineDataSensor Sensor;
  TLPRConfigurationEngineDataImage Image;
  TLPRConfigurationEngineDataOptions Options;
  TLPRConfigurationEngineDataPlateAttributes PlateAttributes;
};

// The audit lines of one record's changes, appended to Diff.
template <class T>
void AppendRecordDiff(const T& OldRecord, const T& NewRecord, std::string& Diff) {
  TRecordDiffDataList list;
  TRecordDiffAnalyser::AnalyseDiff(OldRecord, NewRecord, list);
  Diff += list.MakeAuditComplement();
}

}  // namespace roamlens
