#pragma once
// The event model shared by cameras, I/O devices and drivers: the kinds of system object, the event
// identifier records, and the event data that event lists and client notifications carry, each with
// its parameter-block form under short fixed keys.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEnumNames.h"
#include "UStringArraySplitter.h"
#include "UTUID.h"

namespace roamlens {

// The kinds of configured object of a surveillance server; the ordinal is what is stored.
ROAMLENS_ENUM(TSystemObjectType, soUnknown, soCamera, soAudioOutputDeviceGroup, soIODevice, soAlertContact,
              soAlertGroup, soUser, soUserGroup, soScreenStyle, soMap, soGlobalEvent, soScheduledEvent,
              soAnalyticsConfiguration, soLPRConfiguration, soLPRList, soUserScreenView, soPublicScreenView,
              soLPREvent, soLPRPlate, soWebPage, soFailoverMonitor, soLPRPlateCategoryGroup, soCameraGroup,
              soOperationalMap, soTelvarisServer, soLPRZone, soLPRZoneGroup, soOperationalMapCustomObj)

// Event identifier records of the product family; nothing in this system reads or writes them.
struct TEventIDObject {
  TTUID ObjectTUID;
  std::string ObjectName;
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
};

struct TEventIDEvent {
  TTUID EventTUID;
  std::string EventName;
  int16_t EventType = 0;
};

struct TEventIDUnit {
  uint8_t IDType = 0;
  std::string Data;
};
using TEventID = std::vector<TEventIDUnit>;

// A count read from outside input may size an array only up to the number of items that input
// holds (the parameters of a set, the items of a packed text): a larger or negative count is
// damaged input, and is refused before anything is allocated.
constexpr bool ListCountFits(int32_t Count, size_t Available) {
  return Count >= 0 && static_cast<size_t>(Count) <= Available;
}

// Decodes a record's own block (bytes that are no block give an empty set) and hands the set to
// Read. False only when Read raised.
template <class Reader>
bool ReadRecordBlock(const TBytes& Data, Reader&& Read) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    Read(params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// An event's metadata: an ordered list of texts, stored as one packed text (empty items dropped).
struct TEventMetadata {
  TStringArray Items;

  void Clear() { Items.clear(); }
  void CopyFrom(const TEventMetadata& Other) { Items = Other.Items; }
  std::string Serialize() const;
  void Deserialize(std::string_view Text);
};

// One event as event lists and notifications describe it. A new record is all zero; SetDefaults
// gives the defaults of the stored form.
struct TEventData {
  TTUID EventTUID;           // "DID", Bytes of 16
  std::string EventName;     // "NAM"
  int16_t EventType = 0;     // "TYP", Integer (required on reading)
  std::string ID;            // "IDE"
  TEventMetadata Metadata;   // "DTA", the packed text

  void SetDefaults();
  TBytes Serialize() const;
  // False when "TYP" is missing or not an Integer, or on any exception; the fields read before the
  // failure keep their new values.
  bool Deserialize(const TBytes& Data);
};

using TEventDataArray = std::vector<TEventData>;

extern const char* const SEventDataArrayCount;   // "CO"
extern const char* const SEventDataArrayRecord;  // "REC", followed by the index from 0

// Integer "CO", then Bytes "REC0", "REC1", ... each holding an item's Serialize.
TBytes SerializeEventDataArray(const TEventDataArray& Array);
// The array announced by "CO" (0 when absent); False at the first item that does not read, the
// later items staying empty, and False with an empty array for a count the block cannot hold.
bool DeserializeEventDataArray(TEventDataArray& Array, const TBytes& Data);
void ClearEventDataArray(TEventDataArray& Array);

}  // namespace roamlens
