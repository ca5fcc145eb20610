#pragma once
// A read stream over a block of memory that the caller owns and keeps valid while it is read; no
// copy is made.

#include <cstdint>

namespace roamlens {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Reads the caller's block from position 0 to its length.
class TMemoryReferenceStream {
public:
  TMemoryReferenceStream(const void* data, int32_t len) { SetData(data, len); }

  // Points the stream at another block, at position 0. A negative length counts as 0.
  void SetData(const void* data, int32_t len);
  // Copies up to count bytes from the position and advances past them; the number copied.
  int32_t Read(void* buffer, int32_t count);
  // The new position, kept within 0 and the size.
  int64_t Seek(int64_t offset, TSeekOrigin origin);

  const uint8_t* Memory() const { return FData; }
  int64_t Position() const { return FPosition; }
  int64_t Size() const { return FSize; }

private:
  const uint8_t* FData = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

}  // namespace roamlens
