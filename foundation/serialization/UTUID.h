#pragma once
// The 16-byte object identifier in GUID layout, with its 36-character text form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "UBaseTypes.h"
#include "USimpleLists.h"

namespace roamlens {

// Bytes 0-3 hold a 32-bit group, 4-5 and 6-7 two 16-bit groups (each little-endian), 8-15 single
// bytes. All zero is the empty identifier. It travels as its text form.
struct TTUID {
  std::array<uint8_t, 16> Bytes{};

  // The identifier FromString leaves for the text (all zero, or partly filled, when it fails).
  static TTUID CreateNew(std::string_view text);
  static TTUID Empty() { return TTUID(); }

  void Clear() { Bytes.fill(0); }
  bool IsEmpty() const;

  // "00112233-4455-6677-8899-AABBCCDDEEFF" style, upper-case digits, no braces.
  std::string ToString() const;
  // Accepts either case. Fills the bytes as it parses: on a fault the bytes before it keep their
  // values and the rest stay 0.
  bool FromString(std::string_view text);

  TBytes ToBytes() const { return TBytes(Bytes.begin(), Bytes.end()); }
  // Exactly 16 bytes are taken; any other length leaves the empty identifier and answers false.
  bool FromBytes(const TBytes& data);

  friend bool operator==(const TTUID&, const TTUID&) = default;
};

// Hash of the 16 bytes (FNV-1a), for maps keyed by identifier.
struct TTUIDHash {
  size_t operator()(const TTUID& Value) const {
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t b : Value.Bytes) hash = (hash ^ b) * 1099511628211ull;
    return static_cast<size_t>(hash);
  }
};

// Values keyed by identifier (equal when all 16 bytes are). Not thread-safe.
template <class T>
class TTUIDIndexedDictionary {
public:
  virtual ~TTUIDIndexedDictionary() = default;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError "Duplicates not allowed" when the key is present.
  void Add(const TTUID& Key, T Value) {
    if (!FItems.emplace(Key, std::move(Value)).second) throw EListError(ListDuplicateErrorMessage);
  }
  void AddOrSetValue(const TTUID& Key, T Value) { FItems.insert_or_assign(Key, std::move(Value)); }
  bool ContainsKey(const TTUID& Key) const { return FItems.count(Key) != 0; }
  // The value's address, or nullptr when the key is absent; valid until the dictionary changes.
  T* Find(const TTUID& Key) {
    const auto found = FItems.find(Key);
    return found == FItems.end() ? nullptr : &found->second;
  }
  const T* Find(const TTUID& Key) const {
    const auto found = FItems.find(Key);
    return found == FItems.end() ? nullptr : &found->second;
  }
  bool TryGetValue(const TTUID& Key, T& Value) const {
    const T* found = Find(Key);
    if (!found) return false;
    Value = *found;
    return true;
  }
  // An absent key is no error.
  void Remove(const TTUID& Key) { FItems.erase(Key); }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.cbegin(); }
  auto end() const { return FItems.cend(); }

private:
  std::unordered_map<TTUID, T, TTUIDHash> FItems;
};

}  // namespace roamlens
