#pragma once
// The connection to one analytics processing server: the login handshake, the answer to keep-alive
// probes, a health poll that also drops a silent server, automatic reconnection, a temporary
// disable used by the server balancing, the session requests, and one event per command the server
// pushes. Lives on the thread that creates it; its timers and handlers run there.

#include <cstdint>
#include <functional>
#include <string>

#include "UAnalyticsEngine.h"
#include "UAnalyticsNetworkCommands.h"
#include "UAnalyticsTypes.h"
#include "UTelvarisProtocolClient.h"
#include "UTimers.h"
#include "UTypes.h"

namespace roamlens {

inline constexpr int32_t AnalyticsHealthPollInterval = 2000;
inline constexpr uint32_t AnalyticsHealthTimeout = 10000;
inline constexpr int32_t AnalyticsReconnectDelay = 15000;
inline constexpr int32_t AnalyticsTemporaryDisablePeriod = 30000;

extern const char* const SAnalyticsLoginSeparatorNotConfigured;  // "Login separator not configured"

class TCustomAnalyticsNetworkClient : public TCustomTelvarisProtocolClient {
public:
  using TNotifyEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender)>;
  using TSessionResponseEvent =
      std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                         TAnalyticsCreateSessionResponseCode ResponseCode, TAnalyticsSessionError SessionErrorCode)>;
  using TNameEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name)>;
  using TObjectsListEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                               const TAnalyticsObjectsList& List)>;
  using TCounterListEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                               const TAnalyticsCounterList& List)>;
  using TZoneListEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                            const TAnalyticsZoneList& List)>;
  using TEventEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                         const TAnalyticsEvent& Event)>;

  // Reads the login separator from the settings; without one the client never connects. Timers run
  // on Engine (default: the process-wide one).
  explicit TCustomAnalyticsNetworkClient(TSharedTimerEngine* Engine = nullptr);
  // Fires no event and schedules nothing.
  ~TCustomAnalyticsNetworkClient() override;

  bool Initialized() const { return FInitialized; }
  bool TemporaryDisabled() const { return FTemporaryDisabled; }
  void SetTemporaryDisabled(bool Value);
  const std::string& ServerNonce() const { return FServerNonce; }
  const TAnalyticsServerHealth& ServerHealth() const { return FServerHealth; }
  uint32_t LastHealthTick() const { return FLastHealthTick; }
  bool LoginSeparatorConfigured() const { return !FSeparator.empty(); }
  // Empty while nothing stands in the way of connecting.
  std::string StatusText() const {
    return LoginSeparatorConfigured() ? std::string() : SAnalyticsLoginSeparatorNotConfigured;
  }

  // Clears Initialized, then connects (nothing without a login separator).
  void Connect() override;
  // Cancels a scheduled reconnect, then disconnects.
  void Disconnect() override;

  // Engine is not used: the engine comes from the class of Data. Raises EInvalidEngineType when
  // that engine has no configuration class.
  virtual void CreateAnalyticsSession(TAnalyticsEngineType Engine, const std::string& Name,
                                      const TAnalyticsEngineConfigurationData& Data);
  virtual void DeleteAnalyticsSession(const std::string& Name);
  virtual void ClearAnalyticsSessions();
  virtual void AnalyticsSessionInputVideoFrame(const std::string& Name, const TVideoFrame& VideoFrame);
  virtual void AnalyticsSessionSetCounter(const std::string& Name, int32_t ID, uint32_t Value);

  TNotifyEvent OnInitialized;
  TNotifyEvent OnTemporaryDisabled;
  TNotifyEvent OnTemporaryDisabledEnabled;
  TSessionResponseEvent OnCreateSessionResponse;
  std::function<void(TCustomAnalyticsNetworkClient*, const std::string& Name, bool OK)> OnDeleteSessionResponse;
  std::function<void(TCustomAnalyticsNetworkClient*, bool OK)> OnClearSessionsResponse;
  TNameEvent OnSessionReady;
  TNameEvent OnSessionStartTimeout;
  std::function<void(TCustomAnalyticsNetworkClient*, const std::string& Name,
                     TAnalyticsSessionInputDataResponseCode ResponseCode, TAnalyticsSessionError SessionErrorCode)>
      OnSessionInputDataResponse;
  // The list or event belongs to the received command and lives only for the call.
  TObjectsListEvent OnObjectsList;
  TCounterListEvent OnCounterList;
  TZoneListEvent OnZoneList;
  TEventEvent OnEvent;

protected:
  bool HandleCommCommand(TCommCommand& Command) override;
  void DoConnecting() override;
  void DoConnected() override;
  void DoDisconnected() override;

  virtual void DoInitialized();
  virtual void DoTemporaryDisabled();
  virtual void DoTemporaryDisabledEnabled();
  virtual void DoCreateSessionResponse(const std::string& Name, TAnalyticsCreateSessionResponseCode ResponseCode,
                                       TAnalyticsSessionError SessionErrorCode);
  virtual void DoDeleteSessionResponse(const std::string& Name, bool OK);
  virtual void DoClearSessionsResponse(bool OK);
  virtual void DoSessionReady(const std::string& Name);
  virtual void DoSessionStartTimeout(const std::string& Name);
  virtual void DoSessionInputDataResponse(const std::string& Name, TAnalyticsSessionInputDataResponseCode ResponseCode,
                                          TAnalyticsSessionError SessionErrorCode);
  virtual void DoObjectsList(const std::string& Name, const TAnalyticsObjectsList& List);
  virtual void DoCounterList(const std::string& Name, const TAnalyticsCounterList& List);
  virtual void DoZoneList(const std::string& Name, const TAnalyticsZoneList& List);
  virtual void DoEvent(const std::string& Name, const TAnalyticsEvent& Event);

private:
  void LoginRequired(const TCommCommandAnalyticsLoginRequired& Command);
  void LoginAnswered(const TCommCommandAnalyticsLoginResponse& Command);
  void HealthTick();
  void ScheduleReconnect();

  std::string FSeparator;
  bool FInitialized = false;
  bool FLoggedIn = false;
  bool FTemporaryDisabled = false;
  bool FFreeing = false;
  std::string FServerNonce;
  TAnalyticsServerHealth FServerHealth;
  uint32_t FLastHealthTick = 0;
  TSharedTimerRef FTemporaryDisabledTimer;
  TSharedTimerRef FReconnectTimer;
  TSharedTimerRef FHealthTimer;
};

}  // namespace roamlens
