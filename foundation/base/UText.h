#pragma once
// Text helpers shared by every module: UTF-8 / Windows-1252 / UTF-16 conversions and the three
// case-insensitive comparisons of the system.
//
//  - SameTextNoLocale / CompareTextNoLocale: fold A-Z only (parameter names, dictionaries).
//  - AnsiSameText / AnsiCompareText: Unicode simple case folding, then code point order
//    (device names, command names, sorted lists).

#include <cstdint>
#include <string>
#include <string_view>

#include "UBaseTypes.h"

namespace roamlens {

// Windows-1252 <-> UTF-8. Characters that Windows-1252 cannot hold become '?'.
std::string AnsiToUtf8(std::string_view ansi);
inline std::string AnsiToUtf8(const AnsiString& ansi) { return AnsiToUtf8(std::string_view(ansi.bytes)); }
AnsiString Utf8ToAnsi(std::string_view utf8);

// UTF-8 <-> UTF-16 code units. Malformed UTF-8 sequences become U+FFFD; unpaired surrogates too.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The number of UTF-16 code units the text takes, without converting it.
size_t Utf16Length(std::string_view utf8);
// The longest prefix of `utf8` that takes at most `units` UTF-16 code units (a pair is never split).
std::string_view Utf16Prefix(std::string_view utf8, size_t units);

// Decodes one code point at `pos` and advances it; malformed input yields U+FFFD and moves by one byte.
char32_t NextCodePoint(std::string_view utf8, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

// A-Z only.
char UpCaseAscii(char c);
std::string UpperCaseNoLocale(std::string_view s);
std::string LowerCaseNoLocale(std::string_view s);
bool SameTextNoLocale(std::string_view a, std::string_view b);
int CompareTextNoLocale(std::string_view a, std::string_view b);

// Unicode simple case folding (ICU), then code point order. Returns <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// The text as AnsiSameText compares it: every code point case-folded, as UTF-8. Two texts are
// AnsiSameText exactly when their folds are equal, and AnsiCompareText orders them as the bytes of
// their folds; a fold serves as a hash or map key for them.
std::string AnsiFoldCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// Strips characters <= ' ' from both ends (Delphi's Trim).
std::string_view Trim(std::string_view s);

}  // namespace roamlens
