#pragma once
// The program's own location, and the loader of the product family's optional native libraries,
// which loads them only from the program folder (or a folder below it), by absolute path.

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

// Loads Name, a file name or a relative path with "\" or "/" (e.g. "Fisheye\32bit\X.dll"), from
// below the program folder by its absolute path. Never the current directory, never the system's
// search path: absolute names, drive prefixes and ".." are refused. nullptr when not loaded.
TModuleHandle LoadLibraryFromModuleDir(std::string_view name);
// Unloads the library; on success the handle becomes nullptr and the result is true.
bool FreeLibraryAndNil(TModuleHandle& handle);
// The address of an exported symbol, or nullptr.
void* GetLibraryProcAddress(TModuleHandle handle, const char* symbol);

}  // namespace roamlens
