#pragma once
// The main server describing itself to its clients: identifier, master/slave role, what a slave
// takes over, optional features, clock, a status snapshot, disk usage per volume, messages to its
// users, manual backup, IP addresses and map settings. The service registers these commands and
// handles none of them.

#include <cstdint>
#include <memory>
#include <string>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "USerializableLists.h"

namespace roamlens {

ROAMLENS_ENUM(TServerMasterSlaveType, msNone, msMaster, msSlave)
ROAMLENS_ENUM(TServerMasterSlaveSyncItemType, msiNone, msiUsers, msiScreenStyles, msiAlertContacts, msiCameraGroups,
              msiLPR, msiOperationalMaps)
// One byte: bit n stands for the member of ordinal n.
using TServerMasterSlaveSyncItemTypes = TEnumSet<TServerMasterSlaveSyncItemType>;
ROAMLENS_ENUM(TSoftwareCPUPlatform, cp32Bit, cp64Bit)
// Information, warning, error.
ROAMLENS_ENUM(TTipoMensagemServidor, tmInformacao, tmAtencao, tmErro)

// The optional features a server offers; travels as sixteen Strings "True"/"False".
struct TServerFeatures {
  bool Maps = false;
  bool GlobalEvents = false;
  bool Analytics = false;
  bool AnalyticsMetadataSearch = false;
  bool LicensePlateRecognition = false;
  bool LPRZones = false;
  bool WebPages = false;
  bool PTZPatrol = false;
  bool PTZLocking = false;
  bool CameraPrivacyMode = false;
  bool ReportAuthentication = false;
  bool Bookmark = false;
  bool Archiving = false;
  bool EdgeRecordingPlayback = false;
  bool OperationalMap = false;
  bool RecordingLock = false;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);

  ROAMLENS_FIELDS(Maps, GlobalEvents, Analytics, AnalyticsMetadataSearch, LicensePlateRecognition, LPRZones, WebPages,
                  PTZPatrol, PTZLocking, CameraPrivacyMode, ReportAuthentication, Bookmark, Archiving,
                  EdgeRecordingPlayback, OperationalMap, RecordingLock)
};

struct TServerInfoVersion {
  std::string Version;
  std::string ReleaseDate;
  std::string ReleaseType;
  std::string ReleasePlatform;
  TSoftwareCPUPlatform Architecture = TSoftwareCPUPlatform::cp32Bit;

  ROAMLENS_FIELDS(Version, ReleaseDate, ReleaseType, ReleasePlatform, Architecture)
};

struct TServerInfoUsage {
  int32_t GlobalCPU = 0;
  int32_t UsedSystemMemory = 0;
  int32_t UsedGlobalMemory = 0;
  int32_t PhysicalMemory = 0;
  int32_t TotalConnections = 0;
  int32_t TotalClients = 0;
  int64_t InputTraffic = 0;
  int64_t OutputTraffic = 0;

  ROAMLENS_FIELDS(GlobalCPU, UsedSystemMemory, UsedGlobalMemory, PhysicalMemory, TotalConnections, TotalClients,
                  InputTraffic, OutputTraffic)
};

struct TServerInfoArchiving {
  bool InProgress = false;
  std::string Camera;

  ROAMLENS_FIELDS(InProgress, Camera)
};

// The status snapshot. Its own block ("UpTime" Cardinal, the two times DateTime, "ServerType" an
// Integer ordinal) is what the server information command carries; the field table is what the
// processing-server command sets send field by field.
struct TServerInfo {
  TServerInfoVersion Version;
  uint32_t UpTime = 0;
  TDateTime LocalDateTime;
  TDateTime UTCDateTime;
  TServerMasterSlaveType ServerType = TServerMasterSlaveType::msNone;
  std::string MasterStatus;
  TServerInfoUsage Usage;
  TServerInfoArchiving Archiving;
  std::string DatabaseStatus;

  TBytes Serialize() const;
  // False when a required value is missing, mistyped or names no server type, or when one of the
  // nested records does not read; Version, Usage and Archiving are read in that order, each only
  // after the one before it succeeded. DatabaseStatus is read in every case.
  bool Deserialize(const TBytes& Data);

  ROAMLENS_FIELDS(Version, UpTime, LocalDateTime, UTCDateTime, ServerType, MasterStatus, Usage, Archiving,
                  DatabaseStatus)
};

// Numbers of days.
struct TServerDiskUsageRecordingsData {
  double Minimum = 0;
  double Maximum = 0;
  double Average = 0;

  ROAMLENS_FIELDS(Minimum, Maximum, Average)
};

struct TServerDiskUsageRecordings {
  int64_t UsedDiskSpace = 0;
  TServerDiskUsageRecordingsData RecordingDays;
  TServerDiskUsageRecordingsData EstRecordingDays;

  ROAMLENS_FIELDS(UsedDiskSpace, RecordingDays, EstRecordingDays)
};

// One volume.
struct TServerDiskUsage {
  std::string VolumeID;
  int64_t VolumeSize = 0;
  int64_t FreeDiskSpace = 0;
  int64_t AllocatedDiskSpace = 0;
  TServerDiskUsageRecordings Recordings;

  ROAMLENS_FIELDS(VolumeID, VolumeSize, FreeDiskSpace, AllocatedDiskSpace, Recordings)
};

struct TSlaveServerConnectionInfo {
  std::string Address;
  std::string ID;

  ROAMLENS_FIELDS(Address, ID)
};

class TServerDiskUsageList : public TSerializableSimpleDataList<TServerDiskUsage> {};
class TSlaveServerConnectionInfoList : public TSerializableSimpleDataList<TSlaveServerConnectionInfo> {};

// ---- Commands ------------------------------------------------------------------------------

class TCommCommandGetServerID : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerID, TCommCommand)
};

class TCommCommandServerID : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandServerID, TCommCommand, ID)
  std::string ID;
};

class TCommCommandGetServerType : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerType, TCommCommand)
};

class TCommCommandServerType : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandServerType, TCommCommand, ServerType, IsFailover)
  TServerMasterSlaveType ServerType = TServerMasterSlaveType::msNone;
  bool IsFailover = false;
};

class TCommCommandGetSlaveServerSyncItems : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetSlaveServerSyncItems, TCommCommand)
};

class TCommCommandSlaveServerSyncItems : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSlaveServerSyncItems, TCommCommand, SyncItems)
  TServerMasterSlaveSyncItemTypes SyncItems;
};

class TCommCommandGetServerFeatures : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerFeatures, TCommCommand)
};

// "Features": the TServerFeatures block.
class TCommCommandServerFeatures : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandServerFeatures)
  TServerFeatures Features;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetServerTime : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerTime, TCommCommand)
};

class TCommCommandServerTime : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandServerTime, TCommCommand, LocalTime, UTCTime)
  TDateTime LocalTime;
  TDateTime UTCTime;
};

class TCommCommandGetServerInfo : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerInfo, TCommCommand)
};

// "Info": the TServerInfo block; "SlaveConnections": the list's block, compressed. The list is read
// only when "Info" was.
class TCommCommandServerInfo : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandServerInfo)
  TServerInfo Info;
  TSlaveServerConnectionInfoList SlaveConnections;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetServerDiskUsage : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerDiskUsage, TCommCommand)
};

// "Usage": the list's block, not compressed.
class TCommCommandServerDiskUsage : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandServerDiskUsage)
  TServerDiskUsageList Usage;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandServerMessage : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandServerMessage, TCommCommand, Title, MessageText, MessageType)
  std::string Title;
  std::string MessageText;
  TTipoMensagemServidor MessageType = TTipoMensagemServidor::tmInformacao;
};

class TCommCommandStartManualSystemBackup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandStartManualSystemBackup, TCommCommand)
};

class TCommCommandManualSystemBackupComplete : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandManualSystemBackupComplete, TCommCommand)
};

class TCommCommandGetServerIPList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerIPList, TCommCommand)
};

// "IPs": the string list's block, not compressed.
class TCommCommandServerIPList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandServerIPList)
  TSerializableStringList IPs;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "APIKey": the key of the map settings.
class TCommCommandServerGMapsConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandServerGMapsConfig, TCommCommand, APIKey)
  std::string APIKey;
};

// The module's command classes, in registration order.
using TServerInfoCommands = TCommandList<
    TCommCommandGetServerID,
    TCommCommandServerID,
    TCommCommandGetServerType,
    TCommCommandServerType,
    TCommCommandGetSlaveServerSyncItems,
    TCommCommandSlaveServerSyncItems,
    TCommCommandGetServerFeatures,
    TCommCommandServerFeatures,
    TCommCommandGetServerTime,
    TCommCommandServerTime,
    TCommCommandGetServerInfo,
    TCommCommandServerInfo,
    TCommCommandGetServerDiskUsage,
    TCommCommandServerDiskUsage,
    TCommCommandServerMessage,
    TCommCommandStartManualSystemBackup,
    TCommCommandManualSystemBackupComplete,
    TCommCommandGetServerIPList,
    TCommCommandServerIPList,
    TCommCommandServerGMapsConfig>;

// Registers the 20 command classes above, in that order.
void RegisterServerInfoCommands();
// Puts RegisterServerInfoCommands on the command registration list.
void RegisterServerInfoLibraryStartup();

}  // namespace roamlens
