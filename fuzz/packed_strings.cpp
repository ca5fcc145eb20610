// Stored and received texts through the packed string list reader. Any input gives a clean
// answer; what unpacks, packs again to a text that unpacks to the same non-empty elements.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "UPackedStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace roamlens;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const int32_t count = PackedStringsCount(text);
  if (count < 0 || static_cast<size_t>(count) > size) std::abort();
  TStringArray items(static_cast<size_t>(count));
  if (UnpackStrings(text, items, count - 1) != count) std::abort();

  TStringArray nonEmpty;
  for (const auto& item : items)
    if (!item.empty()) nonEmpty.push_back(item);
  const std::string packed = PackStrings(items);
  TStringArray again(static_cast<size_t>(PackedStringsCount(packed)));
  UnpackStrings(packed, again, static_cast<int32_t>(again.size()) - 1);
  if (again != nonEmpty) std::abort();

  GetPackedNamedValue(text, "EV1");
  PackedNamedValueExists(text, "EV1");
  return 0;
}
