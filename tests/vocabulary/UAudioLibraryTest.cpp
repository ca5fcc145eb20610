#include "UAudioLibrary.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "UHTTPMediaMime.h"
#include "ULibrary.h"
#include "URegistry.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

class AudioLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/roamlens-audio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/machine.db");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, FFolder + "/user.db");
  }
  void TearDown() override {
    ReinterpretMIMEAsBigEndian = true;
    ResetLibraryListsForTests();
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, "");
    fs::remove_all(FFolder);
  }
  std::string FFolder;
};

TEST_F(AudioLibrary, StartupReadsTheG726Option) {
  // Missing value: true, also when the option was false before.
  ReinterpretMIMEAsBigEndian = false;
  LoadAudioDriverSettings();
  EXPECT_TRUE(ReinterpretMIMEAsBigEndian);

  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, G726EndianKey, true)->WriteDWord(ReinterpretMIMEAsBigEndianValue, 0));
  LoadAudioDriverSettings();
  EXPECT_FALSE(ReinterpretMIMEAsBigEndian);
  EXPECT_EQ(TMediaMIME::GetAudioFrameMimeType(402), "audio/AAL2-G726-32");

  // A value of another type is unreadable: the default.
  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, G726EndianKey, true)->WriteString(ReinterpretMIMEAsBigEndianValue, "x"));
  LoadAudioDriverSettings();
  EXPECT_TRUE(ReinterpretMIMEAsBigEndian);
}

TEST_F(AudioLibrary, StartupFallsBackToTheCurrentUser) {
  ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, G726EndianKey, true)->WriteDWord(ReinterpretMIMEAsBigEndianValue, 0));
  std::ofstream(FFolder + "/plain-file") << "x";
  TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/plain-file/machine.db");
  LoadAudioDriverSettings();
  EXPECT_FALSE(ReinterpretMIMEAsBigEndian);
}

TEST_F(AudioLibrary, RegistrationPutsTheProcedureOnTheStartupList) {
  ResetLibraryListsForTests();
  RegisterAudioLibraryStartup();
  const auto list = LibraryInitializationList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], &LoadAudioDriverSettings);
}

}  // namespace
}  // namespace roamlens
