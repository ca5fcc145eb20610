/*
 * Queues the registration procedure for the module's single trigger command.
 */
#include "UGlobalEventsLibrary.h"

namespace roamlens {

void RegisterGlobalEventsCommands() { TGlobalEventsCommands::Register(); }

void RegisterGlobalEventsLibraryStartup() { AddCommandRegistrationProc(RegisterGlobalEventsCommands); }

}  // namespace roamlens
