/*
 * Implements the text conversions over single code points. NextCodePoint decodes one from UTF-8
 * and AppendUtf8 encodes one, and each conversion, length, prefix and case routine loops over
 * these two. Windows-1252 bytes 0x80-0x9F go through the table, while every other byte maps to the
 * code point of equal value. Case folding and Unicode upper and lower case come from ICU per code
 * point. The NoLocale helpers change only ASCII letters.
 */
#include "UText.h"

#include <unicode/uchar.h>

#include <array>

namespace roamlens {

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

char32_t AnsiByteToCodePoint(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) {
    const char16_t cp = kCp1252High[b - 0x80];
    // Unassigned bytes map to the C1 control of the same value, as Windows does.
    return cp ? cp : b;
  }
  return b;
}

int CodePointToAnsiByte(char32_t cp) {
  // Code points below 0x80 and from 0xA0 to 0xFF are their own byte. Any other code point is
  // searched in the table, and -1 marks one the code page cannot hold. U+0080-U+009F return a byte
  // only where the table entry is 0.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    const char32_t mapped = kCp1252High[i] ? kCp1252High[i] : static_cast<char32_t>(0x80 + i);
    if (mapped == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

char32_t FoldCase(char32_t cp) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT)); }

}  // namespace

// Requires pos < s.size(). The lead byte selects the continuation count, the payload mask, and the
// smallest code point that length may encode.
char32_t NextCodePoint(std::string_view s, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Each failure advances a single byte, so the following bytes are decoded afresh. A run of
    // stray continuation bytes yields one U+FFFD each.
    ++pos;
    return 0xFFFD;
  }
  // Fails unless all extra continuation bytes lie inside s.
  if (pos + static_cast<size_t>(extra) >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values past U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Invalid code points become U+FFFD, so the output is always well-formed UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(out, AnsiByteToCodePoint(static_cast<uint8_t>(c)));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
  AnsiString out;
  out.bytes.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const int b = CodePointToAnsiByte(NextCodePoint(utf8, pos));
    out.bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    if (cp >= 0x10000) {
      // U+1F600 gives 0xF600. 0xF600 >> 10 = 0x3D yields 0xD83D, and the low 10 bits 0x200 yield
      // 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate combines only when a low one follows. Any other surrogate is passed alone,
    // and AppendUtf8 turns it into U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  // Malformed bytes count one unit each, matching what Utf8ToUtf16 produces.
  for (size_t pos = 0; pos < utf8.size();) units += NextCodePoint(utf8, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::string_view Utf16Prefix(std::string_view utf8, size_t units) {
  size_t pos = 0;
  size_t used = 0;
  while (pos < utf8.size()) {
    size_t next = pos;
    const size_t w = NextCodePoint(utf8, next) >= 0x10000 ? 2 : 1;
    // For "aé😀" and 3 units: "a" and "é" use 2, the emoji needs 2 more, so the prefix is "aé".
    if (used + w > units) break;
    used += w;
    pos = next;
  }
  return utf8.substr(0, pos);
}

char UpCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperCaseNoLocale(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpCaseAscii(c);
  return out;
}

std::string LowerCaseNoLocale(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

int CompareTextNoLocale(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<uint8_t>(UpCaseAscii(a[i]));
    const auto cb = static_cast<uint8_t>(UpCaseAscii(b[i]));
    // Bytes are compared unsigned, so non-ASCII bytes sort after ASCII. When one text is a prefix
    // of the other, the shorter sorts first.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameTextNoLocale(std::string_view a, std::string_view b) {
  // The size test only skips the loop, since a zero result already requires equal lengths.
  return a.size() == b.size() && CompareTextNoLocale(a, b) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  size_t pa = 0, pb = 0;
  while (pa < a.size() && pb < b.size()) {
    const char32_t ca = FoldCase(NextCodePoint(a, pa));
    const char32_t cb = FoldCase(NextCodePoint(b, pb));
    // Compares folded code points, not bytes, so texts of different byte length can be equal. The
    // side with code points left over is greater.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (pa < a.size()) return 1;
  if (pb < b.size()) return -1;
  return 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  // Equal bytes fold equal: the common case (a device name as registered) skips the case fold.
  return a == b || AnsiCompareText(a, b) == 0;
}

std::string AnsiFoldCase(std::string_view s) {
  std::string folded;
  folded.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) AppendUtf8(folded, FoldCase(NextCodePoint(s, pos)));
  return folded;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) AppendUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(NextCodePoint(s, pos)))));
  return out;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) AppendUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(NextCodePoint(s, pos)))));
  return out;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace roamlens
