/*
 * Runs the service binary for the end-to-end tests from a copy of its program folder. The
 * constructor copies the programs and codec libraries into the temporary folder, Start forks a
 * child that sets up its environment and descriptor limit and execs the copied service, and Stop
 * signals it and reaps it. Running, Stderr, ResidentKiB and CpuSeconds look at it from outside,
 * through waitpid, its stderr file and /proc. FPid is the only state these share: each method
 * treats a value of zero or less as no service.
 */
#include "UServiceProcess.h"

#include "UE2ESupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace roamlens::e2e {

namespace fs = std::filesystem;

TServiceProcess::TServiceProcess() {
  // ROAMLENS_BIN_DIR names the build's program folder; rfind with position 0 is a prefix test, so
  // only the three programs and shared objects whose names start with libTVX are copied, and the
  // service then runs from the copy.
  for (const auto& entry : fs::directory_iterator(ROAMLENS_BIN_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "roamlens-service" || name == "roamlens-admin" || name == "roamlens-device" ||
        (name.rfind("libTVX", 0) == 0 && entry.path().extension() == ".so"))
      fs::copy_file(entry.path(), FFolder / name);
  }
}

TServiceProcess::~TServiceProcess() {
  // SIGKILL, because a test that left the service running gets no graceful shutdown here; Stop
  // still reaps the child.
  if (FPid > 0) Stop(SIGKILL, 5000);
}

void TServiceProcess::Start(const std::vector<std::string>& args) {
  const std::string exe = (FFolder / "roamlens-service").string();
  const std::string out = (FFolder / "stdout.txt").string();
  const std::string err = (FFolder / "stderr.txt").string();
  // Built before the fork, so that the child only reads these strings through c_str.
  const std::string registry = RegistryFile().string();
  FPid = fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    // Redirected in the child only, so Stderr can later read back what the service wrote.
    freopen(out.c_str(), "w", stdout);
    freopen(err.c_str(), "w", stderr);
    setenv("ROAMLENS_REGISTRY", registry.c_str(), 1);
    setenv("TEMP", FFolder.c_str(), 1);
    // Set in the child before execv, so the limit holds for the service alone. Soft and hard
    // limits are equal, so the service cannot raise its soft limit past this value.
    if (DescriptorLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(DescriptorLimit), static_cast<rlim_t>(DescriptorLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // execv wants argv[0] first, here the program's path, followed by the arguments and a
    // terminating null pointer.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the atexit handlers and the stdio flushes copied
    // from the parent, and WaitForExit then reports 127.
    _exit(127);
  }
}

bool TServiceProcess::Running() {
  if (FPid <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs; once it has exited the call reaps
  // it and returns its pid.
  return waitpid(FPid, &status, WNOHANG) == 0;
}

int TServiceProcess::Stop(int signal, int timeoutMs) {
  if (FPid <= 0) return -1;
  kill(FPid, signal);
  const int status = WaitForExit(FPid, timeoutMs);
  // Cleared whatever the outcome, so that the destructor does not signal the process again.
  FPid = -1;
  return status;
}

std::string TServiceProcess::Stderr() const {
  std::ifstream f(FFolder / "stderr.txt");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

long TServiceProcess::ResidentKiB() const {
  if (FPid <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmRSS:    1234 kB": substr(6) drops the label, and stol skips the
    // blanks and stops at " kB", giving 1234.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

double TServiceProcess::CpuSeconds() const {
  if (FPid <= 0) return -1;
  std::ifstream stat("/proc/" + std::to_string(FPid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Counting starts at 3 because pid and command are already cut away; in proc(5), fields 14 and
  // 15 are utime and stime in clock ticks, and the loop stops after field 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Ticks are divided by ticks per second: 250 ticks at 100 per second gives 2.5 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace roamlens::e2e
