/*
 * Runs a program as a systemd service. The command line either writes and enables a unit file,
 * disables and removes it, or runs the service in the foreground. Installing and uninstalling go
 * through RunSystemctl, which spawns the systemctl command and waits for it. RunService publishes
 * the current message loop in a lock-guarded global so RequestStop can post a quit from any
 * thread. It starts a thread that turns SIGTERM or SIGINT into such a request, runs OnStart, the
 * loop and OnStop, then stops that thread and clears the global.
 */
#include "UServiceApplication.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "UMessageLoop.h"
#include "UText.h"

// Passed to posix_spawnp so systemctl inherits this process's environment.
extern char** environ;

namespace roamlens {

namespace {

// The running service's loop, for stop requests from other threads.
std::mutex g_serviceLoopLock;
TMessageLoopRef g_serviceLoop;

std::string SelfExecutable() {
  char buf[4096];
  // readlink adds no terminator, so the returned length bounds the string; a failure gives an
  // empty path.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// True when `arg` is the switch `name` with a leading "-" or "/", in any letter case.
bool IsSwitch(const std::string& arg, std::string_view name) {
  // The length check excludes doubled prefixes: "/install" and "-Install" match INSTALL,
  // "--INSTALL" does not.
  return arg.size() == name.size() + 1 && (arg[0] == '-' || arg[0] == '/') &&
         SameTextNoLocale(std::string_view(arg).substr(1), name);
}

constexpr std::string_view SwitchInstall = "INSTALL";
constexpr std::string_view SwitchUninstall = "UNINSTALL";
constexpr std::string_view SwitchSilent = "SILENT";
constexpr const char* UsageText =
    "Usage: roamlens-service [-INSTALL | /INSTALL] [-UNINSTALL | /UNINSTALL] [-SILENT | /SILENT]\n"
    "  without a switch the service runs in the foreground\n"
    "  -INSTALL    install and enable the service's systemd unit\n"
    "  -UNINSTALL  stop, disable and remove the unit\n"
    "  -SILENT     no success report for -INSTALL or -UNINSTALL\n";

// Open descriptors the unit allows the service: one per client connection, several per device and
// viewer, and room for the files it works with.
constexpr const char* UnitDescriptorLimit = "65536";

bool IsKnownSwitch(const std::string& arg) {
  return IsSwitch(arg, SwitchInstall) || IsSwitch(arg, SwitchUninstall) || IsSwitch(arg, SwitchSilent);
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void TServiceApplication::BlockStopSignals() {
  const sigset_t set = StopSignals();
  // Blocks the stop signals in the calling thread; threads it creates afterwards inherit that
  // mask.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::ostream& TServiceApplication::OutStream() const { return Out ? *Out : std::cout; }
std::ostream& TServiceApplication::ErrStream() const { return Err ? *Err : std::cerr; }

std::string TServiceApplication::UnitFileName() const { return UnitFolder + "/" + Name + ".service"; }

bool TServiceApplication::CheckArguments(const std::vector<std::string>& args, std::ostream& err) {
  // A single unknown argument refuses the whole command line; an empty one passes.
  for (const auto& a : args) {
    if (!IsKnownSwitch(a)) {
      err << "Unknown argument: " << a << "\n" << UsageText;
      return false;
    }
  }
  return true;
}

uint64_t TServiceApplication::RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // The soft limit is raised to the hard limit when lower; the result is the soft limit in force
  // afterwards, or 0 when it cannot be read.
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

int TServiceApplication::Run(const std::vector<std::string>& args) {
  if (!CheckArguments(args, ErrStream())) return ArgumentsRefused;
  bool install = false, uninstall = false, silent = false;
  for (const auto& a : args) {
    if (IsSwitch(a, SwitchInstall)) install = true;
    else if (IsSwitch(a, SwitchUninstall)) uninstall = true;
    else if (IsSwitch(a, SwitchSilent)) silent = true;
  }
  // -INSTALL wins over -UNINSTALL when both are given; -SILENT alone runs the service.
  if (install) return Install(silent);
  if (uninstall) return Uninstall(silent);
  return RunService();
}

bool TServiceApplication::RunSystemctl(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> all = SystemctlCommand;
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for the first word and reports failure as its return value, not
  // through errno.
  const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = "Cannot run " + all[0] + ": " + std::strerror(rc);
    return false;
  }
  int status = 0;
  // waitpid is repeated when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Any nonzero or abnormal exit fails; the message names the first argument, so callers must
    // pass at least one.
    error = all[0] + " " + args.front() + " failed";
    return false;
  }
  return true;
}

int TServiceApplication::Install(bool silent) {
  const std::string exe = ExecutablePath.empty() ? SelfExecutable() : ExecutablePath;
  const std::string unit = "[Unit]\n"
                           "Description=" + DisplayName + "\n"
                           "After=network-online.target\n"
                           "Wants=network-online.target\n\n"
                           "[Service]\n"
                           "Type=simple\n"
                           "ExecStart=" + exe + "\n"
                           "Restart=on-failure\n"
                           "LimitNOFILE=" + std::string(UnitDescriptorLimit) + "\n"
                           "TimeoutStopSec=30\n\n"
                           "[Install]\n"
                           "WantedBy=multi-user.target\n";
  const std::string path = UnitFileName();
  {
    // Written fresh and not through a link planted in the unit folder.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      ErrStream() << "Cannot write " << path << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    // A short write counts as a failure.
    const bool ok = write(fd, unit.data(), unit.size()) == static_cast<ssize_t>(unit.size());
    close(fd);
    if (!ok) {
      ErrStream() << "Cannot write " << path << "\n";
      return 1;
    }
  }
  std::string error;
  // enable runs only after daemon-reload has succeeded.
  if (!RunSystemctl({"daemon-reload"}, error) || !RunSystemctl({"enable", Name + ".service"}, error)) {
    ErrStream() << error << "\n";
    return 1;
  }
  if (!silent) OutStream() << "Service installed successfully\n";
  return 0;
}

int TServiceApplication::Uninstall(bool silent) {
  std::string error;
  const std::string path = UnitFileName();
  struct stat st {};
  // lstat tests for the unit file itself; a link there counts as present.
  if (lstat(path.c_str(), &st) != 0) {
    ErrStream() << "The service " << Name << " is not installed\n";
    return 1;
  }
  // The outcome is ignored so a unit that is already stopped or disabled can still be removed.
  RunSystemctl({"disable", "--now", Name + ".service"}, error);
  if (unlink(path.c_str()) != 0) {
    ErrStream() << "Cannot remove " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (!RunSystemctl({"daemon-reload"}, error)) {
    ErrStream() << error << "\n";
    return 1;
  }
  if (!silent) OutStream() << "Service uninstalled successfully\n";
  return 0;
}

void TServiceApplication::RequestStop() {
  std::lock_guard<std::mutex> lock(g_serviceLoopLock);
  g_serviceLoop.Post([] { TMessageLoop::Current().Quit(); });
}

int TServiceApplication::RunService() {
  RaiseDescriptorLimit();
  TMessageLoop& loop = TMessageLoop::Current();
  {
    std::lock_guard<std::mutex> lock(g_serviceLoopLock);
    g_serviceLoop = loop.Ref();
  }

  // A watcher thread turns the blocked stop signals into a stop request on the service loop. It
  // sleeps in sigwait until a signal comes; at the end the service sends one to it alone.
  std::atomic<bool> watching{true};
  // The watcher is born with the stop signals blocked, whatever the caller did, so that the closing
  // signal can only be taken by its sigwait.
  const sigset_t stopSignals = StopSignals();
  sigset_t callerMask;
  // callerMask keeps the previous mask, which is restored once the thread exists, so the calling
  // thread's own signal handling is unchanged.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &callerMask);
  std::thread watcher([this, &watching, stopSignals] {
    int signal = 0;
    // On failure sigwait returns an error number instead of taking a signal, so the wait repeats
    // until a signal is taken.
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    // False once the service is ending, so the closing signal sent to this thread posts no stop.
    if (watching.load()) RequestStop();
  });
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);

  int status = 0;
  try {
    bool started = true;
    // When started comes back false from OnStart, the loop is never run and the exit status is 1.
    if (OnStart) OnStart(started);
    if (started) {
      loop.Run();
      bool stopped = true;
      if (OnStop) OnStop(stopped);
    } else {
      status = 1;
    }
  } catch (const std::exception& e) {
    ErrStream() << Name << ": " << e.what() << "\n";
    status = 1;
  }
  // Cleared before the signal below, which then only wakes the watcher so it can be joined.
  watching.store(false);
  // A watcher that already took a stop signal has ended; its thread stays valid until joined.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  {
    std::lock_guard<std::mutex> lock(g_serviceLoopLock);
    // Cleared so a later RequestStop no longer refers to this finished loop.
    g_serviceLoop = TMessageLoopRef();
  }
  return status;
}

}  // namespace roamlens
