#pragma once
// The program's own location, and the loader of the product family's optional native libraries,
// which loads them from the program folder (or a folder below it) and only by a setting from the
// system's library search.

#include <string>
#include <string_view>

namespace roamlens {

using TModuleHandle = void*;

// The program file, from /proc/self/exe unless set with SetModuleFilePath.
std::string GetModuleFilePath();
// The folder of the program file, with a trailing delimiter; empty when it is unknown.
std::string GetModuleDirectory();
// Tests place the program elsewhere; an empty path returns to the real one.
void SetModuleFilePath(const std::string& path);

// "X.dll" (any case of the extension) names "libX.so"; other names are taken as they are.
std::string LibraryFileName(std::string_view name);

extern const char* const KLibrariesSettingsKey;
extern const char* const KLoadLibrariesFromSearchPathValue;

// Loads Name by an absolute path: an absolute Name from its own folder; a file name or a relative
// path with "\" or "/" (e.g. "Fisheye\32bit\X.dll") from below the program folder. When that fails,
// the system's library search is tried with the bare file name (never a path, which it would resolve
// from the current directory), but when Restricted only if "LoadLibrariesFromSearchPath" under
// "Software\Telvaris\Global\Libraries" is true (default false). Names with ".." or a drive prefix
// are refused. nullptr when not loaded.
TModuleHandle LoadLibraryFromModuleDir(std::string_view name, bool Restricted);
// Unloads the library; on success the handle becomes nullptr and the result is true.
bool FreeLibraryAndNil(TModuleHandle& handle);
// The address of an exported symbol, or nullptr.
void* GetLibraryProcAddress(TModuleHandle handle, const char* symbol);

}  // namespace roamlens
