/*
 * Stores event records, and arrays of them, as parameter blocks under short fixed keys, and stores
 * an event's metadata as one packed text. TEventData::Serialize nests the metadata text as a
 * String parameter. SerializeEventDataArray writes a count and one Bytes parameter per record.
 * DeserializeEventDataArray checks that count against the block before it sizes the array, then
 * reads each record in order.
 */
#include "UEventsLibrary.h"

#include <exception>

#include "UPackedStrings.h"
#include "USerializableLists.h"

namespace roamlens {

namespace {

const char* const SEventTUIDParam = "DID";
const char* const SEventNameParam = "NAM";
const char* const SEventTypeParam = "TYP";
const char* const SEventIDParam = "IDE";
const char* const SEventMetadataParam = "DTA";

}  // namespace

// The array reuses the generic list keys, so its block has the same count-and-records shape as the
// other serializable lists.
const char* const SEventDataArrayCount = SListCount;
const char* const SEventDataArrayRecord = SListRecord;

std::string TEventMetadata::Serialize() const { return PackStrings(Items); }

void TEventMetadata::Deserialize(std::string_view Text) {
  // Items are unpacked into a local array sized by the packed count and moved in at the end, so
  // Items is replaced whole.
  TStringArray items(static_cast<size_t>(PackedStringsCount(Text)));
  UnpackStrings(Text, items, static_cast<int32_t>(items.size()) - 1);
  Items = std::move(items);
}

void TEventData::SetDefaults() {
  EventTUID.Clear();
  EventName.clear();
  // -1 is the stored form's default; a new record has 0.
  EventType = -1;
  ID.clear();
  Metadata.Clear();
}

TBytes TEventData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam(SEventTUIDParam, EventTUID.ToBytes());
  params.CreateStringParam(SEventNameParam, EventName);
  params.CreateIntegerParam(SEventTypeParam, EventType);
  params.CreateStringParam(SEventIDParam, ID);
  params.CreateStringParam(SEventMetadataParam, Metadata.Serialize());
  return params.Serialize();
}

// There is no reset first: fields after the one that throws keep whatever they held before.
bool TEventData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    EventTUID.FromBytes(params.ReadBytesParam(SEventTUIDParam, true));
    EventName = params.ReadStringParam(SEventNameParam, true);
    // "TYP" is the one key read without the true argument. The Integer is narrowed to 16 bits, so
    // 70000 reads as 4464.
    EventType = static_cast<int16_t>(params.ReadIntegerParam(SEventTypeParam));
    ID = params.ReadStringParam(SEventIDParam, true);
    Metadata.Deserialize(params.ReadStringParam(SEventMetadataParam, true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes SerializeEventDataArray(const TEventDataArray& Array) {
  TCommParams params;
  params.CreateIntegerParam(SEventDataArrayCount, static_cast<int32_t>(Array.size()));
  for (size_t i = 0; i < Array.size(); ++i)
    params.CreateBytesParam(ListRecordName(static_cast<int32_t>(i)), Array[i].Serialize());
  return params.Serialize();
}

bool DeserializeEventDataArray(TEventDataArray& Array, const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    const int32_t count = params.ReadIntegerParam(SEventDataArrayCount, true, 0);
    // The count comes from the peer: a block cannot announce more items than it holds parameters,
    // and a decompressed block may be large, so its byte length is no limit.
    if (!ListCountFits(count, params.Count())) {
      Array.clear();
      return false;
    }
    // The items are zero records, not SetDefaults ones, so items after a failed one keep EventType
    // 0.
    Array.assign(static_cast<size_t>(count), TEventData{});
    for (int32_t i = 0; i < count; ++i)
      if (!Array[static_cast<size_t>(i)].Deserialize(params.ReadBytesParam(ListRecordName(i), true))) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ClearEventDataArray(TEventDataArray& Array) { Array.clear(); }

}  // namespace roamlens
