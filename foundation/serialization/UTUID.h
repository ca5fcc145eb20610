#pragma once
// The 16-byte object identifier in GUID layout, with its 36-character text form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "UBaseTypes.h"

namespace roamlens {

// Bytes 0-3 hold a 32-bit group, 4-5 and 6-7 two 16-bit groups (each little-endian), 8-15 single
// bytes. All zero is the empty identifier. It travels as its text form.
struct TTUID {
  std::array<uint8_t, 16> Bytes{};

  // The identifier FromString leaves for the text (all zero, or partly filled, when it fails).
  static TTUID CreateNew(std::string_view text);
  static TTUID Empty() { return TTUID(); }

  void Clear() { Bytes.fill(0); }
  bool IsEmpty() const;

  // "00112233-4455-6677-8899-AABBCCDDEEFF" style, upper-case digits, no braces.
  std::string ToString() const;
  // Accepts either case. Fills the bytes as it parses: on a fault the bytes before it keep their
  // values and the rest stay 0.
  bool FromString(std::string_view text);

  TBytes ToBytes() const { return TBytes(Bytes.begin(), Bytes.end()); }
  // Exactly 16 bytes are taken; any other length leaves the empty identifier and answers false.
  bool FromBytes(const TBytes& data);

  friend bool operator==(const TTUID&, const TTUID&) = default;
};

}  // namespace roamlens
