/*
 * Checks the packed string format, where each non-empty item is written as its length in UTF-16
 * code units, a hyphen and the text, together with the reader that stops at the first field not in
 * that form. It also covers 'name:value' items looked up in packed text or plain arrays. The file
 * ends with the Delphi-style integer parser, whose accepted forms, such as '+2' and '$1', are the
 * ones length fields take.
 */
#include "UPackedStrings.h"

#include "UIntegerText.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

TEST(PackedStrings, PackCountsUtf16Units) {
  struct Case {
    TStringArray items;
    std::string packed;
  };
  // Empty items are left out, so packing {"", ""} gives empty text.
  const Case cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"A:1", "xyz"}, "3-A:13-xyz"},
      {{"5-5"}, "3-5-5"},
      {{"", "a", ""}, "1-a"},
      {{"\u00E9t\u00E9"}, "3-\u00E9t\u00E9"},  // 5 UTF-8 bytes, 3 units
      {{"\U0001F600x"}, "3-\U0001F600x"},        // a surrogate pair counts 2
      {{"\u65E5\u672C", "z"}, "2-\u65E5\u672C1-z"},
  };
  for (const auto& c : cases) EXPECT_EQ(PackStrings(c.items), c.packed);
}

TEST(PackedStrings, UnpackStopsWhereTheTextStopsBeingPacked) {
  struct Case {
    std::string packed;
    TStringArray items;
  };
  // '0-1-a' shows that the reader keeps a zero-length item even though the packer never writes
  // one. A sign or a '$' hex form is allowed in a length field, and a length that overflows ends
  // the reading before the first item.
  const Case cases[] = {
      {"", {}},
      {"3-A:13-xyz", {"A:1", "xyz"}},
      {"3-5-5", {"5-5"}},
      {"2-\u00E9t1-\U0001F600", {"\u00E9t", ""}},  // one unit cannot hold half a pair
      {"3-\U0001F600x2-\u65E5\u672C", {"\U0001F600x", "\u65E5\u672C"}},
      {"10-abc", {"abc"}},  // the length runs past the end
      {"plain-value", {}},
      {"no hyphen", {}},
      {"-abc", {}},
      {"3-abc-1-x", {"abc"}},  // an empty length field ends the reading
      {"0-1-a", {"", "a"}},
      {"+2-ab $1-c", {"ab", "c"}},
      {"99999999999-x", {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(PackedStringsCount(c.packed), static_cast<int32_t>(c.items.size())) << c.packed;
    TStringArray items(c.items.size());
    // The third argument is the highest index to fill, and the result is the number of items read.
    EXPECT_EQ(UnpackStrings(c.packed, items, static_cast<int32_t>(items.size()) - 1), static_cast<int32_t>(c.items.size()));
    EXPECT_EQ(items, c.items) << c.packed;
    // Repacking drops the empty items, so the count falls to the non-empty ones.
    EXPECT_EQ(PackedStringsCount(PackStrings(c.items)), static_cast<int32_t>(std::count_if(c.items.begin(), c.items.end(), [](const auto& s) { return !s.empty(); })));
  }
  TStringArray two(2);
  EXPECT_EQ(UnpackStrings("1-a1-b1-c", two, 1), 2);
  EXPECT_EQ(two, (TStringArray{"a", "b"}));
  TStringArray small(1);
  EXPECT_EQ(UnpackStrings("1-a1-b", small, 5), 1);  // never beyond the array
}

TEST(PackedStrings, NamedValuesIgnoreCaseButTheirPresenceTestDoesNot) {
  // Names match without case, and the first matching item wins. The value is everything after the
  // first colon, and an item without a colon has no value.
  EXPECT_EQ(GetNamedItemValue({"mode:fast", "Mode:slow"}, "Mode"), "fast");
  EXPECT_EQ(GetNamedItemValue({"\u00C4RGER:1"}, "\u00E4rger"), "1");
  EXPECT_EQ(GetNamedItemValue({"Mode", "Moder:x"}, "Mode"), "");
  EXPECT_EQ(GetNamedItemValue({"url:http://a:b"}, "URL"), "http://a:b");
  const std::string packed = PackStrings({"ev1:CIPHER", "other:1"});
  EXPECT_EQ(GetPackedNamedValue(packed, "EV1"), "CIPHER");
  // Unlike the value lookups, the presence tests compare names with case, and an item without a
  // colon does not count.
  EXPECT_FALSE(PackedNamedValueExists(packed, "EV1"));
  EXPECT_TRUE(PackedNamedValueExists(packed, "ev1"));
  EXPECT_FALSE(NamedItemExists({"EV1"}, "EV1"));
  EXPECT_EQ(GetPackedNamedValue("plain text", "EV1"), "");
}

TEST(IntegerText, DelphiStyleIntegers) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // Leading blanks are allowed, trailing ones are not. '$' and '0x' start hex, and hex up to 32
  // bits wraps into the signed range, so $FFFFFFFF is -1; decimal outside int32 fails.
  const Case cases[] = {
      {"0", 0},           {"  42", 42},        {"-17", -17},           {"+5", 5},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"$FF", 255},
      {"0x10", 16},       {"$FFFFFFFF", -1},   {"$100000000", std::nullopt}, {"", std::nullopt},
      {"12 ", std::nullopt}, {"1a", std::nullopt}, {"-", std::nullopt},  {"$", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
  EXPECT_EQ(StrToIntDef("x", 9), 9);
}

}  // namespace
}  // namespace roamlens
