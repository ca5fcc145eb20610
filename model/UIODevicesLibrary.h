#pragma once
// I/O devices: network boxes with digital inputs and outputs that a surveillance server polls and
// drives. Their configuration record, the run-time status summary with its list, and the command
// set that lists, reads, writes and deletes configurations. The service registers the commands so
// that it can decode them; it keeps no I/O devices itself.

#include <array>
#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommunicationLibrary.h"
#include "UEventActions.h"
#include "UEventCommands.h"
#include "UFieldTable.h"
#include "ULatLng.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"
#include "UTBuffer.h"

namespace roamlens {

// ---- The configuration record ----------------------------------------------------------------

struct TIODeviceDataGeneral {
  std::string Name;
  std::string Description;
  std::string Manufacturer;
  std::string Model;
  std::string Firmware;
  int32_t InputPorts = 0;
  int32_t OutputPorts = 0;
  std::string ConnectionAddress;
  int32_t ConnectionPort = 0;
  TSafeString ConnectionUser;
  TSafeString ConnectionPass;
  bool ConnectionUseSSL = false;
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  bool Activate = false;
};

struct TIODeviceDataIO {
  std::string InputEvents;
  int32_t InputPooling = 0;
  int32_t InputTimeout = 0;
  bool IgnoreFirstState = false;
  std::string OutputActions;
  TVirtualIOData VPorts;
};

// The communication events travel on their own, field by field, in the command that sets them.
struct TIODeviceDataEventsCommunicationFailure {
  bool Activate = false;
  int32_t FailureTime = 0;
  bool Retrigger = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, FailureTime, Retrigger, EventActions)
};

struct TIODeviceDataEventsCommunicationRestored {
  bool Activate = false;
  bool TriggerOnFailureOnly = false;
  TEventActions EventActions;
  ROAMLENS_FIELDS(Activate, TriggerOnFailureOnly, EventActions)
};

struct TIODeviceDataEventsCommunication {
  TIODeviceDataEventsCommunicationFailure Failure;
  TIODeviceDataEventsCommunicationRestored Restored;
  ROAMLENS_FIELDS(Failure, Restored)
};

struct TIODeviceDataEvents {
  TIODeviceDataEventsCommunication Communication;
};

struct TIODeviceDataSchedulings {
  TBytes InputEvents;
};

// One I/O device's configuration, in one flat parameter set with short keys. The credentials are
// written as encrypted configuration values, never in plain text.
struct TIODeviceData {
  TIODeviceDataGeneral General;
  TIODeviceDataIO IO;
  TIODeviceDataEvents Events;
  TIODeviceDataSchedulings Schedulings;

  TBytes Serialize() const;
  // Reads the keys in their order; a required key that is missing or of another kind ends the
  // reading with false, the fields read before it keeping their new values. A plain credential is
  // taken as it is. The failure actions come from "EFEA", or from the older alarm-action text
  // "EFA"; the restoration actions from "CREV" as bytes, or as the older text.
  bool Deserialize(const TBytes& Data);
};

// ---- Status --------------------------------------------------------------------------------

// The run-time summary of one I/O device.
struct TIODeviceStatusData {
  static constexpr int32_t IOPortCount = 3;

  std::string Name;
  std::string Description;
  std::string Model;
  bool Working = false;
  std::string IPAddress;
  int64_t ActiveTime = 0;
  int64_t InactivityTime = 0;
  std::array<std::string, IOPortCount> IOPortStates;  // "IOPort0" ... "IOPort2"
  int32_t SchedulingState = 0;

  TBytes Serialize() const;
  // False when any key is missing or of another kind.
  bool Deserialize(const TBytes& Data);
};

class TIODeviceStatusDataList : public TSerializableSimpleDataList<TIODeviceStatusData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TIODeviceStatusData& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TIODeviceStatusData& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }
};

// ---- Commands ------------------------------------------------------------------------------

class TCommCommandGetIODevicesList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetIODevicesList, TCommCommand)
};

class TCommCommandIODevicesList : public TCommCommandObjectDescriptionList {
  ROAMLENS_COMMAND(TCommCommandIODevicesList, TCommCommandObjectDescriptionList)
};

class TCommCommandGetIODeviceData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetIODeviceData, TCommCommand, Device)
  std::string Device;
};

extern const char* const SIODeviceDataParam;  // "Data"

// Bytes "Data" alone: unlike the camera record command, the registration result is neither
// written nor read; the peers of this command rely on that layout.
class TCommCommandIODeviceData : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandIODeviceData, TCommCommandRegistrationResult, Data)
  TIODeviceData Data;

  bool SaveParams(TCommParams& Params) const override;
  // The record's reading result ("Data" missing reads as an empty block).
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetIODeviceData : public TCommCommandIODeviceData {
  ROAMLENS_COMMAND(TCommCommandSetIODeviceData, TCommCommandIODeviceData)
};

class TCommCommandDelIODevices : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelIODevices, TCommCommand, Devices)
  std::string Devices;
};

class TCommCommandIODeviceOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandIODeviceOK, TCommCommandRegistrationResult)
};

class TCommCommandSetIODevicesActive : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetIODevicesActive, TCommCommand, Devices, Active)
  std::string Devices;
  bool Active = false;
};

class TCommCommandSetIODevicesEventScheduling : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetIODevicesEventScheduling, TCommCommand, Devices, Scheduling)
  std::string Devices;
  TBytes Scheduling;
};

class TCommCommandSetIODevicesCommunicationEvent : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetIODevicesCommunicationEvent, TCommCommand, Devices, EventData)
  std::string Devices;
  TIODeviceDataEventsCommunication EventData;
};

class TCommCommandGetIODevicesStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetIODevicesStatus, TCommCommand)
};

extern const char* const SIODevicesStatusParam;  // "Status"

// Bytes "Status": the list's block, not compressed.
class TCommCommandIODevicesStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandIODevicesStatus, TCommCommand, Status)
  TIODeviceStatusDataList Status;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TIODeviceCommands = TCommandList<
    TCommCommandGetIODevicesList,
    TCommCommandIODevicesList,
    TCommCommandGetIODeviceData,
    TCommCommandIODeviceData,
    TCommCommandSetIODeviceData,
    TCommCommandDelIODevices,
    TCommCommandIODeviceOK,
    TCommCommandSetIODevicesActive,
    TCommCommandSetIODevicesEventScheduling,
    TCommCommandSetIODevicesCommunicationEvent,
    TCommCommandGetIODevicesStatus,
    TCommCommandIODevicesStatus>;

// Registers the twelve I/O device commands, in this order.
void RegisterIODeviceCommands();
// Puts RegisterIODeviceCommands on the command-registration list; part of the program's start-up
// registration.
void RegisterIODevicesLibraryStartup();

}  // namespace roamlens
