/*
 * Registers the four health monitor command classes, directly or through the registration list.
 */
#include "UServerHealthMonitorLibrary.h"

namespace roamlens {

void RegisterServerHealthMonitorCommands() { TServerHealthMonitorCommands::Register(); }

void RegisterServerHealthMonitorLibraryStartup() { AddCommandRegistrationProc(RegisterServerHealthMonitorCommands); }

}  // namespace roamlens
