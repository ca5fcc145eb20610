/*
 * Checks how library names map to shared-object file names, where the program folder is taken
 * from, and how a test plug-in is loaded relative to that folder. A table fixture moves the
 * program into a fresh folder and runs loads with and without restriction while a registry setting
 * allows or forbids the system search path.
 */
#include "ULibraryLoader.h"
#include "UTConfig.h"
#include "URegistryTestSupport.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace roamlens {
namespace {

namespace fs = std::filesystem;

constexpr const char* PluginName = "RoamlensTestPlugin.dll";
constexpr const char* PluginFile = "libRoamlensTestPlugin.so";
constexpr const char* PluginSymbol = "RoamlensTestPluginAnswer";

// A missing symbol gives -1, so a failed lookup shows up as a wrong answer instead of a crash.
int CallPlugin(TModuleHandle handle) {
  const auto answer = reinterpret_cast<int (*)()>(GetLibraryProcAddress(handle, PluginSymbol));
  return answer ? answer() : -1;
}

TEST(LibraryLoader, NamesMapToSharedObjects) {
  // A ".dll" suffix of any case becomes ".so" behind a "lib" prefix; a name already in
  // shared-object form, or one with no stem, stays as it is.
  EXPECT_EQ(LibraryFileName("TVX32CodecJPEG.dll"), "libTVX32CodecJPEG.so");
  EXPECT_EQ(LibraryFileName("nvml.DLL"), "libnvml.so");
  EXPECT_EQ(LibraryFileName("libalready.so"), "libalready.so");
  EXPECT_EQ(LibraryFileName(".dll"), ".dll");
}

TEST(LibraryLoader, TheProgramFolderIsWhereTheProgramIs) {
  EXPECT_EQ(fs::canonical(GetModuleDirectory()), fs::canonical(ROAMLENS_BIN_DIR));
  EXPECT_EQ(GetModuleDirectory().back(), '/');

  TModuleHandle handle = LoadLibraryFromModuleDir(PluginName, true);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(CallPlugin(handle), 42);
  EXPECT_EQ(GetLibraryProcAddress(handle, "NoSuchSymbol"), nullptr);
  // FreeLibraryAndNil sets the handle to null, and on a null handle it returns false.
  EXPECT_TRUE(FreeLibraryAndNil(handle));
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(FreeLibraryAndNil(handle));
}

// The program sits in a fresh folder holding the plug-in only below "Fisheye/32bit"; the real program
// folder (with the plug-in) is the current directory, which must never serve a load.
class LibraryLoaderTable : public testing_support::RegistryTest {
protected:
  // The base setup comes first because it provides FFolder and the registry store; the module path
  // then points at a file named service inside the new program folder.
  void SetUp() override {
    RegistryTest::SetUp();
    fs::create_directories(fs::path(FFolder) / "program" / "Fisheye" / "32bit");
    FFisheyeFile = fs::path(FFolder) / "program" / "Fisheye" / "32bit" / PluginFile;
    fs::copy_file(fs::path(ROAMLENS_BIN_DIR) / PluginFile, FFisheyeFile);
    SetModuleFilePath((fs::path(FFolder) / "program" / "service").string());
    FBefore = fs::current_path();
    // The real bin folder, which holds the plug-in, becomes the current directory, so any load
    // that consulted it would succeed and break the expectations.
    fs::current_path(ROAMLENS_BIN_DIR);
  }
  void TearDown() override {
    // Undone in reverse order before the base teardown removes the folder.
    fs::current_path(FBefore);
    SetModuleFilePath("");
    RegistryTest::TearDown();
  }
  void AllowSearchPath(bool allow) {
    // Written before every case, so each load runs under that case's setting.
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open("Software\\Telvaris\\Global\\Libraries", true));
    config.WriteBoolean("LoadLibrariesFromSearchPath", allow);
  }
  fs::path FFisheyeFile;
  fs::path FBefore;
};

TEST_F(LibraryLoaderTable, LoadsFromItsFolderAndSearchesTheSystemOnlyWhenAllowed) {
  // A library the system's search finds and the program folder does not hold.
  const char* systemLibrary = "libz.so.1";
  struct Case {
    std::string name;
    bool restricted;
    bool searchPathSetting;
    bool loads;
  };
  const std::string absolute = FFisheyeFile.string();
  // Backslash and "./" forms, the absolute path and a doubled leading slash all resolve inside the
  // program folder; paths that climb out with "..", a drive path, an empty name and a bare folder
  // never load, even with the search allowed.
  const Case cases[] = {
      {"Fisheye\\32bit\\RoamlensTestPlugin.dll", true, false, true},
      {"Fisheye/./32bit/RoamlensTestPlugin.dll", true, false, true},
      {absolute, true, false, true},
      {"/" + absolute, true, false, true},
      // Only in the current directory: never from there, with or without the search.
      {PluginName, true, false, false},
      {PluginName, true, true, false},
      {PluginName, false, false, false},
      {"bin/RoamlensTestPlugin.dll", false, false, false},
      {systemLibrary, true, false, false},
      {systemLibrary, true, true, true},
      {systemLibrary, false, false, true},
      {std::string("Missing\\") + systemLibrary, true, true, true},
      {"Fisheye\\32bit\\..\\..\\RoamlensTestPlugin.dll", false, true, false},
      {"../bin/RoamlensTestPlugin.dll", false, true, false},
      {fs::path(ROAMLENS_BIN_DIR).string() + "/../bin/" + PluginFile, false, true, false},
      {"C:\\Program Files\\RoamlensTestPlugin.dll", false, true, false},
      {"", false, true, false},
      {"Fisheye\\32bit\\", false, true, false},
  };
  for (const auto& c : cases) {
    AllowSearchPath(c.searchPathSetting);
    TModuleHandle handle = LoadLibraryFromModuleDir(c.name, c.restricted);
    EXPECT_EQ(handle != nullptr, c.loads) << c.name << " restricted " << c.restricted << " setting "
                                          << c.searchPathSetting;
    // Only plug-in names are called, since the system library lacks the symbol.
    if (handle != nullptr && c.name.find("Plugin") != std::string::npos) {
      EXPECT_EQ(CallPlugin(handle), 42);
    }
    // Called for failed loads too, where the handle is null.
    FreeLibraryAndNil(handle);
  }
}

}  // namespace
}  // namespace roamlens
