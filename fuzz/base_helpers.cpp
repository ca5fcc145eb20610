// Outside bytes through the general helpers: zlib streams, Base64 texts, protocol lines and
// key=value lists. Any input gives a clean answer; what inflates compresses back to itself, and
// what Base64 decodes encodes to a text that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "UFuncoes.h"

namespace {
// Small enough that the fuzzer stays fast; the cap logic is the same at any size.
constexpr size_t InflateCap = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace roamlens;
  const auto len = static_cast<int32_t>(size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const TBytes inflated = DecompressBuffer(data, len, InflateCap);
  if (inflated.size() > InflateCap) std::abort();
  if (!inflated.empty() && DecompressBytes(CompressBytes(inflated), InflateCap) != inflated) std::abort();

  const TBytes decoded = Base64DecodeToBytes(text);
  if (Base64DecodeToBytes(Base64EncodeBytes(decoded)) != decoded) std::abort();
  DecompressTextFromBase64(text, InflateCap);

  int32_t offset = 0;
  while (offset < len) {
    AnsiString line;
    const int32_t used = ReadAnsiTextLine(data + offset, len - offset, line, false);
    if (used <= 0 || used > len - offset || line.size() > static_cast<size_t>(used)) std::abort();
    offset += used;
  }
  FindInBuffer(data, len, "\r\n\r\n");

  std::string value;
  GetListItemValue(text, ';', "=", "boundary", value);
  if (value.size() > size) std::abort();
  return 0;
}
