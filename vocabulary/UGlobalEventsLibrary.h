#pragma once
// Global events: the command that triggers one by its identifier. The service registers it and
// does not handle it.

#include "UCommunicationLibrary.h"
#include "UTUID.h"

namespace roamlens {

// String "Event": the global event's identifier in its text form.
class TCommCommandTriggerGlobalEvent : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandTriggerGlobalEvent, TCommCommand, Event)
  TTUID Event;
};

using TGlobalEventsCommands = TCommandList<TCommCommandTriggerGlobalEvent>;

// Registers TGlobalEventsCommands.
void RegisterGlobalEventsCommands();
// Puts RegisterGlobalEventsCommands on the command registration list.
void RegisterGlobalEventsLibraryStartup();

}  // namespace roamlens
