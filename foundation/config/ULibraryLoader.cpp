/*
 * Finds the program's own file and folder, and loads optional shared libraries by name.
 * GetModuleFilePath returns a path set with SetModuleFilePath, which one mutex guards, and
 * otherwise reads the /proc/self/exe link; GetModuleDirectory cuts that path at its last
 * delimiter. LoadLibraryFromModuleDir splits the name into folder parts and maps a ".dll" name
 * through LibraryFileName. It tries an absolute path first and falls back to dlopen's search with
 * the bare file name. FreeLibraryAndNil and GetLibraryProcAddress wrap dlclose and dlsym, and a
 * null handle gives false or nullptr.
 */
#include "ULibraryLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "UFuncoes.h"
#include "UTConfig.h"
#include "UText.h"

namespace roamlens {

const char* const KLibrariesSettingsKey = "Software\\Telvaris\\Global\\Libraries";
const char* const KLoadLibrariesFromSearchPathValue = "LoadLibrariesFromSearchPath";

namespace {

constexpr const char* SelfExeLink = "/proc/self/exe";
constexpr std::string_view WindowsLibraryExtension = ".dll";
constexpr const char* LibraryPrefix = "lib";
constexpr const char* LibraryExtension = ".so";

// Guards gModuleOverride, since SetModuleFilePath may change it while another thread reads it.
std::mutex gModuleLock;
std::string gModuleOverride;

}  // namespace

std::string GetModuleFilePath() {
  {
    std::lock_guard<std::mutex> guard(gModuleLock);
    if (!gModuleOverride.empty()) return gModuleOverride;
  }
  std::vector<char> buffer(PATH_MAX);
  const ssize_t length = readlink(SelfExeLink, buffer.data(), buffer.size());
  // readlink neither terminates nor reports truncation, so a result that fills the buffer counts
  // as unknown and gives an empty path, as a failed call (-1) does.
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string GetModuleDirectory() {
  const std::string file = GetModuleFilePath();
  const size_t slash = file.rfind(PathDelim);
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

void SetModuleFilePath(const std::string& path) {
  std::lock_guard<std::mutex> guard(gModuleLock);
  gModuleOverride = path;
}

std::string LibraryFileName(std::string_view name) {
  // Example: "Foo.DLL" is longer than 4 and ends in ".DLL" in any case, so it gives "libFoo.so";
  // the name ".dll" alone, of length 4, is kept as it is.
  if (name.size() > WindowsLibraryExtension.size() &&
      SameTextNoLocale(name.substr(name.size() - WindowsLibraryExtension.size()), WindowsLibraryExtension))
    return LibraryPrefix + std::string(name.substr(0, name.size() - WindowsLibraryExtension.size())) + LibraryExtension;
  return std::string(name);
}

TModuleHandle LoadLibraryFromModuleDir(std::string_view name, bool Restricted) {
  if (name.empty() || HasDrivePrefix(name)) return nullptr;
  const bool absolute = name.front() == '/' || name.front() == '\\';

  // Folder parts may use either delimiter; the last part is the file.
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs once more when start reaches the size, so the last part is seen even when it is
  // empty. Example: "Fisheye\32bit\X.dll" gives "Fisheye", "32bit", "X.dll", and "a//./b" gives
  // "a", "b".
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    // A single ".." part refuses the whole name, so no path can climb above the program folder.
    if (part == "..") return nullptr;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  // A trailing delimiter names a folder rather than a file, so it is refused like an empty name.
  if (parts.empty() || name.back() == '\\' || name.back() == '/') return nullptr;
  const std::string fileName = LibraryFileName(parts.back());

  // The libraries a loaded library needs are found through its own run path and the system's, never
  // through the current directory, so the folder is not made current for the load.
  std::string path = absolute ? std::string(1, PathDelim) : GetModuleDirectory();
  // A module directory that is empty or does not begin with the delimiter is not used for a direct
  // load; only the search below may then apply.
  if (!path.empty() && path.front() == PathDelim) {
    // Folder parts are rejoined with the platform delimiter, whichever delimiter the name used,
    // and only the last part is mapped by LibraryFileName.
    for (size_t i = 0; i + 1 < parts.size(); ++i) path += parts[i] + PathDelim;
    path += fileName;
    if (TModuleHandle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }

  // The setting is read only when the direct load failed under Restricted; an unrestricted call
  // goes to the search without reading it.
  if (Restricted && !ReadRegistryBoolean(KLibrariesSettingsKey, KLoadLibrariesFromSearchPathValue, false))
    return nullptr;
  // A name without a delimiter goes through the system's search only.
  return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool FreeLibraryAndNil(TModuleHandle& handle) {
  // When dlclose fails the handle is left unchanged, so the caller still holds it.
  if (!handle || dlclose(handle) != 0) return false;
  handle = nullptr;
  return true;
}

void* GetLibraryProcAddress(TModuleHandle handle, const char* symbol) { return handle ? dlsym(handle, symbol) : nullptr; }

}  // namespace roamlens
