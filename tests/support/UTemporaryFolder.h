#pragma once
// A private folder for one test's files: made by mkdtemp (mode 0700, under a name no other process
// holds) in the system's temporary folder, and removed with everything in it when the object goes.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace roamlens::testkit {

class TTemporaryFolder {
public:
  // The folder is named roamlens-<Purpose>-XXXXXX, so that one left behind by a killed run says
  // whose it was. Raises std::system_error when no folder can be made.
  explicit TTemporaryFolder(std::string_view Purpose) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("roamlens-" + std::string(Purpose) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    FPath = std::move(pattern);
  }
  ~TTemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTemporaryFolder(const TTemporaryFolder&) = delete;
  TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

  const std::string& Path() const { return FPath; }
  // The path of Name inside the folder.
  std::string File(std::string_view Name) const { return FPath + "/" + std::string(Name); }

private:
  std::string FPath;
};

}  // namespace roamlens::testkit
