/*
 * Reads a caller-owned block without copying it, keeping the position between 0 and the size so
 * that Read and Seek never reach outside the block.
 */
#include "UMemoryReferenceStream.h"

#include <algorithm>
#include <cstring>

namespace roamlens {

void TMemoryReferenceStream::SetData(const void* data, int32_t len) {
  FData = static_cast<const uint8_t*>(data);
  FSize = data && len > 0 ? len : 0;
  FPosition = 0;
}

int32_t TMemoryReferenceStream::Read(void* buffer, int32_t count) {
  // Example: with size 10, position 8 and count 5, 2 bytes are copied; a negative count copies
  // nothing.
  const int64_t available = std::clamp<int64_t>(FSize - FPosition, 0, count < 0 ? 0 : count);
  if (available > 0) std::memcpy(buffer, FData + FPosition, static_cast<size_t>(available));
  FPosition += available;
  return static_cast<int32_t>(available);
}

int64_t TMemoryReferenceStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
  // Offsets from outside data may be anything; clamp before adding so nothing overflows.
  const int64_t bounded = std::clamp<int64_t>(offset, -FSize - 1, FSize + 1);
  // Example: with size 100 and soEnd, an offset of -2^63 is bounded to -101, and 100 - 101 = -1
  // clamps to position 0.
  FPosition = std::clamp<int64_t>(base + bounded, 0, FSize);
  return FPosition;
}

}  // namespace roamlens
