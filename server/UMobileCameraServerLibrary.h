#pragma once
// The one-time library start-up of the process and the ordered table of module start-up procedures
// that it runs.

namespace roamlens {

// Registers every module's start-up procedures on the library start-up list, in the order in which
// the modules start. main() calls it once, before the service runs.
void RegisterLibraryStartupProcedures();

// The one-time library start-up: only the very first call in the process acts (a later call neither
// waits for nor repeats it). It creates the shared timer engine, initializes the XML parser and calls
// the start-up procedures registered so far, in registration order. An exception from a procedure
// leaves at once; the guard stays taken.
void InitializeLibrary();

}  // namespace roamlens
