#include "UTLPRClient.h"

#include <utility>

#include "UIntegerText.h"
#include "UText.h"

namespace roamlens {

const char* const LPRServiceName = "Telvaris LPR Distributed Processing Service";

bool LPRParseAddressText(std::string_view Text, bool SSL, std::string& Address, int32_t& Port) {
  const std::string_view text = Trim(Text);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!SameTextNoLocale(Trim(text.substr(0, colon)), "IP")) return false;
  const std::string_view rest = text.substr(colon + 1);
  const size_t next = rest.find(':');
  if (next == std::string_view::npos) {
    Address = std::string(Trim(rest));
    Port = SSL ? LPRDefaultSecurePort : LPRDefaultPort;
    return true;
  }
  const std::optional<int32_t> port = TryStrToInt(Trim(rest.substr(next + 1)));
  // A port the socket layer would narrow to another one is no port.
  if (!port || *port < 1 || *port > 65535) return false;
  Address = std::string(Trim(rest.substr(0, next)));
  Port = *port;
  return true;
}

TLPRClient::TLPRClient(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
                       TSharedTimerEngine* Engine, TLPRClientsManager::TIntervalSource IntervalSource)
    : Name(std::move(AName)), EngineType(AEngineType), Data(AData) {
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
  FClientsManager->ClearHosts();
  if (!FActive) return;
  if (ParseAddressText(FNetwork)) return;
  const int32_t count = FAnnouncementClient->GetHostsCount(FNetwork, LPRServiceName);
  for (int32_t i = 0; i < count; ++i) {
    const TAnnouncedServiceData* host = FAnnouncementClient->GetHost(FNetwork, LPRServiceName, i);
    if (host && host->IsSecure() == SSL) FClientsManager->AddHost(host->Server, host->Port, SSL, FAPIKey);
  }
}

bool TLPRClient::Wanted(const TAnnouncedServiceData& Service) const {
  return FActive && AnsiSameText(Service.Network, FNetwork) &&
         AnsiSameText(Service.ServiceNameWithoutTags(), LPRServiceName) && Service.IsSecure() == SSL;
}

void TLPRClient::HandleServiceAdded(TAnnouncedServiceData& Service) {
  if (Wanted(Service)) FClientsManager->AddHost(Service.Server, Service.Port, SSL, FAPIKey);
}

void TLPRClient::HandleServiceRemoved(TAnnouncedServiceData& Service) {
  if (Wanted(Service)) FClientsManager->RemoveHost(Service.Server, Service.Port);
}

}  // namespace roamlens
