// Blocks received for the analytics records: property lists and single properties of every kind,
// objects and their lists, counters, zones and their lists, events of every type, object lists
// handed to the property resolver, whole frames of the processing-server and the configuration
// command sets, and the configuration records with their lists. Whatever the bytes, reading and
// writing again answer cleanly. The first byte picks the reader, in the order of
// TAnalyticsSeedReader (tests/analytics/UAnalyticsTestSeeds.h), whose tables write the seeds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "UAnalyticsLibrary.h"
#include "UAnalyticsNetworkCommands.h"
#include "UAnalyticsTypes.h"
#include "UCommandFrameRoundTrip.h"

namespace {

using namespace roamlens;

template <class T>
void Object(const TBytes& Data) {
  T object;
  object.Deserialize(Data);
  object.Serialize();
}

// The next byte picks the event type or the property kind; the rest is the block.
template <class Make>
void Typed(const TBytes& Data, Make&& MakeOne) {
  if (Data.empty()) return;
  const auto made = MakeOne(Data[0]);
  if (!made) return;
  made->Deserialize(TBytes(Data.begin() + 1, Data.end()));
  made->Serialize();
}

template <class T>
void Record(const TBytes& Data) {
  T record{};
  TRecordSerialization::Deserialize(record, Data);
  TRecordSerialization::Serialize(record);
}

void Resolve(const TBytes& Data) {
  TAnalyticsObjectsList list;
  list.Deserialize(Data);
  TAnalyticsObjectPropertyResolver resolver;
  resolver.ResolveProperties(list);
  resolver.ResolveProperties(list);
  list.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TBytes bytes(data + 1, data + size);
  switch (data[0] % 19) {
    case 0: Object<TAnalyticsObjectPropertyList>(bytes); break;
    case 1: Object<TAnalyticsObject>(bytes); break;
    case 2: Object<TAnalyticsObjectsList>(bytes); break;
    case 3: Object<TAnalyticsCounter>(bytes); break;
    case 4: Object<TAnalyticsZone>(bytes); break;
    case 5: Object<TAnalyticsCounterList>(bytes); break;
    case 6: Object<TAnalyticsZoneList>(bytes); break;
    case 7:
      Typed(bytes, [](uint8_t Type) { return CreateAnalyticsEvent(static_cast<TAnalyticsEventType>(Type)); });
      break;
    case 8: Resolve(bytes); break;
    case 9:
      Typed(bytes, [](uint8_t Kind) { return TAnalyticsObjectPropertyFactory::CreateProperty(static_cast<int8_t>(Kind)); });
      break;
    case 10: fuzz::CommandFrameRoundTrip<RegisterAnalyticsNetworkCommands>(bytes); break;
    case 11: fuzz::CommandFrameRoundTrip<RegisterAnalyticsLibraryCommands>(bytes); break;
    case 12: Record<TAnalyticsConfigurationData>(bytes); break;
    case 13: Object<TAnalyticsConfigurationDataList>(bytes); break;
    case 14: Record<TAnalyticsConfigurationStatus>(bytes); break;
    case 15: Object<TAnalyticsConfigurationStatusList>(bytes); break;
    case 16: Record<TAnalyticsConfigurationCamera>(bytes); break;
    case 17: Object<TAnalyticsConfigurationCameraList>(bytes); break;
    case 18: Record<TAnalyticsConfigurationOptions>(bytes); break;
  }
  return 0;
}
