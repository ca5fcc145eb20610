#pragma once
// Runs the real service binary for end-to-end tests: a copy of the program folder (service and codec
// libraries) in a temporary folder, with its registry there too, so nothing touches the build tree.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "UTemporaryFolder.h"

namespace roamlens::e2e {

class TServiceProcess {
public:
  TServiceProcess();
  ~TServiceProcess();

  const std::filesystem::path& Folder() const { return FFolder; }
  std::filesystem::path RegistryFile() const { return FFolder / "registry.db"; }

  // Starts the service in the foreground with `args`; stdout and stderr go to files in the folder.
  void Start(const std::vector<std::string>& args = {});
  // Sends the signal and waits for the exit; returns the exit status, or -1 when it did not exit
  // normally within the timeout (the process is then killed).
  int Stop(int signal, int timeoutMs = 10000);
  bool Running();
  std::string Stderr() const;
  // The service's resident memory in KiB (VmRSS); -1 when it is not running.
  long ResidentKiB() const;
  // Processor time the service has used, user and system together, in seconds.
  double CpuSeconds() const;

  // The descriptor limit (soft and hard) the service starts with; 0 leaves the test's own.
  uint64_t DescriptorLimit = 0;

private:
  // Removed only after the destructor has stopped the service that works in it.
  const testkit::TTemporaryFolder FTemporary{"e2e"};
  const std::filesystem::path FFolder = FTemporary.Path();
  pid_t FPid = -1;
};

}  // namespace roamlens::e2e
