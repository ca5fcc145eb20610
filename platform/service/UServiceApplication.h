#pragma once
// The stand-in for the service framework: runs one service in the foreground on the main thread (the
// service thread, with a message loop), stops it on SIGTERM or SIGINT, and installs or removes it as a
// systemd unit when asked with INSTALL / UNINSTALL (SILENT suppresses the success report).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace roamlens {

class TServiceApplication {
public:
  // The service's name (also the unit's name) and its display name.
  std::string Name;
  std::string DisplayName;

  // Start and stop handlers; both run on the service thread. A handler that throws ends the run with
  // the error on stderr and a non-zero status.
  std::function<void(bool& started)> OnStart;
  std::function<void(bool& stopped)> OnStop;

  // Where INSTALL writes the unit, and the program that reloads and enables it (tests replace both so
  // that the host is never touched).
  std::string UnitFolder = "/etc/systemd/system";
  std::vector<std::string> SystemctlCommand = {"systemctl"};
  // The program the unit starts; empty means this process's own executable.
  std::string ExecutablePath;

  std::ostream* Out = nullptr;  // success reports; std::cout when null
  std::ostream* Err = nullptr;  // failures; std::cerr when null

  // Handles the command line and runs the service until it is stopped. Returns the exit status
  // (ArgumentsRefused for an unknown argument, which starts nothing). SIGTERM and SIGINT must be
  // blocked in every thread before this is called (see BlockStopSignals), so that the signal watcher
  // receives them.
  int Run(const std::vector<std::string>& args);

  // The exit status of a command line with an unknown argument.
  static constexpr int ArgumentsRefused = 2;
  // True when every argument is a known switch; otherwise writes the accepted switches to `err`.
  // Programs call it before loading anything, so a mistyped switch never starts the service.
  static bool CheckArguments(const std::vector<std::string>& args, std::ostream& err);

  // Raises this process's soft limit of open descriptors to its hard limit, so that client floods
  // meet the service's own caps before the descriptor table runs out. Returns the soft limit now in
  // force.
  static uint64_t RaiseDescriptorLimit();

  // Asks a running service to stop, from any thread.
  void RequestStop();

  // Blocks SIGTERM and SIGINT in the calling thread and every thread it creates afterwards; call first
  // thing in main().
  static void BlockStopSignals();

  std::string UnitFileName() const;

private:
  int Install(bool silent);
  int Uninstall(bool silent);
  int RunService();
  bool RunSystemctl(const std::vector<std::string>& args, std::string& error);
  std::ostream& OutStream() const;
  std::ostream& ErrStream() const;
};

}  // namespace roamlens
