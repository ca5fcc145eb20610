/*
 * Tests the named, typed parameter set that encodes to a byte block and decodes one back. The
 * sizes and offsets below imply the layout: a leading byte, then a four-byte little-endian count
 * at offset 1. Each parameter follows as a name-length byte, the name, a type byte, a four-byte
 * value length and the value.
 */
#include "UCommParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CommParamsCases.h"

namespace roamlens {
namespace {

// The stale parameter makes the expected count show whether a decode leaves earlier contents
// behind.
TEST(CommParams, BlockTableDecodes) {
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    params.CreateIntegerParam("Stale", 1);
    EXPECT_EQ(params.Deserialize(c.block), c.ok);
    EXPECT_EQ(params.Count(), c.count);
    if (c.ok && c.check) c.check(params);
  }
}

// A non-canonical block may encode differently, but decoding that encoding must give the same
// bytes again.
TEST(CommParams, BlockTableEncodesWhatDecodes) {
  for (const BlockCase& c : BlockCases()) {
    if (!c.ok) continue;
    SCOPED_TRACE(c.name);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(c.block));
    const TBytes encoded = params.Serialize();
    if (c.canonical) {
      EXPECT_EQ(encoded, c.block);
    }
    TCommParams again;
    ASSERT_TRUE(again.Deserialize(encoded));
    EXPECT_EQ(again.Serialize(), encoded);
  }
}

// Order matters, since the reference block holds the ten kinds in exactly this sequence.
TEST(CommParams, EveryKindEncodesByteForByte) {
  TCommParams params;
  params.CreateIntegerParam("I", -2);
  params.CreateCardinalParam("C", 0xFFFFFFFEu);
  params.CreateInt64Param("L", -3);
  params.CreateDoubleParam("D", 1.5);
  params.CreateDateTimeParam("T", TDateTime(2.25));
  params.CreateBooleanParam("B", true);
  params.CreateAnsiStringParam("A", AnsiString("\xE9"));
  params.CreateStringParam("S", "\u00E9");
  params.CreateBytesParam("Y", TBytes{7, 8});
  params.CreateSingleParam("F", 0.5f);
  EXPECT_EQ(params.Serialize(), AllKindsBlock());

  EXPECT_EQ(params.ReadIntegerParam("I"), -2);
  EXPECT_EQ(params.ReadCardinalParam("C"), 0xFFFFFFFEu);
  EXPECT_EQ(params.ReadInt64Param("L"), -3);
  EXPECT_EQ(params.ReadDoubleParam("D"), 1.5);
  EXPECT_EQ(params.ReadDateTimeParam("T"), TDateTime(2.25));
  EXPECT_TRUE(params.ReadBooleanParam("B"));
  EXPECT_EQ(params.ReadAnsiStringParam("A").bytes, "\xE9");
  EXPECT_EQ(params.ReadStringParam("S"), "\u00E9");
  EXPECT_EQ(params.ReadBytesParam("Y"), (TBytes{7, 8}));
  EXPECT_EQ(params.ReadSingleParam("F"), 0.5f);
}

TEST(CommParams, LongNamesAreCutTo255Characters) {
  const std::string longName(300, 'n');
  TCommParams params;
  params.CreateIntegerParam(longName, 5);
  const TBytes& block = params.Serialize();
  // 5 + 6 + 255 + 4 is the header, then the length byte, type byte and value length, then the name
  // cut to 255 bytes, then the integer.
  ASSERT_EQ(block.size(), 5u + 6 + 255 + 4);
  EXPECT_EQ(block[5], 255);
  EXPECT_EQ(params.Param(0).Name(), std::string(255, 'n'));
  // A non-ASCII name travels in the single-byte code page and comes back as it was.
  TCommParams accented;
  accented.CreateIntegerParam("Cam\u00E9ra", 1);
  const TBytes& b = accented.Serialize();
  // "Caméra" is six single-byte characters, so the length byte is 6 and é sits at 5 + 1 + 3.
  EXPECT_EQ(b[5], 6);
  EXPECT_EQ(b[5 + 1 + 3], 0xE9);
  TCommParams back;
  ASSERT_TRUE(back.Deserialize(b));
  EXPECT_EQ(back.Param(0).Name(), "Cam\u00E9ra");
}

// Only A to Z fold, so "ÄRGER" still matches because Ä is unchanged, while "ärger" differs in that
// first letter.
TEST(CommParams, LookupIgnoresCaseOfAsciiLettersOnly) {
  TCommParams params;
  params.CreateIntegerParam("DEVICEID", 1);
  params.CreateIntegerParam("\u00C4rger", 2);
  EXPECT_TRUE(params.ParamExists("deviceid"));
  EXPECT_EQ(params.ParamType("DeviceId"), ptInteger);
  EXPECT_TRUE(params.ParamExists("\u00C4RGER"));
  EXPECT_FALSE(params.ParamExists("\u00E4rger"));
  EXPECT_EQ(params.ParamType("missing"), ptInvalid);
}

TEST(CommParams, ReadsRefuseMissingAndOtherKinds) {
  TCommParams params;
  params.CreateIntegerParam("N", 7);
  try {
    params.ReadCardinalParam("N");
    FAIL();
  } catch (const EInvalidParamType& e) {
    EXPECT_EQ(e.Message(), "Invalid parameter type");
  }
  try {
    params.ReadIntegerParam("M");
    FAIL();
  } catch (const EParamNotFound& e) {
    EXPECT_EQ(e.Message(), "Parameter not found");
  }
  // With the optional flag true, the given default replaces either exception.
  EXPECT_EQ(params.ReadCardinalParam("N", true, 9u), 9u);
  EXPECT_EQ(params.ReadStringParam("M", true, "x"), "x");
  EXPECT_THROW(params.ReadInt64Param("N"), EInvalidParamType);
  EXPECT_THROW(params.ReadSingleParam("N"), EInvalidParamType);

  params.ClearParams();
  EXPECT_EQ(params.Count(), 0u);
  EXPECT_FALSE(params.ParamExists("N"));
  EXPECT_THROW(params.ReadIntegerParam("N"), EParamNotFound);
}

// Names that are equal when ASCII case is ignored make every lookup throw, even for an absent
// name. An optional read returns its default, and encoding does not check for duplicates.
TEST(CommParams, NamesThatCompareEqualBreakEveryLookup) {
  TCommParams params;
  params.CreateIntegerParam("Port", 1);
  params.CreateIntegerParam("PORT", 2);
  try {
    params.ParamExists("Port");
    FAIL();
  } catch (const EDuplicateParamName& e) {
    EXPECT_EQ(e.Message(), "Duplicates not allowed");
  }
  EXPECT_THROW(params.ParamExists("Other"), EDuplicateParamName);
  EXPECT_EQ(params.ReadIntegerParam("Port", true, -1), -1);
  // The set still serializes; a peer's decoder sees both.
  TCommParams back;
  EXPECT_TRUE(back.Deserialize(params.Serialize()));
  EXPECT_EQ(back.Count(), 2u);
  params.ClearParams();
  params.CreateIntegerParam("Port", 3);
  EXPECT_EQ(params.ReadIntegerParam("PORT"), 3);
}

TEST(CommParams, BlockIsCachedUntilTheSetChanges) {
  TCommParams params;
  params.CreateIntegerParam("A", 1);
  const TBytes first = params.Serialize();
  // Serialize returns the cached block by reference, so the buffer stays the same until a
  // parameter is added.
  const uint8_t* cached = params.Serialize().data();
  EXPECT_EQ(params.Serialize().data(), cached);
  params.CreateStringParam("Z", "last");
  const TBytes& second = params.Serialize();
  // The new string adds 6 framing bytes, 1 name byte and 4 value bytes, and the count at byte 1
  // becomes 2.
  ASSERT_EQ(second.size(), first.size() + 6 + 1 + 4);
  EXPECT_EQ(second[1], 2);
  EXPECT_EQ(std::string(second.end() - 4, second.end()), "last");
  EXPECT_EQ(second[second.size() - 4 - 4 - 1], ptString);
}

// The 0xFF byte reads as U+FFFD but is kept raw, so re-encoding gives the block back. The pad
// parameter shows that decoding replaces earlier contents.
TEST(CommParams, MalformedUtf8TextIsReplacedButSentOnUnchanged) {
  TCommParams params;
  params.CreateBytesParam("pad", {});
  TBytes block = {1, 1, 0, 0, 0, 1, 'S', ptString, 3, 0, 0, 0, 'a', 0xFF, 'b'};
  ASSERT_TRUE(params.Deserialize(block));
  EXPECT_EQ(params.ReadStringParam("S"), "a\uFFFDb");
  EXPECT_EQ(params.Serialize(), block);
}

TEST(CommParams, DottedPrefixIsOffInEverySet) {
  TCommParams params;
  std::string prefix = "Camera";
  params.DottedParamPrefix(prefix);
  EXPECT_EQ(prefix, "Camera");
}

}  // namespace
}  // namespace roamlens
