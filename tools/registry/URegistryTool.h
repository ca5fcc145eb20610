#pragma once
// roamlens-registry's command line: reads and changes the values of the registry store that the
// service reads its settings from, through the same store code the service uses.

#include <ostream>
#include <string>
#include <vector>

#include "URegistry.h"

namespace roamlens {

// Exit codes of the registry tool.
namespace RegistryExitCodes {
constexpr int Ok = 0;
constexpr int NotFound = 1;     // no such key or value
constexpr int Usage = 2;        // bad input: nothing was read or written
constexpr int StoreFailed = 3;  // the store cannot be opened, is read-only, or the change failed
}  // namespace RegistryExitCodes

enum class TRegistryToolCommand { rtGet, rtSet, rtDelete, rtList };

struct TRegistryToolOptions {
  // The store file; empty: the service's own (TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE)).
  std::string Store;
  TRegistryToolCommand Command = TRegistryToolCommand::rtGet;
  std::string Key;   // as the service names it, "Software\Telvaris\Drivers\LPR"
  std::string Name;  // the value's name (get, set, delete)
  TRegistryValue Value;  // set: the value to write, already of its type
};

// Reads the command line (without the program name). False with Error, or with Help set for --help.
bool ParseRegistryToolOptions(const std::vector<std::string>& Args, TRegistryToolOptions& Options, bool& Help,
                              std::string& Error);
std::string RegistryToolUsage();

// Runs the command on the store: the answer to Out, problems to Err. Answers one of RegistryExitCodes.
int RunRegistryTool(const TRegistryToolOptions& Options, std::ostream& Out, std::ostream& Err);

// The name of a stored type as the tool shows it ("string", "integer", "binary", ...).
std::string RegistryTypeName(TRegDataType Type);

}  // namespace roamlens
