/*
 * BlockWriter builds parameter blocks byte by byte: a version byte, a little-endian 32-bit count,
 * and then, for each parameter, a one-byte name length, the name, a type code, a little-endian
 * 32-bit value length and the value bytes. BlockCases pairs each block with the expected decode
 * outcome, the resulting parameter count, whether re-encoding reproduces the bytes, and an
 * optional check on the decoded set. Because the length fields and type codes are written as
 * given, cases can hold counts, lengths and codes that disagree with the bytes around them.
 */
#pragma once
// One table of parameter blocks as they arrive from a peer: it drives the decode test, the
// encode test and the fuzz seeds.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UCommParams.h"

namespace roamlens {

// Writes blocks byte by byte, so that a case can hold any length field or type code.
class BlockWriter {
public:
  // The count is signed so that a case can write a negative one. The cast keeps its bits, so -1 is
  // written as FF FF FF FF.
  explicit BlockWriter(int32_t count, uint8_t version = 1) {
    FBytes.push_back(version);
    Le32(static_cast<uint32_t>(count));
  }
  BlockWriter& Param(const std::string& name, uint8_t code, const TBytes& value) {
    return ParamWithLength(name, code, static_cast<uint32_t>(value.size()), value);
  }
  // The length field is independent of the value, so a case can declare more or fewer bytes than
  // it supplies.
  BlockWriter& ParamWithLength(const std::string& name, uint8_t code, uint32_t lengthField, const TBytes& value) {
    // Only the low byte of the name's size is written, so names must stay under 256 bytes for the
    // length to match.
    FBytes.push_back(static_cast<uint8_t>(name.size()));
    FBytes.insert(FBytes.end(), name.begin(), name.end());
    FBytes.push_back(code);
    Le32(lengthField);
    FBytes.insert(FBytes.end(), value.begin(), value.end());
    return *this;
  }
  BlockWriter& Raw(const TBytes& bytes) {
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TBytes Bytes() const { return FBytes; }

private:
  void Le32(uint32_t v) {
    // Least significant byte first. For example, 0x00000102 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  TBytes FBytes;
};

struct BlockCase {
  std::string name;
  TBytes block;
  // True when decoding the block is expected to succeed.
  bool ok;
  size_t count;            // parameters in the set afterwards
  bool canonical = false;  // encoding the decoded set gives the same bytes
  std::function<void(TCommParams&)> check = {};
};

// A block with one parameter of every kind, in wire-code order except Single last.
inline TBytes AllKindsBlock() {
  // The count of 10 matches the ten parameters that follow.
  return BlockWriter(10)
      .Param("I", ptInteger, {0xFE, 0xFF, 0xFF, 0xFF})
      .Param("C", ptCardinal, {0xFE, 0xFF, 0xFF, 0xFF})
      .Param("L", ptInt64, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
      .Param("D", ptDouble, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F})
      .Param("T", ptDateTime, {0, 0, 0, 0, 0, 0, 0x02, 0x40})
      .Param("B", ptBoolean, {1})
      .Param("A", ptAnsiString, {0xE9})
      .Param("S", ptString, {0xC3, 0xA9})
      .Param("Y", ptBytes, {7, 8})
      .Param("F", ptSingle, {0, 0, 0, 0x3F})
      .Bytes();
}

inline std::vector<BlockCase> BlockCases() {
  // A valid 4-byte integer value, reused by most cases.
  const TBytes int1 = {1, 0, 0, 0};
  // The table pins these rules. The version byte must be 1 and the full 4-byte count must be
  // present. A count above the parameters present, a negative count, or a complete parameter
  // beyond the count fails. Bytes after the counted parameters that do not make a valid parameter
  // (a partial one, or type codes 0 or 11) are ignored. A fixed-size kind with too short a length
  // field fails. Any name or value running past the end fails. Every failing case expects a count
  // of 0. Names differing only in case decode, but a lookup then throws EDuplicateParamName.
  return {
      {"empty_set", {1, 0, 0, 0, 0}, true, 0, true},
      {"four_bytes", {1, 0, 0, 0}, false, 0},
      {"nothing", {}, false, 0},
      {"version_2", {2, 0, 0, 0, 0}, false, 0},
      {"version_0", BlockWriter(1, 0).Param("A", ptInteger, int1).Bytes(), false, 0},
      {"all_kinds", AllKindsBlock(), true, 10, true},
      {"count_above_present", BlockWriter(2).Param("A", ptInteger, int1).Bytes(), false, 0},
      {"params_beyond_count",
       BlockWriter(1).Param("A", ptInteger, int1).Param("B", ptInteger, int1).Bytes(), false, 0},
      {"negative_count", BlockWriter(-1).Param("A", ptInteger, int1).Bytes(), false, 0},
      {"trailing_partial_param", BlockWriter(1).Param("A", ptInteger, int1).Raw({3, 'x', 'y'}).Bytes(), true, 1},
      {"integer_length_8_reads_first_4",
       BlockWriter(2)
           .ParamWithLength("A", ptInteger, 8, {5, 0, 0, 0, 9, 9, 9, 9})
           .Param("B", ptBoolean, {1})
           .Bytes(),
       true, 2, false,
       [](TCommParams& p) {
         // A length field of 8 on an integer reads its first four bytes and skips the rest, since
         // B after it still decodes. Re-encoding does not give back these bytes.
         EXPECT_EQ(p.ReadIntegerParam("A"), 5);
         EXPECT_TRUE(p.ReadBooleanParam("B"));
       }},
      {"integer_length_2_stops", BlockWriter(1).ParamWithLength("A", ptInteger, 2, {5, 0}).Bytes(), false, 0},
      {"int64_length_4_stops", BlockWriter(1).Param("A", ptInt64, int1).Bytes(), false, 0},
      {"boolean_empty_stops", BlockWriter(1).Param("A", ptBoolean, {}).Bytes(), false, 0},
      {"boolean_2_is_false", BlockWriter(1).Param("A", ptBoolean, {2}).Bytes(), true, 1, false,
       [](TCommParams& p) { EXPECT_FALSE(p.ReadBooleanParam("A")); }},
      {"empty_string_and_bytes",
       BlockWriter(3).Param("S", ptString, {}).Param("Y", ptBytes, {}).Param("A", ptAnsiString, {}).Bytes(), true, 3,
       true,
       [](TCommParams& p) {
         // Empty string, bytes and ANSI values decode as empty values, not as missing ones.
         EXPECT_EQ(p.ReadStringParam("S"), "");
         EXPECT_TRUE(p.ReadBytesParam("Y").empty());
         EXPECT_TRUE(p.ReadAnsiStringParam("A").empty());
       }},
      {"type_0_after_count", BlockWriter(1).Param("A", ptInteger, int1).Param("B", 0, {}).Bytes(), true, 1},
      {"type_11_after_count", BlockWriter(1).Param("A", ptInteger, int1).Param("B", 11, int1).Bytes(), true, 1},
      {"type_0_before_count", BlockWriter(2).Param("A", ptInteger, int1).Param("B", 0, {}).Bytes(), false, 0},
      {"type_11_before_count", BlockWriter(1).Param("B", 11, int1).Bytes(), false, 0},
      {"value_longer_than_block", BlockWriter(1).ParamWithLength("A", ptBytes, 5, {1, 2, 3}).Bytes(), false, 0},
      {"value_length_ffffffff", BlockWriter(1).ParamWithLength("A", ptBytes, 0xFFFFFFFFu, {1, 2}).Bytes(), false, 0},
      {"name_longer_than_block", BlockWriter(1).Raw({200, 'a', 'b'}).Bytes(), false, 0},
      {"no_type_code", BlockWriter(1).Raw({1, 'a'}).Bytes(), false, 0},
      {"short_length_field", BlockWriter(1).Raw({1, 'a', ptInteger, 4, 0, 0}).Bytes(), false, 0},
      {"empty_name", BlockWriter(1).Param("", ptInteger, int1).Bytes(), true, 1, true,
       [](TCommParams& p) { EXPECT_EQ(p.ReadIntegerParam(""), 1); }},
      {"ansi_name", BlockWriter(1).Param("\xC4rger", ptInteger, int1).Bytes(), true, 1, true,
       [](TCommParams& p) {
         // The name byte is read as a single-byte character and matched as "Ä". The ASCII letters
         // fold ("rger" against "RGER"), but "ä" does not match "Ä" here.
         EXPECT_TRUE(p.ParamExists("\u00C4RGER"));
         EXPECT_FALSE(p.ParamExists("\u00E4rger"));
       }},
      {"duplicate_names", BlockWriter(2).Param("a", ptInteger, int1).Param("A", ptBoolean, {1}).Bytes(), true, 2, true,
       [](TCommParams& p) { EXPECT_THROW(p.ParamExists("a"), EDuplicateParamName); }},
  };
}

}  // namespace roamlens
