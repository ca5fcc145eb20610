#pragma once
// Packed string lists: several strings in one text, each written as its length, a hyphen and the
// string itself ("A:1" and "xyz" pack to "3-A:13-xyz"). Lengths count UTF-16 code units. Items of
// the form name ":" value are named items.

#include <cstdint>
#include <string>
#include <string_view>

#include "UStringArraySplitter.h"

namespace roamlens {

// Every non-empty item in order as length, "-", item. Empty items are left out.
std::string PackStrings(const TStringArray& items);

// The number of elements found in `range`. Reading stops at a length field that is no integer;
// a length that runs past the end yields what remains.
int32_t CountPackedRange(std::string_view range);
// Stores the elements of `range` in order into items[0..highIndex] (never beyond the end of
// `items`); elements beyond are skipped. The number stored.
int32_t UnpackRange(std::string_view range, TStringArray& items, int32_t highIndex);

int32_t PackedStringsCount(std::string_view packed);
int32_t UnpackStrings(std::string_view packed, TStringArray& items, int32_t highIndex);

// The rest of the first item that starts with Name ":" (letter case ignored, AnsiSameText), or "".
std::string GetNamedItemValue(const TStringArray& items, std::string_view name);
std::string GetPackedNamedValue(std::string_view packed, std::string_view name);
// Whether some item starts with Name ":" exactly (letter case counts).
bool NamedItemExists(const TStringArray& items, std::string_view name);
bool PackedNamedValueExists(std::string_view packed, std::string_view name);

}  // namespace roamlens
