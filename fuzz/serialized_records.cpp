// Records and lists read from a peer's parameter blocks: any bytes give a clean answer, and a list
// that reads back encodes to a block that reads back to the same encoding.
#include <cstdint>
#include <cstdlib>

#include "USerializableLists.h"

namespace roamlens {

ROAMLENS_ENUM(TFuzzKind, fkOne, fkTwo, fkThree)

struct TFuzzInner {
  int32_t Value = 0;
  TTUID Id;
  TStringArray Names;
  ROAMLENS_FIELDS(Value, Id, Names)
};

struct TFuzzRecord {
  std::string Name;
  bool Flag = false;
  TFuzzKind Kind = TFuzzKind::fkOne;
  uint16_t Small = 0;
  int64_t Wide = 0;
  float Ratio = 0;
  TDateTime When;
  AnsiString Ansi;
  TBytes Data;
  TIntegerArray Numbers;
  TEnumSet<TFuzzKind> Kinds;
  TLatLngValues Position;
  TFuzzInner Inner;
  ROAMLENS_FIELDS(Name, Flag, Kind, Small, Wide, Ratio, When, Ansi, Data, Numbers, Kinds, Position, Inner)
};

class TFuzzRecordList : public TSerializableSimpleDataList<TFuzzRecord> {};

template <class List>
void CheckList(const uint8_t* data, size_t size) {
  List list;
  if (!list.Deserialize(TBytes(data, data + size))) return;
  const TBytes encoded = list.Serialize();
  List again;
  if (!again.Deserialize(encoded) || again.Count() != list.Count() || again.Serialize() != encoded) std::abort();
}

}  // namespace roamlens

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roamlens::CheckList<roamlens::TFuzzRecordList>(data, size);
  roamlens::CheckList<roamlens::TSerializableStringList>(data, size);
  roamlens::TFuzzRecord record;
  roamlens::TRecordSerialization::Deserialize(record, roamlens::TBytes(data, data + size));
  return 0;
}
