#pragma once
// The fake processing server speaking the LPR command set: login answers with a level, health with
// the configured load, single-frame requests answered with their own request identifier, session
// deletion and clearing answered, and plates pushed on demand.

#include <memory>
#include <string>
#include <type_traits>

#include "UFakeProcessingServer.h"
#include "ULPRNetworkCommands.h"
#include "UTLPRNetworkClient.h"

namespace roamlens::testkit {

// The family's command set as its client names it, with the requests this server answers.
struct TFakeLPRServerTraits : TLPRNetworkClientTraits {
  // The client's traits taken over here are pinned to the LPR command set itself: a wrong
  // class there would otherwise be copied here, and client and server would still agree.
  static_assert(std::is_same_v<LoginRequired, TCommCommandLPRLoginRequired>);
  static_assert(std::is_same_v<Login, TCommCommandLPRLogin>);
  static_assert(std::is_same_v<LoginResponse, TCommCommandLPRLoginResponse>);
  static_assert(std::is_same_v<GetServerHealth, TCommCommandLPRGetServerHealth>);
  static_assert(std::is_same_v<ServerHealth, TCommCommandLPRServerHealth>);
  static_assert(std::is_same_v<Ping, TCommCommandLPRPing>);
  static_assert(std::is_same_v<Pong, TCommCommandLPRPong>);
  static_assert(std::is_same_v<CreateSessionResponse, TCommCommandLPRCreateSessionResponse>);
  static_assert(std::is_same_v<DeleteSessionResponse, TCommCommandLPRDeleteSessionResponse>);
  static_assert(std::is_same_v<ClearSessionsResponse, TCommCommandLPRClearSessionsResponse>);
  static_assert(std::is_same_v<SessionReady, TCommCommandLPRSessionReady>);
  static_assert(std::is_same_v<SessionInputDataResponse, TCommCommandLPRSessionInputDataResponse>);
  static_assert(std::is_same_v<Health, TLPRServerHealth>);
  static_assert(std::is_same_v<CreateSessionResponseCode, TLPRCreateSessionResponseCode>);
  static_assert(std::is_same_v<SessionInputDataResponseCode, TLPRSessionInputDataResponseCode>);
  static_assert(std::is_same_v<SessionError, TLPRSessionError>);

  using CreateSession = TCommCommandLPRCreateSession;
  using DeleteSession = TCommCommandLPRDeleteSession;
  using SessionInputData = TCommCommandLPRSessionInputData;
  static constexpr CreateSessionResponseCode CreateOK = TLPRCreateSessionResponseCode::crcOK;
  static constexpr SessionInputDataResponseCode InputOK = TLPRSessionInputDataResponseCode::sidOK;
  static constexpr SessionError SessionOK = TLPRSessionError::lsOK;

  struct TExtraOptions {
    TLPRServerAuthenticationLevel Level = TLPRServerAuthenticationLevel::lalControl;
    TLPRSessionError SingleFrameError = TLPRSessionError::lsOK;
    bool WithholdSingleFrame = false;
    bool DeleteOK = true;
    bool ClearOK = true;
  };

  static std::string Auth(const std::string& APIKey, const std::string& Separator, const std::string& NOnce,
                          const std::string& CNOnce) {
    return LPRLoginAuth(APIKey, Separator, NOnce, CNOnce);
  }
  template <class Server>
  static std::unique_ptr<LoginResponse> LoginAnswer(Server& S, bool OK) {
    return std::make_unique<LoginResponse>(OK ? S.Options.Extra.Level : TLPRServerAuthenticationLevel::lalNone, OK);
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
    if (auto* single = dynamic_cast<TCommCommandLPRSessionProcessSingleFrame*>(&Command)) {
      if (extra.WithholdSingleFrame) return true;
      auto response = std::make_unique<TCommCommandLPRProcessSingleFrameResponse>();
      response->Name = single->Name;
      response->RequestID = single->RequestID;
      response->ErrorCode = extra.SingleFrameError;
      if (extra.SingleFrameError == TLPRSessionError::lsOK)
        response->PlateList = std::make_unique<TLPRLicensePlateDataList>();
      C.SendCommCommand(std::move(response));
      return true;
    }
    if (auto* deleted = dynamic_cast<TCommCommandLPRDeleteSession*>(&Command)) {
      C.SendCommCommand(std::make_unique<TCommCommandLPRDeleteSessionResponse>(deleted->Name, extra.DeleteOK));
      return true;
    }
    if (dynamic_cast<TCommCommandLPRClearSessions*>(&Command)) {
      C.SendCommCommand(std::make_unique<TCommCommandLPRClearSessionsResponse>(extra.ClearOK));
      return true;
    }
    return false;
  }
};

using TFakeLPRServer = TFakeProcessingServer<TFakeLPRServerTraits>;

// Pushes a recognised plate of session Name to connection Index; false when it is gone.
inline bool PushPlate(TFakeLPRServer& Server, int32_t Index, const std::string& Name,
                      const TLPRLicensePlateData& Plate) {
  auto command = std::make_unique<TCommCommandLPRLicensePlateData>();
  command->Name = Name;
  command->Data = std::make_unique<TLPRLicensePlateData>(Plate);
  return Server.Send(Index, std::move(command));
}

}  // namespace roamlens::testkit
