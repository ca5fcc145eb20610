#pragma once
// The string array type and the splitter that turns a separated text into its trimmed items;
// list lookups, header parameters and integer lists all split through it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roamlens {

using TStringArray = std::vector<std::string>;

// Splits the trimmed text at `Separator` (an ASCII character) into trimmed items and replaces
// `Items` with them; returns their number. An empty text has no items; a text ending in the
// separator has no empty last item; two separators in a row give an empty item.
int32_t SplitToStringArray(std::string_view Text, TStringArray& Items, char Separator);
// The same operation with the array first.
int32_t StringArraySplit(TStringArray& Items, std::string_view Text, char Separator);
// The number of items SplitToStringArray produces for the text.
int32_t CountSeparatedItems(std::string_view Text, char Separator);

}  // namespace roamlens
