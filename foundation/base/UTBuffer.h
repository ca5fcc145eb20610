#pragma once
// The growable byte buffer of the whole system, with its own re-entrant lock, and the record
// that keeps a secret text scrambled in memory.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UExceptions.h"

namespace roamlens {

// Raised for a size or position a buffer cannot take (beyond 2 GiB, or an insert outside the data).
ROAMLENS_DECLARE_EXCEPTION(EBufferRange, Exception);

// A byte buffer whose capacity is kept apart from its used size. Growth allocates exactly what
// is needed; a write that needs no growth cuts the capacity back to the size once more than
// 60000 ms have passed since the last growth or cut. Byte operations lock the buffer; callers
// that read the size and then the data bracket both with Lock/Unlock (or a std::lock_guard).
class TBuffer {
public:
  // A write this long after the last growth or cut gives the excess capacity back.
  static constexpr uint32_t CapacityTrimInterval = 60000;

  TBuffer();
  virtual ~TBuffer();
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Inserts Len bytes at offset Pos (0 <= Pos <= Size, else EBufferRange). Len <= 0 does nothing.
  virtual void AddBuffer(const void* Data, int32_t Pos, int32_t Len);
  // Appends Len bytes. Len <= 0 does nothing.
  virtual void AppendBuffer(const void* Data, int32_t Len);
  virtual void AppendBuffer(const TBytes& Data);
  // Appends the used bytes of another buffer (or of this one). The other buffer is not locked.
  virtual void AppendFromBuffer(const TBuffer& Buffer);
  // Empties the buffer; ReleaseMemory also gives the capacity back.
  virtual void ClearBuffer(bool ReleaseMemory);
  // Removes Len bytes from the front (at most Size; a negative Len removes nothing).
  virtual void DeleteBuffer(int32_t Len);
  // Replaces the content with Len bytes. Len <= 0 does nothing and keeps the old content.
  virtual void RewriteBuffer(const void* Data, int32_t Len);
  virtual void RewriteFromBuffer(const TBuffer& Buffer);
  // Appends the low BitCount bits (1 to 32) of Value, most significant first, continuing in the
  // partly filled last byte. Any byte operation resumes bit output at a byte boundary.
  virtual void PutBits(uint32_t Value, int32_t BitCount);

  // Adds Amount bytes of capacity, keeping the existing bytes. Amount <= 0 does nothing.
  void IncreasePhysicalBufferMemory(int32_t Amount);

  void Lock();
  void Unlock();
  // So that std::lock_guard / std::unique_lock can hold a buffer.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  int32_t Size() const { return FSize.load(std::memory_order_relaxed); }
  // A negative value empties the buffer; a larger one grows the capacity by the shortfall. For
  // callers that have written straight into Data(). Never shrinks the capacity.
  void SetSize(int32_t Value);
  int32_t PhysicalSize() const { return FCapacity.load(std::memory_order_relaxed); }
  // Valid until the next operation that may resize; hold the lock while using it.
  uint8_t* Data() { return FData.get(); }
  const uint8_t* Data() const { return FData.get(); }
  // A copy of the used bytes.
  TBytes Bytes() const;
  int32_t BitPos() const;

private:
  // Sets the size to N, growing the capacity to exactly N when short, or else cutting it to N
  // when the last growth or cut is more than CapacityTrimInterval ago.
  void Resize(int64_t N);
  void Reallocate(int32_t NewCapacity, int32_t Keep);
  bool Owns(const void* Data) const;

  std::unique_ptr<uint8_t[]> FData;
  std::atomic<int32_t> FCapacity{0};
  std::atomic<int32_t> FSize{0};
  int32_t FBitPos = 0;
  uint32_t FLastGrowTick;
  mutable std::recursive_mutex FLock;
};

// A secret text kept in memory as its UTF-16LE code units, scrambled, so that the plain text
// exists only briefly while it is used. The scrambling is a fixed reversible transform, not a
// cipher: it keeps secrets out of casual memory dumps, nothing more.
struct TSafeString {
  static constexpr int32_t Rounds = 8;

  TBytes FData;

  TSafeString() = default;
  static TSafeString FromText(std::string_view Text);
  void SetText(std::string_view Text);
  // The plain text (UTF-8). The scrambled bytes themselves stay scrambled.
  std::string Text() const;
  bool IsEmpty() const { return FData.empty(); }
  void Clear();
  friend bool operator==(const TSafeString&, const TSafeString&) = default;
};

// The transform and its inverse, in place. Rounds <= 0 leaves the bytes unchanged.
void ScrambleSafeString(TSafeString& S, int32_t Rounds);
void UnscrambleSafeString(TSafeString& S, int32_t Rounds);

}  // namespace roamlens
