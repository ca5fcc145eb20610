/*
 * Tests the command line of the service application against a fixture that points its unit folder
 * at a temporary folder and replaces systemctl with a shell script logging its arguments, so
 * install and uninstall are checked by reading the unit file and the log. Switches match in any
 * letter case with a leading '-' or '/', and an unknown argument is refused with the list of
 * switches before anything starts. Start and stop callbacks run on the thread that calls Run, and
 * raising the descriptor limit is checked in a forked child.
 */
#include "UServiceApplication.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "UMessageLoop.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

// A service application whose unit folder is a fresh temporary folder and whose "systemctl" is a
// script that appends its arguments to a log file.
class ServiceShell : public ::testing::Test {
protected:
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder folder{"service"};
  // Initialised after folder because members initialise in declaration order.
  const fs::path dir = folder.Path();

  void SetUp() override {
    fs::create_directories(dir / "units");
    const fs::path script = dir / "systemctl";
    // The script appends all its arguments to dir/log; the path is single-quoted for the shell.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (dir / "log").string() << "'\n";
    // owner_all makes the script executable, so it can stand in for systemctl.
    fs::permissions(script, fs::perms::owner_all);
    app.Name = "RoamlensService";
    app.DisplayName = "Telvaris Mobile Camera Server";
    app.UnitFolder = (dir / "units").string();
    app.SystemctlCommand = {script.string()};
    app.ExecutablePath = "/opt/roamlens/roamlens-service";
    app.Out = &out;
    app.Err = &err;
  }
  std::string Log() {
    std::ifstream f(dir / "log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  TServiceApplication app;
  std::ostringstream out, err;
};

TEST_F(ServiceShell, InstallAndUninstallWriteAndRemoveTheUnit) {
  // Three installs in a row, each spelled differently, must all succeed, so installing over an
  // existing unit is accepted.
  for (const char* sw : {"-install", "/INSTALL", "-Install"}) {
    out.str("");
    ASSERT_EQ(app.Run({sw}), 0) << sw << err.str();
    EXPECT_EQ(out.str(), "Service installed successfully\n");
  }
  std::ifstream unit(app.UnitFileName());
  std::stringstream text;
  text << unit.rdbuf();
  EXPECT_NE(text.str().find("Description=Telvaris Mobile Camera Server\n"), std::string::npos);
  EXPECT_NE(text.str().find("ExecStart=/opt/roamlens/roamlens-service\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nLimitNOFILE="), std::string::npos);
  // The fake systemctl's log shows the unit was enabled under Name plus ".service".
  EXPECT_NE(Log().find("enable RoamlensService.service"), std::string::npos);

  out.str("");
  // -silent suppresses the success message, so out stays empty.
  ASSERT_EQ(app.Run({"/uninstall", "-silent"}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(fs::exists(app.UnitFileName()));
  EXPECT_NE(Log().find("disable --now RoamlensService.service"), std::string::npos);

  // A second uninstall fails with status 1 because the unit file is already gone.
  EXPECT_EQ(app.Run({"-UNINSTALL"}), 1);
  EXPECT_NE(err.str().find("not installed"), std::string::npos);
}

TEST_F(ServiceShell, InstallReportsAFailingSystemctl) {
  // false always exits non-zero, so the systemctl step of the install fails and Run reports it.
  app.SystemctlCommand = {"false"};
  EXPECT_EQ(app.Run({"-install", "-silent"}), 1);
  EXPECT_NE(err.str().find("failed"), std::string::npos);
}

TEST_F(ServiceShell, RunsStartAndStopOnTheServiceThread) {
  std::thread::id startThread, stopThread;
  app.OnStart = [&](bool& started) {
    startThread = std::this_thread::get_id();
    started = true;
    // RequestStop is called from another thread while Run holds this one; the test relies on it
    // ending Run so that OnStop follows.
    std::thread([this] { app.RequestStop(); }).detach();
  };
  app.OnStop = [&](bool& stopped) {
    stopThread = std::this_thread::get_id();
    stopped = true;
  };
  EXPECT_EQ(app.Run({}), 0);
  EXPECT_EQ(startThread, std::this_thread::get_id());
  EXPECT_EQ(stopThread, std::this_thread::get_id());
}

TEST_F(ServiceShell, AnUnknownArgumentStartsNothingAndShowsTheSwitches) {
  bool startCalled = false;
  app.OnStart = [&](bool&) { startCalled = true; };
  for (const char* arg : {"--help", "UNINSTAL", "-UNINSTAL", "/installs", "-", "", "INSTALL"}) {
    err.str("");
    // Each argument is refused even with -silent, which does not hide the switch list on err; a
    // bare "INSTALL" lacks a prefix and "/installs" has extra letters.
    EXPECT_EQ(app.Run({"-silent", arg}), TServiceApplication::ArgumentsRefused) << arg;
    EXPECT_NE(err.str().find("-INSTALL | /INSTALL"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("-UNINSTALL | /UNINSTALL"), std::string::npos);
    EXPECT_NE(err.str().find("-SILENT | /SILENT"), std::string::npos);
  }
  EXPECT_FALSE(startCalled);
  EXPECT_FALSE(fs::exists(app.UnitFileName()));
  std::ostringstream none;
  // CheckArguments accepts mixed case with either prefix and writes nothing when the arguments
  // pass.
  EXPECT_TRUE(TServiceApplication::CheckArguments({"/Silent", "-install"}, none));
  EXPECT_EQ(none.str(), "");
}

TEST(ServiceDescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  // In a child, so the test process keeps its own limits.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    // Exit codes 3 and 4 mark a failed setup in the child; a hard limit under 64 leaves no room to
    // test lowering to 32.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 64) _exit(3);
    limit.rlim_cur = 32;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
    const uint64_t raised = TServiceApplication::RaiseDescriptorLimit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    // _exit skips the test framework's exit handlers in the child; status 0 only if the returned
    // value is the new soft limit and it equals the hard limit.
    _exit(raised == now.rlim_cur && now.rlim_cur == limit.rlim_max ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ServiceShell, AFailingStartEndsWithTheErrorAndNonZeroStatus) {
  bool stopCalled = false;
  // An exception from OnStart ends Run with status 1 and writes "Name: message" to err, and OnStop
  // is then never called.
  app.OnStart = [](bool&) { throw std::runtime_error("Another server is already created"); };
  app.OnStop = [&](bool&) { stopCalled = true; };
  EXPECT_EQ(app.Run({}), 1);
  EXPECT_EQ(err.str(), "RoamlensService: Another server is already created\n");
  EXPECT_FALSE(stopCalled);
}

}  // namespace
}  // namespace roamlens
