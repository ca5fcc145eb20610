#pragma once
// The service's own command vocabulary: login and keep-alive, the device registry, the configuration
// and the status, with the two records only the status carries. The name of each class is its name
// on the wire.

#include <cstdint>
#include <string>

#include "UCommunicationLibrary.h"
#include "UMobileCameraServerConfig.h"
#include "UMobileDevicesManager.h"
#include "URecordSerialization.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"

namespace roamlens {

extern const char* const SMCSDataParam;               // "Data"
extern const char* const SMCSConfigParam;             // "Config"
extern const char* const SMCSStatusParam;             // "Status"
extern const char* const SMCSDeviceConnectionsParam;  // "DeviceConnections"

// What the status reports of the stream server as a whole.
struct TMobileCameraServerStatus {
  int32_t DeviceConnections = 0;  // device connections on the stream server
  int32_t DeviceTraffic = 0;      // their receive rates summed, bytes per second
  ROAMLENS_FIELDS(DeviceConnections, DeviceTraffic)

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// One stream connection as the status lists it.
struct TMobileCameraServerDeviceConnectionInfo {
  int32_t ID = 0;               // position in the stream server's list at the time of the query
  std::string Device;           // empty until a login or a frame named the device
  std::string Address;          // the device's IP address
  int32_t Traffic = 0;          // receive rate, bytes per second
  uint32_t ConnectionTime = 0;  // whole seconds since the connection was accepted
  ROAMLENS_FIELDS(ID, Device, Address, Traffic, ConnectionTime)
};

// The stream connections of a status reply.
class TMobileCameraServerDeviceConnectionInfoList
    : public TSerializableSimpleDataList<TMobileCameraServerDeviceConnectionInfo> {
public:
  // The sum of the entries' Traffic (0 for an empty list), held to the Integer range.
  int32_t TotalTraffic() const;
};

// Sent by the service on connect: log in against this nonce with this version banner.
class TCommCommandMCSLoginRequired : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSLoginRequired, TCommCommand, NOnce, Version)
  TCommCommandMCSLoginRequired() = default;
  TCommCommandMCSLoginRequired(std::string ANOnce, std::string AVersion)
      : NOnce(std::move(ANOnce)), Version(std::move(AVersion)) {}

  std::string NOnce;
  std::string Version;
};

// The client's login: its own nonce, the digest and its version banner.
class TCommCommandMCSLogin : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSLogin, TCommCommand, Username, CNOnce, Auth, Version)
  std::string Username;
  std::string CNOnce;
  std::string Auth;
  std::string Version;
};

class TCommCommandMCSLoginResponse : public TCommCommandOK {
  ROAMLENS_COMMAND_NAME(TCommCommandMCSLoginResponse)
  using TCommCommandOK::TCommCommandOK;
};

class TCommCommandMCSPing : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSPing, TCommCommand)
};

class TCommCommandMCSPong : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSPong, TCommCommand)
};

class TCommCommandMCSGetMobileDeviceList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSGetMobileDeviceList, TCommCommand)
};

class TCommCommandMCSMobileDeviceList : public TCommCommandObjectDescriptionList {
  ROAMLENS_COMMAND_NAME(TCommCommandMCSMobileDeviceList)
};

class TCommCommandMCSGetMobileDevice : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSGetMobileDevice, TCommCommand, Name)
  std::string Name;
};

// One device record with the result of looking it up: Bytes "Data", then Integer "RegistrationError".
class TCommCommandMCSMobileDevice : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandMCSMobileDevice, TCommCommandRegistrationResult, Data)
  TMobileDeviceData Data;

  bool SaveParams(TCommParams& Params) const override;
  // The registration result first; the record only when that was read.
  bool LoadParams(TCommParams& Params) override;
};

// Adds or changes a device: Bytes "Data" only.
class TCommCommandMCSSetMobileDevice : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSSetMobileDevice, TCommCommand, Data)
  TMobileDeviceData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandMCSDelMobileDevice : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSDelMobileDevice, TCommCommand, Name)
  std::string Name;
};

class TCommCommandMCSMobileDeviceResponse : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandMCSMobileDeviceResponse)
};

// Switches the listed devices (names separated by commas) on or off.
class TCommCommandMCSSetMobileDeviceActive : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSSetMobileDeviceActive, TCommCommand, Active, Devices)
  bool Active = false;
  std::string Devices;
};

class TCommCommandMCSGetConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSGetConfig, TCommCommand)
};

// The current configuration, administrator password in plain text included: Bytes "Config".
class TCommCommandMCSConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSConfig, TCommCommand, Config)
  TCommCommandMCSConfig() = default;
  explicit TCommCommandMCSConfig(const TMobileCameraServerConfigData& AConfig) : Config(AConfig) {}

  TMobileCameraServerConfigData Config;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// A configuration to apply: Bytes "Config".
class TCommCommandMCSSetConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSSetConfig, TCommCommand, Config)
  TMobileCameraServerConfigData Config;
  // False after a LoadParams that could not read "Config" whole: such a record is never applied.
  bool ConfigRead = true;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandMCSSetConfigResponse : public TCommCommandOK {
  ROAMLENS_COMMAND_NAME(TCommCommandMCSSetConfigResponse)
  using TCommCommandOK::TCommCommandOK;
};

class TCommCommandMCSResetAdminPassword : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSResetAdminPassword, TCommCommand)
};

class TCommCommandMCSResetAdminPasswordResponse : public TCommCommandOK {
  ROAMLENS_COMMAND_NAME(TCommCommandMCSResetAdminPasswordResponse)
  using TCommCommandOK::TCommCommandOK;
};

class TCommCommandMCSGetStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSGetStatus, TCommCommand)
};

// The status: Bytes "Status" (the record), then Bytes "DeviceConnections" holding the zlib stream of
// the connection list's block.
class TCommCommandMCSStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandMCSStatus, TCommCommand, Status, DeviceConnections)
  TMobileCameraServerStatus Status;
  TMobileCameraServerDeviceConnectionInfoList DeviceConnections;

  bool SaveParams(TCommParams& Params) const override;
  // The list only when the status record was read; the list's result.
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TMCSCommands = TCommandList<
    TCommCommandMCSLoginRequired,
    TCommCommandMCSLogin,
    TCommCommandMCSLoginResponse,
    TCommCommandMCSPing,
    TCommCommandMCSPong,
    TCommCommandMCSGetMobileDeviceList,
    TCommCommandMCSMobileDeviceList,
    TCommCommandMCSGetMobileDevice,
    TCommCommandMCSMobileDevice,
    TCommCommandMCSSetMobileDevice,
    TCommCommandMCSDelMobileDevice,
    TCommCommandMCSMobileDeviceResponse,
    TCommCommandMCSSetMobileDeviceActive,
    TCommCommandMCSGetConfig,
    TCommCommandMCSConfig,
    TCommCommandMCSSetConfig,
    TCommCommandMCSSetConfigResponse,
    TCommCommandMCSResetAdminPassword,
    TCommCommandMCSResetAdminPasswordResponse,
    TCommCommandMCSGetStatus,
    TCommCommandMCSStatus>;

// Registers the 21 classes above, in the order of the protocol's table.
void RegisterMCSCommands();
// Puts RegisterMCSCommands on the command-registration list; part of the program's start-up
// registration, before the library start-up runs.
void RegisterMobileCameraServerCommandsStartup();

}  // namespace roamlens
