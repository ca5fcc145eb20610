#pragma once
// Serves one camera's LPR configuration with a set of LPR processing servers: one logged-in session
// per server, the camera's frames fed to the current one, and a move to a less loaded server that
// switches over only once the new server reports its session ready, so recognition goes on meanwhile.
// Lives on the thread that creates it; no lock is taken.

#include <cstdint>
#include <functional>
#include <string>

#include "UProcessingClientsManager.h"
#include "UTLPRNetworkSession.h"

namespace roamlens {

inline constexpr uint32_t LPRPendingMoveTimeout = 30000;

using TLPRNetworkSessionList = TProcessingSessionList<TLPRNetworkSession>;

class TLPRClientsManager : public TProcessingClientsManager<TLPRNetworkSession> {
public:
  using TNotifyEvent = std::function<void(TLPRClientsManager* Sender)>;
  using TLicensePlateDataEvent =
      std::function<void(TLPRClientsManager* Sender, const std::string& Name, const TLPRLicensePlateData& Data)>;
  using TProcessSingleFrameResponseEvent =
      std::function<void(TLPRClientsManager* Sender, const std::string& Name, const TTUID& RequestID,
                         TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList)>;
  using TIntervalSource = roamlens::TIntervalSource;

  // Data is referenced, not owned: it must outlive the manager. Without IntervalSource a generator
  // of this manager's own gives 30000..299999 ms.
  TLPRClientsManager(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
                     TSharedTimerEngine* Engine = nullptr, TIntervalSource IntervalSource = nullptr);
  ~TLPRClientsManager() override;

  void AddHost(const std::string& Address, int32_t Port, bool SSL, const std::string& APIKey);

  void LPRInputVideoFrame(const TVideoFrame& VideoFrame);
  void LPRRecognizeLicensePlate();
  void LPRExternalSensorControl(TLPRExternalSensorAction Action);
  void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame);
  TLPRServerStatus GetCurrentServerStatus() const;

  TNotifyEvent FOnServerChanged;
  // ConnectionStatus changed.
  TNotifyEvent FOnConnectionStatusChanged;
  TLicensePlateDataEvent FOnLicensePlateData;
  TProcessSingleFrameResponseEvent FOnProcessSingleFrameResponse;

protected:
  void DoServerChanged() override;
  void DoConnectionStatusChanged() override;
  // Whoever waits for a single-frame answer of the server is answered now.
  void ServerLeaving(TLPRNetworkSession* Server) override;

private:
  std::string FName;
  const TLPRConfigurationEngineData& FData;
  TLPREngineType FEngine;
};

}  // namespace roamlens
