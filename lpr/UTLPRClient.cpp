#include "UTLPRClient.h"

#include <utility>

namespace roamlens {

const char* const LPRServiceName = "Telvaris LPR Distributed Processing Service";

TLPRClient::TLPRClient(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
                       TSharedTimerEngine* Engine, TLPRClientsManager::TIntervalSource IntervalSource)
    : Name(std::move(AName)),
      EngineType(AEngineType),
      Data(AData),
      FDiscovery(
          LPRServiceName,
          [this](const std::string& Address, int32_t Port) { FClientsManager->AddHost(Address, Port, SSL, FAPIKey); },
          [this](const std::string& Address, int32_t Port) { FClientsManager->RemoveHost(Address, Port); }) {
  FClientsManager =
      std::make_unique<TLPRClientsManager>(Name, EngineType, Data, Engine, std::move(IntervalSource));
  FClientsManager->FOnServerChanged = [this](TLPRClientsManager*) {
    if (OnServerChanged) OnServerChanged(this);
  };
  FClientsManager->FOnConnectionStatusChanged = [this](TLPRClientsManager*) {
    if (OnConnectionStatusChanged) OnConnectionStatusChanged(this);
  };
  FClientsManager->FOnLicensePlateData = [this](TLPRClientsManager*, const std::string&,
                                                const TLPRLicensePlateData& PlateData) {
    if (OnLicensePlateData) OnLicensePlateData(this, Name, PlateData);
  };
  FClientsManager->FOnProcessSingleFrameResponse = [this](TLPRClientsManager*, const std::string& SessionName,
                                                          const TTUID& RequestID, TLPRSessionError ErrorCode,
                                                          const TLPRLicensePlateDataList* PlateList) {
    if (OnProcessSingleFrameResponse) OnProcessSingleFrameResponse(this, SessionName, RequestID, ErrorCode, PlateList);
  };
  FAnnouncementClient = std::make_unique<TServicesAnnouncementClient>(Engine);
  FAnnouncementClient->OnServiceAdded = [this](TServicesAnnouncementClient*, TAnnouncedServiceData& Service) {
    HandleServiceAdded(Service);
  };
  FAnnouncementClient->OnServiceRemoved = [this](TServicesAnnouncementClient*, TAnnouncedServiceData& Service) {
    HandleServiceRemoved(Service);
  };
  FAnnouncementClient->StartListening();
}

TLPRClient::~TLPRClient() {
  FAnnouncementClient.reset();
  FClientsManager.reset();
}

void TLPRClient::SetActive(bool Value) {
  FActive = Value;
  UpdateHosts();
}

void TLPRClient::SetNetwork(const std::string& Value) {
  FNetwork = Value;
  UpdateHosts();
}

void TLPRClient::SetAPIKey(const std::string& Value) {
  FAPIKey = Value;
  UpdateHosts();
}

bool TLPRClient::ParseAddressText(const std::string& Text) {
  std::string address;
  int32_t port = 0;
  if (!LPRParseAddressText(Text, SSL, address, port)) return false;
  FClientsManager->AddHost(address, port, SSL, FAPIKey);
  return true;
}

void TLPRClient::UpdateHosts() {
  FDiscovery.Clear();
  FClientsManager->ClearHosts();
  if (!FActive) return;
  if (ParseAddressText(FNetwork)) return;
  FDiscovery.TakeKnown(*FAnnouncementClient, FNetwork, SSL);
}

void TLPRClient::HandleServiceAdded(TAnnouncedServiceData& Service) {
  if (FActive) FDiscovery.ServiceAdded(Service, FNetwork, SSL);
}

void TLPRClient::HandleServiceRemoved(TAnnouncedServiceData& Service) {
  if (FActive) FDiscovery.ServiceRemoved(*FAnnouncementClient, Service, FNetwork, SSL);
}

}  // namespace roamlens
