#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "UE2ESupport.h"
#include "UServiceProcess.h"

namespace roamlens::e2e {
namespace {

class ServiceLifecycle : public ::testing::Test {
protected:
  void SetUp() override {
    // Only inside the private network namespace that ctest runs this suite in: nothing may leave the machine.
    if (!std::getenv("ROAMLENS_IN_NETNS") || std::getenv("ROAMLENS_NO_NETNS"))
      GTEST_SKIP() << "needs the private network namespace (run through ctest as root)";
  }
};

TEST_F(ServiceLifecycle, StartsAndEndsCleanlyOnSigtermAndSigint) {
  for (int sig : {SIGTERM, SIGINT}) {
    TServiceProcess service;
    service.Start();
    // The server opens its registry once it is built (signals are blocked before that).
    ASSERT_TRUE(WaitForFile(service.RegistryFile().string(), 20000)) << service.Stderr();
    ASSERT_TRUE(service.Running()) << service.Stderr();
    EXPECT_EQ(service.Stop(sig), 0) << service.Stderr();
  }
}

TEST_F(ServiceLifecycle, AnUnknownArgumentExitsWithTheUsageAndStartsNothing) {
  for (const char* arg : {"--help", "UNINSTAL"}) {
    TServiceProcess service;
    service.Start({arg});
    EXPECT_EQ(service.Stop(0), 2) << arg << service.Stderr();
    EXPECT_NE(service.Stderr().find("-UNINSTALL | /UNINSTALL"), std::string::npos) << service.Stderr();
    EXPECT_FALSE(std::filesystem::exists(service.RegistryFile()));
  }
}

}  // namespace
}  // namespace roamlens::e2e
