#pragma once
// The library start-up lists: modules hand their create and destroy procedures to these lists
// from explicit registration functions, and the server's one-time start-up walks the create list.

#include <cstddef>
#include <vector>

namespace roamlens {

// A parameterless procedure without a result (static code; the lists do not own it).
using TLibraryProcedure = void (*)();

// Appends a create procedure; the create list keeps registration order.
void AddLibraryInitialization(TLibraryProcedure Proc);
// Inserts a destroy procedure at the head; the destroy list holds the newest first. Destroy
// procedures are kept but never called: what start-up creates lives until the process ends.
void AddLibraryFinalization(TLibraryProcedure Proc);

// Snapshots of the lists, in the order they hold their entries.
std::vector<TLibraryProcedure> LibraryInitializationList();
std::vector<TLibraryProcedure> LibraryFinalizationList();

// Calls the create procedures registered so far, once each, in registration order. The count is
// taken before the first call: a procedure registered while the walk runs is not called. An
// exception from a procedure leaves at once; the procedures behind it are not called. Running
// the start-up only once per process is the caller's guard, not this walk's.
void CallLibraryInitializationProcedures();

// Empties both lists, so that each test starts from a clean process state.
void ResetLibraryListsForTests();

}  // namespace roamlens
