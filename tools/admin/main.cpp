// roamlens-admin: the command-line administration client of the service.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "UAdminTool.h"

// Exits 0 after printing usage for --help, 1 for any other parse error, and otherwise with
// RunAdminTool's code.
int main(int argc, char** argv) {
  using namespace roamlens;
  TAdminToolOptions options;
  bool help = false;
  std::string error;
  // argv + 1 skips the program name.
  if (!ParseAdminToolOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, error)) {
    if (help) {
      std::fputs(AdminToolUsage().c_str(), stdout);
      return AdminExitCodes::Ok;
    }
    std::fprintf(stderr, "roamlens-admin: %s\n", error.c_str());
    return AdminExitCodes::Usage;
  }
  // With SIGPIPE ignored, writing to a connection the service has closed fails with an error
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  return RunAdminTool(options, std::cout, std::cerr);
}
