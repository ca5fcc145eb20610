/*
 * Tests the process-wide start-up around the camera server. Registered library initialization
 * procedures run at most once per process, a failing procedure aborts server construction, the
 * global server reference follows the server's lifetime, and a second live server is refused. Each
 * scenario runs inside EXPECT_EXIT, so the once-per-process guard and g_calls start fresh in its
 * child process. The child exits with a different nonzero code for each check that fails.
 */
#include "UMobileCameraServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unistd.h>

#include "ULibrary.h"
#include "UMobileCameraServerLibrary.h"
#include "URoamlensService.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

// Each scenario runs in a child process of its own: the library start-up is once per process.
class ServerObject : public ::testing::Test {
protected:
  // The threadsafe style re-runs the test binary for the child, so it does not inherit a start-up
  // guard already taken in the parent.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override {
    // Only inside the private network namespace that ctest runs this suite in: nothing may leave the machine.
    if (!std::getenv("ROAMLENS_IN_NETNS") || std::getenv("ROAMLENS_NO_NETNS"))
      GTEST_SKIP() << "needs the private network namespace (run through ctest as root)";
    folder.emplace("server");
    // Overwriting the variable points the registry at a file inside the temporary folder, which
    // TearDown removes.
    setenv("ROAMLENS_REGISTRY", folder->File("registry.db").c_str(), 1);
  }
  void TearDown() override { folder.reset(); }
  std::optional<testkit::TTemporaryFolder> folder;
};

// Counts CountCall runs; each child process starts with zero.
int g_calls = 0;
void CountCall() { ++g_calls; }
// RegisterLate adds CountCall while the walk is under way; the test expects that late entry never
// to run, so g_calls stays 1.
void RegisterLate() { AddLibraryInitialization(&CountCall); }
void Fail() { throw std::runtime_error("start-up failed"); }

TEST_F(ServerObject, StopAndStartBuildsANewServerWithoutRepeatingTheStartUp) {
  EXPECT_EXIT(
      {
        AddLibraryInitialization(&CountCall);
        TRoamlensService service;
        bool flag = false;
        service.ServiceStart(flag);
        if (!flag || MobileCameraServer() == nullptr || g_calls != 1) std::exit(1);
        service.ServiceStop(flag);
        if (!flag || MobileCameraServer() != nullptr) std::exit(2);
        service.ServiceStart(flag);
        if (MobileCameraServer() == nullptr || g_calls != 1) std::exit(3);
        service.ServiceStart(flag);  // a start while a server runs builds nothing
        service.ServiceStop(flag);
        std::exit(MobileCameraServer() == nullptr ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerObject, OnlyTheFirstInitializeLibraryWalksAndLateRegistrationsAreSkipped) {
  EXPECT_EXIT(
      {
        AddLibraryInitialization(&RegisterLate);
        AddLibraryInitialization(&CountCall);
        InitializeLibrary();
        if (g_calls != 1) std::exit(1);
        InitializeLibrary();
        std::exit(g_calls == 1 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerObject, AFailingStartUpProcedureAbortsTheServerAndLeavesNoReference) {
  EXPECT_EXIT(
      {
        AddLibraryInitialization(&Fail);
        AddLibraryInitialization(&CountCall);
        try {
          // Fail is registered first and throws, so the walk stops before CountCall and the
          // constructor passes the exception on.
          TMobileCameraServer server;
          std::exit(1);
        } catch (const std::exception& e) {
          if (std::string(e.what()) != "start-up failed") std::exit(2);
        }
        if (MobileCameraServer() != nullptr || g_calls != 0) std::exit(3);
        // The guard stays taken: a second server does not retry the procedures.
        TMobileCameraServer second;
        std::exit(g_calls == 0 && MobileCameraServer() == &second ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerObject, ASecondServerIsRefused) {
  EXPECT_EXIT(
      {
        TMobileCameraServer first;
        try {
          // The refusal must leave the first server as the registered one.
          TMobileCameraServer second;
        } catch (const Exception& e) {
          std::exit(e.Message() == "Another server is already created" && MobileCameraServer() == &first ? 0 : 1);
        }
        std::exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace roamlens
