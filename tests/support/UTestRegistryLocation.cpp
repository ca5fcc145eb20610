// Linked into every test program: run outside ctest (which names a store per suite), a test program
// still keeps to a store of its own in the build's test output, never the host's.
#include <errno.h>
#include <stdlib.h>

#include <string>

namespace {

const bool KTestRegistryLocated = [] {
  const char* current = getenv("ROAMLENS_REGISTRY");
  if (current == nullptr || *current == '\0') {
    const std::string file =
        std::string(ROAMLENS_TEST_OUTPUT_DIR) + "/" + program_invocation_short_name + "/registry.db";
    setenv("ROAMLENS_REGISTRY", file.c_str(), 1);
  }
  return true;
}();

}  // namespace
