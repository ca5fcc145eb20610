#include "UTAnalyticsClient.h"

#include <utility>

namespace roamlens {

TAnalyticsClient::TAnalyticsClient(TAnalyticsEngineType AEngine, std::string AName,
                                   std::unique_ptr<TAnalyticsEngineConfigurationData> AData,
                                   TSharedTimerEngine* TimerEngine, TIntervalSource IntervalSource)
    : Engine(AEngine),
      Name(std::move(AName)),
      FDiscovery(
          AnalyticsServiceName,
          [this](const std::string& Address, int32_t Port) { FClientsManager->AddHost(Address, Port, SSL); },
          [this](const std::string& Address, int32_t Port) { FClientsManager->RemoveHost(Address, Port); }),
      FData(AData ? std::move(AData) : std::make_unique<TAnalyticsEngineConfigurationData>()) {
  FClientsManager =
      std::make_unique<TAnalyticsClientsManager>(Engine, Name, *FData, TimerEngine, std::move(IntervalSource));
  FClientsManager->FOnServerChanged = [this](TAnalyticsClientsManager*) {
    if (OnServerChanged) OnServerChanged(this);
  };
  FClientsManager->FOnConnectionStatusChanged = [this](TAnalyticsClientsManager*) {
    if (OnConnectionStatusChanged) OnConnectionStatusChanged(this);
  };
  PassResults(&TAnalyticsClientsManager::FOnObjectsList, &TAnalyticsClient::OnObjectsList);
  PassResults(&TAnalyticsClientsManager::FOnCounterList, &TAnalyticsClient::OnCounterList);
  PassResults(&TAnalyticsClientsManager::FOnZoneList, &TAnalyticsClient::OnZoneList);
  PassResults(&TAnalyticsClientsManager::FOnEvent, &TAnalyticsClient::OnEvent);
  FAnnouncementClient = std::make_unique<TServicesAnnouncementClient>(TimerEngine);
  FAnnouncementClient->OnServiceAdded = [this](TServicesAnnouncementClient*, TAnnouncedServiceData& Service) {
    if (FActive) FDiscovery.ServiceAdded(Service, FNetwork, SSL);
  };
  FAnnouncementClient->OnServiceRemoved = [this](TServicesAnnouncementClient*, TAnnouncedServiceData& Service) {
    if (FActive) FDiscovery.ServiceRemoved(*FAnnouncementClient, Service, FNetwork, SSL);
  };
  FAnnouncementClient->StartListening();
}

TAnalyticsClient::~TAnalyticsClient() {
  FAnnouncementClient.reset();
  FClientsManager.reset();
  FData.reset();
}

template <class TResult>
void TAnalyticsClient::PassResults(TAnalyticsClientsManager::TResultEvent<TResult> TAnalyticsClientsManager::*From,
                                   TResultEvent<TResult> TAnalyticsClient::*To) {
  // The client's own name goes with every result.
  (*FClientsManager).*From = [this, To](TAnalyticsClientsManager*, const std::string&, const TResult& Result) {
    if (this->*To) (this->*To)(this, Name, Result);
  };
}

void TAnalyticsClient::SetActive(bool Value) {
  FActive = Value;
  UpdateHosts();
}

void TAnalyticsClient::SetNetwork(const std::string& Value) {
  FNetwork = Value;
  UpdateHosts();
}

bool TAnalyticsClient::ParseAddressText(const std::string& Text) {
  std::string address;
  int32_t port = 0;
  if (!AnalyticsParseAddressText(Text, SSL, address, port)) return false;
  FClientsManager->AddHost(address, port, SSL);
  return true;
}

void TAnalyticsClient::UpdateHosts() {
  FDiscovery.Clear();
  FClientsManager->ClearHosts();
  if (!FActive) return;
  if (ParseAddressText(FNetwork)) return;
  FDiscovery.TakeKnown(*FAnnouncementClient, FNetwork, SSL);
}

}  // namespace roamlens
