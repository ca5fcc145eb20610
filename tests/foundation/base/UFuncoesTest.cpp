/*
 * Checks the shared helper functions with table-driven cases: tick arithmetic across the 32-bit
 * wrap, calendar encoding on the day-count scale, byte and path helpers, line reading and
 * key/value parsing, Base64, zlib and gzip with their size cap, and invariant number and date
 * formats. Most tests walk an array of cases and stream the input into the failure message, so a
 * failing row names itself. Two tests touch process-wide state and put it back: the manual tick
 * source is switched back to the system one, and the library start-up lists are emptied again
 * after the start-up procedure has built the format settings.
 */
#include "UFuncoes.h"
#include "GzipTestHelpers.h"
#include "ULibrary.h"
#include "UText.h"
#include "UTicks.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace roamlens {
namespace {

// Copies each char of the view into the byte vector one to one, so test text doubles as raw bytes;
// Str is the reverse, for comparing results as text.
TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }
std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }

// A fixed seed gives the same bytes on each run, so a failing case can be replayed; each draw
// keeps only its low 8 bits. Random bytes barely compress, so they also serve as incompressible
// input.
TBytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  TBytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Adds the time of day as a fraction of a day to the day count, e.g. 12:00:00.000 adds 43200000 /
// MSecsPerDay = 0.5. The date must be valid, since the EncodeDate result is dereferenced without a
// check.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return TDateTime(EncodeDate(y, mo, d)->Value() + (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / TDateTime::MSecsPerDay);
}

// ---- Time -----------------------------------------------------------------------------------

TEST(Helpers, TicksBetweenWrapsOneShortOfModular) {
  struct Case {
    uint32_t start, now, expected;
  };
  // When now is below start, the result is UINT32_MAX - start + now, one less than the modular
  // difference: 4294967290 -> 5 gives 5 + 5 = 10, where unsigned subtraction gives 11. Without a
  // wrap it is the plain difference, so 0 -> UINT32_MAX spans the full range.
  const Case cases[] = {
      {10, 20, 10},          {4294967290u, 5, 10}, {7, 7, 0},
      {0, UINT32_MAX, UINT32_MAX}, {UINT32_MAX, 0, 0},   {UINT32_MAX, 1, 1},
      {1, 0, UINT32_MAX - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TicksBetween(c.start, c.now), c.expected) << c.start << " -> " << c.now;

  // The manual source starts 296 ticks below the wrap. After Advance(1000) the counter reads 704,
  // and the wrapped rule gives 295 + 704 = 999.
  TickSource::UseManual(4294967000u);
  const uint32_t start = GetTickCount();
  TickSource::Advance(1000);
  EXPECT_EQ(GetTicksElapsed(start), 999u);
  // Puts the system clock back so later tests do not read the manual counter.
  TickSource::UseSystem();
}

TEST(Helpers, SameSecondIgnoresMilliseconds) {
  struct Case {
    TDateTime a, b;
    bool same;
  };
  // The last row lies before the zero day. Both values decode to 06:00 on 1899-12-29, 0.4 seconds
  // apart, because the fraction of a negative value still counts forward from midnight. Taking the
  // floor of value times 86400 would put them in different seconds, -108000 and -108001.
  const Case cases[] = {
      {At(2024, 5, 6, 12, 0, 0, 100), At(2024, 5, 6, 12, 0, 0, 900), true},
      {At(2024, 5, 6, 12, 0, 0, 900), At(2024, 5, 6, 12, 0, 1, 0), false},
      {At(2024, 5, 6, 12, 0, 0, 0), At(2024, 5, 7, 12, 0, 0, 0), false},
      {At(2024, 5, 6, 23, 59, 59, 999), At(2024, 5, 7, 0, 0, 0, 0), false},
      {TDateTime(-1.25), TDateTime(-1.25 - 0.4 / 86400), true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSameSecond(c.a, c.b), c.same) << c.a.Value() << " vs " << c.b.Value();
}

TEST(Helpers, CalendarDecodeAndEncode) {
  // Day 0 of the scale is 1899-12-30, and 2000-01-01 lies 36526 days later. EncodeDate gives an
  // empty result, not a value, for a day, month or year outside the calendar, such as 29 February
  // in a common year or year 0.
  EXPECT_EQ(EncodeDate(1899, 12, 30)->Value(), 0.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1)->Value(), 36526.0);
  EXPECT_TRUE(EncodeDate(2024, 2, 29));
  EXPECT_FALSE(EncodeDate(2023, 2, 29));
  EXPECT_FALSE(EncodeDate(2024, 13, 1));
  EXPECT_FALSE(EncodeDate(0, 1, 1));

  const TDateTimeParts p = DecodeDateTime(At(2031, 7, 15, 8, 9, 10, 11));
  EXPECT_EQ((std::vector<int32_t>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond}),
            (std::vector<int32_t>{2031, 7, 15, 8, 9, 10, 11}));
  // The fraction of a date before 1899-12-30 is still the time of day.
  const TDateTimeParts old = DecodeDateTime(TDateTime(-1.25));
  EXPECT_EQ((std::vector<int32_t>{old.Year, old.Month, old.Day, old.Hour}), (std::vector<int32_t>{1899, 12, 29, 6}));
  // Values from outside data that no calendar holds do not break the decoder.
  DecodeDateTime(TDateTime(1e300));
  // The results are discarded; the test only needs both calls to return without crashing or
  // throwing.
  DecodeDateTime(TDateTime(std::nan("")));
}

// ---- Bytes and paths ------------------------------------------------------------------------

TEST(Helpers, ByteHelpers) {
  char data[] = "abcdef";
  // Source and destination overlap by three bytes. The copy reads the source as it was before
  // writing, as memmove does, so 'abcd' lands at offset 1 and gives 'aabcdf'.
  CopyBytes(data + 1, data, 4);
  EXPECT_STREQ(data, "aabcdf");
  // FillBytes writes count bytes from the start. The next two calls, with count 0 and count -1,
  // must change nothing, so the string shows only this fill.
  FillBytes(data, 2, 'z');
  CopyBytes(data, "x", 0);
  FillBytes(data, -1, 'q');
  EXPECT_STREQ(data, "zzbcdf");

  // Unequal lengths never match, even when one vector is a prefix of the other; two empty vectors
  // do match.
  EXPECT_TRUE(SameBytes({}, {}));
  EXPECT_TRUE(SameBytes({1, 2}, {1, 2}));
  EXPECT_FALSE(SameBytes({1, 2}, {1, 2, 3}));
  EXPECT_FALSE(SameBytes({1, 2}, {1, 3}));

  const TBytes a{1, 2}, b{}, c{3};
  // Empty parts add nothing to the join.
  EXPECT_EQ(ConcatBytes({a, b, c}), (TBytes{1, 2, 3}));
  // AnsiString holds raw bytes, so 0xE9 passes through as one byte and is not turned into UTF-8.
  EXPECT_EQ(AnsiStringToBytes(AnsiString("\xE9x")), (TBytes{0xE9, 'x'}));
}

TEST(Helpers, PathsAndMasks) {
  // Surrounding blanks are trimmed, and a trailing slash is added only when missing. A blank-only
  // or empty path comes back as given, not trimmed to empty.
  EXPECT_EQ(NormalizeDirectoryPath("  /var/lib  "), "/var/lib/");
  EXPECT_EQ(NormalizeDirectoryPath("/var/lib/"), "/var/lib/");
  EXPECT_EQ(NormalizeDirectoryPath("   "), "   ");
  EXPECT_EQ(NormalizeDirectoryPath(""), "");

  std::string prefix = "unchanged";
  // A drive prefix is a letter, a colon and a backslash. On success the out parameter gets the
  // prefix with its backslash.
  EXPECT_TRUE(ExtractDrivePrefix("c:\\Program Files\\x.dll", prefix));
  EXPECT_EQ(prefix, "c:\\");
  EXPECT_FALSE(ExtractDrivePrefix("/usr/lib/libx.so", prefix));
  // A digit, a forward slash or a missing backslash each rule the prefix out.
  EXPECT_FALSE(HasDrivePrefix("1:\\x"));
  EXPECT_FALSE(HasDrivePrefix("C:/x"));
  EXPECT_FALSE(HasDrivePrefix("C:"));
  EXPECT_TRUE(HasDrivePrefix("Z:\\"));

  struct Case {
    const char* file;
    const char* mask;
    bool matches;
  };
  // A star is a wildcard only when it is the whole name part or the whole extension part. Inside a
  // part it is a literal character, so 'M*.txt' matches only a file of that literal name and
  // '*.t*' matches nothing here. The extension follows the last dot ('a.b.c' has name 'a.b'), and
  // '*.' matches a name with no extension. A dot before a slash does not make 'dir.d/file' match
  // 'dir.*', and case folds beyond ASCII.
  const Case cases[] = {
      {"Movie.TXT", "*.*", true},      {"Movie.TXT", "*.txt", true},      {"Movie.TXT", "M*.txt", false},
      {"Movie.TXT", "movie.*", true},  {"Movie.TXT", "*.t*", false},      {"M*.txt", "M*.txt", true},
      {"Movie", "*.txt", false},       {"Movie", "*.", true},             {"\u00C4rger.log", "\u00E4RGER.LOG", true},
      {"a.b.c", "a.b.*", true},        {"dir.d/file", "dir.*", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.file, c.mask), c.matches) << c.file << " / " << c.mask;
}

// ---- Text -----------------------------------------------------------------------------------

TEST(Helpers, ReadTextLineConsumesOneBreak) {
  struct Case {
    std::string data;
    bool requireTerminator;
    int32_t result;
    std::string line;
  };
  // The result is the number of bytes consumed, line break included. CR LF is one break (5 for
  // 'abc\r\n'), and a lone CR or LF is one break. LF CR counts as the LF alone, leaving the CR for
  // the next line. With no break, the whole input is the line unless a terminator is required;
  // then the result is -1 and the line is left as it was. Bytes are read in the ANSI code page, so
  // 0xE9 becomes U+00E9 in the UTF-8 line.
  const Case cases[] = {
      {"abc\r\ndef", false, 5, "abc"}, {"abc", false, 3, "abc"},  {"abc", true, -1, "(untouched)"},
      {"\n", true, 1, ""},             {"abc\rdef", true, 4, "abc"}, {"abc\n\rdef", true, 4, "abc"},
      {"abc\r", true, 4, "abc"},       {"\xE9t\xE9\n", true, 4, "\u00E9t\u00E9"},
  };
  for (const auto& c : cases) {
    // A sentinel lets each case tell an untouched line from one set to empty.
    std::string line = "(untouched)";
    EXPECT_EQ(ReadTextLine(reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<int32_t>(c.data.size()), line,
                           c.requireTerminator),
              c.result)
        << c.data;
    EXPECT_EQ(line, c.line) << c.data;
  }
  AnsiString ansi;
  // The ANSI variant keeps the bytes as read, with no conversion.
  EXPECT_EQ(ReadAnsiTextLine(reinterpret_cast<const uint8_t*>("\xE9\r\n"), 3, ansi, true), 3);
  EXPECT_EQ(ansi.bytes, "\xE9");
  // A null buffer or a zero length gives -1 even when no terminator is required, unlike a
  // non-empty line with no break.
  EXPECT_EQ(ReadAnsiTextLine(nullptr, 5, ansi, false), -1);
  EXPECT_EQ(ReadAnsiTextLine(reinterpret_cast<const uint8_t*>("x"), 0, ansi, false), -1);
}

TEST(Helpers, FindInBuffer) {
  const std::string data = "GET / HTTP/1.1\r\nHost: x\r\n\r\nbody";
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const auto len = static_cast<int32_t>(data.size());
  // 'GET / HTTP/1.1' is 14 bytes, its CR LF ends at 16, and 'Host: x' ends at 23, where the blank
  // line starts. The result is the offset of the first byte of the match.
  EXPECT_EQ(FindInBuffer(p, len, "\r\n\r\n"), 23);
  EXPECT_EQ(FindInBuffer(p, len, "GET"), 0);
  EXPECT_EQ(FindInBuffer(p, len, "body"), len - 4);
  EXPECT_EQ(FindInBuffer(p, len, "nope"), -1);
  // An empty pattern is never found. A pattern longer than the given length cannot match either,
  // even when the buffer beyond that length holds it.
  EXPECT_EQ(FindInBuffer(p, len, ""), -1);
  EXPECT_EQ(FindInBuffer(p, 3, "GET "), -1);
  EXPECT_EQ(FindInBuffer(p, 0, "G"), -1);
}

TEST(Helpers, KeyValueLookup) {
  std::string key = "k", value = "v";
  // On failure, key and value keep their old text.
  EXPECT_FALSE(SplitKeyValue("novalue", "=", key, value));
  EXPECT_EQ(key + value, "kv");
  // The text splits at the first separator only. Both sides are trimmed, and quotes stay in the
  // value.
  EXPECT_TRUE(SplitKeyValue("  realm = \"a=b\" ", "=", key, value));
  EXPECT_EQ(key, "realm");
  EXPECT_EQ(value, "\"a=b\"");

  struct Case {
    const char* text;
    char listSeparator;
    const char* key;
    bool found;
    const char* value;
  };
  // Keys match without case, non-ASCII letters included, and items and values are trimmed. The
  // first matching item wins ('b' gives 2). An item without the separator never matches, and a key
  // with an empty value is still found.
  const Case cases[] = {
      {"multipart/x-mixed-replace; boundary=--frame", ';', "BOUNDARY", true, "--frame"},
      {"a=1&b=2&b=3", '&', "b", true, "2"},
      {"a=1&flag&c= 3 ", '&', "c", true, "3"},
      {"a=1&flag", '&', "flag", false, ""},
      {"", ';', "a", false, ""},
      {"\u00C4rger=1", ';', "\u00E4RGER", true, "1"},
      {"x=", ';', "x", true, ""},
  };
  for (const auto& c : cases) {
    std::string v;
    EXPECT_EQ(GetListItemValue(c.text, c.listSeparator, "=", c.key, v), c.found) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(Helpers, SplitToStringArray) {
  struct Case {
    const char* text;
    TStringArray items;
  };
  // Items are trimmed, CR and LF included. A single empty item after the last separator is dropped
  // ('a,' gives one item), but leading and inner empty items stay, so ',' gives one empty item.
  // Blank text gives none.
  const Case cases[] = {
      {"a,b", {"a", "b"}},     {"a,", {"a"}},          {"a,,b", {"a", "", "b"}},
      {",", {""}},             {"", {}},               {"  \t ", {}},
      {" a , b ,\r\n", {"a", "b"}}, {",a", {"", "a"}}, {"single", {"single"}},
  };
  for (const auto& c : cases) {
    // The stale entry shows that the output array is replaced, not appended to.
    TStringArray items{"stale"};
    EXPECT_EQ(SplitToStringArray(c.text, items, ','), static_cast<int32_t>(c.items.size())) << c.text;
    EXPECT_EQ(items, c.items) << c.text;
    // CountSeparatedItems and StringArraySplit must agree with SplitToStringArray on every row.
    EXPECT_EQ(CountSeparatedItems(c.text, ','), static_cast<int32_t>(c.items.size())) << c.text;
    TStringArray again;
    StringArraySplit(again, c.text, ',');
    EXPECT_EQ(again, c.items);
  }
}

TEST(Helpers, TextHelpers) {
  // Each CR and each LF becomes one space, so CR LF turns into two spaces and the text keeps its
  // length.
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "a  b c ");
  EXPECT_TRUE(SameTextLocale("\u00C4rger", "\u00E4RGER"));
  EXPECT_FALSE(SameTextLocale("a", "b"));

  EXPECT_EQ(HashTextNoCase(""), 0);
  // The seed is the text length; each unit is then XORed in and multiplied by 16777619, modulo
  // 2^32. So 'a' is (1 ^ 0x61) * 16777619, and the empty text keeps its seed of 0. Only ASCII
  // letters fold to one case, so 'ä' and 'Ä' hash apart.
  EXPECT_EQ(HashTextNoCase("a"), static_cast<int32_t>((1u ^ 'a') * 16777619u));
  EXPECT_EQ(HashTextNoCase("ABC"), HashTextNoCase("abc"));
  EXPECT_NE(HashTextNoCase("\u00E4"), HashTextNoCase("\u00C4"));
  // Counted in UTF-16 code units: the seed of a character outside the BMP is 2.
  uint32_t h = 2;
  for (const char16_t c : Utf8ToUtf16("\U0001F600")) h = (h ^ c) * 16777619u;
  EXPECT_EQ(HashTextNoCase("\U0001F600"), static_cast<int32_t>(h));
}

// ---- Base64 ---------------------------------------------------------------------------------

TEST(Helpers, Base64) {
  struct Case {
    std::string plain, encoded;
  };
  // The last row's bytes split into the 6-bit groups 62, 63, 62, 63, which checks that the two
  // non-letter characters of the alphabet are '+' and '/'.
  const Case cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64EncodeBytes(Bytes(c.plain)), c.encoded);
    EXPECT_EQ(Base64EncodeAnsi(AnsiString(c.plain)), c.encoded);
    EXPECT_EQ(Str(Base64DecodeToBytes(c.encoded)), c.plain);
    EXPECT_EQ(Base64DecodeToAnsi(c.encoded), c.plain);
  }
  // Text goes through the ANSI code page: e-acute is the single byte 0xE9.
  EXPECT_EQ(Base64EncodeString("\u00E9"), "6Q==");
  // Line breaks and other characters outside the alphabet are skipped; "=" ends the data.
  EXPECT_EQ(Str(Base64DecodeToBytes("Zm9v\r\nYmFy")), "foobar");
  // Decoding stops at the first '=', so the block after the padding is dropped.
  EXPECT_EQ(Str(Base64DecodeToBytes("Zg==Zm9v")), "f");
  // One character carries only 6 bits, too few for a byte, so nothing comes out.
  EXPECT_EQ(Str(Base64DecodeToBytes("Z")), "");
  // The two UTF-8 bytes of 'é' are outside the alphabet and are skipped.
  EXPECT_EQ(Str(Base64DecodeToBytes("\u00E9Zg==")), "f");

  const TBytes all = RandomBytes(1000, 7);
  // 1000 is one more than a multiple of 3, so the round trip also covers two padding characters.
  EXPECT_EQ(Base64DecodeToBytes(Base64EncodeBytes(all)), all);
}

// ---- zlib -----------------------------------------------------------------------------------

TEST(Helpers, ZlibRoundTrips) {
  // The inputs range from a single byte through repetitive text and a mebibyte of one value to
  // 70000 random bytes that barely compress.
  const TBytes inputs[] = {Bytes("a"), Bytes("hello hello hello hello"), TBytes(1 << 20, 0x55), RandomBytes(70000, 3)};
  for (const auto& input : inputs) {
    const TBytes packed = CompressBytes(input);
    // A zlib stream holds at least a 2-byte header and a 4-byte Adler-32 checksum; 0x78 as the
    // first byte marks deflate with a 32 KiB window.
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(packed[0], 0x78) << "zlib header";
    EXPECT_EQ(DecompressBytes(packed), input);
    // The pointer-and-length form must give the same bytes as the vector form.
    EXPECT_EQ(DecompressBuffer(packed.data(), static_cast<int32_t>(packed.size())), input);
  }
  // Empty or null input gives empty output both ways, so for zlib an empty result stands both for
  // nothing and for failure. The gzip functions below return an optional, which keeps the two
  // apart.
  EXPECT_TRUE(CompressBytes({}).empty());
  EXPECT_TRUE(CompressBuffer(nullptr, 10).empty());
  EXPECT_TRUE(DecompressBytes({}).empty());
}

TEST(Helpers, ZlibRefusesDamagedStreams) {
  const TBytes input = RandomBytes(5000, 11);
  const TBytes packed = CompressBytes(input);

  // Each damage hits a different check. Truncation loses a checksum byte, and the middle flip
  // breaks the deflate data or the checksum. The last byte breaks Adler-32, and the second byte
  // breaks the header check, which needs the two header bytes, read as one 16-bit number, to be a
  // multiple of 31.
  TBytes truncated(packed.begin(), packed.end() - 1);
  TBytes flipped = packed;
  flipped[flipped.size() / 2] ^= 0x10;
  TBytes badChecksum = packed;
  badChecksum.back() ^= 0x01;
  TBytes badHeader = packed;
  badHeader[1] ^= 0x01;
  // Random bytes, a bare two-byte header and a lone 0x78 are refused as well.
  const TBytes damaged[] = {RandomBytes(64, 1), RandomBytes(4096, 2), truncated, TBytes(packed.begin(), packed.begin() + 2),
                            flipped, badChecksum, badHeader, TBytes{0x78}};
  for (const auto& d : damaged) EXPECT_TRUE(DecompressBytes(d).empty()) << d.size() << " bytes";

  // Bytes behind the end of a complete stream are ignored.
  TBytes trailing = packed;
  trailing.push_back(0xAB);
  EXPECT_EQ(DecompressBytes(trailing), input);
}

TEST(Helpers, ZlibOutputLimit) {
  const TBytes mebibyte(1 << 20, 0);
  const TBytes packed = CompressBytes(mebibyte);
  // The limit is inclusive. Output of exactly the limit is accepted, while a limit one byte short
  // refuses the whole stream instead of returning a prefix.
  EXPECT_EQ(DecompressBytes(packed, mebibyte.size()).size(), mebibyte.size());
  EXPECT_TRUE(DecompressBytes(packed, mebibyte.size() - 1).empty());
  EXPECT_TRUE(DecompressBytes(packed, 0).empty());

  // A small stream that inflates past the fixed cap is refused even when the caller asks for more.
  const TBytes pastCap(MaxDecompressedSize + 1, 0);
  const TBytes bomb = CompressBytes(pastCap);
  // All zeros pack to under 100000 bytes, so only the inflated size can set off the refusal.
  EXPECT_LT(bomb.size(), 100000u);
  EXPECT_TRUE(DecompressBytes(bomb).empty());
  EXPECT_TRUE(DecompressBytes(bomb, SIZE_MAX).empty());
}

TEST(Helpers, GzipInflatesOneMemberWithTheSameCap) {
  const TBytes input = RandomBytes(70000, 5);
  const TBytes packed = gziptest::Gzip(input);
  // A gzip member starts with 0x1F, a zlib stream with 0x78, so the zlib form below is refused.
  ASSERT_EQ(packed[0], 0x1F);
  EXPECT_EQ(DecompressGzipBuffer(packed.data(), static_cast<int32_t>(packed.size())), input);
  // A stream of nothing is told apart from a failure.
  const TBytes empty = gziptest::Gzip({});
  const auto none = DecompressGzipBuffer(empty.data(), static_cast<int32_t>(empty.size()));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  const TBytes zlibForm = CompressBytes(input);
  // The gzip trailer is a 4-byte CRC-32 followed by a 4-byte length. Cutting 4 bytes removes the
  // length, and size - 6 lies inside the CRC.
  TBytes truncated(packed.begin(), packed.end() - 4);
  TBytes badCrc = packed;
  badCrc[badCrc.size() - 6] ^= 0x01;
  for (const TBytes& d : {zlibForm, truncated, badCrc, RandomBytes(100, 9)}) {
    EXPECT_FALSE(DecompressGzipBuffer(d.data(), static_cast<int32_t>(d.size())).has_value()) << d.size();
  }
  // A zero length or a null pointer gives no value at all, not an empty one.
  EXPECT_FALSE(DecompressGzipBuffer(packed.data(), 0).has_value());
  EXPECT_FALSE(DecompressGzipBuffer(nullptr, 10).has_value());

  const TBytes bomb = gziptest::Gzip(TBytes(MaxDecompressedSize + 1, 0));
  EXPECT_FALSE(DecompressGzipBuffer(bomb.data(), static_cast<int32_t>(bomb.size()), SIZE_MAX).has_value());
  // The caller's limit applies as well: one byte under the real size fails.
  EXPECT_FALSE(DecompressGzipBuffer(packed.data(), static_cast<int32_t>(packed.size()), input.size() - 1).has_value());
}

TEST(Helpers, GzipInflaterTakesTheStreamInAnyPieces) {
  const TBytes input = RandomBytes(200000, 6);
  const TBytes packed = gziptest::Gzip(input);
  // Pieces of 1 and 7 bytes cut the header, the deflate data and the trailer at arbitrary points;
  // the last size feeds the whole stream at once. A new inflater per size keeps state from
  // carrying over.
  for (size_t piece : {size_t(1), size_t(7), size_t(4096), packed.size()}) {
    TGzipInflater inflater;
    TBytes out;
    for (size_t pos = 0; pos < packed.size(); pos += piece) {
      // Each call appends to out and must succeed while the stream is still incomplete; only
      // Finished reports that the whole member has arrived.
      ASSERT_TRUE(inflater.Inflate(packed.data() + pos, static_cast<int32_t>(std::min(piece, packed.size() - pos)), out));
    }
    EXPECT_TRUE(inflater.Finished());
    EXPECT_EQ(out, input) << piece;
  }
  TBytes damaged = packed;
  // The two inverted bytes may make a call fail, or may only leave the stream unfinished. The
  // check accepts either, as long as the inflater never reports a good, finished stream.
  damaged[20] ^= 0xFF;
  damaged[21] ^= 0xFF;
  TGzipInflater bad;
  TBytes out;
  bool ok = true;
  // The loop stops at the first failed call.
  for (size_t pos = 0; pos < damaged.size() && ok; pos += 100) {
    ok = bad.Inflate(damaged.data() + pos, static_cast<int32_t>(std::min<size_t>(100, damaged.size() - pos)), out);
  }
  EXPECT_FALSE(ok && bad.Finished());
  // With a cap one byte under the output size, the inflater fails once its output passes the cap.
  TGzipInflater capped(input.size() - 1);
  EXPECT_FALSE(capped.Inflate(packed.data(), static_cast<int32_t>(packed.size()), out));
  // After a failure the inflater stays failed, so even a one-byte piece is refused.
  EXPECT_FALSE(capped.Inflate(packed.data(), 1, out));
}

TEST(Helpers, CompressedBase64Text) {
  // Empty text packs to empty text, not to a packed empty stream.
  EXPECT_EQ(CompressTextToBase64(""), "");
  EXPECT_EQ(DecompressTextFromBase64(""), "");
  const std::string texts[] = {"x", "Profile 1|H264|1920x1080;Profile 2|JPEG|640x480", "\u00E9v\u00E9nement \U0001F4F7"};
  for (const auto& text : texts) {
    const std::string packed = CompressTextToBase64(text);
    // Even one character comes out packed, so no text passes through unchanged.
    EXPECT_NE(packed, text);
    EXPECT_EQ(DecompressTextFromBase64(packed), text);
  }
  // Text that is not Base64, and Base64 of bytes that are not a zlib stream, both give empty text.
  EXPECT_EQ(DecompressTextFromBase64("not base64 at all!"), "");
  EXPECT_EQ(DecompressTextFromBase64(Base64EncodeBytes(RandomBytes(100, 5))), "");
  // Inflated bytes that are not UTF-8 come back as replacement characters, not as raw bytes.
  const TBytes latin = Bytes("caf\xE9");
  EXPECT_EQ(DecompressTextFromBase64(Base64EncodeBytes(CompressBytes(latin))), "caf\uFFFD");
}

// ---- Formats --------------------------------------------------------------------------------

TEST(Helpers, InvariantNumbers) {
  // Rounding follows the binary value, with ties going to even: 1234567.125 is exact and rounds to
  // .12, and 0.5 with no digits gives 0. A tiny negative keeps its minus sign, and no thousands
  // separator is written.
  EXPECT_EQ(FormatFloatInvariant(-23.5, 6), "-23.500000");
  EXPECT_EQ(FormatFloatInvariant(1234567.125, 2), "1234567.12");
  EXPECT_EQ(FormatFloatInvariant(0.5, 0), "0");
  EXPECT_EQ(FormatFloatInvariant(-0.0000001, 6), "-0.000000");

  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Only a dot separates decimals, and a comma anywhere fails. Blanks around the number, a leading
  // sign and a missing integer part are accepted. Infinity, NaN, trailing characters and values
  // that overflow a double give no value.
  const Case cases[] = {
      {"1.5", 1.5},     {" -2e3 ", -2000.0}, {"+4", 4.0},           {".5", 0.5},           {"47.123456", 47.123456},
      {"1,000", {}},    {"1,5", {}},         {"abc", {}},           {"", {}},              {"inf", {}},
      {"nan", {}},      {"-", {}},           {"+-1", {}},           {"1.5x", {}},          {"1e999", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToFloatInvariant(c.text), c.value) << c.text;
}

TEST(Helpers, InvariantDatesAndTimes) {
  const TDateTime t = At(2024, 3, 7, 9, 5, 4, 999);
  // Day comes first, then month, each two digits, and the year has four digits, so year 812 is
  // zero-padded. Milliseconds are dropped from the time, not rounded, so 04.999 prints as 04.
  EXPECT_EQ(FormatDateInvariant(t), "07/03/2024");
  EXPECT_EQ(FormatTimeInvariant(t), "09:05:04");
  EXPECT_EQ(FormatDateInvariant(At(812, 1, 2, 0, 0, 0, 0)), "02/01/0812");

  // One-digit day and month and surrounding blanks are accepted. Only day/month/year with slashes
  // and exactly three fields is read, and an impossible day such as 31 February gives no value.
  EXPECT_EQ(TryStrToDateInvariant("31/12/2024")->Value(), EncodeDate(2024, 12, 31)->Value());
  EXPECT_EQ(TryStrToDateInvariant(" 1/2/2024 ")->Value(), EncodeDate(2024, 2, 1)->Value());
  EXPECT_FALSE(TryStrToDateInvariant("31/02/2024"));
  EXPECT_FALSE(TryStrToDateInvariant("2024-01-01"));
  EXPECT_FALSE(TryStrToDateInvariant("1/1/2024/"));
  EXPECT_FALSE(TryStrToDateInvariant(""));

  // Two-digit years fall within the 50 years before or after the current year.
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // base is 50 years before the current local year. Two digits equal to base's last two give base
  // itself, and the value just below wraps to base + 99: in 2025, '75' reads as 1975 and '74' as
  // 2074.
  const int base = local.tm_year + 1900 - 50;
  // Builds 01/01/yy from the year's last two digits, zero-padded.
  const auto twoDigit = [](int year) { return "01/01/" + std::to_string(year % 100 / 10) + std::to_string(year % 10); };
  EXPECT_EQ(DecodeDateTime(*TryStrToDateInvariant(twoDigit(base))).Year, base);
  EXPECT_EQ(DecodeDateTime(*TryStrToDateInvariant(twoDigit(base - 1))).Year, base + 99);
}

TEST(Helpers, FormatSettingsAreBuiltByTheLibraryStartUp) {
  // The lists are process-wide. They are emptied first so the start-up registration is the only
  // entry, and emptied again afterwards so later tests start clean.
  ResetLibraryListsForTests();
  RegisterFuncoesStartup();
  ASSERT_EQ(LibraryInitializationList().size(), 1u);
  CallLibraryInitializationProcedures();
  ResetLibraryListsForTests();

  // The settings are read after the registered start-up procedure has run, so these values come
  // from that procedure.
  const TFormatSettings number = InvariantNumberSettings();
  EXPECT_EQ(number.DecimalSeparator, '.');
  EXPECT_EQ(number.ThousandSeparator, ',');
  const TFormatSettings date = InvariantDateSettings();
  EXPECT_EQ(date.DateSeparator, '/');
  EXPECT_EQ(date.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(date.TwoDigitYearCenturyWindow, 50);
  const TFormatSettings time = InvariantTimeSettings();
  EXPECT_EQ(time.TimeSeparator, ':');
  EXPECT_EQ(time.LongTimeFormat, "hh:mm:ss");
}

}  // namespace
}  // namespace roamlens
