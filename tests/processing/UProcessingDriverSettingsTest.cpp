// The driver-thread settings that both processing-server families read the same way: one typed
// suite over the LPR and analytics families, each with its own key, value names and factories.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "UAnalyticsNetworkCommands.h"
#include "UFamilyTypeName.h"
#include "ULPRDriver.h"
#include "ULPRNetworkCommands.h"
#include "ULibrary.h"
#include "URegistryTestSupport.h"
#include "UTAnalyticsDriver.h"
#include "UTConfig.h"

namespace roamlens {
namespace {

struct TLPRDriverSettingsFamily {
  static constexpr const char* Name = "LPR";
  static constexpr const char* Key = LPRDriversKey;
  static constexpr const char* TelvarisValue = "TelvarisLPRDriverThreads";
  static constexpr const char* EdgeValue = "EdgeLPRDriverThreads";
  static constexpr const char* TelvarisFactoryName = "Telvaris LPR Driver Threaded Factory";
  static std::atomic<int32_t>& TelvarisThreads() { return TelvarisLPRDriverThreads; }
  static std::atomic<int32_t>& EdgeThreads() { return EdgeLPRDriverThreads; }
  static constexpr TLibraryProcedure Load = &LoadLPRDriverSettings;
  static constexpr TLibraryProcedure RegisterStartup = &RegisterLPRDriverStartup;
  static constexpr TLibraryProcedure ReleaseFactories = &ReleaseLPRDriverFactories;
  using TTelvarisLazyFactory = TTelvarisLPRDriverMultiThreadedLazyFactory;
};

struct TAnalyticsDriverSettingsFamily {
  static constexpr const char* Name = "Analytics";
  static constexpr const char* Key = AnalyticsDriversKey;
  static constexpr const char* TelvarisValue = "TelvarisAnalyticsDriverThreads";
  static constexpr const char* EdgeValue = "EdgeAnalyticsDriverThreads";
  static constexpr const char* TelvarisFactoryName = "Telvaris Analytics Driver Threaded Factory";
  static std::atomic<int32_t>& TelvarisThreads() { return TelvarisAnalyticsDriverThreads; }
  static std::atomic<int32_t>& EdgeThreads() { return EdgeAnalyticsDriverThreads; }
  static constexpr TLibraryProcedure Load = &LoadAnalyticsDriverSettings;
  static constexpr TLibraryProcedure RegisterStartup = &RegisterAnalyticsDriverStartup;
  static constexpr TLibraryProcedure ReleaseFactories = &ReleaseAnalyticsDriverFactories;
  using TTelvarisLazyFactory = TTelvarisAnalyticsDriverMultiThreadedLazyFactory;
};

size_t ThreadsOfThisProcess() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

template <class Family>
class ProcessingDriverSettings : public testing_support::RegistryTest {
protected:
  void TearDown() override {
    ResetCounts();
    Family::ReleaseFactories();
    ResetLibraryListsForTests();
    RegistryTest::TearDown();
  }
  static void ResetCounts() {
    Family::TelvarisThreads() = FactoryThreadsDefault;
    Family::EdgeThreads() = FactoryThreadsDefault;
  }
  static void Write(const char* Name, int32_t Value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(Family::Key, true));
    config.WriteInteger(Name, Value);
    config.Close();
  }
  // Through the family's start-up row, which reads the counts and starts no thread.
  static void StartUp() {
    ResetLibraryListsForTests();
    Family::RegisterStartup();
    const size_t before = ThreadsOfThisProcess();
    CallLibraryInitializationProcedures();
    EXPECT_EQ(ThreadsOfThisProcess(), before);
  }
};

using DriverSettingsFamilies = ::testing::Types<TLPRDriverSettingsFamily, TAnalyticsDriverSettingsFamily>;
TYPED_TEST_SUITE(ProcessingDriverSettings, DriverSettingsFamilies, testkit::FamilyTypeName);

TYPED_TEST(ProcessingDriverSettings, ThreadCountsAreReadAtStartUpBetweenOneAndTheCap) {
  using Family = TypeParam;
  const struct {
    bool stored;
    int32_t value;
    int32_t expected;
  } cases[] = {{false, 0, 4},  {true, 0, 1},   {true, -3, 1},   {true, 1, 1},         {true, 7, 7},
               {true, 64, 64}, {true, 65, 64}, {true, 1000, 64}, {true, 2147483647, 64}};
  // The store is empty for the first case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(c.value) : "missing");
    if (c.stored)
      for (const char* name : {Family::TelvarisValue, Family::EdgeValue}) this->Write(name, c.value);
    this->ResetCounts();
    this->StartUp();
    EXPECT_EQ(Family::TelvarisThreads(), c.expected);
    EXPECT_EQ(Family::EdgeThreads(), c.expected);
    // The start-up row's procedure alone reads the same.
    this->ResetCounts();
    Family::Load();
    EXPECT_EQ(Family::TelvarisThreads(), c.expected);
    EXPECT_EQ(Family::EdgeThreads(), c.expected);
  }
  EXPECT_EQ(LibraryInitializationList().size(), 1u);
  ASSERT_EQ(LibraryFinalizationList().size(), 1u);
  EXPECT_EQ(LibraryFinalizationList().front(), Family::ReleaseFactories);
}

TYPED_TEST(ProcessingDriverSettings, ACountNotStoredKeepsItsCurrentValue) {
  using Family = TypeParam;
  this->Write(Family::EdgeValue, 9);
  Family::TelvarisThreads() = 6;
  this->StartUp();
  EXPECT_EQ(Family::EdgeThreads(), 9);
  EXPECT_EQ(Family::TelvarisThreads(), 6);
}

TYPED_TEST(ProcessingDriverSettings, TheTelvarisFactoryMakesItsThreadsWhenFirstAskedForAndTheShutdownRowFreesThem) {
  using Family = TypeParam;
  using TLazy = typename Family::TTelvarisLazyFactory;
  Family::TelvarisThreads() = 3;
  auto& factory = TLazy::Singleton();
  ASSERT_EQ(factory.FactoryCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(factory.Factory(i)->DebugName(), Family::TelvarisFactoryName);
    EXPECT_EQ(factory.Factory(i)->Priority(), TThreadPriority::tpNormal);
    EXPECT_FALSE(factory.Factory(i)->Finished());
  }
  EXPECT_EQ(&TLazy::Singleton(), &factory);
  const size_t running = ThreadsOfThisProcess();
  Family::ReleaseFactories();
  EXPECT_EQ(ThreadsOfThisProcess(), running - 3);

  // Made afresh with the count of the moment.
  Family::TelvarisThreads() = 1;
  EXPECT_EQ(TLazy::Singleton().FactoryCount(), 1);
}

}  // namespace
}  // namespace roamlens
