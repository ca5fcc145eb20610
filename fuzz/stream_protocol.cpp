// Feeds the device stream codec the way a connection does, in pieces whose sizes the input picks:
// the first byte seeds the split sizes, the rest is the stream. Unconsumed bytes wait for the next
// piece; a protocol error ends the connection.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "UStreamProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0] | 1u;
  data += 1;
  size -= 1;

  roamlens::TStreamProtocol protocol;
  size_t frameBytes = 0;
  protocol.OnMediaFrame = [&](roamlens::TStreamProtocol&, const std::string&, const roamlens::TMediaFrame& f) {
    // Touch every payload byte: a frame must lie within the bytes given.
    const auto* p = static_cast<const uint8_t*>(f.Data);
    for (int32_t i = 0; i < f.Len; ++i) frameBytes += p[i];
  };
  protocol.OnAuth = [](roamlens::TStreamProtocol&, const std::string&, const std::string&) {};
  protocol.OnMessage = [](roamlens::TStreamProtocol&, const std::string&) {};

  std::vector<uint8_t> pending;
  size_t pos = 0;
  while (pos < size) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(size - pos, 1 + (seed >> 16) % 97);
    pending.insert(pending.end(), data + pos, data + pos + piece);
    pos += piece;
    const int32_t r = protocol.InputData(pending.data(), static_cast<int32_t>(pending.size()));
    if (r < 0) return 0;
    if (static_cast<size_t>(r) > pending.size()) __builtin_trap();
    pending.erase(pending.begin(), pending.begin() + r);
  }
  return frameBytes == SIZE_MAX ? 1 : 0;
}
