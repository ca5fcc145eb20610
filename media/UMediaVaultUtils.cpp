/*
 * Parses the names of media vault recording files into a TTVSFileMediaVaultInfo record. The
 * extension gives the file type; the name before its first dot is split at underscores, and the
 * parts give the date, half-hour slot, stream and rollback. ReadFileMediaVaultInfo chains these
 * steps and fills the record only when type, date and time all parse. RegisterMediaVaultStartup
 * queues InstallMediaVaultReader, which hands this reader to the file layer when library
 * initialization runs.
 */
#include "UMediaVaultUtils.h"

#include <optional>

#include "UFuncoes.h"
#include "UIntegerText.h"
#include "ULibrary.h"
#include "UText.h"

namespace roamlens {

const char* const KMediaVaultIndexExtension = ".qix";
const char* const KMediaVaultDataExtension = ".qar";

namespace {

constexpr char PartSeparator = '_';
// Returned for an unreadable date or slot; every valid result is 0.0 or more, which is what
// ReadFileMediaVaultInfo tests.
constexpr TDateTime NoDateTime{-1.0};
constexpr size_t LongDateLength = 8;
constexpr size_t ShortDateLength = 6;
// Added to two-digit years, so 07 becomes 2007.
constexpr int32_t ShortDateCentury = 2000;

// Missing is returned both for an absent part and for a part that is not an integer.
int32_t PartAsInteger(const TStringArray& Parts, size_t Index, int32_t Missing) {
  if (Index >= Parts.size()) return Missing;
  return TryStrToInt(Parts[Index]).value_or(Missing);
}

std::optional<int32_t> Digits(std::string_view Text, size_t Start, size_t Length) {
  return TryStrToInt(Text.substr(Start, Length));
}

void InstallMediaVaultReader() { SetMediaVaultInfoFunction(&TMediaVaultFilenameUtils::ReadFileMediaVaultInfo); }

}  // namespace

// Only the text from the last dot counts, so "a.qix.bak" is not a vault file and "A.QAR" is a data
// file.
bool TMediaVaultFilenameUtils::GetMediaVaultFileType(std::string_view Filename, TMediaVaultFileType& FileType) {
  const size_t dot = Filename.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = Filename.substr(dot);
  if (SameTextNoLocale(extension, KMediaVaultIndexExtension)) {
    FileType = TMediaVaultFileType::mftIndex;
    return true;
  }
  if (SameTextNoLocale(extension, KMediaVaultDataExtension)) {
    FileType = TMediaVaultFileType::mftData;
    return true;
  }
  return false;
}

TStringArray TMediaVaultFilenameUtils::BreakApartFilename(std::string_view Filename) {
  const size_t slash = Filename.rfind('/');
  std::string_view name = slash == std::string_view::npos ? Filename : Filename.substr(slash + 1);
  // The name is cut at its first dot, so the extension and anything after an inner dot never reach
  // the split.
  name = name.substr(0, name.find('.'));
  TStringArray parts;
  SplitToStringArray(name, parts, PartSeparator);
  return parts;
}

TDateTime TMediaVaultFilenameUtils::ReadFilenameDate(const TStringArray& Parts) {
  if (Parts.empty()) return NoDateTime;
  const std::string& text = Parts.front();
  std::optional<int32_t> year, month, day;
  // A first part of any length other than 8 or 6 leaves the fields empty and yields NoDateTime.
  if (text.size() == LongDateLength) {
    year = Digits(text, 0, 4);
    month = Digits(text, 4, 2);
    day = Digits(text, 6, 2);
  } else if (text.size() == ShortDateLength) {
    year = Digits(text, 0, 2);
    if (year) *year += ShortDateCentury;
    month = Digits(text, 2, 2);
    day = Digits(text, 4, 2);
  }
  if (!year || !month || !day) return NoDateTime;
  // EncodeDate rejects impossible values such as month 13, which also yields NoDateTime.
  return EncodeDate(*year, *month, *day).value_or(NoDateTime);
}

TDateTime TMediaVaultFilenameUtils::ReadFilenameTime(const TStringArray& Parts) {
  const int32_t slot = PartAsInteger(Parts, 1, -1);
  // Slot n starts at (n - 1)/48 of a day: slot 1 gives 0.0, slot 17 gives 16/48, which is 08:00,
  // and slots 0 and 49 are refused.
  if (slot < 1 || slot > KMediaVaultSlotsPerDay) return NoDateTime;
  // Computed, not read from a table built at start-up, so that a read before the start-up is right.
  return TDateTime(static_cast<double>(slot - 1) / KMediaVaultSlotsPerDay);
}

int32_t TMediaVaultFilenameUtils::ReadFilenameStreamID(const TStringArray& Parts) { return PartAsInteger(Parts, 2, 0); }

int32_t TMediaVaultFilenameUtils::ReadFilenameRollbackID(const TStringArray& Parts) {
  return PartAsInteger(Parts, 3, 0);
}

TTVSFileMediaVaultInfo TMediaVaultFilenameUtils::ReadFileMediaVaultInfo(std::string_view Filename) {
  TTVSFileMediaVaultInfo info;
  TMediaVaultFileType type;
  // A file with any other extension gets the cleared record without its name being parsed.
  if (!GetMediaVaultFileType(Filename, type)) return info;
  const TStringArray parts = BreakApartFilename(Filename);
  const TDateTime date = ReadFilenameDate(parts);
  const TDateTime time = ReadFilenameTime(parts);
  // Stream and rollback are read only after date and time succeed, and they default to 0 rather
  // than failing.
  if (date < TDateTime(0.0) || time < TDateTime(0.0)) return info;
  info.FileType = static_cast<int32_t>(type);
  info.FileDate = date;
  info.FileTime = time;
  info.StreamID = ReadFilenameStreamID(parts);
  info.RollbackID = ReadFilenameRollbackID(parts);
  return info;
}

void RegisterMediaVaultStartup() { AddLibraryInitialization(&InstallMediaVaultReader); }

}  // namespace roamlens
