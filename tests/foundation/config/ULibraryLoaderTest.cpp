#include "ULibraryLoader.h"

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

int CallPlugin(TModuleHandle handle) {
  const auto answer = reinterpret_cast<int (*)()>(GetLibraryProcAddress(handle, PluginSymbol));
  return answer ? answer() : -1;
}

TEST(LibraryLoader, NamesMapToSharedObjects) {
  EXPECT_EQ(LibraryFileName("TVX32CodecJPEG.dll"), "libTVX32CodecJPEG.so");
  EXPECT_EQ(LibraryFileName("nvml.DLL"), "libnvml.so");
  EXPECT_EQ(LibraryFileName("libalready.so"), "libalready.so");
  EXPECT_EQ(LibraryFileName(".dll"), ".dll");
}

TEST(LibraryLoader, TheProgramFolderIsWhereTheProgramIs) {
  EXPECT_EQ(fs::canonical(GetModuleDirectory()), fs::canonical(ROAMLENS_BIN_DIR));
  EXPECT_EQ(GetModuleDirectory().back(), '/');

  TModuleHandle handle = LoadLibraryFromModuleDir(PluginName);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(CallPlugin(handle), 42);
  EXPECT_EQ(GetLibraryProcAddress(handle, "NoSuchSymbol"), nullptr);
  EXPECT_TRUE(FreeLibraryAndNil(handle));
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(FreeLibraryAndNil(handle));
}

TEST(LibraryLoader, LoadsOnlyFromBelowTheProgramFolder) {
  char pattern[] = "/tmp/roamlens-loader-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  fs::create_directories(folder / "Fisheye" / "32bit");
  fs::copy_file(fs::path(ROAMLENS_BIN_DIR) / PluginFile, folder / "Fisheye" / "32bit" / PluginFile);
  SetModuleFilePath((folder / "program").string());
  EXPECT_EQ(GetModuleDirectory(), folder.string() + "/");

  TModuleHandle handle = LoadLibraryFromModuleDir("Fisheye\\32bit\\RoamlensTestPlugin.dll");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(CallPlugin(handle), 42);
  EXPECT_TRUE(FreeLibraryAndNil(handle));
  handle = LoadLibraryFromModuleDir("Fisheye/./32bit/RoamlensTestPlugin.dll");
  EXPECT_NE(handle, nullptr);
  FreeLibraryAndNil(handle);

  // The library sits in the current directory and on the real program folder, not in this one.
  const fs::path before = fs::current_path();
  fs::current_path(ROAMLENS_BIN_DIR);
  for (const char* name : {PluginName, "Fisheye\\32bit\\..\\..\\RoamlensTestPlugin.dll", "..\\bin\\RoamlensTestPlugin.dll",
                           "/usr/lib/libRoamlensTestPlugin.so", "C:\\Program Files\\RoamlensTestPlugin.dll", "",
                           "Fisheye\\32bit\\"}) {
    EXPECT_EQ(LoadLibraryFromModuleDir(name), nullptr) << name;
  }
  fs::current_path(before);

  SetModuleFilePath("");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace roamlens
