/*
 * Owns the engine configuration and starts the processing client with a new clients manager that
 * refers to it. The manager's four result events are routed to this client's own events.
 */
#include "UTAnalyticsClient.h"

#include <utility>

namespace roamlens {

TAnalyticsClient::TAnalyticsClient(TAnalyticsEngineType AEngine, std::string AName,
                                   std::unique_ptr<TAnalyticsEngineConfigurationData> AData,
                                   TSharedTimerEngine* TimerEngine, TIntervalSource IntervalSource)
    : TProcessingClient(std::move(AName)),
      Engine(AEngine),
      FData(AData ? std::move(AData) : std::make_unique<TAnalyticsEngineConfigurationData>()) {
  // FData is already set here, so the reference the manager takes stays valid.
  Start(std::make_unique<TAnalyticsClientsManager>(Engine, Name, *FData, TimerEngine, std::move(IntervalSource)),
        TimerEngine);
  PassWithName(&TAnalyticsClientsManager::FOnObjectsList, &TAnalyticsClient::OnObjectsList);
  PassWithName(&TAnalyticsClientsManager::FOnCounterList, &TAnalyticsClient::OnCounterList);
  PassWithName(&TAnalyticsClientsManager::FOnZoneList, &TAnalyticsClient::OnZoneList);
  PassWithName(&TAnalyticsClientsManager::FOnEvent, &TAnalyticsClient::OnEvent);
}

TAnalyticsClient::~TAnalyticsClient() {
  Stop();
  // FData goes only after Stop, because the manager holds a reference to it.
  FData.reset();
}

}  // namespace roamlens
