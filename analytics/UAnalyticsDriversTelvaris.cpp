/*
 * Builds the built-in analytics driver. The constructor checks and clones the caller's engine
 * data, makes the analytics client for the configured server with that copy, and wires the
 * client's object, counter, zone and event callbacks to the driver's forwarders before handing the
 * client to the base. The class record creates nothing, because the driver is made from a
 * configuration. Counter values are posted to the client rather than set directly.
 */
#include "UAnalyticsDriversTelvaris.h"

#include <utility>

#include "UAnalyticsEngine.h"
#include "UAnalyticsNetworkCommands.h"

namespace roamlens {

const char* const KMsgEngineDataClass = "Engine data must be derived from TAnalyticsEngineConfigurationData";

// The record chains to the base driver's record. Its creator returns nullptr, and the three static
// queries answer for this class.
TDeviceDriverClass TAnalyticsDriverTelvaris1::ClassRef() {
  static const TDeviceDriverClassInfo info{ClassName,
                                           TAnalyticsDriver::ClassRef(),
                                           []() -> std::unique_ptr<TDeviceDriver> { return nullptr; },
                                           &TAnalyticsDriverTelvaris1::SupportsCoordinates,
                                           &TAnalyticsDriverTelvaris1::GetExtraConnectionPorts,
                                           &TAnalyticsDriverTelvaris1::GetExtraParameters};
  return &info;
}

namespace {

// The base needs connection data, but this driver has none of its own, so it gets a cleared
// record.
TAnalyticsConnectionData ClearedConnectionData() {
  TAnalyticsConnectionData data;
  data.Clear();
  return data;
}

std::unique_ptr<TAnalyticsEngineConfigurationData> EngineDataCopy(const TSerializableObject* EngineData) {
  const auto* engineData = dynamic_cast<const TAnalyticsEngineConfigurationData*>(EngineData);
  // dynamic_cast of a null pointer yields nullptr, so missing engine data and data of another
  // class raise the same exception.
  if (engineData == nullptr) throw Exception(KMsgEngineDataClass);
  // Data without an engine of its own could never make a session: refused now, as the session
  // command would refuse it on every attempt.
  if (!CreateEngineConfigurationData(engineData->EngineType())) throw EInvalidEngineType(SInvalidEngineType);
  // Clone keeps the derived class, so the client gets its own full copy of the engine record.
  return engineData->Clone();
}

}  // namespace

TAnalyticsDriverTelvaris1::TAnalyticsDriverTelvaris1(const TAnalyticsDriverTelvarisData& Data,
                                                     TSharedTimerEngine* Engine)
    : TProcessingClientDriver(ClearedConnectionData()) {
  // Checking and copying come before the client exists, so a raise here leaves nothing half built.
  std::unique_ptr<TAnalyticsEngineConfigurationData> engineData = EngineDataCopy(Data.EngineData.get());
  const TAnalyticsConfigurationServerData& server = Data.Data.ServerData;
  auto client = std::make_unique<TAnalyticsClient>(server.Engine, Data.Data.Name, std::move(engineData), Engine);
  client->SetNetwork(server.Network);
  client->SSL = server.UseSSL;
  // Each handler ignores the client pointer and the string argument and forwards only the list or
  // event.
  client->OnObjectsList = FromClient([this](TAnalyticsClient*, const std::string&, const TAnalyticsObjectsList& List) {
    ForwardObjectsList(List);
  });
  client->OnCounterList = FromClient([this](TAnalyticsClient*, const std::string&, const TAnalyticsCounterList& List) {
    ForwardCounterList(List);
  });
  client->OnZoneList = FromClient(
      [this](TAnalyticsClient*, const std::string&, const TAnalyticsZoneList& List) { ForwardZoneList(List); });
  client->OnEvent = FromClient(
      [this](TAnalyticsClient*, const std::string&, const TAnalyticsEvent& Event) { ForwardEvent(Event); });
  // The client is fully set up before the base takes ownership of it.
  AttachClient(std::move(client));
}

void TAnalyticsDriverTelvaris1::SetCounterValue(int32_t ID, int32_t Value) {
  // The value is cast to unsigned, so -1 reaches the client as 4294967295.
  PostToClient([ID, Value](TAnalyticsClient& Client) { Client.AnalyticsSetCounter(ID, static_cast<uint32_t>(Value)); });
}

}  // namespace roamlens
