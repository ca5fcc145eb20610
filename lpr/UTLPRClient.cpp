/*
 * Connects one camera's LPR configuration to a TLPRClientsManager built with the same name, engine
 * type and data, and passes the manager's single-frame results out under this client's own event.
 * The API key set here goes to each server added afterwards.
 */
#include "UTLPRClient.h"

#include <utility>

namespace roamlens {

const char* const LPRServiceName = "Telvaris LPR Distributed Processing Service";

TLPRClient::TLPRClient(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
                       TSharedTimerEngine* Engine, TLPRClientsManager::TIntervalSource IntervalSource)
    : TProcessingClient(std::move(AName)), EngineType(AEngineType), Data(AData) {
  Start(std::make_unique<TLPRClientsManager>(Name, EngineType, Data, Engine, std::move(IntervalSource)), Engine);
  PassWithName(&TLPRClientsManager::FOnLicensePlateData, &TLPRClient::OnLicensePlateData);
  // A single-frame result keeps the name it came with.
  FClientsManager->FOnProcessSingleFrameResponse = [this](TLPRClientsManager*, const std::string& SessionName,
                                                          const TTUID& RequestID, TLPRSessionError ErrorCode,
                                                          const TLPRLicensePlateDataList* PlateList) {
    if (OnProcessSingleFrameResponse) OnProcessSingleFrameResponse(this, SessionName, RequestID, ErrorCode, PlateList);
  };
}

TLPRClient::~TLPRClient() { Stop(); }

void TLPRClient::SetAPIKey(const std::string& Value) {
  // The key is stored before UpdateHosts, so every host added during the rebuild gets the new key
  // through AddServer.
  FAPIKey = Value;
  UpdateHosts();
}

}  // namespace roamlens
