/*
 * Keeps a registry of command classes sorted by name, so a received command name can be turned
 * into a fresh command object and filled from its parameters. Registration procedures are
 * collected first and run at library initialization. Finalization releases the mapping and then
 * the procedure list.
 */
#include "UCommunicationLibrary.h"

#include "ULibrary.h"
#include "UText.h"

namespace roamlens {

const char* const SCommandPrefix = "Command ";
const char* const SCommandAlreadyRegistered = " already registered";

// A function-local static, so each call returns the same pointer for the life of the process.
TCommCommandClass TCommCommand::ClassRef() {
  static const TCommCommandClassInfo info{ClassName,
                                          []() -> std::unique_ptr<TCommCommand> { return std::make_unique<TCommCommand>(); }};
  return &info;
}

bool TCommCommand::SaveParams(TCommParams& Params) const { return TClassSerialization::SaveClassParams(*this, Params); }

bool TCommCommand::LoadParams(TCommParams& Params) { return TClassSerialization::LoadClassParams(*this, Params); }

TCommParams& TCommCommand::GetParams() {
  // Serializes on first use; a command whose parameter set stays empty is serialized again at
  // every call.
  if (FParams.Count() == 0) SaveParams(FParams);
  return FParams;
}

void TCommCommandMapping::Add(TCommCommandClass CommandClass) {
  const std::string_view name = CommandClass->Name;
  // Binary search for the insertion place: low = -1, high = count.
  ptrdiff_t low = -1;
  ptrdiff_t high = static_cast<ptrdiff_t>(FClasses.size());
  ptrdiff_t index = high;
  bool found = false;
  // Example: with A and C registered, adding B moves low to 0, then high to 1, so B is inserted at
  // index 1.
  while (low < high - 1) {
    const ptrdiff_t middle = (low + high) / 2;
    const int c = AnsiCompareText(FClasses[middle]->Name, name);
    if (c < 0) {
      low = middle;
    } else if (c == 0) {
      index = middle;
      found = true;
      break;
    } else {
      high = middle;
    }
  }
  if (!found) index = high;
  // A name that compares equal to a registered one throws instead of adding a second entry.
  if (index < static_cast<ptrdiff_t>(FClasses.size()) && AnsiCompareText(FClasses[index]->Name, name) == 0)
    throw Exception(SCommandPrefix + std::string(name) + SCommandAlreadyRegistered);
  FClasses.insert(FClasses.begin() + index, CommandClass);
}

TCommCommandClass TCommCommandMapping::LocateCommandClass(std::string_view Command) const {
  ptrdiff_t low = -1;
  ptrdiff_t high = static_cast<ptrdiff_t>(FClasses.size()) - 1;
  // Narrows high to the first entry not below Command; an empty list leaves high at -1 and yields
  // nullptr.
  while (low < high - 1) {
    const ptrdiff_t middle = (low + high) / 2;
    if (AnsiCompareText(FClasses[middle]->Name, Command) < 0)
      low = middle;
    else
      high = middle;
  }
  if (high >= 0 && high < static_cast<ptrdiff_t>(FClasses.size()) &&
      AnsiCompareText(FClasses[high]->Name, Command) == 0)
    return FClasses[high];
  return nullptr;
}

void AddCommandRegistrationProc(TCommandRegistrationProc Proc) {
  TCommandMapListLazyFactory::Singleton().push_back(Proc);
}

void RegisterCommandClass(TCommCommandClass CommandClass) { CommandMapping().Add(CommandClass); }

void RunCommandRegistrationProcs() {
  // Copied first: a procedure may add further procedures, which wait for the next run.
  const std::vector<TCommandRegistrationProc> procs = TCommandMapListLazyFactory::Singleton();
  for (TCommandRegistrationProc proc : procs) proc();
}

void ReleaseCommandRegistry() {
  TCommCommandMappingLazyFactory::ReleaseObj();
  TCommandMapListLazyFactory::ReleaseObj();
}

std::unique_ptr<TCommCommand> CreateCommand(std::string_view Command) {
  const TCommCommandClass commandClass = CommandMapping().LocateCommandClass(Command);
  // nullptr for an unregistered name.
  return commandClass ? commandClass->Create() : nullptr;
}

std::unique_ptr<TCommCommand> CreateCommandFromFrame(std::string_view Command, TCommParams& Params) {
  std::unique_ptr<TCommCommand> result = CreateCommand(Command);
  if (result) result->LoadParams(Params);
  return result;
}

// Hooks the registration run into library start and the registry release into library teardown.
void RegisterCommunicationLibraryStartup() {
  AddLibraryInitialization(RunCommandRegistrationProcs);
  AddLibraryFinalization(ReleaseCommandRegistry);
}

}  // namespace roamlens
