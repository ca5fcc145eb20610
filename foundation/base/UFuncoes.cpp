/*
 * Implements the shared helpers: calendar arithmetic on TDateTime, byte, path and line helpers,
 * Base64, zlib and gzip inflation with a size cap, and locale-independent number and date text.
 * Dates pass through ToTimeStamp, which clamps and rounds to the millisecond, before the day
 * number is mapped to a proleptic Gregorian date. The one-shot inflater and TGzipInflater run the
 * same chunked loop, and both reject output past the cap rather than cutting it short. Format
 * settings live in one mutex-guarded process-wide record that InitializeFormatSettings fills from
 * the C locale and that the invariant getters copy and override.
 */
#include "UFuncoes.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

#include "ULibrary.h"
#include "UText.h"
#include "UTicks.h"

namespace roamlens {

// ---- Time -----------------------------------------------------------------------------------

uint32_t TicksBetween(uint32_t Start, uint32_t Now) {
  // No wrap: the plain difference, e.g. Start 1000 and Now 1500 give 500.
  if (Start <= Now) return Now - Start;
  return (UINT32_MAX - Start) + Now;
}

uint32_t GetTicksElapsed(uint32_t Start) { return TicksBetween(Start, GetTickCount()); }

namespace {

// Integer form of TDateTime::MSecsPerDay, for the exact division and remainder in ToTimeStamp.
constexpr int64_t MSecsPerDayInt = 86400000;
// The range of dates the calendar functions handle: 0001-01-01 to 9999-12-31 23:59:59.999.
constexpr double MinDateTimeValue = -693593.0;
// Its fraction times 86400000 is 86399999.136 ms, which rounds to 23:59:59.999, so the clamped
// maximum never spills into the next day.
constexpr double MaxDateTimeValue = 2958465.99999999;

// Day number and millisecond of the day, rounded to the millisecond. The integer part of a
// negative value counts days before 1899-12-30 and its fraction is still a time of day.
struct TTimeStamp {
  // Whole days relative to 1899-12-30, truncated toward zero.
  int64_t Day;
  // Milliseconds into the day, 0 to 86399999, never negative.
  int64_t Time;
};

TTimeStamp ToTimeStamp(TDateTime value) {
  double v = value.Value();
  // NaN and infinities become 0 (1899-12-30 00:00), so the cast below stays defined.
  if (!std::isfinite(v)) v = 0.0;
  v = std::clamp(v, MinDateTimeValue, MaxDateTimeValue);
  // nearbyint rounds to the nearest millisecond in the current rounding mode; 0.5 days becomes
  // 43200000.
  const auto ms = static_cast<int64_t>(std::nearbyint(v * TDateTime::MSecsPerDay));
  // Division truncates toward zero and the remainder is taken of the magnitude. So -1.25 gives ms
  // -108000000, Day -1 and Time 21600000 (06:00): a negative value's fraction is still a time of
  // day.
  return {ms / MSecsPerDayInt, (ms < 0 ? -ms : ms) % MSecsPerDayInt};
}

// Days since 1970-01-01 <-> proleptic Gregorian calendar date.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
  // Moves day 0 from 1970-01-01 to 0000-03-01, so each leap day falls at the end of a computed
  // year; an era is a 400-year block of 146097 days.
  z += 719468;
  // Floor division, so negative day counts give negative eras.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year of the era, 0..399, found by removing the leap days of the 4, 100 and 400 year cycles
  // before dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March (0 = March, 10 = January). Trace for z 0 (1970-01-01): era 4, doe
  // 135080, yoe 369, doy 306 and mp 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year in the March-based count.
  y = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the last months of the previous year, the inverse of
  // CivilFromDays. For 1970-01-01 this gives doy 306 and doe 135080, and the result is 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t DaysInMonth(int32_t y, int32_t m) {
  static constexpr std::array<int32_t, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1..12 for the table index; EncodeDate tests it before calling.
  return m == 2 && IsLeapYear(y) ? 29 : days[static_cast<size_t>(m - 1)];
}

}  // namespace

bool IsSameSecond(TDateTime A, TDateTime B) {
  const TTimeStamp a = ToTimeStamp(A);
  const TTimeStamp b = ToTimeStamp(B);
  // Compares whole days and the second of the day after millisecond rounding. 12:00:00.000 and
  // 12:00:00.999 match, but 12:00:00.9996 rounds to 12:00:01.000 and does not.
  return a.Day == b.Day && a.Time / 1000 == b.Time / 1000;
}

TDateTimeParts DecodeDateTime(TDateTime Value) {
  const TTimeStamp ts = ToTimeStamp(Value);
  TDateTimeParts parts;
  // Day counts from 1899-12-30, so UnixEpoch (25569) is subtracted to get the days since 1970 that
  // the calendar conversion expects.
  CivilFromDays(ts.Day - static_cast<int64_t>(TDateTime::UnixEpoch), parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int32_t>(ts.Time / 3600000);
  parts.Minute = static_cast<int32_t>(ts.Time / 60000 % 60);
  parts.Second = static_cast<int32_t>(ts.Time / 1000 % 60);
  // Example: Time 45296789 gives 12:34:56.789.
  parts.MilliSecond = static_cast<int32_t>(ts.Time % 1000);
  return parts;
}

std::optional<TDateTime> EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  // The short-circuit || tests Month before DaysInMonth runs, so a bad month never indexes the
  // table. February 29 passes only in a leap year.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month)) return std::nullopt;
  // Midnight of that day; 1970-01-01 gives 0 + 25569.
  return TDateTime(static_cast<double>(DaysFromCivil(Year, Month, Day)) + TDateTime::UnixEpoch);
}

// ---- Memory and bytes -----------------------------------------------------------------------

void CopyBytes(void* Dest, const void* Source, int32_t Count) {
  if (Count > 0) std::memmove(Dest, Source, static_cast<size_t>(Count));
}

void FillBytes(void* Dest, int32_t Count, uint8_t Value) {
  if (Count > 0) std::memset(Dest, Value, static_cast<size_t>(Count));
}

bool SameBytes(const TBytes& A, const TBytes& B) { return A == B; }

TBytes ConcatBytes(std::initializer_list<std::span<const uint8_t>> Parts) {
  size_t total = 0;
  // Sizes are summed first, so reserve allocates only once.
  for (const auto& part : Parts) total += part.size();
  TBytes result;
  result.reserve(total);
  for (const auto& part : Parts) result.insert(result.end(), part.begin(), part.end());
  return result;
}

TBytes AnsiStringToBytes(const AnsiString& S) { return TBytes(S.bytes.begin(), S.bytes.end()); }

// ---- Paths ----------------------------------------------------------------------------------

std::string NormalizeDirectoryPath(std::string_view Path) {
  const std::string_view trimmed = Trim(Path);
  if (trimmed.empty()) return std::string(Path);
  std::string result(trimmed);
  // Appends PathDelim only when it is missing: "  /tmp " becomes "/tmp/", and "/tmp/" stays as it
  // is.
  if (result.back() != PathDelim) result.push_back(PathDelim);
  return result;
}

bool HasDrivePrefix(std::string_view Path) {
  if (Path.size() < 3) return false;
  const char c = Path[0];
  // Only a backslash after the colon counts, whatever PathDelim is, so "C:/x" has no drive prefix.
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && Path[1] == ':' && Path[2] == '\\';
}

bool ExtractDrivePrefix(std::string_view Path, std::string& Prefix) {
  if (!HasDrivePrefix(Path)) return false;
  Prefix.assign(Path.substr(0, 3));
  return true;
}

namespace {

// Name part and extension (without the dot) of a file name: the extension starts behind the
// last dot that follows the last path delimiter.
void SplitFileName(std::string_view fileName, std::string_view& name, std::string_view& ext) {
  const size_t dot = fileName.rfind('.');
  const size_t delim = fileName.rfind(PathDelim);
  // A dot before the last delimiter belongs to a directory name, so "dir.v/file" has no extension;
  // "a.tar.gz" splits into "a.tar" and "gz".
  if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim)) {
    name = fileName;
    ext = {};
    return;
  }
  name = fileName.substr(0, dot);
  ext = fileName.substr(dot + 1);
}

}  // namespace

bool MatchesFileMask(std::string_view FileName, std::string_view Mask) {
  // The only mask taken as matching everything without being split.
  if (Mask == "*.*") return true;
  std::string_view fileNamePart, fileExt, maskName, maskExt;
  SplitFileName(FileName, fileNamePart, fileExt);
  SplitFileName(Mask, maskName, maskExt);
  // Example: mask "*.txt" gives name "*" and extension "txt", so "Notes.TXT" matches through the
  // case-insensitive comparison.
  const bool nameMatches = maskName == "*" || AnsiSameText(fileNamePart, maskName);
  const bool extMatches = maskExt == "*" || AnsiSameText(fileExt, maskExt);
  return nameMatches && extMatches;
}

// ---- Text -----------------------------------------------------------------------------------

std::string RemoveLineBreaks(std::string_view Text) {
  std::string result(Text);
  std::replace_if(result.begin(), result.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return result;
}

int32_t ReadAnsiTextLine(const uint8_t* Source, int32_t Len, AnsiString& Line, bool RequireTerminator) {
  if (Source == nullptr || Len <= 0) return -1;
  int32_t i = 0;
  while (i < Len && Source[i] != '\r' && Source[i] != '\n') ++i;
  // No break within the Len bytes: the caller either waits for more data (-1) or takes the rest as
  // the last line.
  if (i == Len) {
    if (RequireTerminator) return -1;
    Line.bytes.assign(reinterpret_cast<const char*>(Source), static_cast<size_t>(Len));
    return Len;
  }
  Line.bytes.assign(reinterpret_cast<const char*>(Source), static_cast<size_t>(i));
  // A CR also takes one LF that follows it directly. For "ab" CR LF "cd", Line is "ab" and the
  // result is 4; with a lone LF the result is 3.
  if (Source[i] == '\r') {
    ++i;
    if (i < Len && Source[i] == '\n') ++i;
  } else {
    ++i;
  }
  return i;
}

int32_t ReadTextLine(const uint8_t* Source, int32_t Len, std::string& Line, bool RequireTerminator) {
  AnsiString ansi;
  const int32_t result = ReadAnsiTextLine(Source, Len, ansi, RequireTerminator);
  // Line is converted only on success, so a failed read leaves it unchanged.
  if (result >= 0) Line = AnsiToUtf8(ansi);
  return result;
}

int32_t FindInBuffer(const uint8_t* Data, int32_t Len, std::string_view Pattern) {
  // The length test skips the search for patterns that cannot fit. The view covers raw bytes, so
  // zero bytes in Data are searched like any other byte.
  if (Data == nullptr || Len <= 0 || Pattern.empty() || Pattern.size() > static_cast<size_t>(Len)) return -1;
  const std::string_view data(reinterpret_cast<const char*>(Data), static_cast<size_t>(Len));
  const size_t pos = data.find(Pattern);
  return pos == std::string_view::npos ? -1 : static_cast<int32_t>(pos);
}

bool SplitKeyValue(std::string_view Text, std::string_view Separator, std::string& Key, std::string& Value) {
  if (Separator.empty()) return false;
  const size_t pos = Text.find(Separator);
  if (pos == std::string_view::npos) return false;
  Key.assign(Trim(Text.substr(0, pos)));
  Value.assign(Trim(Text.substr(pos + 1)));
  return true;
}

bool FindArrayItemValue(const TStringArray& Items, std::string_view Separator, std::string_view Key, std::string& Value) {
  std::string itemKey, itemValue;
  for (const auto& item : Items) {
    // Short-circuit: the key is compared only after a successful split, because a failed split
    // leaves itemKey holding the previous item's key.
    if (SplitKeyValue(item, Separator, itemKey, itemValue) && AnsiSameText(itemKey, Key)) {
      // The first matching item wins; later items with the same key are ignored.
      Value = std::move(itemValue);
      return true;
    }
  }
  return false;
}

bool GetListItemValue(std::string_view Text, char ListSeparator, std::string_view KeyValueSeparator, std::string_view Key,
                      std::string& Value) {
  TStringArray items;
  SplitToStringArray(Text, items, ListSeparator);
  return FindArrayItemValue(items, KeyValueSeparator, Key, Value);
}

bool SameTextLocale(std::string_view A, std::string_view B) { return AnsiSameText(A, B); }

int32_t HashTextNoCase(std::string_view Text) {
  // Hashes UTF-16 code units, not UTF-8 bytes. Only ASCII A-Z are folded, so a non-ASCII capital
  // hashes differently from its lower-case form.
  const std::u16string units = Utf8ToUtf16(Text);
  uint32_t hash = static_cast<uint32_t>(units.size());
  for (char16_t c : units) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    // Unsigned arithmetic wraps modulo 2^32; the final cast reinterprets the bits as int32_t.
    hash = (hash ^ c) * 16777619u;
  }
  return static_cast<int32_t>(hash);
}

// ---- Base64 ---------------------------------------------------------------------------------

namespace {

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeBase64DecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  // Every byte outside the 64 alphabet characters keeps -1, and the decoder skips those bytes.
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(Base64Alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr std::array<int8_t, 256> Base64DecodeTable = MakeBase64DecodeTable();

}  // namespace

std::string Base64EncodeBytes(const uint8_t* Data, size_t Len) {
  std::string out;
  if (Data == nullptr || Len == 0) return out;
  // Four characters for each started group of three bytes: 5 bytes reserve 8.
  out.reserve((Len + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= Len; i += 3) {
    // Packs three bytes into 24 bits, written out as four 6-bit indexes starting from the top.
    const uint32_t v = (uint32_t{Data[i]} << 16) | (uint32_t{Data[i + 1]} << 8) | Data[i + 2];
    out.push_back(Base64Alphabet[(v >> 18) & 63]);
    out.push_back(Base64Alphabet[(v >> 12) & 63]);
    out.push_back(Base64Alphabet[(v >> 6) & 63]);
    out.push_back(Base64Alphabet[v & 63]);
  }
  const size_t rest = Len - i;
  // One leftover byte gives two characters and "==", two give three characters and one "="; so 5
  // bytes end in a single "=".
  if (rest > 0) {
    uint32_t v = uint32_t{Data[i]} << 16;
    if (rest == 2) v |= uint32_t{Data[i + 1]} << 8;
    out.push_back(Base64Alphabet[(v >> 18) & 63]);
    out.push_back(Base64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? Base64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string Base64EncodeBytes(const TBytes& Data) { return Base64EncodeBytes(Data.data(), Data.size()); }

std::string Base64EncodeAnsi(const AnsiString& S) {
  return Base64EncodeBytes(reinterpret_cast<const uint8_t*>(S.bytes.data()), S.bytes.size());
}

// Unlike CompressTextToBase64, the text is converted to the ANSI code page before encoding.
std::string Base64EncodeString(std::string_view Text) { return Base64EncodeAnsi(Utf8ToAnsi(Text)); }

TBytes Base64DecodeToBytes(std::string_view Text) {
  // Characters outside the alphabet cannot come from the ANSI conversion of a valid text, so
  // they are skipped here without converting first.
  TBytes out;
  out.reserve(Text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (const char ch : Text) {
    if (ch == '=') break;
    const int8_t v = Base64DecodeTable[static_cast<uint8_t>(ch)];
    if (v < 0) continue;
    // Each alphabet character adds 6 bits. Once 8 or more are pending, the top 8 form a byte and
    // acc is masked down to the leftover bits, so it never holds more than 12 bits.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Trailing bits that do not fill a byte are dropped: two characters give 12 bits, which is one
  // byte plus 4 lost bits.
  return out;
}

std::string Base64DecodeToAnsi(std::string_view Text) {
  const TBytes bytes = Base64DecodeToBytes(Text);
  return std::string(bytes.begin(), bytes.end());
}

// ---- zlib -----------------------------------------------------------------------------------

namespace {

TBytes Compress(const void* data, size_t len) {
  // Empty input gives an empty result, the same as a failure. Lengths above UINT32_MAX are refused
  // before the casts to uLong.
  if (data == nullptr || len == 0 || len > UINT32_MAX) return {};
  // compressBound is the worst-case output size, so compress2 has room for any input; out is then
  // shrunk to the real size.
  uLongf size = compressBound(static_cast<uLong>(len));
  TBytes out(size);
  if (compress2(out.data(), &size, static_cast<const Bytef*>(data), static_cast<uLong>(len), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// zlib's window-bits value that reads the gzip wrapper instead of the zlib one.
constexpr int GzipWindowBits = 15 + 16;

std::optional<TBytes> Inflate(const void* data, size_t len, size_t maxSize, bool gzip) {
  if (data == nullptr || len == 0 || len > UINT32_MAX) return std::nullopt;
  // The caller's limit can only lower the global cap, never raise it.
  const size_t limit = std::min(maxSize, MaxDecompressedSize);

  z_stream zs{};
  // GzipWindowBits makes zlib expect the gzip header and trailer; inflateInit expects the zlib
  // wrapper.
  if ((gzip ? inflateInit2(&zs, GzipWindowBits) : inflateInit(&zs)) != Z_OK) return std::nullopt;
  zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
  zs.avail_in = static_cast<uInt>(len);

  // Output is inflated into a 64 KiB chunk and appended, so out grows only by what is actually
  // produced.
  std::array<Bytef, 65536> chunk;
  TBytes out;
  bool ok = false;
  for (;;) {
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = chunk.size() - zs.avail_out;
    // out.size() never exceeds limit, so the subtraction cannot wrap. A chunk that would pass the
    // cap fails the whole stream; no partial result is returned.
    if (produced > limit - out.size()) break;
    out.insert(out.end(), chunk.data(), chunk.data() + produced);
    // Stream end is the only success; input after it is never read.
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Z_BUF_ERROR means no progress was possible; the avail_out test below tells that apart from a
    // full chunk.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    // Input used up with output room to spare: the stream is truncated.
    if (zs.avail_out != 0) break;
  }
  // Releases zlib's state on every path once the init has succeeded.
  inflateEnd(&zs);
  if (!ok) return std::nullopt;
  return out;
}

TBytes Decompress(const void* data, size_t len, size_t maxSize) {
  // Here a failure and a stream that inflates to nothing both give an empty array.
  return Inflate(data, len, maxSize, false).value_or(TBytes());
}

}  // namespace

// Len <= 0 gives an empty array without touching Data.
TBytes CompressBuffer(const void* Data, int32_t Len) { return Len > 0 ? Compress(Data, static_cast<size_t>(Len)) : TBytes(); }

TBytes CompressBytes(const TBytes& Data) { return Compress(Data.data(), Data.size()); }

TBytes DecompressBuffer(const void* Data, int32_t Len, size_t MaxSize) {
  return Len > 0 ? Decompress(Data, static_cast<size_t>(Len), MaxSize) : TBytes();
}

TBytes DecompressBytes(const TBytes& Data, size_t MaxSize) { return Decompress(Data.data(), Data.size(), MaxSize); }

std::optional<TBytes> DecompressGzipBuffer(const void* Data, int32_t Len, size_t MaxSize) {
  if (Len <= 0) return std::nullopt;
  return Inflate(Data, static_cast<size_t>(Len), MaxSize, true);
}

// State kept across Inflate calls. Ready records that inflateInit2 succeeded, so the destructor
// knows to call inflateEnd. Failed never resets, Finished stops all further input, and Produced
// totals the output of every piece against Limit.
struct TGzipInflater::TImpl {
  z_stream Stream{};
  bool Ready = false;
  bool Failed = false;
  bool Finished = false;
  size_t Limit = 0;
  size_t Produced = 0;
};

TGzipInflater::TGzipInflater(size_t MaxSize) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Limit = std::min(MaxSize, MaxDecompressedSize);
  FImpl->Ready = inflateInit2(&FImpl->Stream, GzipWindowBits) == Z_OK;
  // A failed init makes every later Inflate return false.
  FImpl->Failed = !FImpl->Ready;
}

TGzipInflater::~TGzipInflater() {
  if (FImpl->Ready) inflateEnd(&FImpl->Stream);
}

bool TGzipInflater::Finished() const { return FImpl->Finished; }

bool TGzipInflater::Inflate(const void* Data, int32_t Len, TBytes& Out) {
  TImpl& z = *FImpl;
  if (z.Failed) return false;
  // After the stream has ended, further pieces are accepted and ignored; an empty piece does
  // nothing.
  if (z.Finished || Data == nullptr || Len <= 0) return true;
  // The input pointer is set from this call only; zlib's own state carries the partial stream from
  // one call to the next.
  z.Stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(Data));
  z.Stream.avail_in = static_cast<uInt>(Len);
  std::array<Bytef, 65536> chunk;
  for (;;) {
    z.Stream.next_out = chunk.data();
    z.Stream.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&z.Stream, Z_NO_FLUSH);
    const size_t produced = chunk.size() - z.Stream.avail_out;
    // The cap counts all pieces together; any other zlib error also marks the stream as failed for
    // good.
    if (produced > z.Limit - z.Produced || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)) {
      z.Failed = true;
      return false;
    }
    z.Produced += produced;
    Out.insert(Out.end(), chunk.data(), chunk.data() + produced);
    if (rc == Z_STREAM_END) {
      z.Finished = true;
      break;
    }
    // Output room to spare: this piece is used up.
    if (z.Stream.avail_out != 0) break;
  }
  return true;
}

std::string CompressTextToBase64(std::string_view Text) {
  // Compresses the UTF-8 bytes as they are, without the ANSI conversion that Base64EncodeString
  // applies. Empty text compresses to an empty array and so gives "".
  const TBytes packed = Compress(Text.data(), Text.size());
  return packed.empty() ? std::string() : Base64EncodeBytes(packed);
}

std::string DecompressTextFromBase64(std::string_view Text, size_t MaxSize) {
  if (Text.empty()) return {};
  // Bad Base64 or a damaged stream decodes to empty bytes and so gives "".
  const TBytes bytes = DecompressBytes(Base64DecodeToBytes(Text), MaxSize);
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The round trip through UTF-16 is the step that replaces malformed sequences.
  return Utf16ToUtf8(Utf8ToUtf16(raw));
}

// ---- Format settings ------------------------------------------------------------------------

namespace {

// Process-wide settings. The function-local static is built on first use, and Lock guards every
// read and write of Base.
struct TFormatState {
  std::mutex Lock;
  TFormatSettings Base;
};

TFormatState& FormatState() {
  static TFormatState state;
  return state;
}

}  // namespace

void InitializeFormatSettings() {
  // Starts from the invariant defaults, so only the two separators can change.
  TFormatSettings base;
  // The locale in force at start-up; the separators are all the service ever reads from it.
  if (const lconv* conv = std::localeconv()) {
    // Only the first character of each separator string is kept; an empty string leaves the
    // default.
    if (conv->decimal_point && conv->decimal_point[0] != '\0') base.DecimalSeparator = conv->decimal_point[0];
    if (conv->thousands_sep && conv->thousands_sep[0] != '\0') base.ThousandSeparator = conv->thousands_sep[0];
  }
  auto& state = FormatState();
  std::lock_guard guard(state.Lock);
  state.Base = base;
}

void RegisterFuncoesStartup() { AddLibraryInitialization(&InitializeFormatSettings); }

TFormatSettings BaseFormatSettings() {
  auto& state = FormatState();
  std::lock_guard guard(state.Lock);
  // Returns a copy, so callers never hold the lock or a reference into the shared state.
  return state.Base;
}

TFormatSettings InvariantNumberSettings() {
  // Each invariant getter copies the base and overrides only its own fields; the other fields come
  // from the locale.
  TFormatSettings settings = BaseFormatSettings();
  settings.DecimalSeparator = InvariantDecimalSeparator;
  settings.ThousandSeparator = InvariantThousandSeparator;
  return settings;
}

TFormatSettings InvariantDateSettings() {
  TFormatSettings settings = BaseFormatSettings();
  settings.DateSeparator = InvariantDateSeparator;
  settings.ShortDateFormat = InvariantShortDateFormat;
  settings.TwoDigitYearCenturyWindow = InvariantTwoDigitYearWindow;
  return settings;
}

TFormatSettings InvariantTimeSettings() {
  TFormatSettings settings = BaseFormatSettings();
  settings.TimeSeparator = InvariantTimeSeparator;
  settings.LongTimeFormat = InvariantLongTimeFormat;
  return settings;
}

std::string FormatFloatInvariant(double Value, int32_t Decimals) {
  // Wide enough for the largest double in fixed notation with the greatest precision allowed.
  std::array<char, 400> buf{};
  // Precision is clamped to 0..30: Decimals 6 gives "3.141593" for pi, and a negative count gives
  // no decimals.
  const int precision = std::clamp(Decimals, 0, 30);
  // to_chars ignores the locale, so the separator is always ".".
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), Value, std::chars_format::fixed, precision);
  // A buffer that is too small gives "".
  if (ec != std::errc()) return {};
  return std::string(buf.data(), end);
}

std::optional<double> TryStrToFloatInvariant(std::string_view Text) {
  std::string_view text = Trim(Text);
  // The sign is removed by hand because from_chars rejects a leading "+". "--1" still fails,
  // because the text left after one "-" starts with "-".
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  // from_chars would also take "inf" and "nan", which are no numbers here.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be consumed: "1.5x" fails, and "-.5e1" gives -5.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

namespace {

void AppendTwoDigits(std::string& out, int32_t v) {
  // Only the last two digits are written; every caller here passes 0..99.
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::string FormatDateInvariant(TDateTime Value) {
  const TDateTimeParts p = DecodeDateTime(Value);
  const TFormatSettings settings = InvariantDateSettings();
  std::string out;
  // Day comes first, as in "dd/mm/yyyy", though ShortDateFormat itself is never read.
  AppendTwoDigits(out, p.Day);
  out.push_back(settings.DateSeparator);
  AppendTwoDigits(out, p.Month);
  out.push_back(settings.DateSeparator);
  // The year is written as two pairs, so it always has four digits: 1999 gives "19" then "99", and
  // year 5 gives "0005".
  AppendTwoDigits(out, p.Year / 100);
  AppendTwoDigits(out, p.Year % 100);
  return out;
}

std::string FormatTimeInvariant(TDateTime Value) {
  const TDateTimeParts p = DecodeDateTime(Value);
  const TFormatSettings settings = InvariantTimeSettings();
  std::string out;
  // Milliseconds are dropped after DecodeDateTime's rounding.
  AppendTwoDigits(out, p.Hour);
  out.push_back(settings.TimeSeparator);
  AppendTwoDigits(out, p.Minute);
  out.push_back(settings.TimeSeparator);
  AppendTwoDigits(out, p.Second);
  return out;
}

namespace {

// Reads 1 to maxDigits decimal digits at pos.
bool ReadNumber(std::string_view text, size_t& pos, size_t maxDigits, int32_t& value, size_t& digits) {
  value = 0;
  digits = 0;
  // Reading stops at maxDigits, so a third digit in a day or month is left for the separator test,
  // which then fails: "123/1/2020" is refused.
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < maxDigits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

}  // namespace

std::optional<TDateTime> TryStrToDateInvariant(std::string_view Text) {
  const std::string_view text = Trim(Text);
  const TFormatSettings settings = InvariantDateSettings();
  size_t pos = 0, digits = 0;
  int32_t day = 0, month = 0, year = 0;
  // Each field is read and then its separator consumed; the text must end right after the year.
  if (!ReadNumber(text, pos, 2, day, digits) || pos >= text.size() || text[pos++] != settings.DateSeparator) return std::nullopt;
  if (!ReadNumber(text, pos, 2, month, digits) || pos >= text.size() || text[pos++] != settings.DateSeparator) return std::nullopt;
  if (!ReadNumber(text, pos, 4, year, digits) || pos != text.size()) return std::nullopt;
  // digits now holds the year's digit count; a year of three or four digits is used as written.
  if (digits <= 2) {
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Two-digit years land in the 100 years that start at centuryBase: with centuryBase 1975, "30"
    // becomes 1930 and then 2030, while "80" stays 1980.
    const int32_t centuryBase = local.tm_year + 1900 - settings.TwoDigitYearCenturyWindow;
    year += centuryBase / 100 * 100;
    if (year < centuryBase) year += 100;
  }
  // EncodeDate rejects impossible dates such as 31/4 and years outside 1..9999.
  return EncodeDate(year, month, day);
}

}  // namespace roamlens
