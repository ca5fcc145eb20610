/*
 * Packs string lists into one text of length-prefixed elements and reads them back. ScanPacked is
 * the one reader behind counting and unpacking. The packed named-value lookups count first to size
 * an array, unpack into it, then search its items for a name prefix.
 */
#include "UPackedStrings.h"

#include <algorithm>

#include "UIntegerText.h"
#include "UText.h"

namespace roamlens {

namespace {

constexpr char LengthSeparator = '-';
constexpr char NameSeparator = ':';

// Calls `element` for each element of the packed text, in order.
template <class F>
void ScanPacked(std::string_view text, F&& element) {
  size_t fieldStart = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != LengthSeparator) {
      ++pos;
      continue;
    }
    // The length field is everything since the previous element ended, so "3-A:13-xyz" reads "3",
    // takes "A:1", then resumes at the second "3".
    const auto length = TryStrToInt(text.substr(fieldStart, pos - fieldStart));
    // A field that is no integer, or a negative one, ends the scan; trailing text with no further
    // hyphen is ignored.
    if (!length || *length < 0) return;
    const std::string_view value = Utf16Prefix(text.substr(pos + 1), static_cast<size_t>(*length));
    element(value);
    // Advances by the bytes of the value taken, since the length counts UTF-16 units rather than
    // bytes.
    pos += 1 + value.size();
    fieldStart = pos;
  }
}

}  // namespace

std::string PackStrings(const TStringArray& items) {
  std::string packed;
  for (const auto& item : items) {
    if (item.empty()) continue;
    packed += std::to_string(Utf16Length(item));
    packed += LengthSeparator;
    packed += item;
  }
  return packed;
}

int32_t CountPackedRange(std::string_view range) {
  int32_t count = 0;
  ScanPacked(range, [&](std::string_view) { ++count; });
  return count;
}

int32_t UnpackRange(std::string_view range, TStringArray& items, int32_t highIndex) {
  int32_t stored = 0;
  // Clamped to the array, so an empty array or a negative highIndex stores nothing while the scan
  // still runs to the end.
  const int64_t last = std::min<int64_t>(highIndex, static_cast<int64_t>(items.size()) - 1);
  ScanPacked(range, [&](std::string_view value) {
    if (stored <= last) items[static_cast<size_t>(stored++)] = value;
  });
  return stored;
}

int32_t PackedStringsCount(std::string_view packed) { return CountPackedRange(packed); }

int32_t UnpackStrings(std::string_view packed, TStringArray& items, int32_t highIndex) { return UnpackRange(packed, items, highIndex); }

std::string GetNamedItemValue(const TStringArray& items, std::string_view name) {
  const std::string prefix = std::string(name) + NameSeparator;
  const size_t units = Utf16Length(prefix);
  for (const auto& item : items) {
    const std::string_view head = Utf16Prefix(item, units);
    // Matching by UTF-16 unit count, the value starts after the byte length of the matched head.
    if (AnsiSameText(head, prefix)) return item.substr(head.size());
  }
  return std::string();
}

std::string GetPackedNamedValue(std::string_view packed, std::string_view name) {
  TStringArray items(static_cast<size_t>(PackedStringsCount(packed)));
  UnpackStrings(packed, items, static_cast<int32_t>(items.size()) - 1);
  return GetNamedItemValue(items, name);
}

bool NamedItemExists(const TStringArray& items, std::string_view name) {
  const std::string prefix = std::string(name) + NameSeparator;
  for (const auto& item : items)
    if (std::string_view(item).substr(0, prefix.size()) == prefix) return true;
  return false;
}

bool PackedNamedValueExists(std::string_view packed, std::string_view name) {
  TStringArray items(static_cast<size_t>(PackedStringsCount(packed)));
  UnpackStrings(packed, items, static_cast<int32_t>(items.size()) - 1);
  return NamedItemExists(items, name);
}

}  // namespace roamlens
