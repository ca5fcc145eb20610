// Feeds the device side's reader of what the service sends the way the device simulator does, in
// pieces whose sizes the input picks: the first byte seeds the split sizes, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "UDeviceStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0] | 1u;
  data += 1;
  size -= 1;

  roamlens::TDeviceStreamReader reader;
  size_t audioBytes = 0;
  reader.OnResult = [](uint8_t, uint8_t) {};
  reader.OnAudio = [&](uint16_t, const uint8_t* p, size_t len) {
    // Touch every byte: audio must lie within the bytes given.
    for (size_t i = 0; i < len; ++i) audioBytes += p[i];
  };

  std::vector<uint8_t> pending;
  size_t pos = 0;
  while (pos < size) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(size - pos, 1 + (seed >> 16) % 97);
    pending.insert(pending.end(), data + pos, data + pos + piece);
    pos += piece;
    const int64_t r = reader.InputData(pending.data(), pending.size());
    if (r < 0) return 0;
    if (static_cast<size_t>(r) > pending.size()) __builtin_trap();
    pending.erase(pending.begin(), pending.begin() + r);
  }
  return audioBytes == SIZE_MAX ? 1 : 0;
}
