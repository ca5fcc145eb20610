/*
 * Checks how the announcement interval and timeout are read from the registry: missing values take
 * the defaults, values below their floors are raised, and a registered startup procedure reads
 * them once. Each case points the machine and user registry stores at files in its own temporary
 * folder, and TearDown also clears the library procedure lists so no registration carries over to
 * the next case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "ULibrary.h"
#include "URegistry.h"
#include "UServicesAnnouncement.h"
#include "UTConfig.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

// Each case gets registry files of its own.
class AnnouncementSettings : public ::testing::Test {
protected:
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder FTemporary{"announce-settings"};
  // Initialized from FTemporary, so it relies on FTemporary being declared above it.
  const std::filesystem::path FFolder = FTemporary.Path();

  void SetUp() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, (FFolder / "machine.db").string());
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, (FFolder / "user.db").string());
  }
  // Drops the per-case store files and the registered library procedures so the next case starts
  // without them.
  void TearDown() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, "");
    ResetLibraryListsForTests();
  }

  // Opens the announcement key with the flag set so a fresh store can be written to. A failing
  // ASSERT_TRUE here only leaves this helper; the calling test goes on.
  static void Write(const char* name, int32_t value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(ServicesAnnouncementKey, true));
    config.WriteInteger(name, value);
  }
};

TEST_F(AnnouncementSettings, ValuesBelowTheirFloorsAreRaisedAndMissingOnesTakeTheDefaults) {
  struct Case {
    std::optional<int32_t> interval, timeout;
    int32_t wantInterval, wantTimeout;
  };
  // The floors are 1000 for the interval and 10000 for the timeout. For example, 999 and 9999
  // become 1000 and 10000, while 1001 and 10001 are kept. Missing values give 5000 and 600000.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 5000, 600000},
      {200, 5000, 1000, 10000},
      {999, 9999, 1000, 10000},
      {1000, 10000, 1000, 10000},
      {1001, 10001, 1001, 10001},
      {-5, -1, 1000, 10000},
      {30000, 1200000, 30000, 1200000},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A fresh, empty registry for every case.
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, (FFolder / ("machine-" + std::to_string(++index) + ".db")).string());
    if (c.interval) Write(AnnouncementIntervalValueName, *c.interval);
    if (c.timeout) Write(AnnouncementTimeoutValueName, *c.timeout);
    ReadServicesAnnouncementSettings();
    // The streamed input labels a failure. A missing value prints as 0.
    EXPECT_EQ(AnnouncementInterval(), c.wantInterval) << c.interval.value_or(0);
    EXPECT_EQ(AnnouncementTimeout(), c.wantTimeout) << c.timeout.value_or(0);
  }
}

TEST_F(AnnouncementSettings, TheStartUpProcedureReadsThemOnceAtLibraryStartUp) {
  // Cleared first so the size check below counts only this registration.
  ResetLibraryListsForTests();
  Write(AnnouncementIntervalValueName, 7000);
  Write(AnnouncementTimeoutValueName, 70000);
  RegisterServicesAnnouncementStartup();
  ASSERT_EQ(LibraryInitializationList().size(), 1u);
  CallLibraryInitializationProcedures();
  EXPECT_EQ(AnnouncementInterval(), 7000);
  EXPECT_EQ(AnnouncementTimeout(), 70000);

  // A later change waits for the next process.
  Write(AnnouncementIntervalValueName, 8000);
  EXPECT_EQ(AnnouncementInterval(), 7000);
}

}  // namespace
}  // namespace roamlens
