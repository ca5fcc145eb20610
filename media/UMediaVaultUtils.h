#pragma once
// What the names of the media vault's recording files say: date, half-hour slot, stream and rollback.
// At start-up the reader becomes the file layer's media-vault information function.

#include <cstdint>
#include <string_view>

#include "UBaseTypes.h"
#include "UFileSystem.h"
#include "UStringArraySplitter.h"

namespace roamlens {

enum class TMediaVaultFileType { mftIndex = 0, mftData = 1 };

extern const char* const KMediaVaultIndexExtension;  // ".qix"
extern const char* const KMediaVaultDataExtension;   // ".qar"
constexpr int32_t KMediaVaultSlotsPerDay = 48;

// Reads "<date>_<slot>_<stream>_<rollback>.<qix|qar>" names.
class TMediaVaultFilenameUtils {
public:
  TMediaVaultFilenameUtils() = delete;

  // The extension (from the last ".") compared ignoring case with ".qix", then ".qar".
  static bool GetMediaVaultFileType(std::string_view Filename, TMediaVaultFileType& FileType);
  // The name without its folder (cut at the last "/"), cut before its first ".", split at "_" into
  // trimmed items.
  static TStringArray BreakApartFilename(std::string_view Filename);
  // YYYYMMDD or YYMMDD (year 2000 + YY) in the first part; -1.0 when it is no valid date.
  static TDateTime ReadFilenameDate(const TStringArray& Parts);
  // The start of the half-hour slot (1 to 48) in the second part; -1.0 otherwise.
  static TDateTime ReadFilenameTime(const TStringArray& Parts);
  // The third and fourth parts as integers; 0 when missing or no integer.
  static int32_t ReadFilenameStreamID(const TStringArray& Parts);
  static int32_t ReadFilenameRollbackID(const TStringArray& Parts);
  // Every field, or the cleared record unless type, date and time are all recognised.
  static TTVSFileMediaVaultInfo ReadFileMediaVaultInfo(std::string_view Filename);
};

// Registers the start-up procedure that installs the reader as the file layer's media-vault function.
void RegisterMediaVaultStartup();

}  // namespace roamlens
