#pragma once
// The connection to one analytics processing server: the login handshake, the answer to keep-alive
// probes, a health poll that also drops a silent server, automatic reconnection, a temporary
// disable used by the server balancing, the session requests, and one event per command the server
// pushes. Lives on the thread that creates it; its timers and handlers run there.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "UAnalyticsEngine.h"
#include "UAnalyticsNetworkCommands.h"
#include "UAnalyticsTypes.h"
#include "UProcessingNetworkClient.h"
#include "UTypes.h"

namespace roamlens {

inline constexpr int32_t AnalyticsHealthPollInterval = ProcessingHealthPollInterval;
inline constexpr uint32_t AnalyticsHealthTimeout = ProcessingHealthTimeout;
inline constexpr int32_t AnalyticsReconnectDelay = ProcessingReconnectDelay;
inline constexpr int32_t AnalyticsTemporaryDisablePeriod = ProcessingTemporaryDisablePeriod;

inline constexpr const char* SAnalyticsLoginSeparatorNotConfigured = SLoginSeparatorNotConfigured;

// What an analytics processing server promises its clients: the name it is announced under (with
// the tag "@SECURE" when it listens with TLS), its ports, the time it takes at most to answer a
// frame, and the time a server chosen for a session has to report that session ready.
extern const char* const AnalyticsServiceName;  // "Telvaris Analytics Distributed Processing Service"
inline constexpr int32_t AnalyticsDefaultPort = 8610;
inline constexpr int32_t AnalyticsDefaultSecurePort = 8410;
inline constexpr int32_t AnalyticsInputDataTimeout = 10000;
inline constexpr uint32_t AnalyticsReadyTimeout = 30000;

class TCustomAnalyticsNetworkClient;

struct TAnalyticsNetworkClientTraits {
  using LoginRequired = TCommCommandAnalyticsLoginRequired;
  using Login = TCommCommandAnalyticsLogin;
  using LoginResponse = TCommCommandAnalyticsLoginResponse;
  using GetServerHealth = TCommCommandAnalyticsGetServerHealth;
  using ServerHealth = TCommCommandAnalyticsServerHealth;
  using Health = TAnalyticsServerHealth;
  using Ping = TCommCommandAnalyticsPing;
  using Pong = TCommCommandAnalyticsPong;
  static std::string ReadSeparator() { return ReadAnalyticsLoginSeparator(); }

  using CreateSessionResponse = TCommCommandAnalyticsCreateSessionResponse;
  using DeleteSessionResponse = TCommCommandAnalyticsDeleteSessionResponse;
  using ClearSessionsResponse = TCommCommandAnalyticsClearSessionsResponse;
  using SessionReady = TCommCommandAnalyticsSessionReady;
  using SessionInputDataResponse = TCommCommandAnalyticsSessionInputDataResponse;
  using CreateSessionResponseCode = TAnalyticsCreateSessionResponseCode;
  using SessionInputDataResponseCode = TAnalyticsSessionInputDataResponseCode;
  using SessionError = TAnalyticsSessionError;
  static constexpr SessionError FailedReplyError = TAnalyticsSessionError::seError;
};

class TCustomAnalyticsNetworkClient
    : public TProcessingNetworkClient<TCustomAnalyticsNetworkClient, TAnalyticsNetworkClientTraits> {
public:
  using TNameEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name)>;
  using TObjectsListEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                               const TAnalyticsObjectsList& List)>;
  using TCounterListEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                               const TAnalyticsCounterList& List)>;
  using TZoneListEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                            const TAnalyticsZoneList& List)>;
  using TEventEvent = std::function<void(TCustomAnalyticsNetworkClient* Sender, const std::string& Name,
                                         const TAnalyticsEvent& Event)>;

  // Timers run on Engine (nullptr: the process-wide one); Separator is asked at each connection
  // attempt (by default the analytics setting).
  explicit TCustomAnalyticsNetworkClient(TSharedTimerEngine* Engine = nullptr,
                                         TLoginSeparatorSource Separator = &TAnalyticsNetworkClientTraits::ReadSeparator)
      : TProcessingNetworkClient(std::move(Separator), Engine) {}

  // Engine is not used: the engine comes from the class of Data. Raises EInvalidEngineType when
  // that engine has no configuration class.
  virtual void CreateAnalyticsSession(TAnalyticsEngineType Engine, const std::string& Name,
                                      const TAnalyticsEngineConfigurationData& Data);
  virtual void DeleteAnalyticsSession(const std::string& Name);
  virtual void ClearAnalyticsSessions();
  virtual void AnalyticsSessionInputVideoFrame(const std::string& Name, const TVideoFrame& VideoFrame);
  virtual void AnalyticsSessionSetCounter(const std::string& Name, int32_t ID, uint32_t Value);

  TNameEvent OnSessionStartTimeout;
  // The list or event belongs to the received command and lives only for the call.
  TObjectsListEvent OnObjectsList;
  TCounterListEvent OnCounterList;
  TZoneListEvent OnZoneList;
  TEventEvent OnEvent;

protected:
  friend TProcessingServerClient;
  // The session replies (a creation or input reply with unknown codes as failed, with the session
  // error seError), then the start timeout and the pushed commands of the analytics command set.
  static void FillCommandTable(TProcessingCommandTable<TCustomAnalyticsNetworkClient>& Table);
  std::string LoginAuth(const std::string& Separator, const std::string& NOnce,
                        const std::string& CNOnce) const override;

  virtual void DoSessionStartTimeout(const std::string& Name);
  virtual void DoObjectsList(const std::string& Name, const TAnalyticsObjectsList& List);
  virtual void DoCounterList(const std::string& Name, const TAnalyticsCounterList& List);
  virtual void DoZoneList(const std::string& Name, const TAnalyticsZoneList& List);
  virtual void DoEvent(const std::string& Name, const TAnalyticsEvent& Event);
};

}  // namespace roamlens
