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

#include "UProcessingClient.h"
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

struct TLPRClientTraits {
  using ClientsManager = TLPRClientsManager;
  static const char* ServiceName() { return LPRServiceName; }
  static constexpr int32_t DefaultPort = LPRDefaultPort;
  static constexpr int32_t DefaultSecurePort = LPRDefaultSecurePort;
};

class TLPRClient : public TProcessingClient<TLPRClient, TLPRClientTraits> {
public:
  using TLicensePlateDataEvent =
      std::function<void(TLPRClient* Sender, const std::string& Name, const TLPRLicensePlateData& Data)>;
  using TProcessSingleFrameResponseEvent =
      std::function<void(TLPRClient* Sender, const std::string& Name, const TTUID& RequestID,
                         TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList)>;

  // Data is referenced, not owned: it must outlive the client. Starts listening for announcements.
  TLPRClient(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
             TSharedTimerEngine* Engine = nullptr, TLPRClientsManager::TIntervalSource IntervalSource = nullptr);
  ~TLPRClient();

  // Rebuilds the server set from scratch, as the network and the active flag do.
  const std::string& APIKey() const { return FAPIKey; }
  void SetAPIKey(const std::string& Value);

  const TLPREngineType EngineType;
  const TLPRConfigurationEngineData& Data;

  void LPRInputVideoFrame(const TVideoFrame& VideoFrame) { FClientsManager->LPRInputVideoFrame(VideoFrame); }
  void LPRRecognizeLicensePlate() { FClientsManager->LPRRecognizeLicensePlate(); }
  void LPRExternalSensorControl(TLPRExternalSensorAction Action) { FClientsManager->LPRExternalSensorControl(Action); }
  void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
    FClientsManager->LPRProcessSingleFrame(RequestID, VideoFrame);
  }

  TLicensePlateDataEvent OnLicensePlateData;
  TProcessSingleFrameResponseEvent OnProcessSingleFrameResponse;

private:
  friend TProcessingClient;
  void AddServer(const std::string& Address, int32_t Port) { FClientsManager->AddHost(Address, Port, SSL, FAPIKey); }

  std::string FAPIKey;
};

}  // namespace roamlens
