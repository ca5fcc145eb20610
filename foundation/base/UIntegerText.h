#pragma once
// Reading integers from text the way settings files and packed texts write them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace roamlens {

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits after "$" or "0x"
// (up to 32 bits, taken as the bit pattern of the result). Nothing may follow. Empty when the
// text is no integer or does not fit.
std::optional<int32_t> TryStrToInt(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t defaultValue);

}  // namespace roamlens
