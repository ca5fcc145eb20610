#pragma once
// roamlens-admin's command line: what to do, how to reach the service, and the run that prints each
// answer as name=value lines.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "UAdminClient.h"

namespace roamlens {

// Exit codes of the administration tool.
namespace AdminExitCodes {
constexpr int Ok = 0;
constexpr int Usage = 1;
constexpr int ConnectFailed = 2;
constexpr int LoginRefused = 3;
constexpr int ConnectionLost = 4;
constexpr int Refused = 5;  // the service answered the command with a failure
}  // namespace AdminExitCodes

struct TAdminToolOptions {
  TAdminClientOptions Client;
  std::string Password;  // administrator password; never printed
  std::string Command;
  std::vector<std::string> Arguments;
  // Device fields given on the command line; unset fields keep their current values.
  std::optional<std::string> Description;
  std::optional<std::string> DevicePassword;  // plain; sent encrypted with the device's key
  std::optional<bool> Active;
};

// Reads the command line (without the program name). False with Error, or with Help set for --help.
// The administrator password comes from --password, --password-file or ROAMLENS_ADMIN_PASSWORD.
bool ParseAdminToolOptions(const std::vector<std::string>& Args, TAdminToolOptions& Options, bool& Help,
                           std::string& Error);
std::string AdminToolUsage();

// Connects, logs in, runs the command and prints its answer to Out, problems to Err. Answers one
// of AdminExitCodes.
int RunAdminTool(const TAdminToolOptions& Options, std::ostream& Out, std::ostream& Err);

}  // namespace roamlens
