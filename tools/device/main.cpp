// roamlens-device: a simulated mobile device for trying out and testing the service.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "UDeviceSimulator.h"
#include "UNativeLibraries.h"

namespace {
// The simulator that the signal handler stops. It is set only while Run is under way, so a signal
// that arrives before or after Run does nothing.
roamlens::TDeviceSimulator* g_simulator = nullptr;
void OnSignal(int) {
  if (g_simulator) g_simulator->Stop();
}
}  // namespace

// For --help, prints the usage and exits 0. Any other parse failure prints the error and exits
// with the usage code. Native libraries and the H.264 codecs are loaded before the simulator is
// built.
int main(int argc, char** argv) {
  using namespace roamlens;
  TDeviceSimulatorOptions options;
  bool help = false;
  std::string error;
  if (!ParseDeviceSimulatorOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, error)) {
    if (help) {
      std::fputs(DeviceSimulatorUsage().c_str(), stdout);
      return DeviceExitCodes::Ok;
    }
    std::fprintf(stderr, "roamlens-device: %s\n", error.c_str());
    return DeviceExitCodes::Usage;
  }
  LoadNativeLibraries();
  SelectH264Codecs();

  TDeviceSimulator simulator(options);
  g_simulator = &simulator;
  // SIGINT and SIGTERM call Stop on the running simulator instead of ending the process. SIGPIPE
  // is ignored, so a write to a closed socket fails with an error instead of killing the process.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const int code = simulator.Run();
  g_simulator = nullptr;
  return code;
}
