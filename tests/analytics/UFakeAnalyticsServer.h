#pragma once
// The fake processing server speaking the analytics command set: login answers with a level,
// health with the configured load, session deletion and clearing answered, counter values taken
// silently, and results pushed on demand. Logins carry no API key: tests list the empty key as the
// one that logs in.

#include <memory>
#include <string>
#include <type_traits>

#include "UAnalyticsNetworkCommands.h"
#include "UFakeProcessingServer.h"
#include "UTAnalyticsNetworkClient.h"

namespace roamlens::testkit {

// The family's command set as its client names it, with the requests this server answers.
struct TFakeAnalyticsServerTraits : TAnalyticsNetworkClientTraits {
  // The client's traits taken over here are pinned to the analytics command set itself: a wrong
  // class there would otherwise be copied here, and client and server would still agree.
  static_assert(std::is_same_v<LoginRequired, TCommCommandAnalyticsLoginRequired>);
  static_assert(std::is_same_v<Login, TCommCommandAnalyticsLogin>);
  static_assert(std::is_same_v<LoginResponse, TCommCommandAnalyticsLoginResponse>);
  static_assert(std::is_same_v<GetServerHealth, TCommCommandAnalyticsGetServerHealth>);
  static_assert(std::is_same_v<ServerHealth, TCommCommandAnalyticsServerHealth>);
  static_assert(std::is_same_v<Ping, TCommCommandAnalyticsPing>);
  static_assert(std::is_same_v<Pong, TCommCommandAnalyticsPong>);
  static_assert(std::is_same_v<CreateSessionResponse, TCommCommandAnalyticsCreateSessionResponse>);
  static_assert(std::is_same_v<DeleteSessionResponse, TCommCommandAnalyticsDeleteSessionResponse>);
  static_assert(std::is_same_v<ClearSessionsResponse, TCommCommandAnalyticsClearSessionsResponse>);
  static_assert(std::is_same_v<SessionReady, TCommCommandAnalyticsSessionReady>);
  static_assert(std::is_same_v<SessionInputDataResponse, TCommCommandAnalyticsSessionInputDataResponse>);
  static_assert(std::is_same_v<Health, TAnalyticsServerHealth>);
  static_assert(std::is_same_v<CreateSessionResponseCode, TAnalyticsCreateSessionResponseCode>);
  static_assert(std::is_same_v<SessionInputDataResponseCode, TAnalyticsSessionInputDataResponseCode>);
  static_assert(std::is_same_v<SessionError, TAnalyticsSessionError>);

  using CreateSession = TCommCommandAnalyticsCreateSession;
  using DeleteSession = TCommCommandAnalyticsDeleteSession;
  using SessionInputData = TCommCommandAnalyticsSessionInputData;
  static constexpr CreateSessionResponseCode CreateOK = TAnalyticsCreateSessionResponseCode::crcOK;
  static constexpr SessionInputDataResponseCode InputOK = TAnalyticsSessionInputDataResponseCode::sidOK;
  static constexpr SessionError SessionOK = TAnalyticsSessionError::seOK;

  struct TExtraOptions {
    TAnalyticsServerAuthenticationLevel Level = TAnalyticsServerAuthenticationLevel::aalControl;
    bool DeleteOK = true;
    bool ClearOK = true;
  };

  static std::string Auth(const std::string&, const std::string& Separator, const std::string& NOnce,
                          const std::string& CNOnce) {
    return AnalyticsLoginAuth(Separator, NOnce, CNOnce);
  }
  template <class Server>
  static std::unique_ptr<LoginResponse> LoginAnswer(Server& S, bool OK) {
    return std::make_unique<LoginResponse>(OK ? S.Options.Extra.Level : TAnalyticsServerAuthenticationLevel::aalNone,
                                           OK);
  }
  static std::unique_ptr<ServerHealth> HealthAnswer(double Load) {
    auto health = std::make_unique<ServerHealth>();
    health->ServerHealth.AverageGlobalCPUUsage = Load;
    health->ServerHealth.GlobalCPUUsage = static_cast<int32_t>(Load);
    return health;
  }

  template <class Server, class Connection>
  static bool HandleOther(Server& S, Connection& C, TCommCommand& Command) {
    const auto& extra = S.Options.Extra;
    if (auto* deleted = dynamic_cast<TCommCommandAnalyticsDeleteSession*>(&Command)) {
      C.SendCommCommand(std::make_unique<TCommCommandAnalyticsDeleteSessionResponse>(deleted->Name, extra.DeleteOK));
      return true;
    }
    if (dynamic_cast<TCommCommandAnalyticsClearSessions*>(&Command)) {
      C.SendCommCommand(std::make_unique<TCommCommandAnalyticsClearSessionsResponse>(extra.ClearOK));
      return true;
    }
    // Counter values are kept in the connection's log only.
    return dynamic_cast<TCommCommandAnalyticsSessionSetCounter*>(&Command) != nullptr;
  }
};

using TFakeAnalyticsServer = TFakeProcessingServer<TFakeAnalyticsServerTraits>;

}  // namespace roamlens::testkit
