/*
 * Splits a separated text into trimmed items, and counts them up front so the vector is allocated
 * once. "a, ,b" gives "a", "" and "b"; a text that is only "," gives one empty item.
 */
#include "UStringArraySplitter.h"

#include <algorithm>

#include "UText.h"

namespace roamlens {

int32_t CountSeparatedItems(std::string_view Text, char Separator) {
  const std::string_view text = Trim(Text);
  if (text.empty()) return 0;
  const auto separators = std::count(text.begin(), text.end(), Separator);
  // Counts one item per separator, plus one when the text does not end in a separator. "a,b," has
  // 2 separators and ends in one, so 2 items. "a,,b" has 2 separators and does not end in one, so
  // 3 items.
  return static_cast<int32_t>(separators + (text.back() == Separator ? 0 : 1));
}

int32_t SplitToStringArray(std::string_view Text, TStringArray& Items, char Separator) {
  const std::string_view text = Trim(Text);
  Items.clear();
  Items.reserve(static_cast<size_t>(CountSeparatedItems(text, Separator)));
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == Separator) {
      Items.emplace_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Text after the last separator becomes the final item. When the text ends in a separator, start
  // equals the size and no empty item is added.
  if (start < text.size()) Items.emplace_back(Trim(text.substr(start)));
  return static_cast<int32_t>(Items.size());
}

int32_t StringArraySplit(TStringArray& Items, std::string_view Text, char Separator) {
  return SplitToStringArray(Text, Items, Separator);
}

}  // namespace roamlens
