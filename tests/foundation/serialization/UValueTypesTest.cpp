/*
 * Tests small value types and their text or block forms: TTUID identifiers, string and integer
 * arrays, latitude and longitude values, a dictionary keyed by TTUID, and enum ordinals read from
 * parameter blocks. In a TTUID's text form the first three groups show their bytes reversed, so
 * bytes 0 to 15 print as 03020100-0504-0706-0809-..., and parsing accepts hex digits in either
 * case. The tests pin down what failed parses leave behind: a TTUID keeps the bytes read before
 * the fault, an integer array keeps the parsed values and zeroes the rest, and a lat/lng value
 * becomes 0. An enum ordinal counts as a member only below the length of its name table and where
 * its name is not empty.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UCommParams.h"
#include "UEnumParams.h"
#include "ULatLng.h"
#include "UStringArrays.h"
#include "UTUID.h"

namespace roamlens {
namespace {

// Identifier whose byte i holds the value i, which makes the byte order of the text form easy to
// see.
TTUID Counting() {
  TTUID id;
  for (int i = 0; i < 16; ++i) id.Bytes[i] = static_cast<uint8_t>(i);
  return id;
}

TEST(TUID, TextFormRoundTripsInEitherCase) {
  const TTUID id = Counting();
  // Bytes 0 to 3 print as 03020100, bytes 4 to 5 as 0504, bytes 6 to 7 as 0706, and the last eight
  // in their own order, with upper-case hex digits.
  EXPECT_EQ(id.ToString(), "03020100-0504-0706-0809-0A0B0C0D0E0F");
  TTUID back;
  EXPECT_TRUE(back.FromString("03020100-0504-0706-0809-0A0B0C0D0E0F"));
  EXPECT_EQ(back, id);
  EXPECT_TRUE(back.FromString("03020100-0504-0706-0809-0a0b0c0d0e0f"));
  EXPECT_EQ(back, id);
  // CreateNew parses the text into the same identifier that FromString gives.
  EXPECT_EQ(TTUID::CreateNew("03020100-0504-0706-0809-0A0B0C0D0E0F"), id);
  EXPECT_TRUE(TTUID::Empty().IsEmpty());
  EXPECT_FALSE(id.IsEmpty());
}

TEST(TUID, MalformedTextIsRefused) {
  // Each string breaks the 36-character length, the 8-4-4-4-12 hyphen positions, or the set of hex
  // digits.
  const char* const bad[] = {
      "03020100-0504-0706-0809-0A0B0C0D0E0",            // 35
      "03020100-0504-0706-0809-0A0B0C0D0E0F0",          // 37
      "{03020100-0504-0706-0809-0A0B0C0D0E}",           // braces
      "030201000-504-0706-0809-0A0B0C0D0E0F",           // hyphen moved
      "03020100-0504-0706-08090-A0B0C0D0E0F",           // hyphen moved
      "03020100x0504-0706-0809-0A0B0C0D0E0F",           // hyphen missing
      "03020100-0504-0706-0809-0A0B0C0D0E0G",           // not a digit
  };
  for (const char* text : bad) {
    TTUID id;
    EXPECT_FALSE(id.FromString(text)) << text;
  }
  // The bytes parsed before the fault stay; the rest are 0.
  TTUID partial;
  // The fault lies in the last byte, so bytes 0 to 14 are set and byte 15 stays 0.
  EXPECT_FALSE(partial.FromString("03020100-0504-0706-0809-0A0B0C0D0EXX"));
  TTUID expected = Counting();
  expected.Bytes[15] = 0;
  EXPECT_EQ(partial, expected);
}

// A wrong length fails and also clears the identifier to empty, even though it held a value
// before.
TEST(TUID, BytesMustBeSixteen) {
  TTUID id = Counting();
  EXPECT_FALSE(id.FromBytes(TBytes(15, 1)));
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_FALSE(id.FromBytes(TBytes(17, 1)));
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_TRUE(id.FromBytes(Counting().ToBytes()));
  EXPECT_EQ(id, Counting());
}

// Quoting wraps each item in single quotes and doubles any quote inside, as in 'it''s'. The
// contains checks trim spaces and ignore case, including the accented É and é, and an empty text
// contains nothing, not even an empty string.
TEST(StringArrays, JoinAndContains) {
  EXPECT_EQ(JoinStringArray({}, ',', false), "");
  EXPECT_EQ(JoinStringArray({"a", "b", ""}, ';', false), "a;b;");
  EXPECT_EQ(JoinStringArray({"it's", "x"}, ',', true), "'it''s','x'");
  EXPECT_TRUE(StringArrayContains({" Caf\u00C9 ", "b"}, "caf\u00E9"));
  EXPECT_FALSE(StringArrayContains({"a"}, "b"));
  EXPECT_TRUE(SeparatedTextContains("one, Two ,three", "TWO", ','));
  EXPECT_FALSE(SeparatedTextContains("", "", ','));
}

// The block form is a parameter block with Count and ItemN, numbered from 0, so the third item is
// Item2; serializing the read-back array gives the same bytes.
TEST(StringArrays, BlockFormRoundTrips) {
  const TStringArray items = {"first", "", "\u00FCber"};
  const TBytes bytes = StringArrayToBytes(items);
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(bytes));
  EXPECT_EQ(params.ReadIntegerParam("Count"), 3);
  EXPECT_EQ(params.ReadStringParam("Item2"), "\u00FCber");

  TSerializableStringArray back;
  EXPECT_TRUE(back.Deserialize(bytes));
  EXPECT_EQ(back.Items, items);
  EXPECT_EQ(back.Serialize(), bytes);
}

// A missing Count, or one that is not an integer, reads as an empty array with success, and a
// missing item reads as an empty string. A negative count, a count larger than the block can hold,
// or the names Count and COUNT together all fail and leave the array untouched.
TEST(StringArrays, BlockFormRefusals) {
  const TStringArray kept = {"kept"};
  struct Case {
    const char* name;
    std::function<void(TCommParams&)> fill;
    bool ok;
    TStringArray result;
  };
  const Case cases[] = {
      {"no_count", [](TCommParams&) {}, true, {}},
      {"count_of_other_kind", [](TCommParams& p) { p.CreateStringParam("Count", "2"); }, true, {}},
      {"missing_item_is_empty",
       [](TCommParams& p) {
         p.CreateIntegerParam("Count", 2);
         p.CreateStringParam("Item1", "b");
       },
       true,
       {"", "b"}},
      {"negative_count", [](TCommParams& p) { p.CreateIntegerParam("Count", -1); }, false, kept},
      {"count_beyond_the_block", [](TCommParams& p) { p.CreateIntegerParam("Count", 0x7FFFFFFF); }, false, kept},
      {"clashing_names",
       [](TCommParams& p) {
         p.CreateIntegerParam("Count", 0);
         p.CreateIntegerParam("COUNT", 0);
       },
       false,
       kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    c.fill(params);
    TStringArray items = kept;
    EXPECT_EQ(StringArrayFromBytes(items, params.Serialize()), c.ok);
    EXPECT_EQ(items, c.result);
  }
  // Empty bytes fail and keep the array as it was.
  TStringArray items = kept;
  EXPECT_FALSE(StringArrayFromBytes(items, {}));
  EXPECT_EQ(items, kept);
}

// The text form is comma-separated with no spaces. Parsing trims around each number and accepts a
// leading + and the full int32 range, but refuses an empty field, hex, and values outside that
// range.
TEST(IntegerArrays, TextForm) {
  EXPECT_EQ(IntegerArrayToText({}), "");
  EXPECT_EQ(IntegerArrayToText({1, -2, 3}), "1,-2,3");
  TIntegerArray items = {9};
  EXPECT_TRUE(TextToIntegerArray(items, ""));
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(TextToIntegerArray(items, " 1, -2 ,+3,2147483647,-2147483648"));
  EXPECT_EQ(items, (TIntegerArray{1, -2, 3, 2147483647, -2147483648}));
  EXPECT_FALSE(TextToIntegerArray(items, "1,x,3"));
  // After a failure the array has one slot per field: fields before the bad one are parsed and the
  // rest are 0.
  EXPECT_EQ(items, (TIntegerArray{1, 0, 0}));
  EXPECT_FALSE(TextToIntegerArray(items, "2147483648"));
  EXPECT_FALSE(TextToIntegerArray(items, "1,,2"));
  EXPECT_FALSE(TextToIntegerArray(items, "0x10"));
}

// ToString always writes six decimals with a dot. FromString takes only dot-decimal text, and
// anything it refuses, including a comma, nan or a value beyond the float range, sets 0 instead of
// keeping the earlier 7.
TEST(LatLng, InvariantTextForm) {
  EXPECT_EQ(TLatLngValue(-23.5f).ToString(), "-23.500000");
  EXPECT_EQ(TLatLngValue(12345.25f).ToString(), "12345.250000");

  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"-23.5", -23.5f}, {"  48.125 ", 48.125f}, {"1e2", 100.0f}, {"+.5", 0.5f}, {"", 0.0f},
      {"abc", 0.0f},     {"1,000.5", 0.0f},      {"12,5", 0.0f},  {"nan", 0.0f}, {"1e300", 0.0f},
  };
  for (const Case& c : cases) {
    TLatLngValue v = 7.0f;
    v.FromString(c.text);
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(LatLng, ZeroedPair) {
  TLatLngValues pair = TLatLngValues::Zeroed();
  EXPECT_TRUE(pair.IsZeroed());
  pair.Lng = 1.0f;
  EXPECT_FALSE(pair.IsZeroed());
  pair.Clear();
  EXPECT_TRUE(pair.IsZeroed());
  // Lat reads as a plain float.
  const float f = pair.Lat;
  EXPECT_EQ(f, 0.0f);
}

}  // namespace
}  // namespace roamlens

namespace roamlens {
namespace {

// Keys compare by their 16 bytes, so the lower-case text of the same identifier gives the same
// key: adding it throws EListError, and a lookup with it finds the first value.
TEST(TUIDIndexedDictionary, KeysAreTheSixteenBytes) {
  TTUIDIndexedDictionary<std::string> dictionary;
  const TTUID first = TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFF");
  const TTUID same = TTUID::CreateNew("00112233-4455-6677-8899-aabbccddeeff");
  const TTUID other = TTUID::CreateNew("00112233-4455-6677-8899-AABBCCDDEEFE");
  dictionary.Add(first, "camera");
  dictionary.Add(other, "door");
  try {
    dictionary.Add(same, "again");
    ADD_FAILURE() << "a present key was added";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  std::string value;
  ASSERT_TRUE(dictionary.TryGetValue(same, value));
  EXPECT_EQ(value, "camera");

  dictionary.Remove(TTUID::Empty());  // absent: nothing happens
  EXPECT_EQ(dictionary.Count(), 2);
  dictionary.Remove(first);
  EXPECT_FALSE(dictionary.ContainsKey(first));
  EXPECT_TRUE(dictionary.ContainsKey(other));
  dictionary.Clear();
  EXPECT_EQ(dictionary.Count(), 0);
}

// A sparse enumeration: ordinal 2 has no member.
enum class TSparseKind : uint8_t { skFirst, skSecond, skGap, skFourth };
// Name table for TSparseKind; the empty third entry marks ordinal 2 as having no member.
constexpr std::string_view SparseKindNames[] = {"skFirst", "skSecond", "", "skFourth"};
// Returns that table for TSparseKind, and the member checks below follow its length of 4 and its
// empty entry.
constexpr std::span<const std::string_view> EnumNames(TSparseKind) { return SparseKindNames; }

// Ordinal 2 is refused for its empty name, 4 and 256 for lying past the four names, and -1 for
// being negative.
TEST(EnumOrdinals, AnOrdinalNamesAMemberOnlyBelowTheCountAndWithAName) {
  for (const int64_t ordinal : {0, 1, 3}) EXPECT_TRUE(EnumOrdinalIsMember<TSparseKind>(ordinal)) << ordinal;
  for (const int64_t ordinal : {-1, 2, 4, 256}) EXPECT_FALSE(EnumOrdinalIsMember<TSparseKind>(ordinal)) << ordinal;

  TSparseKind kind = TSparseKind::skSecond;
  // A refused ordinal leaves kind unchanged.
  EXPECT_FALSE(EnumFromOrdinal(2, kind));
  EXPECT_EQ(kind, TSparseKind::skSecond);

  // Required reads fail like a mistyped value; reads with a fallback keep the value.
  TCommParams params;
  params.CreateIntegerParam("Known", 3);
  params.CreateIntegerParam("Gap", 2);
  params.CreateStringParam("Text", "skFirst");
  EXPECT_EQ(ReadEnumOrdinalParam<TSparseKind>(params, "Known"), TSparseKind::skFourth);
  // An ordinal with no member throws EInvalidParamType, as a string value does, while a missing
  // name throws EParamNotFound.
  EXPECT_THROW(ReadEnumOrdinalParam<TSparseKind>(params, "Gap"), EInvalidParamType);
  EXPECT_THROW(ReadEnumOrdinalParam<TSparseKind>(params, "Text"), EInvalidParamType);
  EXPECT_THROW(ReadEnumOrdinalParam<TSparseKind>(params, "Missing"), EParamNotFound);
  for (const char* name : {"Gap", "Text", "Missing"}) {
    EXPECT_FALSE(ReadEnumOrdinalParamOrKeep(params, name, kind)) << name;
    EXPECT_EQ(kind, TSparseKind::skSecond);
  }
  EXPECT_TRUE(ReadEnumOrdinalParamOrKeep(params, "Known", kind));
  EXPECT_EQ(kind, TSparseKind::skFourth);
}

}  // namespace
}  // namespace roamlens
