#pragma once
// The connection to one LPR processing server: the login handshake, the answer to keep-alive
// probes, a health poll that also drops a silent server, automatic reconnection, a temporary
// disable used by the server balancing, and one event per server answer of the LPR command set.
// Lives on the thread that creates it; its timers and handlers run there.

#include <cstdint>
#include <functional>
#include <string>

#include "ULPRData.h"
#include "ULPRLibrary.h"
#include "ULPRNetworkCommands.h"
#include "ULPRTypes.h"
#include "UTelvarisProtocolClient.h"
#include "UTimers.h"
#include "UTypes.h"

namespace roamlens {

inline constexpr int32_t LPRHealthPollInterval = 2000;
inline constexpr uint32_t LPRHealthTimeout = 10000;
inline constexpr int32_t LPRReconnectDelay = 15000;
inline constexpr int32_t LPRTemporaryDisablePeriod = 30000;

extern const char* const SLPRLoginSeparatorNotConfigured;  // "Login separator not configured"

class TCustomLPRNetworkClient : public TCustomTelvarisProtocolClient {
public:
  using TNotifyEvent = std::function<void(TCustomLPRNetworkClient* Sender)>;

  // Reads the login separator from the settings; without one the client never connects. Timers run
  // on Engine (default: the process-wide one).
  explicit TCustomLPRNetworkClient(TSharedTimerEngine* Engine = nullptr);
  // Fires no event and schedules nothing.
  ~TCustomLPRNetworkClient() override;

  bool Initialized() const { return FInitialized; }
  bool TemporaryDisabled() const { return FTemporaryDisabled; }
  void SetTemporaryDisabled(bool Value);
  const std::string& ServerNonce() const { return FServerNonce; }
  const TLPRServerHealth& ServerHealth() const { return FServerHealth; }
  uint32_t LastHealthTick() const { return FLastHealthTick; }
  bool LoginSeparatorConfigured() const { return !FSeparator.empty(); }
  // Empty while nothing stands in the way of connecting.
  std::string StatusText() const { return LoginSeparatorConfigured() ? std::string() : SLPRLoginSeparatorNotConfigured; }

  std::string APIKey;

  // Clears Initialized, then connects (nothing without a login separator).
  void Connect() override;
  // Cancels a scheduled reconnect, then disconnects.
  void Disconnect() override;

  virtual void CreateLPRSession(const std::string& Name, TLPREngineType EngineType,
                                const TLPRConfigurationEngineData& Data);
  virtual void DeleteLPRSession(const std::string& Name);
  virtual void ClearLPRSessions();
  virtual void LPRSessionInputVideoFrame(const std::string& Name, const TVideoFrame& VideoFrame);
  void LPRSessionRecognizeLicensePlate(const std::string& Name);
  void LPRSessionExtenalSensorControl(const std::string& Name, TLPRExternalSensorAction Action);
  void LPRSessionProcessSingleFrame(const std::string& Name, const TTUID& RequestID, const TVideoFrame& VideoFrame);

  TNotifyEvent OnInitialized;
  TNotifyEvent OnTemporaryDisabled;
  TNotifyEvent OnTemporaryDisabledEnabled;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, TLPRCreateSessionResponseCode ResponseCode,
                     TLPRSessionError SessionErrorCode)>
      OnCreateSessionResponse;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, bool OK)> OnDeleteSessionResponse;
  std::function<void(TCustomLPRNetworkClient*, bool OK)> OnClearSessionsResponse;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name)> OnSessionReady;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, TLPRSessionInputDataResponseCode ResponseCode,
                     TLPRSessionError SessionErrorCode)>
      OnSessionInputDataResponse;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, const TLPRLicensePlateData& Data)>
      OnLicensePlateData;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, const TTUID& RequestID,
                     TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList)>
      OnProcessSingleFrameResponse;

protected:
  bool HandleCommCommand(TCommCommand& Command) override;
  void DoConnecting() override;
  void DoConnected() override;
  void DoDisconnected() override;

  virtual void DoInitialized();
  virtual void DoTemporaryDisabled();
  virtual void DoTemporaryDisabledEnabled();
  virtual void DoCreateSessionResponse(const std::string& Name, TLPRCreateSessionResponseCode ResponseCode,
                                       TLPRSessionError SessionErrorCode);
  virtual void DoDeleteSessionResponse(const std::string& Name, bool OK);
  virtual void DoClearSessionsResponse(bool OK);
  virtual void DoSessionReady(const std::string& Name);
  virtual void DoSessionInputDataResponse(const std::string& Name, TLPRSessionInputDataResponseCode ResponseCode,
                                          TLPRSessionError SessionErrorCode);
  virtual void DoLicensePlateData(const std::string& Name, const TLPRLicensePlateData& Data);
  virtual void DoProcessSingleFrameResponse(const std::string& Name, const TTUID& RequestID,
                                            TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList);

private:
  void LoginRequired(const TCommCommandLPRLoginRequired& Command);
  void LoginAnswered(const TCommCommandLPRLoginResponse& Command);
  void HealthTick();
  void ScheduleReconnect();

  std::string FSeparator;
  bool FInitialized = false;
  bool FLoggedIn = false;
  bool FTemporaryDisabled = false;
  bool FFreeing = false;
  std::string FServerNonce;
  TLPRServerHealth FServerHealth;
  uint32_t FLastHealthTick = 0;
  TSharedTimerRef FTemporaryDisabledTimer;
  TSharedTimerRef FReconnectTimer;
  TSharedTimerRef FHealthTimer;
};

}  // namespace roamlens
