#pragma once
// String and integer arrays: joining, searching, the comma-separated integer text, and the
// parameter-block form of a string array ("Count" and "Item0", "Item1", ...).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UStringArraySplitter.h"

namespace roamlens {

using TIntegerArray = std::vector<int32_t>;

extern const char* const SStringArrayCount;  // "Count"
extern const char* const SStringArrayItem;   // "Item", followed by the index in decimal

// The items in order, separated by `separator`; with `quote`, each item in single quotes with
// inner single quotes doubled.
std::string JoinStringArray(const TStringArray& items, char separator, bool quote);
// Some item, trimmed, equals the trimmed text ignoring case (locale-aware comparison).
bool StringArrayContains(const TStringArray& items, std::string_view text);
bool SeparatedTextContains(std::string_view separated, std::string_view text, char separator);
inline void ClearStringArray(TStringArray& items) { items.clear(); }
inline int32_t StringArrayLength(const TStringArray& items) { return static_cast<int32_t>(items.size()); }

// A parameter block with Integer "Count" and String "Item<i>" per item.
TBytes StringArrayToBytes(const TStringArray& items);
// Reads that block into `items`. False, with `items` unchanged, when the bytes are no block, when
// "Count" is negative or more than the block could hold, or when a lookup fails. A missing "Count"
// gives an empty array, a missing item an empty text.
bool StringArrayFromBytes(TStringArray& items, const TBytes& data);

// A record holding a string array that travels only through hand-written code.
struct TSerializableStringArray {
  TStringArray Items;

  void Clear() { Items.clear(); }
  TBytes Serialize() const { return StringArrayToBytes(Items); }
  bool Deserialize(const TBytes& data) { return StringArrayFromBytes(Items, data); }
};

// "1,2,3"; the empty array gives the empty text.
std::string IntegerArrayToText(const TIntegerArray& items);
// Splits at "," and converts each item (a 32-bit signed decimal). Stops at the first item that
// does not convert and answers false; the items after it stay 0. The empty text gives an empty
// array and true.
bool TextToIntegerArray(TIntegerArray& items, std::string_view text);

}  // namespace roamlens
