/*
 * Implements the byte buffer and the scrambled secret text declared in the header. Each operation
 * that changes content or capacity takes the recursive lock. It then sizes through Resize, which
 * grows to the exact need or trims excess capacity after the idle interval. Resize in turn goes
 * through Reallocate, which copies the kept prefix and zero-fills the rest. A source lying inside
 * the buffer is copied aside first, since growth replaces the storage. Append, insert, rewrite,
 * delete and clear reset the bit position, so PutBits then starts a fresh byte.
 */
#include "UTBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "UFuncoes.h"
#include "UText.h"
#include "UTicks.h"

namespace roamlens {

namespace {

constexpr const char* BufferTooLargeMessage = "Buffer size out of range";
constexpr const char* BufferPositionMessage = "Buffer position out of range";

// Overwrites memory that held plain secret text, in a way the compiler may not drop.
void Wipe(void* data, size_t len) {
  // Volatile stores count as observable, so they are not removed as dead writes even when the
  // memory is freed right after.
  volatile auto* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) p[i] = 0;
}

}  // namespace

// ---- TBuffer --------------------------------------------------------------------------------

TBuffer::TBuffer() : FLastGrowTick(GetTickCount()) {}

TBuffer::~TBuffer() = default;

void TBuffer::Lock() { FLock.lock(); }

void TBuffer::Unlock() { FLock.unlock(); }

bool TBuffer::Owns(const void* Data) const {
  const auto* p = static_cast<const uint8_t*>(Data);
  const uint8_t* begin = FData.get();
  // std::less gives a total order even for unrelated pointers, where a raw < would be unspecified.
  // The range checked is the capacity, not just the used size.
  return begin != nullptr && std::less_equal<const uint8_t*>()(begin, p) && std::less<const uint8_t*>()(p, begin + PhysicalSize());
}

void TBuffer::Reallocate(int32_t NewCapacity, int32_t Keep) {
  // A non-positive capacity frees the storage entirely, so Data() becomes nullptr.
  if (NewCapacity <= 0) {
    FData.reset();
    FCapacity.store(0, std::memory_order_relaxed);
    return;
  }
  auto data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(NewCapacity));
  const int32_t keep = std::min(Keep, NewCapacity);
  // Copies from the old block before FData is replaced. Bytes past keep are zeroed, so growth
  // through SetSize exposes zeros.
  if (keep > 0) std::memcpy(data.get(), FData.get(), static_cast<size_t>(keep));
  std::memset(data.get() + keep, 0, static_cast<size_t>(NewCapacity - keep));
  FData = std::move(data);
  FCapacity.store(NewCapacity, std::memory_order_relaxed);
}

void TBuffer::Resize(int64_t N) {
  if (N < 0) N = 0;
  if (N > std::numeric_limits<int32_t>::max()) throw EBufferRange(BufferTooLargeMessage);
  const auto size = static_cast<int32_t>(N);
  // Suppose the capacity is 100 and the last growth was 70 s ago. Resize(50) then reallocates to
  // exactly 50. Within 60 s the capacity would stay 100. Growth restarts the interval.
  if (size > PhysicalSize()) {
    Reallocate(size, PhysicalSize());
    FLastGrowTick = GetTickCount();
  } else if (GetTicksElapsed(FLastGrowTick) > CapacityTrimInterval) {
    if (size != PhysicalSize()) Reallocate(size, size);
    FLastGrowTick = GetTickCount();
  }
  FSize.store(size, std::memory_order_relaxed);
}

void TBuffer::AppendBuffer(const void* Data, int32_t Len) {
  std::lock_guard guard(FLock);
  if (Len <= 0) return;
  // A source inside this buffer may move when the buffer grows.
  TBytes own;
  if (Owns(Data)) {
    own.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Len);
    Data = own.data();
  }
  const int32_t old = Size();
  // The sum is computed in 64 bits so it cannot overflow int32. Resize throws before touching
  // anything when it exceeds the int32 range.
  Resize(int64_t{old} + Len);
  std::memcpy(FData.get() + old, Data, static_cast<size_t>(Len));
  FBitPos = 0;
}

void TBuffer::AppendBuffer(const TBytes& Data) {
  if (Data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EBufferRange(BufferTooLargeMessage);
  AppendBuffer(Data.data(), static_cast<int32_t>(Data.size()));
}

void TBuffer::AppendFromBuffer(const TBuffer& Buffer) { AppendBuffer(Buffer.Data(), Buffer.Size()); }

void TBuffer::AddBuffer(const void* Data, int32_t Pos, int32_t Len) {
  std::lock_guard guard(FLock);
  if (Len <= 0) return;
  const int32_t old = Size();
  // The position is checked before any copy or growth, so a bad Pos leaves the buffer unchanged.
  if (Pos < 0 || Pos > old) throw EBufferRange(BufferPositionMessage);
  TBytes own;
  if (Owns(Data)) {
    own.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Len);
    Data = own.data();
  }
  Resize(int64_t{old} + Len);
  // Shifts the tail right first (the ranges overlap, hence memmove), then fills the gap. For
  // "abcde" with Pos 2 and "XY", the result is "abXYcde".
  std::memmove(FData.get() + Pos + Len, FData.get() + Pos, static_cast<size_t>(old - Pos));
  std::memcpy(FData.get() + Pos, Data, static_cast<size_t>(Len));
  FBitPos = 0;
}

void TBuffer::ClearBuffer(bool ReleaseMemory) {
  std::lock_guard guard(FLock);
  FSize.store(0, std::memory_order_relaxed);
  FBitPos = 0;
  if (ReleaseMemory) Reallocate(0, 0);
}

void TBuffer::DeleteBuffer(int32_t Len) {
  std::lock_guard guard(FLock);
  const int32_t size = Size();
  const int32_t count = std::clamp(Len, 0, size);
  // The front is removed by moving the remainder down. The capacity is untouched.
  if (count > 0) std::memmove(FData.get(), FData.get() + count, static_cast<size_t>(size - count));
  FSize.store(size - count, std::memory_order_relaxed);
  FBitPos = 0;
}

void TBuffer::RewriteBuffer(const void* Data, int32_t Len) {
  std::lock_guard guard(FLock);
  if (Len <= 0) return;
  TBytes own;
  if (Owns(Data)) {
    own.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Len);
    Data = own.data();
  }
  // Resize may also cut the capacity to Len when the trim interval has passed.
  Resize(Len);
  std::memcpy(FData.get(), Data, static_cast<size_t>(Len));
  FBitPos = 0;
}

void TBuffer::RewriteFromBuffer(const TBuffer& Buffer) { RewriteBuffer(Buffer.Data(), Buffer.Size()); }

void TBuffer::PutBits(uint32_t Value, int32_t BitCount) {
  // An out-of-range BitCount is ignored silently, without taking the lock.
  if (BitCount < 1 || BitCount > 32) return;
  std::lock_guard guard(FLock);
  const int32_t old = Size();
  // Without a byte to continue in (the size was set back to 0), bit output starts a new byte.
  const int32_t p = old == 0 ? 0 : FBitPos;
  // Counts the bytes needed beyond the partly filled one. With p=3, 5 bits are free: 10 bits need
  // (10-5+7)/8 = 1 new byte, and 2 bits need 0.
  const int32_t newBytes = p == 0 ? (BitCount + 7) / 8 : (BitCount - (8 - p) + 7) / 8;
  Resize(int64_t{old} + newBytes);
  uint8_t* d = FData.get() + (p == 0 ? old : old - 1);
  // Left-aligns the value so the first bit to write sits at bit 31. Bits above BitCount are
  // shifted out.
  uint32_t v = BitCount == 32 ? Value : Value << (32 - BitCount);
  if (p == 0) {
    d[0] = static_cast<uint8_t>(v >> 24);
    if (BitCount > 8) d[1] = static_cast<uint8_t>(v >> 16);
    if (BitCount > 16) d[2] = static_cast<uint8_t>(v >> 8);
    if (BitCount > 24) d[3] = static_cast<uint8_t>(v);
  } else {
    const int32_t free = 8 - p;
    // Keeps the p used high bits of the last byte and fills its free low bits with the top bits of
    // v. With p=3, the mask keeps 3 bits and v >> 27 supplies 5.
    d[0] = static_cast<uint8_t>((d[0] & (0xFFu << free)) | (v >> (24 + p)));
    if (BitCount > free) {
      // Drops the bits just written, so the rest continue MSB-first from the next byte.
      v <<= free;
      d[1] = static_cast<uint8_t>(v >> 24);
      if (BitCount > 16 - p) d[2] = static_cast<uint8_t>(v >> 16);
      if (BitCount > 24 - p) d[3] = static_cast<uint8_t>(v >> 8);
      if (BitCount > 32 - p) d[4] = static_cast<uint8_t>(v);
    }
  }
  // With p=3 and 10 bits written, 13 % 8 leaves 5 bits used in the new last byte.
  FBitPos = (p + BitCount) % 8;
}

void TBuffer::IncreasePhysicalBufferMemory(int32_t Amount) {
  std::lock_guard guard(FLock);
  if (Amount <= 0) return;
  const int64_t capacity = int64_t{PhysicalSize()} + Amount;
  if (capacity > std::numeric_limits<int32_t>::max()) throw EBufferRange(BufferTooLargeMessage);
  // Does not restart the trim interval, so a later write that needs no growth may cut this
  // capacity back once the interval has passed.
  Reallocate(static_cast<int32_t>(capacity), PhysicalSize());
}

void TBuffer::SetSize(int32_t Value) {
  std::lock_guard guard(FLock);
  if (Value < 0) {
    FSize.store(0, std::memory_order_relaxed);
    return;
  }
  // Growth keeps the existing bytes and zero-fills the rest. Neither the trim interval nor the bit
  // position is touched.
  if (Value > PhysicalSize()) Reallocate(Value, PhysicalSize());
  FSize.store(Value, std::memory_order_relaxed);
}

int32_t TBuffer::BitPos() const {
  std::lock_guard guard(FLock);
  return FBitPos;
}

TBytes TBuffer::Bytes() const {
  std::lock_guard guard(FLock);
  // Reads size and data under one lock, so the copy matches a single state.
  return TBytes(FData.get(), FData.get() + Size());
}

// ---- TSafeString ----------------------------------------------------------------------------

void ScrambleSafeString(TSafeString& S, int32_t Rounds) {
  const size_t len = S.FData.size();
  for (int32_t round = 0; round < Rounds; ++round)
    for (size_t j = 0; j < len; ++j) S.FData[j] = static_cast<uint8_t>(S.FData[j] + static_cast<uint8_t>(len - j));
}

void UnscrambleSafeString(TSafeString& S, int32_t Rounds) {
  const size_t len = S.FData.size();
  for (int32_t round = 0; round < Rounds; ++round)
    for (size_t j = 0; j < len; ++j) S.FData[j] = static_cast<uint8_t>(S.FData[j] - static_cast<uint8_t>(len - j));
}

TSafeString TSafeString::FromText(std::string_view Text) {
  TSafeString s;
  s.SetText(Text);
  return s;
}

void TSafeString::SetText(std::string_view Text) {
  std::u16string units = Utf8ToUtf16(Text);
  // Wipes the previous scrambled bytes before the new ones replace them.
  Clear();
  FData.resize(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    // Stores each unit low byte first, which is the UTF-16LE order that Text() reads back.
    FData[2 * i] = static_cast<uint8_t>(units[i]);
    FData[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
  Wipe(units.data(), units.size() * sizeof(char16_t));
  ScrambleSafeString(*this, Rounds);
}

std::string TSafeString::Text() const {
  // Unscrambles a copy, so the stored bytes stay scrambled. The copy is wiped through Clear before
  // returning.
  TSafeString plain = *this;
  UnscrambleSafeString(plain, Rounds);
  std::u16string units(plain.FData.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(plain.FData[2 * i] | (plain.FData[2 * i + 1] << 8));
  std::string text = Utf16ToUtf8(units);
  Wipe(units.data(), units.size() * sizeof(char16_t));
  plain.Clear();
  return text;
}

void TSafeString::Clear() {
  // Wipes before clearing, because clear() only changes the size and leaves the old bytes in
  // place.
  Wipe(FData.data(), FData.size());
  FData.clear();
}

}  // namespace roamlens
