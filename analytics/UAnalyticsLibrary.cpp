/*
 * Implements the codec of the configuration record and the parameter code of the commands that
 * carry more than plain table fields. Lists go out as one parameter holding the list's block,
 * compressed or not depending on the command. Single records go out the same way through
 * SaveObjectParam/LoadObjectParam. The configuration reply and the real-time event command run
 * their steps inside Guarded and return its result. RegisterAnalyticsLibraryStartup only queues
 * RegisterAnalyticsLibraryCommands, which registers the classes of TAnalyticsLibraryCommands.
 */
#include "UAnalyticsLibrary.h"

#include <type_traits>

#include "UCommandParamNames.h"

namespace roamlens {

const char* const SInvalidEventType = "Invalid event type";

// ---- Configuration record -------------------------------------------------------------------

TBytes TAnalyticsConfigurationData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAnalyticsConfigurationData::Deserialize(const TBytes& Data) {
  return TRecordSerialization::Deserialize(*this, Data);
}

// ---- The analytics configuration commands ---------------------------------------------------

namespace {

// Keys used only by this file's commands; the shared ones (SListParam, SDataParam,
// SStatusListParam, SCamerasParam) are declared elsewhere.
const char* const SObjectsListParam = "ObjectsList";
const char* const SCounterListParam = "CounterList";
const char* const SZoneListParam = "ZoneList";
const char* const SEventParam = "Event";
const char* const SNetworksParam = "Networks";

}  // namespace

// The configuration, status and camera lists travel compressed, while the real-time monitor lists
// and the network names travel as plain blocks. Sender and receiver of a key must use the same
// pair, or the list will not read.
bool TCommCommandAnalyticsConfigurationDataList::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SListParam, *List);
}
bool TCommCommandAnalyticsConfigurationDataList::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SListParam, *List);
}

bool TCommCommandAnalyticsConfiguration::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    // "Data" is written before the registration result, but loading reads the result first, so
    // parameter order does not matter to the reader.
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    return SaveRegistrationResult(Params);
  });
}
bool TCommCommandAnalyticsConfiguration::LoadParams(TCommParams& Params) {
  // The && skips Data.Deserialize when the registration result does not load, so a failed reply
  // cannot overwrite Data.
  return Guarded(
      [&] { return LoadRegistrationResult(Params) && Data.Deserialize(Params.ReadBytesParam(SDataParam, true)); });
}

bool TCommCommandSetAnalyticsConfiguration::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandSetAnalyticsConfiguration::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandAnalyticsConfigurationStatus::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SStatusListParam, *StatusList);
}
bool TCommCommandAnalyticsConfigurationStatus::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SStatusListParam, *StatusList);
}

bool TCommCommandAnalyticsConfigurationCameraList::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SCamerasParam, *Cameras);
}
bool TCommCommandAnalyticsConfigurationCameraList::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SCamerasParam, *Cameras);
}

bool TCommCommandAnalyticsConfigurationCameraConnectionData::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandAnalyticsConfigurationCameraConnectionData::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SObjectsListParam, *ObjectsList);
}
bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SObjectsListParam, *ObjectsList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SCounterListParam, *CounterList);
}
bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SCounterListParam, *CounterList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SZoneListParam, *ZoneList);
}
bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SZoneListParam, *ZoneList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::SaveParams(TCommParams& Params) const {
  if (!Event) return false;
  return Guarded([&] {
    // The type goes out separately because the reader must create an event of the right class
    // before it can decode the "Event" block.
    Params.CreateIntegerParam(SAnalyticsEventTypeParam, static_cast<int32_t>(Event->EventType()));
    Params.CreateBytesParam(SEventParam, Event->Serialize());
    return true;
  });
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    const int32_t eventType = Params.ReadIntegerParam(SAnalyticsEventTypeParam);
    // Freeing only after "EventType" was read keeps the held event when that read fails. From here
    // on, any failure leaves Event empty or only partly read.
    Event.reset();
    // The ordinal picks a class only when it names a type; the factory then refuses aeNone.
    TAnalyticsEventType type{};
    if (EnumFromOrdinal(eventType, type)) Event = CreateAnalyticsEvent(type);
    if (!Event) throw EInvalidEventType(SInvalidEventType);
    return Event->Deserialize(Params.ReadBytesParam(SEventParam, true));
  });
}

bool TCommCommandAnalyticsNetworkNames::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SNetworksParam, *Networks);
}
bool TCommCommandAnalyticsNetworkNames::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SNetworksParam, *Networks);
}

void RegisterAnalyticsLibraryCommands() {
  TAnalyticsLibraryCommands::Register();
}

// Adds the procedure to the registration list instead of registering at once.
void RegisterAnalyticsLibraryStartup() { AddCommandRegistrationProc(RegisterAnalyticsLibraryCommands); }

}  // namespace roamlens
