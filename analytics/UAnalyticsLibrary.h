#pragma once
// The analytics configuration model and its administration commands: which camera is analysed,
// where and by which engine, with its server, edge-server, option and event sections; the status of
// a running configuration, the cameras offered for analytics and the server-wide analytics options
// (all in the record form); and the commands with which an administration client and the main
// server list, read, write and monitor configurations. The service registers the commands so that
// received frames decode; it sends and handles none of them.

#include <cstdint>
#include <memory>
#include <string>

#include "UAnalyticsTypes.h"
#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "UEventActions.h"
#include "UEventsLibrary.h"
#include "UExceptions.h"
#include "URecordSerialization.h"
#include "URegistrationCommands.h"
#include "USafeStringField.h"
#include "USerializableLists.h"
#include "UTAnalyticsClientsManager.h"
#include "UTUID.h"
#include "UTypesProtocolo.h"
#include "UUsersLibrary.h"

namespace roamlens {

// ---- Configuration record (record form) ------------------------------------------------------
//
// Every record travels field by field: Booleans and enumerations by name, sets as their raw bits,
// nested records (the event actions included) as their own blocks, the edge-server login as
// encrypted configuration values. A new record is all zero, empty and false.

struct TAnalyticsConfigurationDataActivationByPreset {
  int32_t Preset = 0;
  ROAMLENS_FIELDS(Preset)
};

struct TAnalyticsConfigurationDataActivation {
  TAnalyticsActivationType ActivationType = TAnalyticsActivationType::aaNone;
  TAnalyticsConfigurationDataActivationByPreset ActivationByPreset;
  ROAMLENS_FIELDS(ActivationType, ActivationByPreset)
};

// Analysis on the processing servers of an analytics network.
struct TAnalyticsConfigurationServerData {
  std::string MediaProfile;
  std::string Network;
  bool UseSSL = false;
  TAnalyticsEngineType Engine = TAnalyticsEngineType::atNone;
  TAnalyticsConfigurationDataActivation Activation;
  ROAMLENS_FIELDS(MediaProfile, Network, UseSSL, Engine, Activation)
};

// Analysis on the device itself or on an edge server.
struct TAnalyticsConfigurationEdgeServerData {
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

struct TAnalyticsConfigurationDataOptions {
  int32_t MetadataOffset = 0;
  ROAMLENS_FIELDS(MetadataOffset)
};

struct TAnalyticsConfigurationDataEventsCommunicationFailure {
  bool Activate = false;
  int32_t FailureTime = 0;
  bool Retrigger = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, FailureTime, Retrigger, EventActions)
};

struct TAnalyticsConfigurationDataEventsCommunicationRestored {
  bool Activate = false;
  bool TriggerOnFailureOnly = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, TriggerOnFailureOnly, EventActions)
};

struct TAnalyticsConfigurationDataEventsCommunication {
  TAnalyticsConfigurationDataEventsCommunicationFailure Failure;
  TAnalyticsConfigurationDataEventsCommunicationRestored Restored;
  ROAMLENS_FIELDS(Failure, Restored)
};

struct TAnalyticsConfigurationDataEvents {
  TAnalyticsConfigurationDataEventsCommunication Communication;
  ROAMLENS_FIELDS(Communication)
};

// One analytics configuration; commands and status refer to it by Name. ConfigData (the engine
// configuration block) and OperationSchedule are carried unchanged.
struct TAnalyticsConfigurationData {
  bool Active = false;
  std::string Name;
  std::string Description;
  TTUID Group;
  std::string Camera;
  TAnalyticsProcessingType ProcessingType = TAnalyticsProcessingType::apNone;
  TAnalyticsConfigurationServerData ServerData;
  TAnalyticsConfigurationEdgeServerData EdgeServerData;
  TBytes ConfigData;
  TBytes OperationSchedule;
  std::string UserRights;
  std::string UserGroupRights;
  TAnalyticsConfigurationDataOptions Options;
  TAnalyticsConfigurationDataEvents Events;
  ROAMLENS_FIELDS(Active, Name, Description, Group, Camera, ProcessingType, ServerData, EdgeServerData, ConfigData,
                  OperationSchedule, UserRights, UserGroupRights, Options, Events)

  TBytes Serialize() const;
  // Never fails for a missing parameter: every number lies in a nested block, whose result is not
  // consulted.
  bool Deserialize(const TBytes& Data);
};

// The state of one running configuration. A block without "FPS", "ActiveTime", "InactiveTime" or
// "LostFrames" fails.
struct TAnalyticsConfigurationStatus {
  std::string Name;
  std::string Camera;
  std::string Description;
  std::string MediaProfile;
  int32_t FPS = 0;
  int64_t ActiveTime = 0;
  int64_t InactiveTime = 0;
  bool Working = false;
  std::string Status;
  std::string Address;
  std::string ProcessingNetwork;
  int32_t LostFrames = 0;
  TAnalyticsServerStatus CurrentServer;
  ROAMLENS_FIELDS(Name, Camera, Description, MediaProfile, FPS, ActiveTime, InactiveTime, Working, Status, Address,
                  ProcessingNetwork, LostFrames, CurrentServer)
};

// A camera that can be given an analytics configuration; its block never fails.
struct TAnalyticsConfigurationCamera {
  std::string Camera;
  std::string Model;
  std::string Firmware;
  std::string MediaProfiles;
  std::string Presets;
  ROAMLENS_FIELDS(Camera, Model, Firmware, MediaProfiles, Presets)
};

ROAMLENS_ENUM(TAnalyticsConfigurationOptionsEventsSaveMode, asmDatabase, asmDisk)
ROAMLENS_ENUM(TAnalyticsMetaRenderOptionType, mroZones, mroLines, mroCounters, mroObjectBox, mroObjectTrail,
              mroObjectClassification, mroObjectArea, mroObjectSpeed, mroObjectHeight, mroObjectColors,
              mroObjectNonAlarmedObjects, mroObjectFaceBio)
// What is drawn over the video; two bytes of set bits on the wire.
using TAnalyticsMetaRenderOptionTypes = TEnumSet<TAnalyticsMetaRenderOptionType>;

struct TAnalyticsConfigurationOptionsDatabase {
  bool ActivateRecordCleaner = false;
  int32_t RecordCleanerDays = 0;
  ROAMLENS_FIELDS(ActivateRecordCleaner, RecordCleanerDays)
};

struct TAnalyticsConfigurationOptionsEvents {
  TAnalyticsEventTypes SaveSnapshotItems;  // eight bytes of set bits on the wire
  TAnalyticsConfigurationOptionsEventsSaveMode SaveMode = TAnalyticsConfigurationOptionsEventsSaveMode::asmDatabase;
  std::string SaveLocation;
  ROAMLENS_FIELDS(SaveSnapshotItems, SaveMode, SaveLocation)
};

struct TAnalyticsConfigurationOptionsMetaRender {
  TAnalyticsMetaRenderOptionTypes RenderItems;
  ROAMLENS_FIELDS(RenderItems)
};

// The server-wide analytics options.
struct TAnalyticsConfigurationOptions {
  TAnalyticsConfigurationOptionsDatabase Database;
  TAnalyticsConfigurationOptionsEvents Events;
  TAnalyticsConfigurationOptionsMetaRender MetaRender;
  ROAMLENS_FIELDS(Database, Events, MetaRender)
};

// The lists keep insertion order. Loading clears the list, reads "CO" (0 when absent) and the
// items in order; a missing or unreadable item ends the load with false, keeping those before it.
class TAnalyticsConfigurationDataList : public TSerializableSimpleDataList<TAnalyticsConfigurationData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

class TAnalyticsConfigurationStatusList : public TSerializableSimpleDataList<TAnalyticsConfigurationStatus> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

class TAnalyticsConfigurationCameraList : public TSerializableSimpleDataList<TAnalyticsConfigurationCamera> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// ---- The analytics configuration commands ----------------------------------------------------
//
// A class without parameter code of its own sends its fields by the command field table. Lists
// created with the command are held through std::unique_ptr and always present.

extern const char* const SInvalidEventType;  // "Invalid event type"

// A real-time event whose type has no event class.
ROAMLENS_DECLARE_EXCEPTION(EInvalidEventType, Exception);

ROAMLENS_ENUM(TAnalyticsConfigurationRealTimeMonitorResponseCode, amrOk, amrNotFound, amrNoRights)

class TCommCommandGetAnalyticsConfigurationList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfigurationList, TCommCommand, AllRecords)
  bool AllRecords = false;
};

class TCommCommandAnalyticsConfigurationList : public TCommCommandObjectDescriptionList {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationList)
};

class TCommCommandGetAnalyticsConfigurationDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfigurationDataList, TCommCommand, AllRecords)
  bool AllRecords = false;
};

// "List": the list's block, compressed. Bytes that do not inflate read as an empty list.
class TCommCommandAnalyticsConfigurationDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationDataList)
  const std::unique_ptr<TAnalyticsConfigurationDataList> List = std::make_unique<TAnalyticsConfigurationDataList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetAnalyticsConfiguration : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfiguration, TCommCommand, Name, Admin)
  std::string Name;
  bool Admin = false;
};

// "Data", then the Integer "RegistrationError". Reading takes "RegistrationError" first (required,
// a member's ordinal) and reads "Data" only when it did; otherwise Data is left untouched.
class TCommCommandAnalyticsConfiguration : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfiguration)
  TAnalyticsConfigurationData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetAnalyticsConfiguration : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetAnalyticsConfiguration)
  TAnalyticsConfigurationData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelAnalyticsConfigurations : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelAnalyticsConfigurations, TCommCommand, Configurations)
  std::string Configurations;
};

// "RegistrationError" as the member's name.
class TCommCommandAnalyticsConfigurationOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandAnalyticsConfigurationOK, TCommCommandRegistrationResult)
};

class TCommCommandSetAnalyticsConfigurationActive : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationActive, TCommCommand, Active, Configurations)
  bool Active = false;
  std::string Configurations;
};

class TCommCommandSetAnalyticsConfigurationOperationScheduling : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationOperationScheduling, TCommCommand, Configurations, Schedule)
  std::string Configurations;
  TBytes Schedule;
};

class TCommCommandSetAnalyticsConfigurationsOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationsOptions, TCommCommand, AnalyticsConfigurations, Data)
  std::string AnalyticsConfigurations;
  TAnalyticsConfigurationDataOptions Data;
};

class TCommCommandSetAnalyticsConfigurationsEvents : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationsEvents, TCommCommand, AnalyticsConfigurations, Data)
  std::string AnalyticsConfigurations;
  TAnalyticsConfigurationDataEvents Data;
};

class TCommCommandSetAnalyticsConfigurationObjectsRights : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationObjectsRights, TCommCommand, AnalyticsConfigurations,
                   RegistrationAction, ObjectType, Selected)
  std::string AnalyticsConfigurations;
  TTipoAcaoUsers RegistrationAction = TTipoAcaoUsers::tdConceder;
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  std::string Selected;
};

class TCommCommandGetAnalyticsConfigurationStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfigurationStatus, TCommCommand, GroupFilter, Filter)
  std::string GroupFilter;
  std::string Filter;
};

// "StatusList": the list's block, compressed.
class TCommCommandAnalyticsConfigurationStatus : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationStatus)
  const std::unique_ptr<TAnalyticsConfigurationStatusList> StatusList =
      std::make_unique<TAnalyticsConfigurationStatusList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetAnalyticsConfigurationCameraList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfigurationCameraList, TCommCommand)
};

// "Cameras": the list's block, compressed.
class TCommCommandAnalyticsConfigurationCameraList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationCameraList)
  const std::unique_ptr<TAnalyticsConfigurationCameraList> Cameras =
      std::make_unique<TAnalyticsConfigurationCameraList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetAnalyticsConfigurationCameraConnectionData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfigurationCameraConnectionData, TCommCommand, CameraName, MediaProfile)
  std::string CameraName;
  std::string MediaProfile;
};

class TCommCommandAnalyticsConfigurationCameraConnectionData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationCameraConnectionData)
  TCameraConnectionData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetAnalyticsConfigurationRealTimeMonitor : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationRealTimeMonitor, TCommCommand, Name)
  std::string Name;
};

class TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse, TCommCommand, ResponseCode)
  TAnalyticsConfigurationRealTimeMonitorResponseCode ResponseCode =
      TAnalyticsConfigurationRealTimeMonitorResponseCode::amrOk;
};

// "ObjectsList": the list's block, not compressed.
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList)
  const std::unique_ptr<TAnalyticsObjectsList> ObjectsList = std::make_unique<TAnalyticsObjectsList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "CounterList": the list's block.
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList)
  const std::unique_ptr<TAnalyticsCounterList> CounterList = std::make_unique<TAnalyticsCounterList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "ZoneList": the list's block.
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList)
  const std::unique_ptr<TAnalyticsZoneList> ZoneList = std::make_unique<TAnalyticsZoneList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Integer "EventType" (the held event's type) and Bytes "Event" (its block). With no event held
// nothing is written and saving answers false. Reading takes "EventType" (required), frees the held
// event, makes one of that type (a type without an event class fails with "Invalid event type",
// leaving none) and reads "Event" (empty when absent) into it.
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent)
  std::unique_ptr<TAnalyticsEvent> Event;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Value travels as an Integer holding the 32-bit value.
class TCommCommandAnalyticsConfigurationSetCounter : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsConfigurationSetCounter, TCommCommand, Name, ID, Value)
  std::string Name;
  int32_t ID = 0;
  uint32_t Value = 0;
};

class TCommCommandGetAnalyticsNetworkNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsNetworkNames, TCommCommand)
};

// "Networks": the string list's block.
class TCommCommandAnalyticsNetworkNames : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsNetworkNames)
  const std::unique_ptr<TSerializableStringList> Networks = std::make_unique<TSerializableStringList>();

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetAnalyticsConfigurationOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAnalyticsConfigurationOptions, TCommCommand)
};

class TCommCommandSetAnalyticsConfigurationOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAnalyticsConfigurationOptions, TCommCommand, Data)
  TAnalyticsConfigurationOptions Data;
};

class TCommCommandAnalyticsConfigurationOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsConfigurationOptions, TCommCommand, Data)
  TAnalyticsConfigurationOptions Data;
};

class TCommCommandAnalyticsConfigurationOptionsOK : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsConfigurationOptionsOK, TCommCommand)
};

// The module's command classes in registration order; the registration procedure and the tests
// walk this one list.
using TAnalyticsLibraryCommands = TCommandList<
    TCommCommandGetAnalyticsConfigurationList, TCommCommandAnalyticsConfigurationList,
    TCommCommandGetAnalyticsConfigurationDataList, TCommCommandAnalyticsConfigurationDataList,
    TCommCommandGetAnalyticsConfiguration, TCommCommandAnalyticsConfiguration, TCommCommandSetAnalyticsConfiguration,
    TCommCommandDelAnalyticsConfigurations, TCommCommandAnalyticsConfigurationOK,
    TCommCommandSetAnalyticsConfigurationActive, TCommCommandSetAnalyticsConfigurationOperationScheduling,
    TCommCommandSetAnalyticsConfigurationsOptions, TCommCommandSetAnalyticsConfigurationsEvents,
    TCommCommandSetAnalyticsConfigurationObjectsRights, TCommCommandGetAnalyticsConfigurationStatus,
    TCommCommandAnalyticsConfigurationStatus, TCommCommandGetAnalyticsConfigurationCameraList,
    TCommCommandAnalyticsConfigurationCameraList, TCommCommandGetAnalyticsConfigurationCameraConnectionData,
    TCommCommandAnalyticsConfigurationCameraConnectionData, TCommCommandSetAnalyticsConfigurationRealTimeMonitor,
    TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse,
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList,
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList,
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList,
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent, TCommCommandAnalyticsConfigurationSetCounter,
    TCommCommandGetAnalyticsNetworkNames, TCommCommandAnalyticsNetworkNames,
    TCommCommandGetAnalyticsConfigurationOptions, TCommCommandSetAnalyticsConfigurationOptions,
    TCommCommandAnalyticsConfigurationOptions, TCommCommandAnalyticsConfigurationOptionsOK>;

// Registers the classes of TAnalyticsLibraryCommands, in that order.
void RegisterAnalyticsLibraryCommands();
// Puts RegisterAnalyticsLibraryCommands on the command registration list.
void RegisterAnalyticsLibraryStartup();

}  // namespace roamlens
