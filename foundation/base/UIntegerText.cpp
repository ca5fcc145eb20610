/*
 * Parses integer text into an int32: TryStrToInt reads the sign, a "$" or "0x" hex prefix and the
 * digits, and StrToIntDef turns its failure into a default the caller supplies.
 */
#include "UIntegerText.h"

namespace roamlens {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  bool hex = false;
  if (pos < text.size() && text[pos] == '$') {
    hex = true;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }
  // Empty text, or a sign or prefix with no digits after it, fails here.
  if (pos >= text.size()) return std::nullopt;
  int64_t value = 0;
  // Decimal allows 2147483648 when negative, since -2147483648 fits; hex allows any 32-bit
  // pattern.
  const int64_t limit = hex ? 0xFFFFFFFFll : (negative ? 2147483648ll : 2147483647ll);
  for (; pos < text.size(); ++pos) {
    const int digit = hex ? HexDigit(text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return std::nullopt;
  }
  // Hex keeps the bit pattern: "$FFFFFFFF" becomes -1, and "-$FFFFFFFF" then negates that to 1.
  if (hex) value = static_cast<int32_t>(static_cast<uint32_t>(value));
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t StrToIntDef(std::string_view text, int32_t defaultValue) { return TryStrToInt(text).value_or(defaultValue); }

}  // namespace roamlens
