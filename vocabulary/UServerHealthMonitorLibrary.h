#pragma once
// The server's health monitor: events raised when processor or memory use crosses a limit and
// when it returns below it, read and set by administration clients. The service registers these
// commands and handles none of them.

#include <cstdint>

#include "UCommunicationLibrary.h"
#include "UEventActions.h"

namespace roamlens {

// The health monitor settings; travel field by field, so that each set of actions is a block of
// "Actions" Bytes and "Receivers" Bytes (itself "UserGroups" and "Users"). The units of limits,
// durations and intervals are the server's: the record carries plain integers.
struct TServerConfigHealthEvents {
  bool CPUEventEnabled = false;
  bool CPURestoredEventEnabled = false;
  int32_t CPUUsageLimit = 0;
  // How long the limit must be exceeded.
  int32_t CPUMinimumDuration = 0;
  // The shortest time between two processor events.
  int32_t CPURetriggerInterval = 0;
  TEventActions CPUEventActions;
  TEventActions CPURestoredEventActions;
  bool RAMEventEnabled = false;
  bool RAMRestoredEventEnabled = false;
  int32_t RAMUsageLimit = 0;
  TEventActions RAMEventActions;
  TEventActions RAMRestoredEventActions;

  ROAMLENS_FIELDS(CPUEventEnabled, CPURestoredEventEnabled, CPUUsageLimit, CPUMinimumDuration, CPURetriggerInterval,
                  CPUEventActions, CPURestoredEventActions, RAMEventEnabled, RAMRestoredEventEnabled, RAMUsageLimit,
                  RAMEventActions, RAMRestoredEventActions)
};

class TCommCommandGetServerHealthMonitor : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerHealthMonitor, TCommCommand)
};

// Bytes "Data": the settings' block.
class TCommCommandGetServerHealthMonitorResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetServerHealthMonitorResponse, TCommCommand, Data)
  TServerConfigHealthEvents Data;
};

// Bytes "Data": the settings' block.
class TCommCommandSetServerHealthMonitor : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetServerHealthMonitor, TCommCommand, Data)
  TServerConfigHealthEvents Data;
};

// "OK" as the String "True" or "False".
class TCommCommandSetServerHealthMonitorResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandSetServerHealthMonitorResponse, TCommCommandStringOK)
};

using TServerHealthMonitorCommands =
    TCommandList<TCommCommandGetServerHealthMonitor, TCommCommandGetServerHealthMonitorResponse,
                      TCommCommandSetServerHealthMonitor, TCommCommandSetServerHealthMonitorResponse>;

// Registers TServerHealthMonitorCommands.
void RegisterServerHealthMonitorCommands();
// Puts RegisterServerHealthMonitorCommands on the command registration list.
void RegisterServerHealthMonitorLibraryStartup();

}  // namespace roamlens
