#pragma once
// Gives every field of a record (or of a command's field table) a value of its own, away from
// every default, so that a round trip that loses or swaps a field shows it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "UBaseTypes.h"
#include "UEnumNames.h"
#include "URecordSerialization.h"
#include "USafeStringField.h"
#include "USerializableLists.h"
#include "UTUID.h"

namespace roamlens::testkit {

template <class R>
R ListItemTypeOf(const TSerializableSimpleDataList<R>&);

// A list of field-table records: it gets two filled items.
template <class F>
concept RecordListField = requires(const F& f) { ListItemTypeOf(f); } &&
                          serialization_detail::FieldRecord<decltype(ListItemTypeOf(std::declval<const F&>()))>;

class TFieldFiller {
public:
  // The text every secret field starts with; a block that shows it carries a secret in clear.
  static constexpr std::string_view SecretPrefix = "s3cret-";

  template <class F>
  void operator()(std::string_view, F& Field) {
    const int32_t n = ++FCounter;
    if constexpr (std::is_same_v<F, bool>) {
      Field = !Field;
    } else if constexpr (std::is_enum_v<F>) {
      Field = static_cast<F>(1 + n % (EnumCount<F>() - 1));
    } else if constexpr (std::is_same_v<F, int32_t>) {
      Field = 1000 + n;
    } else if constexpr (std::is_same_v<F, uint32_t>) {
      Field = 0x80000000u + static_cast<uint32_t>(n);
    } else if constexpr (std::is_same_v<F, int64_t>) {
      Field = (int64_t(1) << 40) + n;
    } else if constexpr (std::is_same_v<F, std::string>) {
      Field = "text " + std::to_string(n);
    } else if constexpr (std::is_same_v<F, TBytes>) {
      Field = {static_cast<uint8_t>(n), 0xAB, 0x00};
    } else if constexpr (std::is_same_v<F, TSafeString>) {
      Field = TSafeString::FromText(std::string(SecretPrefix) + std::to_string(n));
    } else if constexpr (std::is_same_v<F, TTUID>) {
      char text[40];
      std::snprintf(text, sizeof text, "%08X-4455-6677-8899-AABBCCDDEEFF", static_cast<unsigned>(n));
      Field.FromString(text);
    } else if constexpr (serialization_detail::EnumSetTraits<F>::value) {
      using E = std::remove_cvref_t<decltype(ListItemOf(Field))>;
      Field.Clear();
      Field.Include(static_cast<E>(n % EnumCount<E>()));
      Field.Include(static_cast<E>(EnumCount<E>() - 1));
    } else if constexpr (serialization_detail::FieldRecord<F>) {
      F::VisitFields(Field, *this);
    } else if constexpr (RecordListField<F>) {
      for (int i = 0; i < 2; ++i) {
        decltype(ListItemTypeOf(Field)) item{};
        Fill(item);
        Field.Add(std::move(item));
      }
    } else {
      static_assert(std::is_same_v<F, void>, "no distinct value for this field type");
    }
  }

  template <class T>
  void Fill(T& Value) {
    T::VisitFields(Value, *this);
  }

private:
  template <class E>
  static E ListItemOf(const TEnumSet<E>&);

  int32_t FCounter = 0;
};

// A record with every field filled.
template <class T>
T FilledRecord() {
  T value{};
  TFieldFiller().Fill(value);
  return value;
}

}  // namespace roamlens::testkit
