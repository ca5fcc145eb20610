#pragma once
// The compact parameter blocks of analytics engine configurations: every field under a fixed key of
// two or three upper-case letters, nested sections as nested blocks, arrays as Integer "CO" plus one
// parameter per item. A record names its entries once, in writing order, in a static member
// template VisitBlock(self, block); the writer and the reader below walk that table, so every record
// of every engine follows the same rules:
//
//   block("ACT", self.Active);                        Boolean, Integer (int32_t), Cardinal (uint32_t),
//                                                     Double, String, an enumeration as its Integer
//                                                     ordinal, a TRect as its field-by-field block
//   block.Section("RLS", self.Rules);                 a nested record (or TRect) as Bytes
//   block.Section("AST", self.Area, TSectionPresence::Mandatory);
//   block.EventActions(self.EventActions);            Bytes "EAC"
//   block.Array("CL", self.ClassObjects);             "CO", then "CL0", "CL1", ... (records or int32_t)
//   block.PointCount(self.Points); block.Points(self.Points);   "CO", then "PTX0", "PTY0", ...
//
// Reading (DeserializeEngineBlock):
//   1. SetDefaults on the record; a block that does not decode reads as one without parameters.
//   2. The plain fields, rectangles and point lists, in table order. A field takes its parameter
//      only when it exists with exactly the field's parameter kind (a Cardinal field ignores an
//      Integer of its key), otherwise it keeps its default; an enumeration keeps the low byte of the
//      Integer read, known or not. A rectangle's own result is not consulted; point parameters are
//      mandatory.
//   3. The event actions: "EAC" as the current form, or the older alarm-action text "AAC" when
//      "EAC" is absent or empty; their own result is not consulted. Only "EAC" is written.
//   4. The sections and arrays in table order, each only while every one before it succeeded. An
//      absent section keeps its defaults and counts as read, unless it is mandatory.
//   5. The result is that of the last section or array read, true when there is none. Any exception
//      while reading (a mandatory key missing, a key of another kind than Bytes for a section, a
//      count the block cannot hold) gives false. Whatever was read before a failure keeps its new
//      value; the sections after it keep their defaults.
// Arrays: "CO" (0 when absent) sizes the array with all-zero items, then the items are read in index
// order; a missing item parameter, or an item that does not read, ends the array with failure, the
// later items staying all zero. A count larger than the parameters the block holds is refused
// before anything is sized by it: the array is left empty and the record fails.
//
// The trees are fixed by the record types, so reading never recurses deeper than the types nest.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEnumNames.h"
#include "UEventActions.h"
#include "UEventsLibrary.h"
#include "UExceptions.h"
#include "URecordSerialization.h"
#include "URect.h"

namespace roamlens {

// The colour of analytics zones and counters, written as its ordinal.
ROAMLENS_ENUM(TAnalyticsColor, caNone, caRed, caGreen, caBlue, caYellow, caFuchsia, caAqua, caOrange, caLightBlue,
              caIndigo, caViolet, caLightGrey, caGrey)

extern const char* const SEngineBlockCount;            // "CO"
extern const char* const SEngineBlockEventActions;     // "EAC"
extern const char* const SEngineBlockOldEventActions;  // "AAC"
extern const char* const SEngineBlockPointX;           // "PTX", followed by the index from 0
extern const char* const SEngineBlockPointY;           // "PTY", followed by the index from 0
extern const char* const SEngineBlockCountOutOfRange;  // "Item count out of range"

// Raised inside a reading for a count that the block cannot hold; the record then reports false.
ROAMLENS_DECLARE_EXCEPTION(EEngineBlockCountError, Exception);

enum class TSectionPresence : uint8_t { Optional, Mandatory };

// A zone outline, in the picture coordinates given by the zone's reference width and height.
using TAnalyticsPointList = std::vector<TPoint>;

namespace engine_block_detail {

template <class T>
inline constexpr bool AlwaysFalse = false;

// A record of a configuration tree: its own SetDefaults, Serialize and Deserialize.
template <class T>
concept BlockRecord = requires(T& m, const T& c, const TBytes& b) {
  m.SetDefaults();
  { c.Serialize() } -> std::convertible_to<TBytes>;
  { m.Deserialize(b) } -> std::same_as<bool>;
};

inline std::string ItemKey(std::string_view Prefix, size_t Index) {
  return std::string(Prefix) + std::to_string(Index);
}

}  // namespace engine_block_detail

// Writes a record's entries, in table order, into one parameter set.
class TEngineBlockWriter {
public:
  template <class F>
  void operator()(std::string_view Key, const F& Field) {
    if constexpr (std::is_same_v<F, bool>) {
      Params.CreateBooleanParam(Key, Field);
    } else if constexpr (std::is_same_v<F, int32_t>) {
      Params.CreateIntegerParam(Key, Field);
    } else if constexpr (std::is_same_v<F, uint32_t>) {
      Params.CreateCardinalParam(Key, Field);
    } else if constexpr (std::is_same_v<F, double>) {
      Params.CreateDoubleParam(Key, Field);
    } else if constexpr (std::is_same_v<F, std::string>) {
      Params.CreateStringParam(Key, Field);
    } else if constexpr (std::is_enum_v<F>) {
      Params.CreateIntegerParam(Key, static_cast<int32_t>(static_cast<std::underlying_type_t<F>>(Field)));
    } else if constexpr (std::is_same_v<F, TRect>) {
      Params.CreateBytesParam(Key, TRecordSerialization::SerializeRecord(Field));
    } else {
      static_assert(engine_block_detail::AlwaysFalse<F>, "no parameter kind for this field type");
    }
  }

  template <class S>
  void Section(std::string_view Key, const S& Value, TSectionPresence = TSectionPresence::Optional) {
    if constexpr (std::is_same_v<S, TRect>)
      Params.CreateBytesParam(Key, TRecordSerialization::SerializeRecord(Value));
    else
      Params.CreateBytesParam(Key, Value.Serialize());
  }

  void EventActions(const TEventActions& Value) {
    Params.CreateBytesParam(SEngineBlockEventActions, Value.Serialize());
  }

  template <class T>
  void Array(std::string_view Prefix, const std::vector<T>& Items) {
    Params.CreateIntegerParam(SEngineBlockCount, static_cast<int32_t>(Items.size()));
    for (size_t i = 0; i < Items.size(); ++i) {
      const std::string key = engine_block_detail::ItemKey(Prefix, i);
      if constexpr (std::is_same_v<T, int32_t>)
        Params.CreateIntegerParam(key, Items[i]);
      else
        Params.CreateBytesParam(key, Items[i].Serialize());
    }
  }

  void PointCount(const TAnalyticsPointList& Points);
  void Points(const TAnalyticsPointList& Points);

  TCommParams Params;
};

// Reads a record's entries back from one block; the table is walked once per stage of reading.
class TEngineBlockReader {
public:
  enum class TStage : uint8_t { Fields, EventActions, Sections };

  // The block's parameters; bytes that are no block give none.
  explicit TEngineBlockReader(const TBytes& Data);

  void SetStage(TStage Stage) { FStage = Stage; }
  // False once a section or array failed.
  bool Result() const { return FSectionsRead; }

  template <class F>
  void operator()(std::string_view Key, F& Field) {
    if (FStage != TStage::Fields) return;
    if constexpr (std::is_same_v<F, bool>) {
      Field = FParams.ReadBooleanParam(Key, true, Field);
    } else if constexpr (std::is_same_v<F, int32_t>) {
      Field = FParams.ReadIntegerParam(Key, true, Field);
    } else if constexpr (std::is_same_v<F, uint32_t>) {
      Field = FParams.ReadCardinalParam(Key, true, Field);
    } else if constexpr (std::is_same_v<F, double>) {
      Field = FParams.ReadDoubleParam(Key, true, Field);
    } else if constexpr (std::is_same_v<F, std::string>) {
      Field = FParams.ReadStringParam(Key, true, Field);
    } else if constexpr (std::is_enum_v<F>) {
      using U = std::underlying_type_t<F>;
      const int32_t ordinal = FParams.ReadIntegerParam(Key, true, static_cast<int32_t>(static_cast<U>(Field)));
      Field = static_cast<F>(static_cast<U>(static_cast<uint32_t>(ordinal)));
    } else if constexpr (std::is_same_v<F, TRect>) {
      // Absent or of another kind: no edge to read, so the rectangle stays as it is.
      TRecordSerialization::DeserializeRecord(Field, FParams.ReadBytesParam(Key, true));
    } else {
      static_assert(engine_block_detail::AlwaysFalse<F>, "no parameter kind for this field type");
    }
  }

  template <class S>
  void Section(std::string_view Key, S& Value, TSectionPresence Presence = TSectionPresence::Optional) {
    if (FStage != TStage::Sections || !FSectionsRead) return;
    // Absent and optional: the defaults stand and the section counts as read.
    if (Presence == TSectionPresence::Optional && !FParams.ParamExists(Key)) return;
    const TBytes data = FParams.ReadBytesParam(Key);
    if constexpr (std::is_same_v<S, TRect>)
      FSectionsRead = TRecordSerialization::DeserializeRecord(Value, data);
    else
      FSectionsRead = Value.Deserialize(data);
  }

  void EventActions(TEventActions& Value);

  template <class T>
  void Array(std::string_view Prefix, std::vector<T>& Items) {
    if (FStage != TStage::Sections || !FSectionsRead) return;
    const int32_t count = FParams.ReadIntegerParam(SEngineBlockCount, true, 0);
    // Every item is a parameter of its own: a larger count is damaged input.
    if (!ListCountFits(count, FParams.Count())) {
      Items.clear();
      throw EEngineBlockCountError(SEngineBlockCountOutOfRange);
    }
    Items.assign(static_cast<size_t>(count), T{});
    for (size_t i = 0; i < Items.size(); ++i) {
      const std::string key = engine_block_detail::ItemKey(Prefix, i);
      if constexpr (std::is_same_v<T, int32_t>) {
        Items[i] = FParams.ReadIntegerParam(key);
      } else if (!Items[i].Deserialize(FParams.ReadBytesParam(key))) {
        FSectionsRead = false;
        return;
      }
    }
  }

  void PointCount(const TAnalyticsPointList&) {}
  void Points(TAnalyticsPointList& Points);

private:
  TCommParams FParams;
  TStage FStage = TStage::Fields;
  bool FSectionsRead = true;
};

template <class R>
TBytes SerializeEngineBlock(const R& Record) {
  TEngineBlockWriter writer;
  R::VisitBlock(Record, writer);
  return writer.Params.Serialize();
}

template <class R>
bool DeserializeEngineBlock(R& Record, const TBytes& Data) {
  Record.SetDefaults();
  try {
    TEngineBlockReader reader(Data);
    for (const auto stage : {TEngineBlockReader::TStage::Fields, TEngineBlockReader::TStage::EventActions,
                             TEngineBlockReader::TStage::Sections}) {
      reader.SetStage(stage);
      R::VisitBlock(Record, reader);
    }
    return reader.Result();
  } catch (const std::exception&) {
    return false;
  }
}

// Defines a record's Serialize and Deserialize over its block table.
#define ROAMLENS_ENGINE_BLOCK_CODEC(Record)                                \
  TBytes Record::Serialize() const { return SerializeEngineBlock(*this); } \
  bool Record::Deserialize(const TBytes& Data) { return DeserializeEngineBlock(*this, Data); }

}  // namespace roamlens
