#pragma once
// Serves one camera's LPR configuration with a set of LPR processing servers: one logged-in session
// per server, the camera's frames fed to the current one, and a move to a less loaded server that
// switches over only once the new server reports its session ready, so recognition goes on meanwhile.
// Lives on the thread that creates it; no lock is taken.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "USimpleLists.h"
#include "UTLPRNetworkSession.h"

namespace roamlens {

inline constexpr uint32_t LPRPendingMoveTimeout = 30000;
inline constexpr int32_t LPRSessionManagementMinInterval = 30000;
inline constexpr int32_t LPRSessionManagementMaxInterval = 299999;

// Whether a candidate of load CandidateLoad should replace a running best of load BestLoad: the
// margin needed shrinks as the running best gets busier; equal terms keep the running best.
bool LPRCandidateBeatsBest(double BestLoad, double CandidateLoad);

class TLPRNetworkSessionList : public TSimpleObjectOwnerList<TLPRNetworkSession> {
public:
  // Index of the first session on Address (letter case ignored) and Port, or -1.
  int32_t Locate(const std::string& Address, int32_t Port) const;
};

class TLPRClientsManager {
public:
  using TNotifyEvent = std::function<void(TLPRClientsManager* Sender)>;
  using TLicensePlateDataEvent =
      std::function<void(TLPRClientsManager* Sender, const std::string& Name, const TLPRLicensePlateData& Data)>;
  using TProcessSingleFrameResponseEvent =
      std::function<void(TLPRClientsManager* Sender, const std::string& Name, const TTUID& RequestID,
                         TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList)>;
  // Gives the next re-evaluation interval in milliseconds.
  using TIntervalSource = std::function<int32_t()>;

  // Data is referenced, not owned: it must outlive the manager. Without IntervalSource a generator
  // of this manager's own gives 30000..299999 ms.
  TLPRClientsManager(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
                     TSharedTimerEngine* Engine = nullptr, TIntervalSource IntervalSource = nullptr);
  ~TLPRClientsManager();
  TLPRClientsManager(const TLPRClientsManager&) = delete;
  TLPRClientsManager& operator=(const TLPRClientsManager&) = delete;

  void AddHost(const std::string& Address, int32_t Port, bool SSL, const std::string& APIKey);
  void RemoveHost(const std::string& Address, int32_t Port);
  void ClearHosts();

  void LPRInputVideoFrame(const TVideoFrame& VideoFrame);
  void LPRRecognizeLicensePlate();
  void LPRExternalSensorControl(TLPRExternalSensorAction Action);
  void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame);
  TLPRServerStatus GetCurrentServerStatus() const;
  // What keeps the servers from being reached (the first session's connection status that is not
  // empty); empty when nothing does.
  const std::string& ConnectionStatus() const { return FConnectionStatus; }

  int32_t LostFrames() const { return FLostFrames; }
  TLPRNetworkSession* CurrentServer() const { return FCurrentServer; }
  TLPRNetworkSession* NewServer() const { return FNewServer; }
  const TLPRNetworkSessionList& Clients() const { return FClients; }
  int32_t SessionManagementInterval() const { return FSessionManagementTimer->Interval(); }

  TNotifyEvent FOnServerChanged;
  // ConnectionStatus changed.
  TNotifyEvent FOnConnectionStatusChanged;
  TLicensePlateDataEvent FOnLicensePlateData;
  TProcessSingleFrameResponseEvent FOnProcessSingleFrameResponse;

private:
  static bool IsEligible(const TLPRNetworkSession* Session);
  TLPRNetworkSession* GetBestServer() const;
  void ManageSession(bool CanChangeToBestServer);
  void ExchangeServers();
  void InvalidateServer(TLPRNetworkSession* Server, bool TemporaryDisable);
  void AnswerPendingSingleFrames(TLPRNetworkSession* Session);
  void StartMoveCheck();
  void StopMoveCheck();
  int32_t NextInterval();
  void UpdateConnectionStatus();

  void HandleOnSessionManagementTimer();
  void HandleOnInitialized(TCustomLPRNetworkClient* Sender);
  void HandleOnTemporaryDisabledEnabled(TCustomLPRNetworkClient* Sender);
  void HandleOnDisconnected(TCustomLPRNetworkClient* Sender);
  void HandleOnInputDataTimeout(TCustomLPRNetworkClient* Sender);
  void HandleOnCreateSessionResponse(TCustomLPRNetworkClient* Sender, TLPRCreateSessionResponseCode ResponseCode,
                                     TLPRSessionError SessionErrorCode);
  void HandleOnSessionReady(TCustomLPRNetworkClient* Sender);
  void HandleOnLicensePlateData(TCustomLPRNetworkClient* Sender, const TLPRLicensePlateData& Data);
  void HandleOnProcessSingleFrameResponse(TCustomLPRNetworkClient* Sender, const std::string& Name,
                                          const TTUID& RequestID, TLPRSessionError ErrorCode,
                                          const TLPRLicensePlateDataList* PlateList);

  std::string FName;
  const TLPRConfigurationEngineData& FData;
  TLPREngineType FEngine;
  TSharedTimerEngine* FTimerEngine;
  TIntervalSource FIntervalSource;
  std::mt19937 FRandom;
  int32_t FLostFrames = 0;
  TLPRNetworkSession* FCurrentServer = nullptr;
  TLPRNetworkSession* FNewServer = nullptr;
  uint32_t FNewServerTick = 0;
  bool FNewServerReady = false;
  std::string FConnectionStatus;
  TSharedTimerRef FSessionManagementTimer;
  // One-shot: abandons a move whose server never reports ready, on time rather than at the next
  // re-evaluation minutes later.
  TSharedTimerRef FMoveCheckTimer;
  // Last: the sessions go first, while the timers and the handlers' targets still exist.
  TLPRNetworkSessionList FClients;
};

}  // namespace roamlens
