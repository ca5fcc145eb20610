/*
 * Implements the string-array helpers: joining with optional quoting, case-insensitive membership
 * after trimming, the "Count"/"Item<i>" parameter block, and comma-separated integer text.
 * StringArrayFromBytes builds into a local array and replaces the caller's only on success, while
 * TextToIntegerArray sizes its output first and fills it in place.
 */
#include "UStringArrays.h"

#include <charconv>
#include <string>

#include "UCommParams.h"
#include "UText.h"

namespace roamlens {

const char* const SStringArrayCount = "Count";
const char* const SStringArrayItem = "Item";

namespace {

std::string ItemName(size_t index) { return SStringArrayItem + std::to_string(index); }

// Accepts one optional leading '+', which from_chars itself would reject, and refuses a second
// one; the whole text must convert, so "+12" gives 12 while "12x", "++1", " 1" and the
// out-of-range "2147483648" all fail.
bool ParseInt32(std::string_view text, int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string JoinStringArray(const TStringArray& items, char separator, bool quote) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    if (!quote) {
      text += items[i];
      continue;
    }
    // Single quotes inside an item are doubled: it's becomes 'it''s'.
    text += '\'';
    for (const char c : items[i]) {
      if (c == '\'') text += '\'';
      text += c;
    }
    text += '\'';
  }
  return text;
}

bool StringArrayContains(const TStringArray& items, std::string_view text) {
  const std::string_view wanted = Trim(text);
  for (const std::string& item : items)
    if (AnsiSameText(Trim(item), wanted)) return true;
  return false;
}

bool SeparatedTextContains(std::string_view separated, std::string_view text, char separator) {
  TStringArray items;
  SplitToStringArray(separated, items, separator);
  return StringArrayContains(items, text);
}

TBytes StringArrayToBytes(const TStringArray& items) {
  TCommParams params;
  params.CreateIntegerParam(SStringArrayCount, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) params.CreateStringParam(ItemName(i), items[i]);
  return params.Serialize();
}

bool StringArrayFromBytes(TStringArray& items, const TBytes& data) {
  TCommParams params;
  if (!params.Deserialize(data)) return false;
  try {
    // Looked up first so that a block with clashing names is refused rather than read as empty.
    params.ParamExists(SStringArrayCount);
    const int32_t count = params.ReadIntegerParam(SStringArrayCount, true, 0);
    // Every item the writer sends is a parameter of its own: a larger count comes from a damaged
    // or hostile block and must not size the array.
    if (count < 0 || static_cast<size_t>(count) > params.Count()) return false;
    TStringArray read(static_cast<size_t>(count));
    // Missing items read as empty text: Count 2 with only "Item0" present gives that item and "".
    for (size_t i = 0; i < read.size(); ++i) read[i] = params.ReadStringParam(ItemName(i), true, "");
    // The caller's array is replaced only after every read succeeded, so a raised lookup leaves it
    // as it was.
    items = std::move(read);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string IntegerArrayToText(const TIntegerArray& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(items[i]);
  }
  return text;
}

bool TextToIntegerArray(TIntegerArray& items, std::string_view text) {
  TStringArray parts;
  SplitToStringArray(text, parts, ',');
  // Sized before parsing, so a failure keeps earlier values and leaves later ones 0: "1,x,3" gives
  // 1,0,0 and false.
  items.assign(parts.size(), 0);
  for (size_t i = 0; i < parts.size(); ++i)
    if (!ParseInt32(parts[i], items[i])) return false;
  return true;
}

}  // namespace roamlens
