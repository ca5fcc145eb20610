/*
 * Checks text helpers: conversion between a single-byte ANSI code page, UTF-8 and UTF-16, UTF-16
 * lengths of malformed input, ASCII-only versus full case folding, trimming, and a manual tick
 * source that wraps at 32 bits.
 */
#include "UText.h"
#include "UTicks.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

TEST(Text, AnsiRoundTripAndUnmappable) {
  // Euro sign, e-acute, en dash and the unassigned 0x81 byte.
  const std::string ansi("\x80\xE9\x96\x81", 4);
  const std::string utf8 = AnsiToUtf8(ansi);
  EXPECT_EQ(utf8, "\u20AC\u00E9\u2013\u0081");
  EXPECT_EQ(Utf8ToAnsi(utf8).bytes, ansi);
  // Characters with no ANSI byte become '?', one per code point, so the surrogate-pair character
  // gives a single '?'.
  EXPECT_EQ(Utf8ToAnsi("\u4E2D\U0001F600x").bytes, "??x");
}

TEST(Text, Utf16LengthsAndMalformedInput) {
  struct Case {
    std::string utf8;
    size_t units;
  };
  const Case cases[] = {
      {"", 0}, {"abc", 3}, {"\u00E9t\u00E9", 3}, {"\U0001F600", 2}, {"\xC3", 1}, {"\xE2\x82", 2}, {"\xED\xA0\x80", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16Length(c.utf8), c.units) << c.utf8;
    EXPECT_EQ(Utf8ToUtf16(c.utf8).size(), c.units) << c.utf8;
  }
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("a\U0001F600\u00FC")), "a\U0001F600\u00FC");
  // Two units would end inside the surrogate pair, so the prefix stops before it and holds only
  // "a".
  EXPECT_EQ(Utf16Prefix("a\U0001F600b", 2), "a");
  EXPECT_EQ(Utf16Prefix("a\U0001F600b", 3), "a\U0001F600");
}

TEST(Text, ComparisonsFoldAsNamed) {
  EXPECT_TRUE(SameTextNoLocale("ContentType", "CONTENTTYPE"));
  EXPECT_FALSE(SameTextNoLocale("\u00E9", "\u00C9"));  // A-Z only
  EXPECT_LT(CompareTextNoLocale("abc", "ABD"), 0);
  EXPECT_GT(CompareTextNoLocale("abcd", "ABC"), 0);

  EXPECT_TRUE(AnsiSameText("Caf\u00E9", "CAF\u00C9"));
  EXPECT_TRUE(AnsiSameText("\u0421\u0442\u0435\u043F", "\u0421\u0422\u0415\u041F"));
  EXPECT_FALSE(AnsiSameText("a", "ab"));
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
  EXPECT_GT(AnsiCompareText("\u00E9", "z"), 0);  // code point order after folding
  // Upper-casing leaves the sharp s as it is instead of expanding it.
  EXPECT_EQ(AnsiUpperCase("stra\u00DFe \u00E9"), "STRA\u00DFE \u00C9");
  EXPECT_EQ(Trim("  \t x y \r\n"), "x y");
}

TEST(Ticks, ManualSourceMovesAndWraps) {
  TickSource::UseManual(0xFFFFFFF0u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  TickSource::Advance(0x20);
  // 0xFFFFFFF0 plus 0x20 overflows 32 bits and wraps to 0x10.
  EXPECT_EQ(GetTickCount(), 0x10u);
  TickSource::UseSystem();
  EXPECT_FALSE(TickSource::IsManual());
}

}  // namespace
}  // namespace roamlens
