#pragma once
// The connection to one LPR processing server: the login handshake, the answer to keep-alive
// probes, a health poll that also drops a silent server, automatic reconnection, a temporary
// disable used by the server balancing, and one event per server answer of the LPR command set.
// Lives on the thread that creates it; its timers and handlers run there.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "ULPRData.h"
#include "ULPRLibrary.h"
#include "ULPRNetworkCommands.h"
#include "ULPRTypes.h"
#include "UProcessingNetworkClient.h"
#include "UTypes.h"

namespace roamlens {

inline constexpr int32_t LPRHealthPollInterval = ProcessingHealthPollInterval;
inline constexpr uint32_t LPRHealthTimeout = ProcessingHealthTimeout;
inline constexpr int32_t LPRReconnectDelay = ProcessingReconnectDelay;
inline constexpr int32_t LPRTemporaryDisablePeriod = ProcessingTemporaryDisablePeriod;

inline constexpr const char* SLPRLoginSeparatorNotConfigured = SLoginSeparatorNotConfigured;

class TCustomLPRNetworkClient;

struct TLPRNetworkClientTraits {
  using LoginRequired = TCommCommandLPRLoginRequired;
  using Login = TCommCommandLPRLogin;
  using LoginResponse = TCommCommandLPRLoginResponse;
  using GetServerHealth = TCommCommandLPRGetServerHealth;
  using ServerHealth = TCommCommandLPRServerHealth;
  using Health = TLPRServerHealth;
  using Ping = TCommCommandLPRPing;
  using Pong = TCommCommandLPRPong;
  static std::string ReadSeparator() { return ReadLPRLoginSeparator(); }

  using CreateSessionResponse = TCommCommandLPRCreateSessionResponse;
  using DeleteSessionResponse = TCommCommandLPRDeleteSessionResponse;
  using ClearSessionsResponse = TCommCommandLPRClearSessionsResponse;
  using SessionReady = TCommCommandLPRSessionReady;
  using SessionInputDataResponse = TCommCommandLPRSessionInputDataResponse;
  using CreateSessionResponseCode = TLPRCreateSessionResponseCode;
  using SessionInputDataResponseCode = TLPRSessionInputDataResponseCode;
  using SessionError = TLPRSessionError;
  static constexpr SessionError FailedReplyError = TLPRSessionError::lsError;
};

class TCustomLPRNetworkClient : public TProcessingNetworkClient<TCustomLPRNetworkClient, TLPRNetworkClientTraits> {
public:
  // Timers run on Engine (nullptr: the process-wide one); Separator is asked at each connection
  // attempt (by default the LPR setting).
  explicit TCustomLPRNetworkClient(TSharedTimerEngine* Engine = nullptr,
                                   TLoginSeparatorSource Separator = &TLPRNetworkClientTraits::ReadSeparator)
      : TProcessingNetworkClient(std::move(Separator), Engine) {}

  std::string APIKey;

  virtual void CreateLPRSession(const std::string& Name, TLPREngineType EngineType,
                                const TLPRConfigurationEngineData& Data);
  virtual void DeleteLPRSession(const std::string& Name);
  virtual void ClearLPRSessions();
  virtual void LPRSessionInputVideoFrame(const std::string& Name, const TVideoFrame& VideoFrame);
  void LPRSessionRecognizeLicensePlate(const std::string& Name);
  void LPRSessionExtenalSensorControl(const std::string& Name, TLPRExternalSensorAction Action);
  void LPRSessionProcessSingleFrame(const std::string& Name, const TTUID& RequestID, const TVideoFrame& VideoFrame);

  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, const TLPRLicensePlateData& Data)>
      OnLicensePlateData;
  std::function<void(TCustomLPRNetworkClient*, const std::string& Name, const TTUID& RequestID,
                     TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList)>
      OnProcessSingleFrameResponse;

protected:
  friend TProcessingServerClient;
  // The session replies (a creation or input reply with unknown codes as failed, with the session
  // error lsError), then the plates and single-frame results of the LPR command set.
  static void FillCommandTable(TProcessingCommandTable<TCustomLPRNetworkClient>& Table);
  std::string LoginAuth(const std::string& Separator, const std::string& NOnce,
                        const std::string& CNOnce) const override;

  virtual void DoLicensePlateData(const std::string& Name, const TLPRLicensePlateData& Data);
  virtual void DoProcessSingleFrameResponse(const std::string& Name, const TTUID& RequestID,
                                            TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList);
};

}  // namespace roamlens
