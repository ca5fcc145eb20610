#pragma once
// What the suites of the engine configuration records share: every entry of a record's block table
// given a distinct value, the round trip of such a record, and the fuzz seeds written from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "UAnalyticsEngineBlocks.h"
#include "UCommParams.h"
#include "UCommandTestKit.h"
#include "UEnumNames.h"
#include "UFuzzSeeds.h"

namespace roamlens::testkit {

// The dump of a rectangle whose every coordinate is zero.
inline const std::string ZeroRect =
    "[Left:Integer=0 Top:Integer=0 Right:Integer=0 Bottom:Integer=0 TopLeft:Bytes=[X:Integer=0 Y:Integer=0] "
    "BottomRight:Bytes=[X:Integer=0 Y:Integer=0]]";

// Block with the nested block under Key replaced by Nested.
inline TBytes Replaced(const TBytes& Block, std::string_view Key, const TBytes& Nested) {
  return TBlockBuilder().From(Block, {Key}).Bytes(Key, Nested).Block();
}

// The reader a seed of fuzz/analytics_engine_blocks is meant for; the fuzz target dispatches on the
// same numbers.
enum class TEngineBlockSeedReader : uint8_t {
  VCATamper = 0,
  VCAEvents = 1,
  VCACalibration = 2,
  VCAArea = 3,
  VCASpeed = 4,
  VCAClassObject = 5,
  VCAClassObjects = 6,
  TelvarisConfiguration = 7,
  TelvarisFaceDetect = 8,
  TelvarisZones = 9,
  TelvarisZone = 10,
  TelvarisRules = 11,
  TelvarisAbandonedObjects = 12,
  TelvarisRemovedObjects = 13,
  TelvarisSizeObjects = 14,
  VCAConfiguration = 15,
  VCAAdvanced = 16,
  VCAFeatures = 17,
  VCATracker = 18,
  VCAZones = 19,
  VCAZone = 20,
  VCAObjectsClass = 21,
  VCARules = 22,
  VCARuleSimple = 23,
  VCARuleStopped = 24,
  VCARuleDirectionFilter = 25,
  VCARuleSpeedFilter = 26,
  VCARuleLoitering = 27,
  VCARuleTailgating = 28,
  VCARuleCountingLine = 29,
  VCARuleAbandonedObjects = 30,
  VCARuleRemovedObjects = 31,
  VCACounters = 32,
  VCACounter = 33,
  VCASubCounters = 34,
  VCASubCounter = 35,
  // One more byte, the engine type, then the engine configuration's block.
  EngineConfiguration = 36,
};

inline void WriteEngineBlockSeed(TEngineBlockSeedReader Reader, const std::string& Name, const TBytes& Data) {
  WriteFuzzSeed(static_cast<uint8_t>(Reader), Name, Data);
}

// Walks a block table and gives every entry a value of its own, away from every default: each
// scalar the next number of one counter, each array two items, each point list two points.
class TDistinctFiller {
public:
  template <class F>
  void operator()(std::string_view, F& Field) {
    const int32_t n = Next();
    if constexpr (std::is_same_v<F, bool>) {
      Field = !Field;
    } else if constexpr (std::is_same_v<F, int32_t>) {
      Field = 1000 + n;
    } else if constexpr (std::is_same_v<F, uint32_t>) {
      Field = 0x80000000u + static_cast<uint32_t>(n);
    } else if constexpr (std::is_same_v<F, double>) {
      Field = n + 0.25;
    } else if constexpr (std::is_same_v<F, std::string>) {
      Field = "text " + std::to_string(n);
    } else if constexpr (std::is_enum_v<F>) {
      Field = static_cast<F>(1 + n % (EnumCount<F>() - 1));
    } else if constexpr (std::is_same_v<F, TRect>) {
      Field = Rect(n, -n, n + 10, n + 20);
    } else {
      static_assert(std::is_same_v<F, void>, "no distinct value for this field type");
    }
  }

  template <class S>
  void Section(std::string_view Key, S& Value, TSectionPresence = TSectionPresence::Optional) {
    if constexpr (std::is_same_v<S, TRect>)
      (*this)(Key, Value);
    else if constexpr (requires(S& s, TDistinctFiller& f) { S::VisitBlock(s, f); })
      S::VisitBlock(Value, *this);
    // A section with a block form of its own keeps its defaults: its suite fills it.
  }

  void EventActions(TEventActions& Value) {
    const int32_t n = Next();
    Value.Actions = {static_cast<uint8_t>(n), 0xAA};
    Value.Receivers.UserGroups = "groups " + std::to_string(n);
    Value.Receivers.Users = "users " + std::to_string(n);
  }

  template <class T>
  void Array(std::string_view Prefix, std::vector<T>& Items) {
    Items.assign(2, T{});
    for (T& item : Items) {
      if constexpr (std::is_same_v<T, int32_t>) {
        item = 1000 + Next();
      } else {
        item.SetDefaults();
        T::VisitBlock(item, *this);
      }
    }
    static_cast<void>(Prefix);
  }

  void PointCount(const TAnalyticsPointList&) {}
  void Points(TAnalyticsPointList& Points) {
    const int32_t n = Next();
    Points = {{n, n + 1}, {-n, n + 2}};
  }

private:
  int32_t Next() { return ++FCounter; }
  int32_t FCounter = 0;
};

// "Key:Kind=value ..." of a block, nested blocks in brackets; "<no block>" when the bytes do not
// decode, so defaults and layouts read as one line.
inline std::string Dump(const TBytes& Block) {
  TCommParams params;
  if (!params.Deserialize(Block)) return "<no block>";
  std::string text;
  for (size_t i = 0; i < params.Count(); ++i) {
    const TCommParam& param = params.Param(i);
    const std::string& name = param.Name();
    std::string_view kind = CommParamTypeNames[param.ParamType()];
    kind.remove_prefix(2);
    if (!text.empty()) text += ' ';
    text += name + ":" + std::string(kind) + "=";
    switch (param.ParamType()) {
      case ptBoolean: text += params.ReadBooleanParam(name) ? "true" : "false"; break;
      case ptInteger: text += std::to_string(params.ReadIntegerParam(name)); break;
      case ptCardinal: text += std::to_string(params.ReadCardinalParam(name)); break;
      case ptDouble: {
        std::ostringstream number;
        number << params.ReadDoubleParam(name);
        text += number.str();
        break;
      }
      case ptString: text += "'" + params.ReadStringParam(name) + "'"; break;
      case ptBytes: {
        const TBytes nested = params.ReadBytesParam(name);
        text += nested.empty() ? "[]" : "[" + Dump(nested) + "]";
        break;
      }
      default: text += "?"; break;
    }
  }
  return text;
}

// The dump of a record's defaults as written.
template <class R>
std::string DefaultsDump() {
  R record;
  record.SetDefaults();
  return Dump(record.Serialize());
}

// The dump of event actions at their defaults.
inline const std::string NoEventActionsDump =
    "EAC:Bytes=[Actions:Bytes=[] ReceiversUserGroups:String='' ReceiversUsers:String='']";

template <class R>
R DistinctRecord() {
  R record;
  record.SetDefaults();
  TDistinctFiller filler;
  R::VisitBlock(record, filler);
  return record;
}

// Gives a record's own event actions the value that reading a block without "EAC" gives: the
// conversion of an empty older text, an action list with no item. Its sections are absent from an
// empty block, so they keep their defaults.
class TEventActionsAsReadFromNothing {
public:
  template <class F>
  void operator()(std::string_view, F&) {}
  template <class S>
  void Section(std::string_view, S&, TSectionPresence = TSectionPresence::Optional) {}
  void EventActions(TEventActions& Value) { Value.Deserialize(TBytes(), "", true); }
  template <class T>
  void Array(std::string_view, std::vector<T>&) {}
  void PointCount(const TAnalyticsPointList&) {}
  void Points(TAnalyticsPointList&) {}
};

// The record's defaults as reading an empty block gives them.
template <class R>
R DefaultsAsRead() {
  R record;
  record.SetDefaults();
  TEventActionsAsReadFromNothing normalizer;
  R::VisitBlock(record, normalizer);
  return record;
}

// Reading an empty block succeeds and gives the defaults.
template <class R>
bool EmptyReadsAsDefaults() {
  R read = DistinctRecord<R>();
  return read.Deserialize({}) && read.Serialize() == DefaultsAsRead<R>().Serialize();
}

// A record with every entry away from its default, and its defaults, each survive the round trip
// byte for byte; both blocks become seeds of the fuzz target whose reader numbers Seed enumerates.
template <class R, class Seed>
void ExpectRoundTrip(Seed Reader, const std::string& Name) {
  SCOPED_TRACE(Name);
  R defaults;
  defaults.SetDefaults();
  const R distinct = DistinctRecord<R>();
  for (const R* record : {static_cast<const R*>(&defaults), &distinct}) {
    const TBytes block = record->Serialize();
    R back;
    EXPECT_TRUE(back.Deserialize(block));
    EXPECT_EQ(back.Serialize(), block);
  }
  EXPECT_NE(distinct.Serialize(), defaults.Serialize());
  WriteFuzzSeed(static_cast<uint8_t>(Reader), Name + "-defaults", defaults.Serialize());
  WriteFuzzSeed(static_cast<uint8_t>(Reader), Name, distinct.Serialize());
}

}  // namespace roamlens::testkit
