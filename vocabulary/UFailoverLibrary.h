#pragma once
// Failover monitors: each watches another server by address and port and runs event actions when
// that server fails and when it comes back. Administration clients list, fetch, store, delete,
// activate and query them; a failover server announces that it started monitoring a server. The
// service registers these commands and handles none of them.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEventActions.h"
#include "ULatLng.h"
#include "URegistrationCommands.h"
#include "USystemObjectsLibrary.h"

namespace roamlens {

// One failover monitor. Its own block carries each set of actions in the event actions' own form
// ("Actions", "ReceiversUserGroups", "ReceiversUsers").
struct TFailoverServerMonitorData {
  bool Active = false;
  // The monitor's unique name.
  std::string Name;
  std::string Description;
  // The watched server.
  std::string Address;
  int32_t Port = 0;
  // Carried as the record holds it: peers send and expect the text itself.
  std::string Password;
  // Synchronize the watched server's objects.
  bool SyncObjs = false;
  TEventActions FailoverActions;
  TEventActions FailbackActions;
  TLatLngValue Latitude;
  TLatLngValue Longitude;

  // Boolean "Active", String "Name", "Description", "Address", Integer "Port", String "Password",
  // Boolean "SyncObjs", Bytes "FailoverActions", "FailbackActions", Single "Latitude",
  // "Longitude". Empty bytes when building the block fails.
  TBytes Serialize() const;
  // Reads "Active" (missing: false), "Name", "Description", "Address" (missing: empty), "Port"
  // (required), "Password" (missing: empty), "SyncObjs" (missing: false), "Latitude" and
  // "Longitude" (required), then the two sets of actions (missing: empty; whether they read does
  // not decide the result). A damaged block reads as one without parameters. False at the first
  // missing required value, the fields read before it keeping their new values.
  bool Deserialize(const TBytes& Data);
};

class TCommCommandGetFailoverServerMonitorList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetFailoverServerMonitorList, TCommCommand)
};

class TCommCommandFailoverServerMonitorList : public TCommCommandObjectDescriptionList {
  ROAMLENS_COMMAND_NAME(TCommCommandFailoverServerMonitorList)
};

class TCommCommandGetFailoverServerMonitor : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetFailoverServerMonitor, TCommCommand, Name)
  std::string Name;
};

// Bytes "Data": the monitor's block; then Integer "RegistrationError", the ordinal. Reading needs
// "RegistrationError" first; the result is then the monitor's reading.
class TCommCommandFailoverServerMonitor : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandFailoverServerMonitor)
  TFailoverServerMonitorData Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Bytes "Data": the monitor's block, whose reading is the result.
class TCommCommandSetFailoverServerMonitor : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetFailoverServerMonitor)
  TFailoverServerMonitorData Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "Monitors": the monitors concerned, carried unchanged.
class TCommCommandDelFailoverServerMonitors : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelFailoverServerMonitors, TCommCommand, Monitors)
  std::string Monitors;
};

// "Active" as the String "True" or "False", then "Monitors", carried unchanged.
class TCommCommandSetFailoverServerMonitorsActive : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetFailoverServerMonitorsActive, TCommCommand, Active, Monitors)
  bool Active = false;
  std::string Monitors;
};

// String "RegistrationError": the member's name.
class TCommCommandFailoverServerMonitorResult : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandFailoverServerMonitorResult, TCommCommandRegistrationResult)
};

class TCommCommandGetFailoverServerMonitorsStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetFailoverServerMonitorsStatus, TCommCommand)
};

class TCommCommandFailoverServerMonitorsStatus : public TCommCommandObjectStatusList {
  ROAMLENS_COMMAND_NAME(TCommCommandFailoverServerMonitorsStatus)
};

// String "ServerID", String "Auth" (carried unchanged), Bytes "Objects": the object list's block,
// compressed. Writing raises what serializing the list raises. Reading takes the two texts
// (missing: empty) and answers the list's reading; a missing "Objects" or one that does not
// inflate loads as an empty list.
class TCommCommandFailoverStartedMonitoringServer : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandFailoverStartedMonitoringServer)
  std::string ServerID;
  std::string Auth;
  TSystemObjectDataList Objects;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

using TFailoverCommands =
    TCommandList<TCommCommandGetFailoverServerMonitorList, TCommCommandFailoverServerMonitorList,
                      TCommCommandGetFailoverServerMonitor, TCommCommandFailoverServerMonitor,
                      TCommCommandSetFailoverServerMonitor, TCommCommandDelFailoverServerMonitors,
                      TCommCommandSetFailoverServerMonitorsActive, TCommCommandFailoverServerMonitorResult,
                      TCommCommandGetFailoverServerMonitorsStatus, TCommCommandFailoverServerMonitorsStatus,
                      TCommCommandFailoverStartedMonitoringServer>;

// Registers TFailoverCommands.
void RegisterFailoverCommands();
// Puts RegisterFailoverCommands on the command registration list.
void RegisterFailoverLibraryStartup();

}  // namespace roamlens
