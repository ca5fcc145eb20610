#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "UServiceProcess.h"

namespace roamlens::e2e {
namespace {

class ServiceLifecycle : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("ROAMLENS_NO_NETNS")) GTEST_SKIP() << "no private network namespace here (needs root)";
  }
};

TEST_F(ServiceLifecycle, StartsAndEndsCleanlyOnSigtermAndSigint) {
  for (int sig : {SIGTERM, SIGINT}) {
    TServiceProcess service;
    service.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(service.Running()) << service.Stderr();
    EXPECT_EQ(service.Stop(sig), 0) << service.Stderr();
    EXPECT_TRUE(std::filesystem::exists(service.RegistryFile()));
  }
}

}  // namespace
}  // namespace roamlens::e2e
