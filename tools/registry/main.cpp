// roamlens-registry: reads and changes the settings the service reads from its registry store.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "URegistryTool.h"

int main(int argc, char** argv) {
  using namespace roamlens;
  TRegistryToolOptions options;
  bool help = false;
  std::string error;
  if (!ParseRegistryToolOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, error)) {
    if (help) {
      std::fputs(RegistryToolUsage().c_str(), stdout);
      return RegistryExitCodes::Ok;
    }
    std::fprintf(stderr, "roamlens-registry: %s\n", error.c_str());
    return RegistryExitCodes::Usage;
  }
  return RunRegistryTool(options, std::cout, std::cerr);
}
