#pragma once
// The front of the LPR client stack for one camera's LPR configuration: finds the processing servers
// from the family's service announcements on a chosen network, or takes one fixed "IP:" address,
// hands them to a clients manager and passes the camera's frames and the results through. Lives on
// the thread that creates it; the announcement listener raises its events there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UProcessingServerDiscovery.h"
#include "UServicesAnnouncementClient.h"
#include "UTLPRClientsManager.h"

namespace roamlens {

extern const char* const LPRServiceName;  // "Telvaris LPR Distributed Processing Service"
inline constexpr int32_t LPRDefaultPort = 8611;
inline constexpr int32_t LPRDefaultSecurePort = 8411;

// Whether Text is an address text, with the LPR servers' default ports (ParseProcessingAddressText).
inline bool LPRParseAddressText(std::string_view Text, bool SSL, std::string& Address, int32_t& Port) {
  return ParseProcessingAddressText(Text, SSL, LPRDefaultPort, LPRDefaultSecurePort, Address, Port);
}

class TLPRClient {
public:
  using TNotifyEvent = std::function<void(TLPRClient* Sender)>;
  using TLicensePlateDataEvent =
      std::function<void(TLPRClient* Sender, const std::string& Name, const TLPRLicensePlateData& Data)>;
  using TProcessSingleFrameResponseEvent =
      std::function<void(TLPRClient* Sender, const std::string& Name, const TTUID& RequestID,
                         TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList)>;

  // Data is referenced, not owned: it must outlive the client. Starts listening for announcements.
  TLPRClient(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
             TSharedTimerEngine* Engine = nullptr, TLPRClientsManager::TIntervalSource IntervalSource = nullptr);
  ~TLPRClient();
  TLPRClient(const TLPRClient&) = delete;
  TLPRClient& operator=(const TLPRClient&) = delete;

  bool Active() const { return FActive; }
  void SetActive(bool Value);
  const std::string& Network() const { return FNetwork; }
  void SetNetwork(const std::string& Value);
  const std::string& APIKey() const { return FAPIKey; }
  void SetAPIKey(const std::string& Value);
  // Takes effect at the next rebuild of the server set.
  bool SSL = false;

  const std::string Name;
  const TLPREngineType EngineType;
  const TLPRConfigurationEngineData& Data;

  int32_t GetLostFramesCount() const { return FClientsManager->LostFrames(); }
  TLPRServerStatus GetOperationStatus() const { return FClientsManager->GetCurrentServerStatus(); }
  // What keeps the servers from being reached; empty when nothing does.
  const std::string& ConnectionStatus() const { return FClientsManager->ConnectionStatus(); }
  // Announced servers left out because their sender or the client had as many as it takes.
  uint64_t LeftOutServerCount() const { return FDiscovery.LeftOutCount(); }
  void LPRInputVideoFrame(const TVideoFrame& VideoFrame) { FClientsManager->LPRInputVideoFrame(VideoFrame); }
  void LPRRecognizeLicensePlate() { FClientsManager->LPRRecognizeLicensePlate(); }
  void LPRExternalSensorControl(TLPRExternalSensorAction Action) { FClientsManager->LPRExternalSensorControl(Action); }
  void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
    FClientsManager->LPRProcessSingleFrame(RequestID, VideoFrame);
  }

  TLPRClientsManager& ClientsManager() { return *FClientsManager; }
  TServicesAnnouncementClient& AnnouncementClient() { return *FAnnouncementClient; }

  TNotifyEvent OnServerChanged;
  TNotifyEvent OnConnectionStatusChanged;
  TLicensePlateDataEvent OnLicensePlateData;
  TProcessSingleFrameResponseEvent OnProcessSingleFrameResponse;

private:
  // Always from scratch: every session is dropped first.
  void UpdateHosts();
  bool ParseAddressText(const std::string& Text);
  void HandleServiceAdded(TAnnouncedServiceData& Service);
  void HandleServiceRemoved(TAnnouncedServiceData& Service);

  bool FActive = false;
  std::string FNetwork;
  std::string FAPIKey;
  TProcessingServerDiscovery FDiscovery;
  std::unique_ptr<TLPRClientsManager> FClientsManager;
  // After the manager: freed first, so that no announcement reaches a manager being torn down.
  std::unique_ptr<TServicesAnnouncementClient> FAnnouncementClient;
};

}  // namespace roamlens
