/*
 * Declares the LPR module's data records and the administration commands that carry them. Plain
 * records list their members in a ROAMLENS_FIELDS table for the record form. Others, among them
 * the engine sections, plate lists, categories, events and recognition records, write and read a
 * short-key block through their own Serialize and Deserialize, some beside a field table.
 * TLPRConfigurationData keeps engine settings as opaque bytes, which an object from
 * TLPRConfigurationEngineData::Create for the chosen engine type reads. Command classes either
 * rely on their field table or override SaveParams and LoadParams, and TLPRCommands fixes the
 * order in which RegisterLPRCommands registers them.
 */
#pragma once
// The LPR configuration model: which camera is processed, where and by which engine, with its
// server, edge-server and event sections (record form); the engine configuration object with its
// sensor, image, options and plate-attribute sections (short-key form); the server-wide options,
// the status of a running configuration and the cameras offered for LPR.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "UEventActions.h"
#include "UEventsLibrary.h"
#include "ULPRTypes.h"
#include "ULatLng.h"
#include "UPlaybackLibrary.h"
#include "URect.h"
#include "URegistrationCommands.h"
#include "UStringArrays.h"
#include "USystemObjectsLibrary.h"
#include "UTypesProtocolo.h"
#include "UUsersLibrary.h"
#include "URecordDiff.h"
#include "URecordSerialization.h"
#include "USafeStringField.h"
#include "USerializableLists.h"
#include "UTUID.h"
#include "UVideoEncoding.h"

namespace roamlens {

// The members of these ROAMLENS_ENUM declarations keep their listed order; where a block stores an
// enum by ordinal, as the comments below describe for several fields, inserting a member in the
// middle shifts every later one.
ROAMLENS_ENUM(TLPRSpeedMetric, smKMh, smMPh)
ROAMLENS_ENUM(TLPRConfigurationOptionSaveMode, lsmDatabase, lsmDisk)
ROAMLENS_ENUM(TLPRFeature, rtVehicleManufacturer, rtVehicleModel, rtVehicleType, rtVehicleColor, rtVehicleYear,
              rtPlateColor, rtCountry, rtState, rtReability, rtPlateCode, rtSpeed, rtPlateCoordinates,
              rtVehicleCoordinates)
// The optional recognition results a driver can deliver.
using TLPRFeatures = TEnumSet<TLPRFeature>;

// ---- Configuration record (record form) ------------------------------------------------------

struct TLPRConfigurationServerDataActivationByPreset {
  // Preset number of the activation section, 0 until set.
  int32_t Preset = 0;
  // A member is part of the record form only when it appears in this field table, so a new field
  // has to be added here as well as declared.
  ROAMLENS_FIELDS(Preset)
};

// ActivationType starts at laNone; ActivationByPreset is a member whatever type is chosen, so its
// preset stays in the record when the type is switched away and back.
struct TLPRConfigurationServerDataActivation {
  TLPRActivationType ActivationType = TLPRActivationType::laNone;
  TLPRConfigurationServerDataActivationByPreset ActivationByPreset;
  ROAMLENS_FIELDS(ActivationType, ActivationByPreset)
};

// Processing on a processing server.
struct TLPRConfigurationServerData {
  // MediaProfile names a profile as a plain string, the same form in which TLPRConfigurationCamera
  // lists a camera's MediaProfiles and TLPRConfigurationStatus reports its MediaProfile.
  std::string MediaProfile;
  std::string Network;
  bool UseSSL = false;
  // APIKey is a plain std::string, unlike the edge-server login, which uses TSafeString.
  std::string APIKey;
  // TLPRConfigurationData::EngineData is the serialized configuration of this engine, so choosing
  // another engine type calls for a new block written by an object from
  // TLPRConfigurationEngineData::Create for that type.
  TLPREngineType Engine = TLPREngineType::lprNone;
  TLPRConfigurationServerDataActivation Activation;
  ROAMLENS_FIELDS(MediaProfile, Network, UseSSL, APIKey, Engine, Activation)
};

// Processing on an edge device or edge server; the login travels encrypted in the record form.
struct TLPRConfigurationEdgeServerData {
  // ServerType and Version are free strings; no enum restricts their values.
  std::string ServerType;
  std::string Version;
  std::string Address;
  // Port starts at 0; the record itself checks no range, and UseSSL is a separate switch.
  int32_t Port = 0;
  bool UseSSL = false;
  // Only User and Password use TSafeString in this struct.
  TSafeString User;
  TSafeString Password;
  std::string CameraID;
  ROAMLENS_FIELDS(ServerType, Version, Address, Port, UseSSL, User, Password, CameraID)
};

struct TLPRConfigurationDataEventsCommunicationFailure {
  // Activate switches the failure event; while it is false the other three fields are still stored
  // and carried in the record form.
  bool Activate = false;
  // FailureTime has no unit fixed in this header; 0 is its starting value.
  int32_t FailureTime = 0;
  bool Retrigger = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, FailureTime, Retrigger, EventActions)
};

struct TLPRConfigurationDataEventsCommunicationRestored {
  // TriggerOnFailureOnly starts false and is a switch of its own, apart from this section's
  // Activate and the failure section's Activate.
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

// The whole events section can also travel alone in TCommCommandSetLPRConfigurationsEvents, which
// names its target configurations in one string.
struct TLPRConfigurationDataEvents {
  TLPRConfigurationDataEventsCommunication Communication;
  ROAMLENS_FIELDS(Communication)
};

// One LPR configuration.
struct TLPRConfigurationData {
  // Active is false for a new record; TCommCommandSetLPRConfigurationActive carries an Active
  // value together with a Configurations string.
  bool Active = false;
  std::string Name;
  std::string Description;
  std::string Camera;
  // ProcessingType starts at lpNone; ServerData and EdgeServerData are both members whatever it
  // says, so switching the type keeps the other section's values.
  TLPRProcessingType ProcessingType = TLPRProcessingType::lpNone;
  TLPRConfigurationServerData ServerData;
  TLPRConfigurationEdgeServerData EdgeServerData;
  TBytes EngineData;  // TLPRConfigurationEngineData::Serialize of the engine in ServerData.Engine
  // OperationSchedule is opaque bytes; TCommCommandSetLPRConfigurationOperationScheduling carries
  // a Schedule in the same TBytes form together with a Configurations string.
  TBytes OperationSchedule;
  // SurroundingCameras, UserRights and UserGroupRights are each kept as one string, not as a list
  // type.
  std::string SurroundingCameras;
  std::string UserRights;
  std::string UserGroupRights;
  TLPRConfigurationDataEvents Events;
  // EngineData is listed here as raw bytes, so the record form carries the engine sections without
  // reading their keys.
  ROAMLENS_FIELDS(Active, Name, Description, Camera, ProcessingType, ServerData, EdgeServerData, EngineData,
                  OperationSchedule, SurroundingCameras, UserRights, UserGroupRights, Events)

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Inherits every constructor of the list base and overrides no item conversion, so items go
// through the base's own handling.
class TLPRConfigurationDataList : public TSerializableSimpleDataList<TLPRConfigurationData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// Server-wide LPR options.
struct TLPRConfigurationOptions {
  // SaveMode starts at lsmDatabase; SaveLocation is stored whatever the mode.
  TLPRConfigurationOptionSaveMode SaveMode = TLPRConfigurationOptionSaveMode::lsmDatabase;
  std::string SaveLocation;
  bool SaveSurroundingCameraImages = false;
  // RecordCleanerDays and the two resize sizes start at 0 and are stored even while their switches
  // are off.
  bool ActivateRecordCleaner = false;
  int32_t RecordCleanerDays = 0;
  bool ResizeImages = false;
  int32_t ResizeImagesWidth = 0;
  int32_t ResizeImagesHeight = 0;
  int32_t ImageBuffer = 0;
  // SpeedMetric starts at smKMh; TCommCommandServerLPRSpeedMetricConfig carries a value of the
  // same enum on its own.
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
  // ActiveTime and InactiveTime are int64, unlike the int32 counters of this record; their unit is
  // not fixed here.
  int64_t ActiveTime = 0;
  int64_t InactiveTime = 0;
  // Working is a flag kept apart from the Status text; this record derives neither from the other.
  bool Working = false;
  std::string Status;
  std::string Address;
  std::string ProcessingNetwork;
  int32_t LostFrames = 0;
  // CurrentServer is a nested TLPRServerStatus, the last entry of the field table.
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
  // One row of the camera list, in which MediaProfiles and Presets each pack all of a camera's
  // entries into one string.
  std::string Camera;
  std::string Model;
  std::string Firmware;
  // Group is a TTUID, while cameras in this header are named by strings.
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
  // Activate switches resizing; Width and Height are kept even while it is off.
  bool Activate = false;
  int32_t Width = 0;
  int32_t Height = 0;
  ROAMLENS_FIELDS(Activate, Width, Height)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// This one type serves both the Crop and the ROI of TLPRConfigurationEngineDataImage, so a change
// to it changes both sections and both their blocks.
struct TLPRConfigurationEngineDataImageCropROI {
  bool Activate = false;
  // Data holds the TImageCrop geometry next to the Activate switch.
  TImageCrop Data;
  ROAMLENS_FIELDS(Activate, Data)

  void SetDefaults();
  TBytes Serialize() const;
  // The result of reading the crop.
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataImage {
  // The member order matches the read order: Resize, then Crop, then ROI, so a failure in Crop
  // leaves ROI at its defaults.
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
  // Both holdoff values are int32 with no unit fixed here, 0 from the initialisers until
  // SetDefaults runs.
  int32_t RetriggerHoldoff = 0;
  int32_t RetriggerHoldoffSimilarity = 0;
  ROAMLENS_FIELDS(RetriggerHoldoff, RetriggerHoldoffSimilarity)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TLPRConfigurationEngineDataAdvanced {
  // Six int32 tuning values, each 0 from the initialisers; SetDefaults gives their working values.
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
  // TriggerUnrecognizedLicensePlates sits beside the two nested sections;
  // TCommCommandSetLPRConfigurationsEngineOptions carries this whole struct for the configurations
  // it names.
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
  // The mask rule and the count rule each have their own Use switch, so CharMask and the count
  // bounds are kept while switched off.
  bool UseCharMask = false;
  std::string CharMask;
  bool CharMaskDiscard = false;
  bool UseCharCount = false;
  // CharCountMin and CharCountMax are separate fields; this struct does not compare them with each
  // other.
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
  // Copying is deleted, so the base and every engine subclass are copied through Assign, which
  // copies the sections.
  TLPRConfigurationEngineData() = default;
  TLPRConfigurationEngineData(const TLPRConfigurationEngineData&) = delete;
  TLPRConfigurationEngineData& operator=(const TLPRConfigurationEngineData&) = delete;
  // The virtual destructor lets the unique_ptr returned by Create delete an engine subclass
  // through a base pointer.
  virtual ~TLPRConfigurationEngineData() = default;

  // The class of the engine (the base class for engines without settings of their own), every
  // section zeroed: the defaults are not applied.
  static std::unique_ptr<TLPRConfigurationEngineData> Create(TLPREngineType EngineType);

  TBytes Serialize() const;
  // Defaults, then the block (bytes that are no block read as an empty one); false when a section
  // fails.
  bool Deserialize(const TBytes& Data);

  // An engine class overrides WriteParams and ReadParams to add its own keys after SNS, IMG, OPT
  // and PAT.
  virtual void WriteParams(TCommParams& Params) const;
  // The sections in order, each over its current value; false at the first that fails, the later
  // ones keeping their values.
  virtual bool ReadParams(TCommParams& Params);
  // SetDefaults is virtual so an engine class can give its own settings defaults along with the
  // four sections.
  virtual void SetDefaults();
  // Deep copy of the sections.
  virtual void Assign(const TLPRConfigurationEngineData& Value);
  // Appends the audit lines of the changes from this configuration to NewData (Diff is not cleared).
  virtual void AnalyzeDiff(const TLPRConfigurationEngineData& NewData, std::string& Diff) const;

  // The four sections are public members; the bulk commands that carry the options or the plate
  // attributes use the same section types.
  TLPRConfigurationEngineDataSensor Sensor;
  TLPRConfigurationEngineDataImage Image;
  TLPRConfigurationEngineDataOptions Options;
  TLPRConfigurationEngineDataPlateAttributes PlateAttributes;
};

// The audit lines of one record's changes, appended to Diff.
template <class T>
void AppendRecordDiff(const T& OldRecord, const T& NewRecord, std::string& Diff) {
  // The changes are gathered in a fresh TRecordDiffDataList for each call, so nothing from an
  // earlier call is left in it; only Diff accumulates.
  TRecordDiffDataList list;
  // Both records are of the same type T and are compared by TRecordDiffAnalyser.
  TRecordDiffAnalyser::AnalyseDiff(OldRecord, NewRecord, list);
  // The audit text is appended with +=, so whatever Diff already held is kept in front of it.
  Diff += list.MakeAuditComplement();
}

// ---- Plate lists, registered plates, plate categories and plate import ------------------------

// Caps on counts announced by a received block: a larger (or negative) count is refused before
// anything is sized.
constexpr int32_t MaxLPRPlateCategories = 65536;
// With both caps at 65536, a block announcing 65537 entries, or -1, is refused, while 65536 itself
// is accepted.
constexpr int32_t MaxLPRRealtimePlateLists = 65536;

// One plate list. Its block carries the plates and masks only when written with the all flag.
struct TLPRListData {
  // Lists are named by strings: TCommCommandGetLPRList and TCommCommandDelLPRLists refer to them
  // through Name and Lists strings.
  std::string Name;
  std::string Description;
  int32_t Color = 65280;
  // LicensePlates and Masks are left out of a block written without the all flag, so such a block
  // reads back without them.
  TSerializableStringArray LicensePlates;
  TSerializableStringArray Masks;

  void SetDefaults();
  TBytes Serialize(bool All) const;
  // "CR" is required; "LP" and "MA" are read only when present.
  bool Deserialize(const TBytes& Data);
};

// Plate lists; the all flag decides whether items are written with their plates and masks, and is
// kept for later writes of the list form.
class TLPRListDataList : public TSerializableSimpleDataList<TLPRListData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  using TSerializableSimpleDataList::Serialize;
  // All is the flag ItemToBytes passes to each item; it starts false, so the list is written
  // without plates or masks until Serialize(true) stores true. The using-declaration above keeps
  // the base Serialize callable beside the new overload.
  bool All = false;

  // Stores All in the flag and returns the list form.
  TBytes Serialize(bool AAll);
  // The list form with items written under the given flag; the stored flag is left alone.
  TBytes SerializeWith(bool AAll) const;
  // Each item is written with the stored All rather than a per-call flag, so a Serialize(AAll)
  // call changes what later base serializations of this list contain.
  TBytes ItemToBytes(const TLPRListData& Item) const override { return Item.Serialize(All); }
  // Reading needs no flag, since an item block with or without plates and masks is accepted.
  bool BytesToItem(TLPRListData& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }
};

struct TLPRPlateData {
  // TCommCommandGetLPRPlate asks for a plate by a LicensePlate string of the same form.
  std::string LicensePlate;
  std::string Owner;
  std::string Remarks;
  // ActivateExpiration switches the date range; both dates are kept even while it is false.
  bool ActivateExpiration = false;
  TDateTime ExpirationStartDate;
  TDateTime ExpirationEndDate;
  ROAMLENS_FIELDS(LicensePlate, Owner, Remarks, ActivateExpiration, ExpirationStartDate, ExpirationEndDate)

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

class TLPRPlateDataList : public TSerializableSimpleDataList<TLPRPlateData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

struct TLPRPlateImportFromFileData {
  // Pairs one plate with the list names given for it in the import.
  TLPRPlateData PlateData;
  TSerializableStringArray Lists;

  TBytes Serialize() const;
  // "Lists" is read only after "PlateData" read.
  bool Deserialize(const TBytes& Data);
};

// Overrides the item conversion with the item's own Serialize and Deserialize instead of the
// base's handling.
class TLPRPlateImportFromFileList : public TSerializableSimpleDataList<TLPRPlateImportFromFileData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TLPRPlateImportFromFileData& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TLPRPlateImportFromFileData& Item, const TBytes& Data) const override {
    return Item.Deserialize(Data);
  }
};

// How a category code is cut out of a plate; its keys carry a prefix the caller gives.
struct TLPRPlateCategoryAdvanced {
  bool ActivatePlateCodeExtraction = false;
  // Both start at 1 from the initialisers; Deserialize reads over the values Clear sets, not over
  // these.
  int32_t PlateCodeStartPos = 1;
  int32_t PlateCodeCharCount = 1;

  void Clear();
  // Writes into a caller's TCommParams under Prefix instead of returning bytes, so several
  // categories can put their advanced keys into one params object under different prefixes.
  void Serialize(const std::string& Prefix, TCommParams& Params) const;
  // Clear, then the three keys over the cleared values.
  void Deserialize(const std::string& Prefix, TCommParams& Params);
};

struct TLPRPlateCategoryData {
  std::string ID;
  std::string Value;
  TLPRPlateCategoryAdvanced Advanced;

  TBytes Serialize() const;
  // "ID" and "Value" are required.
  bool Deserialize(const TBytes& Data);
};

struct TLPRPlateCategoryGroupData {
  std::string Name;
  std::string Description;
  // Categories is a vector sized from CategoryCount on read, which is why the count is capped
  // first.
  std::vector<TLPRPlateCategoryData> Categories;

  TBytes Serialize() const;
  // "Name" and "Description" are required; "CategoryCount" (0 when absent) must lie within
  // 0..MaxLPRPlateCategories; a missing category key leaves its entry empty.
  bool Deserialize(const TBytes& Data);
};

struct TSetLPRCategoryToPlateData {
  // The whole struct travels in the field table of TCommCommandSetLPRCategoryToPlate, together
  // with a ClientID.
  int32_t RecordCode = 0;
  std::string LicensePlateID;
  std::string CategoryText;
  std::string GroupName;
  std::string GroupDescription;
  ROAMLENS_FIELDS(RecordCode, LicensePlateID, CategoryText, GroupName, GroupDescription)
};

// ---- LPR events and recognition records ------------------------------------------------------

ROAMLENS_ENUM(TLPREventLogic, lelTriggerWhenFound, lelTriggerWhenNotFound)
ROAMLENS_ENUM(TLPREventPlateExpirationLogic, exlTriggerAllPlates, exlTriggerOnlyNotExpiredPlates,
              exlTriggerOnlyExpiredPlates)

struct TLPREventBridge {
  // Two separate switches; Expression is kept even while TriggerOnExpression is off.
  bool TriggerOnSuccess = false;
  bool TriggerOnExpression = false;
  std::string Expression;
  ROAMLENS_FIELDS(TriggerOnSuccess, TriggerOnExpression, Expression)

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TLPREventData {
  std::string Name;
  std::string Description;
  // LPRConfigurations and LPRLists name configurations and plate lists by string.
  TSerializableStringArray LPRConfigurations;
  TSerializableStringArray LPRLists;
  TLPREventLogic EventLogic = TLPREventLogic::lelTriggerWhenFound;
  bool DoNotTriggerRepeatedPlates = false;
  // The two numeric companions start at 1 rather than 0 and are stored whatever their switches
  // say.
  int32_t DoNotTriggerRepeatedPlatesSeconds = 1;
  bool TriggerOverSpeed = false;
  int32_t TriggerOverSpeedValue = 1;
  TLPREventPlateExpirationLogic PlateExpirationLogic = TLPREventPlateExpirationLogic::exlTriggerAllPlates;
  TLPRReliability MinimumReliability = TLPRReliability::ccNone;
  TLPREventBridge LPRBridge;
  // Schedule is opaque bytes, the same TBytes form as a configuration's OperationSchedule.
  TBytes Schedule;
  TEventActions EventActions;
  // Activate is the one switch in this struct that starts true; TCommCommandLPREventActivate
  // carries an Activate value with an Events string.
  bool Activate = true;

  // The constructor runs SetDefaults after the member initialisers, so SetDefaults gives a new
  // event its real starting values.
  TLPREventData() { SetDefaults(); }
  void SetDefaults();
  TBytes Serialize() const;
  // Every key over the defaults; an ordinal that names no member keeps the default.
  bool Deserialize(const TBytes& Data);
};

struct TLPRDBData {
  // TCommCommandLPRQueryLicensePlateData asks for a recognition by an int32 Code.
  int32_t Code = 0;
  TDateTime DateTime;
  std::string LicensePlateCode;
  std::string LicensePlate;
  std::string Camera;
  // LicensePlateMetadata and JPEGImage are opaque bytes; JPEGImagePresent is a separate flag, so
  // its value is not derived from whether JPEGImage is empty.
  TBytes LicensePlateMetadata;
  TBytes JPEGImage;
  bool JPEGImagePresent = false;
  std::string LPRConfiguration;
  std::string Country;
  int32_t PlateColor = 0;
  int32_t BackgroundColor = 0;
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  std::string Category;
  // PlateLists is one string here, while TLPRRealtimeMonitorData carries plate lists as a vector
  // of key/value pairs.
  std::string PlateLists;
  std::string LPRBridgeData;
  std::string PlateOwner;
  std::string PlateRemarks;
  // Speed is int32 here and float in TLPRRealtimeMonitorData, so a realtime speed copied into this
  // field loses its fraction.
  int32_t Speed = 0;
  std::string VehicleType;
  std::string VehicleModel;
  std::string Manufacturer;
  int32_t VehicleColor = 0;
  std::string VehicleYear;

  TBytes Serialize() const;
  // The numbers are required; a missing one fails, the fields read before it keeping their values.
  bool Deserialize(const TBytes& Data);
};

struct TLPRRealtimeMonitorPlateList {
  std::string Key;
  int32_t Value = 0;
  ROAMLENS_FIELDS(Key, Value)
};

struct TLPRRealtimeMonitorData {
  TDateTime DateTime;
  std::string LicensePlateID;
  std::string LicensePlate;
  std::string Reliability;
  std::string CameraName;
  TRect PlateLocation;
  std::string PlateOwner;
  std::string PlateRemarks;
  TBytes JPEGImage;
  std::string Country;
  int32_t PlateColor = 0;
  int32_t BackgroundColor = 0;
  std::string CategoryGroupName;
  std::string Category;
  int32_t RecordCode = 0;
  // Speed is a float here, unlike the int32 Speed of TLPRDBData.
  float Speed = 0.0f;
  std::string LPRBridgeData;
  std::vector<TLPRRealtimeMonitorPlateList> PlateLists;
  std::string VehicleType;
  std::string Manufacturer;
  std::string VehicleModel;
  std::string VehicleYear;
  int32_t VehicleColor = 0;
  // Coordinates is one TLatLngValues member, in place of the separate Latitude and Longitude of
  // TLPRDBData.
  TLatLngValues Coordinates;
  ROAMLENS_FIELDS(DateTime, LicensePlateID, LicensePlate, Reliability, CameraName, PlateLocation, PlateOwner,
                  PlateRemarks, JPEGImage, Country, PlateColor, BackgroundColor, CategoryGroupName, Category,
                  RecordCode, Speed, LPRBridgeData, PlateLists, VehicleType, Manufacturer, VehicleModel,
                  VehicleYear, VehicleColor, Coordinates)

  // The record form; the plate rectangle and the plate-list pairs go through the record's callback.
  TBytes Serialize() const;
  // "PlateListsCount" (0 when absent) must lie within 0..MaxLPRRealtimePlateLists.
  bool Deserialize(const TBytes& Data);
};

// ---- LPR zones --------------------------------------------------------------------------------

ROAMLENS_ENUM(TLPRZoneHistoryReason, hrNormalOpen, hrNormalClose, hrAutoCloseByConflict, hrAutoCloseByMissing,
              hrAutoCloseByOptionRemoveAfterTime)
ROAMLENS_ENUM(TLPRZoneSubscribeResult, srSuccess, srNotFound)

struct TLPRZoneMovementDB {
  // RecordIN and RecordOUT of a zone stay both use this movement type.
  TDateTime DateTime;
  int32_t LPRRecordNumber = 0;
  TTUID Camera;
  TLatLngValue CameraLatitude;
  TLatLngValue CameraLongitude;
  std::string LPRConfiguration;
  ROAMLENS_FIELDS(DateTime, LPRRecordNumber, Camera, CameraLatitude, CameraLongitude, LPRConfiguration)
};

struct TLPRZoneDB {
  int32_t RecordINCode = 0;
  TTUID TUID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  TLPRZoneHistoryReason Reason = TLPRZoneHistoryReason::hrNormalOpen;
  TLPRZoneMovementDB RecordIN;
  TLPRZoneMovementDB RecordOUT;
  ROAMLENS_FIELDS(RecordINCode, TUID, LicensePlateCode, LicensePlate, Reason, RecordIN, RecordOUT)
};

// Stays of plates in a zone, kept sorted from construction (plate code and plate, ascending).
class TLPRZoneDBList : public TSerializableSimpleDataList<TLPRZoneDB> {
public:
  // SortField and SortType are read by Compare; they start at sfLicensePlate and stAsc.
  enum class TSortField { sfLicensePlate, sfDateTimeIN, sfDateTimeOUT };
  enum class TSortType { stAsc, stDesc };

  // SetSorted(true) in the constructor makes the base keep items in Compare order from the first
  // insertion on.
  TLPRZoneDBList() { SetSorted(true); }

  TSortField SortField = TSortField::sfLicensePlate;
  TSortType SortType = TSortType::stAsc;

protected:
  // Protected hook for the sorted base list; callers order the list through SortField and
  // SortType.
  int Compare(const TLPRZoneDB& Left, const TLPRZoneDB& Right) const override;
};

struct TLPRZoneStatistics {
  int32_t VehicleCount = 0;
  int32_t TodayEntries = 0;
  int32_t TodayExits = 0;
  int32_t AvailableSpaces = 0;
  int32_t OccupationAverageCars = 0;
  // OccupationAverageSecs is the one unsigned field; the other counts are int32.
  uint32_t OccupationAverageSecs = 0;
  ROAMLENS_FIELDS(VehicleCount, TodayEntries, TodayExits, AvailableSpaces, OccupationAverageCars,
                  OccupationAverageSecs)

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TLPRZoneRemovePlateFromZoneData {
  TTUID ZoneID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  // KeepHistory travels with the request, and TCommCommandLPRZoneDeleteFromZoneOK carries the same
  // struct, DateTime included.
  bool KeepHistory = false;
  TDateTime DateTime;
  ROAMLENS_FIELDS(ZoneID, LicensePlateCode, LicensePlate, KeepHistory, DateTime)
};

struct TLPRZoneAddPlateToZoneData {
  // The same plate identity and time as the remove request, without KeepHistory.
  TTUID ZoneID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  TDateTime DateTime;
  ROAMLENS_FIELDS(ZoneID, LicensePlateCode, LicensePlate, DateTime)
};

// ---- The LPR administration commands ---------------------------------------------------------
//
// The service registers these so that it can decode them; it sends and handles none of them. A
// class without parameter code of its own sends its fields by the command field table; a result
// reply with code of its own sends "RegistrationError" as an Integer after its own parameters and
// reads it first.

ROAMLENS_ENUM(TLPRConfigurationRealTimeMonitorResponseCode, lmrOk, lmrNotFound, lmrNoRights)
ROAMLENS_ENUM(TLPRPlateCategoryRegistrationStatus, crOK, crErrorSaving, crErrorDeleting, crDuplicatedID, crNoRights)

class TCommCommandGetLPRConfigurationList : public TCommCommand {
  // Field-table form: AllRecords is the one field added to the base's, with no parameter code of
  // its own.
  ROAMLENS_COMMAND(TCommCommandGetLPRConfigurationList, TCommCommand, AllRecords)
  bool AllRecords = false;
};

class TCommCommandLPRConfigurationList : public TCommCommandObjectDescriptionList {
  // Adds only its name; the description list and its parameters come from
  // TCommCommandObjectDescriptionList.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfigurationList)
};

class TCommCommandGetLPRConfigurationDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRConfigurationDataList, TCommCommand, AllRecords)
  bool AllRecords = false;
};

// The list goes through this class's own SaveParams and LoadParams rather than a field table.
class TCommCommandLPRConfigurationDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfigurationDataList)
  TLPRConfigurationDataList List;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetLPRConfiguration : public TCommCommand {
  // Name picks the configuration; Admin is a flag sent with it.
  ROAMLENS_COMMAND(TCommCommandGetLPRConfiguration, TCommCommand, Name, Admin)
  std::string Name;
  bool Admin = false;
};

// Carries the full TLPRConfigurationData, EngineData bytes included.
class TCommCommandLPRConfiguration : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfiguration)
  TLPRConfigurationData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The same Data type as TCommCommandLPRConfiguration, but on a plain TCommCommand, so no
// RegistrationError goes with it.
class TCommCommandSetLPRConfiguration : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetLPRConfiguration)
  TLPRConfigurationData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelLPRConfigurations : public TCommCommand {
  // Configurations names the configurations in a single string.
  ROAMLENS_COMMAND(TCommCommandDelLPRConfigurations, TCommCommand, Configurations)
  std::string Configurations;
};

class TCommCommandLPRConfigurationOK : public TCommCommandRegistrationResult {
  // Adds no field of its own, so the command is the base's registration result alone.
  ROAMLENS_COMMAND(TCommCommandLPRConfigurationOK, TCommCommandRegistrationResult)
};

class TCommCommandSetLPRConfigurationActive : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationActive, TCommCommand, Active, Configurations)
  bool Active = false;
  std::string Configurations;
};

class TCommCommandSetLPRConfigurationOperationScheduling : public TCommCommand {
  // Schedule is TBytes in the field table, the same form as
  // TLPRConfigurationData::OperationSchedule.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationOperationScheduling, TCommCommand, Configurations, Schedule)
  std::string Configurations;
  TBytes Schedule;
};

class TCommCommandSetLPRConfigurationObjectsRights : public TCommCommand {
  // RegistrationAction starts at tdConceder and ObjectType at soUnknown; Selected is one string.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationObjectsRights, TCommCommand, LPRConfigurations, RegistrationAction, ObjectType, Selected)
  std::string LPRConfigurations;
  TTipoAcaoUsers RegistrationAction = TTipoAcaoUsers::tdConceder;
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  std::string Selected;
};

class TCommCommandGetLPRConfigurationStatus : public TCommCommand {
  // No fields of its own: the request carries only its name and the base's fields.
  ROAMLENS_COMMAND(TCommCommandGetLPRConfigurationStatus, TCommCommand)
};

class TCommCommandLPRConfigurationStatus : public TCommCommand {
  // StatusList goes through this class's own SaveParams and LoadParams.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfigurationStatus)
  TLPRConfigurationStatusList StatusList;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetLPRConfigurationCameraList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRConfigurationCameraList, TCommCommand)
};

class TCommCommandLPRConfigurationCameraList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfigurationCameraList)
  TLPRConfigurationCameraList Cameras;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetLPRConfigurationCameraConnectionData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRConfigurationCameraConnectionData, TCommCommand, CameraName, MediaProfile)
  std::string CameraName;
  std::string MediaProfile;
};

class TCommCommandLPRConfigurationCameraConnectionData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfigurationCameraConnectionData)
  TCameraConnectionData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetLPRConfigurationRealTimeMonitor : public TCommCommand {
  // Name picks the configuration; the two commands that follow carry the response code and the
  // realtime data.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationRealTimeMonitor, TCommCommand, Name)
  std::string Name;
};

class TCommCommandSetLPRConfigurationRealTimeMonitorResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationRealTimeMonitorResponse, TCommCommand, ResponseCode)
  TLPRConfigurationRealTimeMonitorResponseCode ResponseCode = TLPRConfigurationRealTimeMonitorResponseCode::lmrOk;
};

class TCommCommandLPRConfigurationRealTimeMonitorData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRConfigurationRealTimeMonitorData)
  TLPRRealtimeMonitorData Data;
  // Update and QueryingData are flags sent alongside Data by this class's own parameter code.
  bool Update = false;
  bool QueryingData = false;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetLPRNetworkNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRNetworkNames, TCommCommand)
};

class TCommCommandLPRNetworkNames : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRNetworkNames)
  TSerializableStringList Networks;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRQuerySearchComplete : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRQuerySearchComplete, TCommCommand)
};

class TCommCommandLPRQueryLicensePlateData : public TCommCommand {
  // Code names the stored recognition; the five SurroundingCamera fields ask for and size images
  // from surrounding cameras, with the resize type starting at rsFull.
  ROAMLENS_COMMAND(TCommCommandLPRQueryLicensePlateData, TCommCommand, Code, SurroundingCameraImages, SurroundingCameraResizeType, SurroundingCameraWidth, SurroundingCameraHeight, SurroundingCameraQuality)
  int32_t Code = 0;
  bool SurroundingCameraImages = false;
  TPlaybackSnapshotResizeType SurroundingCameraResizeType = TPlaybackSnapshotResizeType::rsFull;
  int32_t SurroundingCameraWidth = 0;
  int32_t SurroundingCameraHeight = 0;
  int32_t SurroundingCameraQuality = 0;
};

class TCommCommandLPRQueryLicensePlateDataResponse : public TCommCommand {
  // Answers with the recognition, its plate data, the plate lists and surrounding-camera snapshots
  // together; Lists is a TLPRListDataList, so its stored All flag decides whether each list is
  // written with its plates and masks.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRQueryLicensePlateDataResponse)
  std::string ServerID;
  TLPRDBData Data;
  TLPRPlateData PlateData;
  TLPRListDataList Lists;
  TPlaybackSnapshotResponseList SurroundingCameras;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRQueryLicensePlateDataError : public TCommCommand {
  // ServerID is the one field, a string also carried by the response command.
  ROAMLENS_COMMAND(TCommCommandLPRQueryLicensePlateDataError, TCommCommand, ServerID)
  std::string ServerID;
};

class TCommCommandDelLPRLists : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelLPRLists, TCommCommand, Lists)
  std::string Lists;
};

// Sends one TLPRListData through this class's own parameter code.
class TCommCommandSetLPRList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetLPRList)
  TLPRListData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetLPRListList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRListList, TCommCommand)
};

class TCommCommandLPRListList : public TCommCommandObjectDescriptionList {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRListList)
};

class TCommCommandGetLPRList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRList, TCommCommand, Name)
  std::string Name;
};

class TCommCommandLPRList : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRList)
  TLPRListData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRListOK : public TCommCommandRegistrationResult {
  // ClientID is the one field added to the registration result; TCommCommandLPRListAddLicensePlate
  // carries an int32 ClientID as well.
  ROAMLENS_COMMAND(TCommCommandLPRListOK, TCommCommandRegistrationResult, ClientID)
  int32_t ClientID = 0;
};

// One plate, the names of the lists it concerns, and a ClientID.
class TCommCommandLPRListAddLicensePlate : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRListAddLicensePlate)
  int32_t ClientID = 0;
  std::string LicensePlate;
  TSerializableStringArray Lists;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The same plate and list names as the add command, without a ClientID.
class TCommCommandLPRListRemoveLicensePlate : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRListRemoveLicensePlate)
  std::string LicensePlate;
  TSerializableStringArray Lists;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetLPRConfigurationOptions : public TCommCommand {
  // The whole server-wide options record travels as one field-table entry.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationOptions, TCommCommand, Data)
  TLPRConfigurationOptions Data;
};

class TCommCommandGetLPRListLicensePlates : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRListLicensePlates, TCommCommand, List)
  std::string List;
};

// LicensePlates is a TSerializableStringList, unlike the TSerializableStringArray members of the
// plate-list records.
class TCommCommandLPRListLicensePlates : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRListLicensePlates)
  TSerializableStringList LicensePlates;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetLPRConfigurationOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRConfigurationOptions, TCommCommand)
};

class TCommCommandLPRConfigurationOptions : public TCommCommand {
  // The same Data field as TCommCommandSetLPRConfigurationOptions; the two differ by name.
  ROAMLENS_COMMAND(TCommCommandLPRConfigurationOptions, TCommCommand, Data)
  TLPRConfigurationOptions Data;
};

class TCommCommandLPRConfigurationOptionsOK : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRConfigurationOptionsOK, TCommCommand)
};

class TCommCommandGetLPREvents : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPREvents, TCommCommand)
};

class TCommCommandLPREvents : public TCommCommandObjectDescriptionList {
  // Adds only its name; the event descriptions come from TCommCommandObjectDescriptionList.
  ROAMLENS_COMMAND_NAME(TCommCommandLPREvents)
};

class TCommCommandGetLPREvent : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPREvent, TCommCommand, Name)
  std::string Name;
};

class TCommCommandSetLPREvent : public TCommCommand {
  // Data is a TLPREventData, whose constructor gives a new command object the event defaults
  // before LoadParams reads into it.
  ROAMLENS_COMMAND_NAME(TCommCommandSetLPREvent)
  TLPREventData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPREvent : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandLPREvent)
  TLPREventData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelLPREvents : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelLPREvents, TCommCommand, Events)
  std::string Events;
};

class TCommCommandLPREventOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandLPREventOK, TCommCommandRegistrationResult)
};

class TCommCommandGetLPRPlateNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRPlateNames, TCommCommand)
};

class TCommCommandLPRPlateNames : public TCommCommand {
  // Plates is a single string rather than a list type.
  ROAMLENS_COMMAND(TCommCommandLPRPlateNames, TCommCommand, Plates)
  std::string Plates;
};

class TCommCommandGetLPRPlatesDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRPlatesDataList, TCommCommand)
};

class TCommCommandGetLPRPlate : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRPlate, TCommCommand, LicensePlate)
  std::string LicensePlate;
};

class TCommCommandLPRPlate : public TCommCommandRegistrationResult {
  // Plate data plus the names of lists that hold it, sent as a registration result.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRPlate)
  TLPRPlateData Data;
  TSerializableStringArray LPRLists;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetLPRPlate : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetLPRPlate)
  int32_t ClientID = 0;
  TLPRPlateData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRPlateImportFromFile : public TCommCommand {
  // Data is a TLPRPlateImportFromFileList, whose items convert through their own Serialize and
  // Deserialize.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRPlateImportFromFile)
  TLPRPlateImportFromFileList Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRPlatesDataList : public TCommCommand {
  // TLPRPlateDataList keeps the base item handling, unlike the import list.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRPlatesDataList)
  TLPRPlateDataList Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelLPRPlates : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelLPRPlates, TCommCommand, LicensePlates)
  std::string LicensePlates;
};

class TCommCommandGetLPRPlateCategoryGroupByCategoryText : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRPlateCategoryGroupByCategoryText, TCommCommand, CategoryText)
  std::string CategoryText;
};

class TCommCommandLPRPlateCategoryGroupByCategoryText : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRPlateCategoryGroupByCategoryText, TCommCommand, GroupName, GroupDescription)
  std::string GroupName;
  std::string GroupDescription;
};

class TCommCommandLPRPlateOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandLPRPlateOK, TCommCommandRegistrationResult, ClientID)
  int32_t ClientID = 0;
};

class TCommCommandGetLPRPlateCategoryGroups : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRPlateCategoryGroups, TCommCommand)
};

class TCommCommandLPRPlateCategoryGroups : public TCommCommandObjectDescriptionList {
  // Adds only its name; the group descriptions come from TCommCommandObjectDescriptionList.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRPlateCategoryGroups)
};

class TCommCommandGetLPRPlateCategoryGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetLPRPlateCategoryGroup, TCommCommand, Name)
  std::string Name;
};

class TCommCommandLPRPlateCategoryGroup : public TCommCommandRegistrationResult {
  // The group goes through this class's own parameter code, and its Deserialize caps CategoryCount
  // before the Categories vector is sized.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRPlateCategoryGroup)
  TLPRPlateCategoryGroupData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetLPRPlateCategoryGroup : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetLPRPlateCategoryGroup)
  TLPRPlateCategoryGroupData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelLPRPlateCategoryGroups : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelLPRPlateCategoryGroups, TCommCommand, Names)
  std::string Names;
};

class TCommCommandLPRPlateCategoryGroupOK : public TCommCommand {
  // A plain TCommCommand with its own status enum in place of a registration result; DuplicatedID
  // and DuplicatedIDCategory are sent whatever RegistrationStatus holds.
  ROAMLENS_COMMAND(TCommCommandLPRPlateCategoryGroupOK, TCommCommand, ClientID, RegistrationStatus, DuplicatedID, DuplicatedIDCategory)
  int32_t ClientID = 0;
  TLPRPlateCategoryRegistrationStatus RegistrationStatus = TLPRPlateCategoryRegistrationStatus::crOK;
  std::string DuplicatedID;
  std::string DuplicatedIDCategory;
};

class TCommCommandSetLPRCategoryToPlate : public TCommCommand {
  // Data is the nested TSetLPRCategoryToPlateData, sent as a whole through the field table.
  ROAMLENS_COMMAND(TCommCommandSetLPRCategoryToPlate, TCommCommand, ClientID, Data)
  int32_t ClientID = 0;
  TSetLPRCategoryToPlateData Data;
};

class TCommCommandModifyRecognizedLPRPlate : public TCommCommand {
  // The OK command below carries the same three fields plus a Result.
  ROAMLENS_COMMAND(TCommCommandModifyRecognizedLPRPlate, TCommCommand, Code, OldPlate, NewPlate)
  int32_t Code = 0;
  std::string OldPlate;
  std::string NewPlate;
};

class TCommCommandModifyRecognizedLPRPlateOK : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandModifyRecognizedLPRPlateOK, TCommCommand, Code, OldPlate, NewPlate, Result)
  int32_t Code = 0;
  std::string OldPlate;
  std::string NewPlate;
  // The class does not derive from TCommCommandRegistrationResult, so it carries the error as its
  // own field, starting at reNone.
  TRegistrationError Result = reNone;
};

class TCommCommandServerLPRSpeedMetricConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandServerLPRSpeedMetricConfig, TCommCommand, LPRSpeedMetric)
  TLPRSpeedMetric LPRSpeedMetric = TLPRSpeedMetric::smKMh;
};

class TCommCommandSetLPRConfigurationsEvents : public TCommCommand {
  // Sends one events section for the configurations named in LPRConfigurations.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationsEvents, TCommCommand, LPRConfigurations, Data)
  std::string LPRConfigurations;
  TLPRConfigurationDataEvents Data;
};

class TCommCommandSetLPRConfigurationsEnginePlateAttributes : public TCommCommand {
  // The same shape as the events command, with the plate-attributes section as Data.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationsEnginePlateAttributes, TCommCommand, LPRConfigurations, Data)
  std::string LPRConfigurations;
  TLPRConfigurationEngineDataPlateAttributes Data;
};

class TCommCommandSetLPRConfigurationsEngineOptions : public TCommCommand {
  // The same shape again, with the engine options section as Data.
  ROAMLENS_COMMAND(TCommCommandSetLPRConfigurationsEngineOptions, TCommCommand, LPRConfigurations, Data)
  std::string LPRConfigurations;
  TLPRConfigurationEngineDataOptions Data;
};

class TCommCommandLPRZoneSubscribe : public TCommCommand {
  // Subscribes by zone TUID; the response carries the zone's stays and statistics.
  ROAMLENS_COMMAND(TCommCommandLPRZoneSubscribe, TCommCommand, TUID)
  TTUID TUID;
};

class TCommCommandLPRZoneSubscribeResponse : public TCommCommand {
  // PlateList is a TLPRZoneDBList, already sorted from construction, so a received list is built
  // into an ordered object.
  ROAMLENS_COMMAND_NAME(TCommCommandLPRZoneSubscribeResponse)
  TLPRZoneSubscribeResult SubscribeResult = TLPRZoneSubscribeResult::srSuccess;
  TLPRZoneDBList PlateList;
  TLPRZoneStatistics Statistics;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRZoneGroupSubscribe : public TCommCommand {
  // The same shape as the zone subscription, addressed to a zone group.
  ROAMLENS_COMMAND(TCommCommandLPRZoneGroupSubscribe, TCommCommand, TUID)
  TTUID TUID;
};

class TCommCommandLPRZoneGroupSubscribeResponse : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRZoneGroupSubscribeResponse)
  TLPRZoneSubscribeResult SubscribeResult = TLPRZoneSubscribeResult::srSuccess;
  TLPRZoneDBList PlateList;
  TLPRZoneStatistics Statistics;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRZoneVehicleIn : public TCommCommand {
  // Carries one whole stay record as its Data field.
  ROAMLENS_COMMAND(TCommCommandLPRZoneVehicleIn, TCommCommand, Data)
  TLPRZoneDB Data;
};

class TCommCommandLPRZoneVehicleOut : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRZoneVehicleOut, TCommCommand, Data)
  TLPRZoneDB Data;
};

class TCommCommandLPRZoneStatistics : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRZoneStatistics, TCommCommand, Data)
  TLPRZoneStatistics Data;
};

class TCommCommandLPRZoneDeleteFromZone : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRZoneDeleteFromZone, TCommCommand, Data)
  TLPRZoneRemovePlateFromZoneData Data;
};

class TCommCommandLPRZoneDeleteFromZoneOK : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRZoneDeleteFromZoneOK, TCommCommand, Data)
  TLPRZoneRemovePlateFromZoneData Data;
};

class TCommCommandLPRZoneAddToZone : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRZoneAddToZone, TCommCommand, Data)
  TLPRZoneAddPlateToZoneData Data;
};

class TCommCommandLPRZoneAddToZoneOK : public TCommCommand {
  // No fields beyond the base's.
  ROAMLENS_COMMAND(TCommCommandLPRZoneAddToZoneOK, TCommCommand)
};

class TCommCommandLPRZoneOK : public TCommCommandRegistrationResult {
  // Adds no field, so the reply is the base's registration result alone.
  ROAMLENS_COMMAND(TCommCommandLPRZoneOK, TCommCommandRegistrationResult)
};

class TCommCommandLPRZoneGroupOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandLPRZoneGroupOK, TCommCommandRegistrationResult)
};

class TCommCommandLPREventActivate : public TCommCommand {
  // Activate is one value for all the events named in the Events string.
  ROAMLENS_COMMAND(TCommCommandLPREventActivate, TCommCommand, Activate, Events)
  bool Activate = false;
  std::string Events;
};

// The module's command classes, in registration order.
using TLPRCommands = TCommandList<
    TCommCommandGetLPRConfigurationList,
    TCommCommandLPRConfigurationList,
    TCommCommandGetLPRConfigurationDataList,
    TCommCommandLPRConfigurationDataList,
    TCommCommandGetLPRConfiguration,
    TCommCommandLPRConfiguration,
    TCommCommandSetLPRConfiguration,
    TCommCommandDelLPRConfigurations,
    TCommCommandLPRConfigurationOK,
    TCommCommandSetLPRConfigurationActive,
    TCommCommandSetLPRConfigurationOperationScheduling,
    TCommCommandSetLPRConfigurationObjectsRights,
    TCommCommandGetLPRConfigurationStatus,
    TCommCommandLPRConfigurationStatus,
    TCommCommandGetLPRConfigurationCameraList,
    TCommCommandLPRConfigurationCameraList,
    TCommCommandGetLPRConfigurationCameraConnectionData,
    TCommCommandLPRConfigurationCameraConnectionData,
    TCommCommandSetLPRConfigurationRealTimeMonitor,
    TCommCommandSetLPRConfigurationRealTimeMonitorResponse,
    TCommCommandLPRConfigurationRealTimeMonitorData,
    TCommCommandGetLPRNetworkNames,
    TCommCommandLPRNetworkNames,
    TCommCommandLPRQuerySearchComplete,
    TCommCommandLPRQueryLicensePlateData,
    TCommCommandLPRQueryLicensePlateDataResponse,
    TCommCommandLPRQueryLicensePlateDataError,
    TCommCommandDelLPRLists,
    TCommCommandSetLPRList,
    TCommCommandGetLPRListList,
    TCommCommandLPRListList,
    TCommCommandGetLPRList,
    TCommCommandLPRList,
    TCommCommandLPRListOK,
    TCommCommandLPRListAddLicensePlate,
    TCommCommandLPRListRemoveLicensePlate,
    TCommCommandSetLPRConfigurationOptions,
    TCommCommandGetLPRListLicensePlates,
    TCommCommandLPRListLicensePlates,
    TCommCommandGetLPRConfigurationOptions,
    TCommCommandLPRConfigurationOptions,
    TCommCommandLPRConfigurationOptionsOK,
    TCommCommandGetLPREvents,
    TCommCommandLPREvents,
    TCommCommandGetLPREvent,
    TCommCommandSetLPREvent,
    TCommCommandLPREvent,
    TCommCommandDelLPREvents,
    TCommCommandLPREventOK,
    TCommCommandGetLPRPlateNames,
    TCommCommandLPRPlateNames,
    TCommCommandGetLPRPlatesDataList,
    TCommCommandGetLPRPlate,
    TCommCommandLPRPlate,
    TCommCommandSetLPRPlate,
    TCommCommandLPRPlateImportFromFile,
    TCommCommandLPRPlatesDataList,
    TCommCommandDelLPRPlates,
    TCommCommandGetLPRPlateCategoryGroupByCategoryText,
    TCommCommandLPRPlateCategoryGroupByCategoryText,
    TCommCommandLPRPlateOK,
    TCommCommandGetLPRPlateCategoryGroups,
    TCommCommandLPRPlateCategoryGroups,
    TCommCommandGetLPRPlateCategoryGroup,
    TCommCommandLPRPlateCategoryGroup,
    TCommCommandSetLPRPlateCategoryGroup,
    TCommCommandDelLPRPlateCategoryGroups,
    TCommCommandLPRPlateCategoryGroupOK,
    TCommCommandSetLPRCategoryToPlate,
    TCommCommandModifyRecognizedLPRPlate,
    TCommCommandModifyRecognizedLPRPlateOK,
    TCommCommandServerLPRSpeedMetricConfig,
    TCommCommandSetLPRConfigurationsEvents,
    TCommCommandSetLPRConfigurationsEnginePlateAttributes,
    TCommCommandSetLPRConfigurationsEngineOptions,
    TCommCommandLPRZoneSubscribe,
    TCommCommandLPRZoneSubscribeResponse,
    TCommCommandLPRZoneGroupSubscribe,
    TCommCommandLPRZoneGroupSubscribeResponse,
    TCommCommandLPRZoneVehicleIn,
    TCommCommandLPRZoneVehicleOut,
    TCommCommandLPRZoneStatistics,
    TCommCommandLPRZoneDeleteFromZone,
    TCommCommandLPRZoneDeleteFromZoneOK,
    TCommCommandLPRZoneAddToZone,
    TCommCommandLPRZoneAddToZoneOK,
    TCommCommandLPRZoneOK,
    TCommCommandLPRZoneGroupOK,
    TCommCommandLPREventActivate>;

// Registers the 89 command classes above, in that order.
void RegisterLPRCommands();
// Puts RegisterLPRCommands on the command registration list.
void RegisterLPRLibraryStartup();

}  // namespace roamlens
