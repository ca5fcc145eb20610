#pragma once
// Enumerations with their member names: the forms that send an enumeration send the member's
// declared name, so every such enumeration carries one name table indexed by ordinal.
//
//   ROAMLENS_ENUM(TRegistrationExtendedColumnValueType, evString, evInteger, evFloat)
//
// declares `enum class TRegistrationExtendedColumnValueType : uint8_t` with those members and the
// function EnumNames(TRegistrationExtendedColumnValueType) that returns their names; use it at
// namespace scope inside namespace roamlens. ROAMLENS_PLAIN_ENUM declares an unscoped enum (for
// enumerations whose ordinals travel and are used as numbers). An enumeration whose ordinals are
// not 0, 1, 2, ... declares its EnumNames function by hand, with an empty name for every gap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "UFieldTable.h"
#include "UText.h"

#define ROAMLENS_PP_ENUM_NAME(member) #member,

#define ROAMLENS_ENUM_WITH_KEY(Key, Name, ...)                                                   \
  enum Key Name : uint8_t { __VA_ARGS__ };                                                        \
  inline constexpr std::string_view Name##MemberNames[] = {                                      \
      ROAMLENS_PP_FOR_EACH(ROAMLENS_PP_ENUM_NAME, __VA_ARGS__)};                                  \
  static_assert(std::size(Name##MemberNames) <= 256, "a one-byte enumeration has at most 256 members"); \
  constexpr std::span<const std::string_view> EnumNames(Name) { return Name##MemberNames; }

#define ROAMLENS_ENUM(Name, ...) ROAMLENS_ENUM_WITH_KEY(class, Name, __VA_ARGS__)
#define ROAMLENS_PLAIN_ENUM(Name, ...) ROAMLENS_ENUM_WITH_KEY(, Name, __VA_ARGS__)

namespace roamlens {

// An enumeration with a name table (found by argument-dependent lookup).
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  { EnumNames(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <NamedEnum E>
constexpr size_t EnumCount() {
  return EnumNames(E{}).size();
}

// The member's declared name; empty for an ordinal outside the table.
template <NamedEnum E>
constexpr std::string_view EnumToName(E Value) {
  const auto names = EnumNames(Value);
  const auto ordinal = static_cast<size_t>(static_cast<std::underlying_type_t<E>>(Value));
  return ordinal < names.size() ? names[ordinal] : std::string_view();
}

// The member whose name equals Name ignoring the case of A-Z; false (Value unchanged) when no
// member has that name.
template <NamedEnum E>
bool EnumFromName(std::string_view Name, E& Value) {
  if (Name.empty()) return false;
  const auto names = EnumNames(E{});
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameTextNoLocale(names[i], Name)) {
      Value = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

// Whether an ordinal from outside names a member: below the member count and with a name (the gaps
// of a sparse enumeration have an empty name). Every reader of ordinals checks through this.
template <NamedEnum E>
constexpr bool EnumOrdinalIsMember(int64_t Ordinal) {
  const auto names = EnumNames(E{});
  return Ordinal >= 0 && static_cast<uint64_t>(Ordinal) < names.size() && !names[static_cast<size_t>(Ordinal)].empty();
}

// The member of that ordinal; false (Value unchanged) when the ordinal names none.
template <NamedEnum E>
constexpr bool EnumFromOrdinal(int64_t Ordinal, E& Value) {
  if (!EnumOrdinalIsMember<E>(Ordinal)) return false;
  Value = static_cast<E>(Ordinal);
  return true;
}

// A set of members of a one-byte enumeration, stored like the original platform's sets: member k
// is bit k % 8 of byte k / 8, in as many bytes as the members need (3 bytes round up to 4).
template <NamedEnum E>
class TEnumSet {
public:
  static constexpr size_t StorageSize = [] {
    const size_t bytes = (EnumCount<E>() + 7) / 8;
    return bytes == 0 ? size_t(1) : bytes == 3 ? size_t(4) : bytes;
  }();

  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }

  constexpr void Include(E m) { FBits[Ordinal(m) / 8] |= uint8_t(1u << (Ordinal(m) % 8)); }
  constexpr void Exclude(E m) { FBits[Ordinal(m) / 8] &= uint8_t(~(1u << (Ordinal(m) % 8))); }
  constexpr bool Contains(E m) const { return (FBits[Ordinal(m) / 8] >> (Ordinal(m) % 8)) & 1u; }
  constexpr bool Empty() const {
    for (uint8_t b : FBits)
      if (b != 0) return false;
    return true;
  }
  constexpr void Clear() { FBits = {}; }

  const std::array<uint8_t, StorageSize>& Storage() const { return FBits; }
  // Takes the storage bytes; bytes beyond the storage size are ignored, missing ones are 0.
  void SetStorage(std::span<const uint8_t> bytes) {
    FBits = {};
    for (size_t i = 0; i < bytes.size() && i < StorageSize; ++i) FBits[i] = bytes[i];
  }

  friend constexpr bool operator==(const TEnumSet&, const TEnumSet&) = default;

private:
  static constexpr size_t Ordinal(E m) { return static_cast<size_t>(static_cast<std::underlying_type_t<E>>(m)); }
  std::array<uint8_t, StorageSize> FBits{};
};

}  // namespace roamlens
