#pragma once
// General helpers that every module uses: tick differences, byte and path helpers, the line
// reader and pattern finder of the protocol parsers, key=value lookup, Base64, zlib one-shot
// compression, the case-insensitive text hash and the invariant number and date formats.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UStringArraySplitter.h"

namespace roamlens {

// ---- Time -----------------------------------------------------------------------------------

// Milliseconds from Start to Now. When Start is greater than Now the counter has wrapped, and the
// result is (4294967295 - Start) + Now: one less than the modular difference.
uint32_t TicksBetween(uint32_t Start, uint32_t Now);
// TicksBetween(Start, GetTickCount()): what every time-out and idle test compares with its limit.
uint32_t GetTicksElapsed(uint32_t Start);
// True when year, month, day, hour, minute and second are equal; milliseconds are ignored.
bool IsSameSecond(TDateTime A, TDateTime B);

// ---- Memory and bytes -----------------------------------------------------------------------

// Copies Count bytes; the ranges may overlap. Count <= 0 copies nothing.
void CopyBytes(void* Dest, const void* Source, int32_t Count);
// Sets Count bytes to Value. Count <= 0 sets nothing.
void FillBytes(void* Dest, int32_t Count, uint8_t Value);
bool SameBytes(const TBytes& A, const TBytes& B);
TBytes ConcatBytes(std::initializer_list<std::span<const uint8_t>> Parts);
TBytes AnsiStringToBytes(const AnsiString& S);

// ---- Paths ----------------------------------------------------------------------------------

constexpr char PathDelim = '/';

// Trims surrounding blanks and adds a trailing delimiter when missing; an empty or blank path is
// returned unchanged.
std::string NormalizeDirectoryPath(std::string_view Path);
// True when the path starts with a letter followed by ":\"; Prefix then holds those three
// characters (and is left alone otherwise).
bool ExtractDrivePrefix(std::string_view Path, std::string& Prefix);
bool HasDrivePrefix(std::string_view Path);
// "*.*" matches everything; otherwise the name part and the extension each match when the mask's
// part is "*" or both are equal ignoring case. There are no partial wildcards.
bool MatchesFileMask(std::string_view FileName, std::string_view Mask);

// ---- Text -----------------------------------------------------------------------------------

// A copy with every CR and LF replaced by a blank.
std::string RemoveLineBreaks(std::string_view Text);

// Reads one line from Source: Line gets the bytes before the first CR or LF (all Len bytes when
// there is none) and the result is the offset just behind the break (CR, CRLF or LF). Without a
// break the result is Len, or -1 (Line untouched) when RequireTerminator is set. A null Source
// or Len <= 0 gives -1.
int32_t ReadAnsiTextLine(const uint8_t* Source, int32_t Len, AnsiString& Line, bool RequireTerminator);
// The same, with Line converted from the ANSI bytes to text.
int32_t ReadTextLine(const uint8_t* Source, int32_t Len, std::string& Line, bool RequireTerminator);

// Offset of the first occurrence of Pattern (raw bytes) in the Len bytes at Data; -1 when the
// pattern is empty, longer than the data, or absent.
int32_t FindInBuffer(const uint8_t* Data, int32_t Len, std::string_view Pattern);

// Splits at the first occurrence of Separator: Key is the trimmed text before it and Value the
// trimmed text after its first character. False (outputs untouched) when Separator is absent.
bool SplitKeyValue(std::string_view Text, std::string_view Separator, std::string& Key, std::string& Value);
// The value of the first item whose key equals Key ignoring case (locale-aware comparison).
bool FindArrayItemValue(const TStringArray& Items, std::string_view Separator, std::string_view Key, std::string& Value);
// Splits Text at ListSeparator into trimmed items, then FindArrayItemValue: "a=1; b=2" style
// header parameters, digest challenge fields and query strings.
bool GetListItemValue(std::string_view Text, char ListSeparator, std::string_view KeyValueSeparator, std::string_view Key,
                      std::string& Value);

// Equal ignoring case by the locale-aware comparison (AnsiSameText).
bool SameTextLocale(std::string_view A, std::string_view B);
// The hash of the case-insensitive string dictionaries: FNV-1a over UTF-16 code units with A-Z
// folded to a-z, seeded with the length in code units.
int32_t HashTextNoCase(std::string_view Text);

// ---- Base64 (standard alphabet, "=" padding, no line breaks) --------------------------------

std::string Base64EncodeBytes(const uint8_t* Data, size_t Len);
std::string Base64EncodeBytes(const TBytes& Data);
std::string Base64EncodeAnsi(const AnsiString& S);
// The text is converted to the ANSI code page first.
std::string Base64EncodeString(std::string_view Text);
// Decoding skips characters outside the alphabet and stops at the first "=".
TBytes Base64DecodeToBytes(std::string_view Text);
// The decoded bytes unchanged, for callers that hold UTF-8 or ANSI bytes in a string.
std::string Base64DecodeToAnsi(std::string_view Text);

// ---- zlib (zlib format, default level) ------------------------------------------------------

// Inflating outside data never yields more than this many bytes; a stream that would is refused
// like a damaged one.
constexpr size_t MaxDecompressedSize = 64u * 1024u * 1024u;

// The compressed stream; empty input or a failure gives an empty array.
TBytes CompressBuffer(const void* Data, int32_t Len);
TBytes CompressBytes(const TBytes& Data);
// The inflated bytes; empty input, a damaged or truncated stream, or output beyond MaxSize (capped
// at MaxDecompressedSize) gives an empty array. Bytes after the end of the stream are ignored.
TBytes DecompressBuffer(const void* Data, int32_t Len, size_t MaxSize = MaxDecompressedSize);
TBytes DecompressBytes(const TBytes& Data, size_t MaxSize = MaxDecompressedSize);
// The same for the gzip format (one member), with the same cap. Unlike the zlib form it tells a
// failure (nullopt) from a stream that inflates to nothing; empty input is a failure.
std::optional<TBytes> DecompressGzipBuffer(const void* Data, int32_t Len, size_t MaxSize = MaxDecompressedSize);

// Inflates one gzip stream that arrives in pieces; all pieces together are capped like the one-shot
// helpers. Bytes after the end of the stream are ignored.
class TGzipInflater {
public:
  explicit TGzipInflater(size_t MaxSize = MaxDecompressedSize);
  ~TGzipInflater();
  TGzipInflater(const TGzipInflater&) = delete;
  TGzipInflater& operator=(const TGzipInflater&) = delete;

  // Appends to Out what this piece completes; false once the stream is damaged or past the cap, and
  // for every piece after that.
  bool Inflate(const void* Data, int32_t Len, TBytes& Out);
  bool Finished() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
// UTF-8 bytes of Text, compressed, Base64-encoded; the empty text or a failure gives "".
std::string CompressTextToBase64(std::string_view Text);
// The inverse; the empty text or a failure gives "". Malformed UTF-8 comes back as U+FFFD.
std::string DecompressTextFromBase64(std::string_view Text, size_t MaxSize = MaxDecompressedSize);

// ---- Format settings ------------------------------------------------------------------------

constexpr char InvariantDecimalSeparator = '.';
constexpr char InvariantThousandSeparator = ',';
constexpr char InvariantDateSeparator = '/';
constexpr char InvariantTimeSeparator = ':';
constexpr const char* InvariantShortDateFormat = "dd/mm/yyyy";
constexpr const char* InvariantLongTimeFormat = "hh:mm:ss";
constexpr int32_t InvariantTwoDigitYearWindow = 50;

// The separators and formats that number and date texts are written and read with.
struct TFormatSettings {
  char DecimalSeparator = InvariantDecimalSeparator;
  char ThousandSeparator = InvariantThousandSeparator;
  char DateSeparator = InvariantDateSeparator;
  char TimeSeparator = InvariantTimeSeparator;
  std::string ShortDateFormat = InvariantShortDateFormat;
  std::string LongTimeFormat = InvariantLongTimeFormat;
  int32_t TwoDigitYearCenturyWindow = InvariantTwoDigitYearWindow;
};

// Builds the process's format settings: the base settings from the locale in force, and the
// invariant number, date and time settings. Run by the library start-up, once.
void InitializeFormatSettings();
// Adds InitializeFormatSettings to the library start-up list.
void RegisterFuncoesStartup();

// The locale's settings as read at start-up (the invariant ones before that).
TFormatSettings BaseFormatSettings();
// Decimal separator "." and thousand separator ",": the coordinate and other wire numbers.
TFormatSettings InvariantNumberSettings();
// Date separator "/", short date format "dd/mm/yyyy", two-digit-year window 50.
TFormatSettings InvariantDateSettings();
// Time separator ":", long time format "hh:mm:ss".
TFormatSettings InvariantTimeSettings();

// Fixed-point text with exactly Decimals decimals and "." as decimal separator, whatever the
// locale; no thousand separators ("%.6f" for 6).
std::string FormatFloatInvariant(double Value, int32_t Decimals);
// Reads a decimal number with "." as decimal separator and an optional exponent; surrounding
// blanks are allowed, thousand separators are not. Empty when the text is no number.
std::optional<double> TryStrToFloatInvariant(std::string_view Text);
// "dd/mm/yyyy" and "hh:mm:ss" of the invariant date and time settings.
std::string FormatDateInvariant(TDateTime Value);
std::string FormatTimeInvariant(TDateTime Value);
// Reads "d/m/y" (one or two digit day and month; a year of one or two digits is placed in the
// century window of 50 years around the current year). Empty when the text is no valid date.
std::optional<TDateTime> TryStrToDateInvariant(std::string_view Text);

// The calendar fields of a TDateTime, rounded to the millisecond.
struct TDateTimeParts {
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};
TDateTimeParts DecodeDateTime(TDateTime Value);
// The TDateTime of a calendar date at midnight; empty for a date that does not exist.
std::optional<TDateTime> EncodeDate(int32_t Year, int32_t Month, int32_t Day);

}  // namespace roamlens
