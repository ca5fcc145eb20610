#include "UTUID.h"

#include <algorithm>

namespace roamlens {

namespace {

constexpr size_t TextLength = 36;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses two hexadecimal digits at text[pos] into `out`.
bool ParseByte(std::string_view text, size_t pos, uint8_t& out) {
  const int hi = HexValue(text[pos]);
  const int lo = HexValue(text[pos + 1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<uint8_t>(hi * 16 + lo);
  return true;
}

}  // namespace

TTUID TTUID::CreateNew(std::string_view text) {
  TTUID id;
  id.FromString(text);
  return id;
}

bool TTUID::IsEmpty() const {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string TTUID::ToString() const {
  static const char digits[] = "0123456789ABCDEF";
  // Byte index written at each pair of digits; -1 marks a hyphen.
  static const int order[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  std::string text;
  text.reserve(TextLength);
  for (const int i : order) {
    if (i < 0) {
      text += '-';
      continue;
    }
    text += digits[Bytes[i] >> 4];
    text += digits[Bytes[i] & 15];
  }
  return text;
}

bool TTUID::FromString(std::string_view text) {
  Clear();
  if (text.size() != TextLength) return false;
  // Character position of each byte's two digits, in parse order, and where the hyphens stand.
  struct Step {
    size_t pos;
    int byte;  // -1: a hyphen is required at pos
  };
  static const Step steps[] = {
      {0, 3},   {2, 2},   {4, 1},   {6, 0},   {8, -1},  {9, 5},   {11, 4},  {13, -1}, {14, 7},  {16, 6},  {18, -1},
      {19, 8},  {21, 9},  {23, -1}, {24, 10}, {26, 11}, {28, 12}, {30, 13}, {32, 14}, {34, 15},
  };
  for (const Step& s : steps) {
    if (s.byte < 0) {
      if (text[s.pos] != '-') return false;
    } else if (!ParseByte(text, s.pos, Bytes[s.byte])) {
      return false;
    }
  }
  return true;
}

bool TTUID::FromBytes(const TBytes& data) {
  Clear();
  if (data.size() != Bytes.size()) return false;
  std::copy(data.begin(), data.end(), Bytes.begin());
  return true;
}

}  // namespace roamlens
