// The driver-thread settings that both processing-server families read the same way: one typed
// suite over the LPR and analytics families, each with its own key, value names and factories.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "UAnalyticsNetworkCommands.h"
#include "UFamilyTypeName.h"
#include "ULPRDriver.h"
#include "ULPRNetworkCommands.h"
#include "ULibrary.h"
#include "URegistryTestSupport.h"
#include "UTAnalyticsDriver.h"
#include "UTConfig.h"
#include "UThreads.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

// Each family's key is written out as stored registries hold it, not through the constant the
// drivers read it by, so that a changed text shows: the counts written here would no longer be read.
struct TLPRDriverSettingsFamily {
  static constexpr const char* Name = "LPR";
  static constexpr const char* Key = "Software\\Telvaris\\Drivers\\LPR";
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
  static constexpr const char* Key = "Software\\Telvaris\\Drivers\\Analytics";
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

// The kernel's ids of this process's threads. A thread that has just been joined can still be listed
// for a moment after its join returns, so counts taken around a join race the kernel: checks compare
// ids instead, and wait for a thread to leave.
using TThreadIds = std::set<int>;

TThreadIds ThreadsOfThisProcess() {
  TThreadIds ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(std::stoi(entry.path().filename().string()));
  return ids;
}

// The threads listed now that were not in Before.
TThreadIds ThreadsStartedSince(const TThreadIds& Before) {
  const TThreadIds now = ThreadsOfThisProcess();
  TThreadIds started;
  std::set_difference(now.begin(), now.end(), Before.begin(), Before.end(), std::inserter(started, started.end()));
  return started;
}

// Of Threads, those still listed.
TThreadIds ThreadsStillListed(const TThreadIds& Threads) {
  const TThreadIds now = ThreadsOfThisProcess();
  TThreadIds listed;
  std::set_intersection(Threads.begin(), Threads.end(), now.begin(), now.end(), std::inserter(listed, listed.end()));
  return listed;
}

// The name thread Id gave itself, as the kernel keeps it; empty once it has gone.
std::string ThreadName(int Id) {
  std::ifstream comm("/proc/self/task/" + std::to_string(Id) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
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
    const TThreadIds before = ThreadsOfThisProcess();
    CallLibraryInitializationProcedures();
    EXPECT_THAT(ThreadsStartedSince(before), ::testing::IsEmpty());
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
  const TThreadIds before = ThreadsOfThisProcess();
  auto& factory = TLazy::Singleton();
  ASSERT_EQ(factory.FactoryCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(factory.Factory(i)->DebugName(), Family::TelvarisFactoryName);
    EXPECT_EQ(factory.Factory(i)->Priority(), TThreadPriority::tpNormal);
    EXPECT_FALSE(factory.Factory(i)->Finished());
  }
  EXPECT_EQ(&TLazy::Singleton(), &factory);
  // The factory's threads: the new ones that carry its name. Beside the first thread a program
  // starts, ThreadSanitizer's run-time starts one of its own, named after the program.
  TThreadIds made;
  for (const int id : ThreadsStartedSince(before))
    if (ThreadName(id) == CutThreadName(Family::TelvarisFactoryName)) made.insert(id);
  EXPECT_EQ(made.size(), 3u);
  Family::ReleaseFactories();
  EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadsStillListed(made).empty(); }, testkit::WaitDeadline,
                                 "the released factory threads to leave the process"));

  // Made afresh with the count of the moment.
  Family::TelvarisThreads() = 1;
  EXPECT_EQ(TLazy::Singleton().FactoryCount(), 1);
}

}  // namespace
}  // namespace roamlens
