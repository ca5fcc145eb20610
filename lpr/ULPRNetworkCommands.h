#pragma once
// The commands an LPR processing server and its clients exchange: the login handshake, keep-alive,
// server health and configuration, API-key administration, the active sessions, session
// management, frame input and the recognition results. The service registers all of them so that
// received frames decode; the administration commands are never sent from here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "ULPRData.h"
#include "ULPRLibrary.h"
#include "ULPRTypes.h"
#include "URegistrationCommands.h"
#include "UServerInfoLibrary.h"
#include "UTUID.h"

namespace roamlens {

ROAMLENS_ENUM(TLPRCreateSessionResponseCode, crcOK, crcErrorSessionAlreadyExists, crcErrorInitializingSession,
              crcErrorAPIKeyNotFound, crcErrorAPIKeyUsageMax)
ROAMLENS_ENUM(TLPRSessionInputDataResponseCode, sidOK, sidErrorSessionNotFound, sidErrorSessionError,
              sidErrorFrameDiscarded)

// The settings of the LPR drivers and their clients.
inline constexpr const char* LPRDriversKey = "Software\\Telvaris\\Drivers\\LPR";
// Where the two-character text that the login digest puts between the API key and the nonce hash
// is configured: it is whatever the processing servers use, so it is a setting, never built in.
inline constexpr const char* LPRLoginSeparatorKey = LPRDriversKey;
inline constexpr const char* LPRLoginSeparatorValue = "LoginSeparator";

// The configured separator; empty when none is set (a client then must not log in).
std::string ReadLPRLoginSeparator();

// The login digest both sides compute: Hash(APIKey + Separator + Hash(NOnce + CNOnce)), MD5 of the
// UTF-8 text in upper-case hexadecimal.
std::string LPRLoginAuth(std::string_view APIKey, std::string_view Separator, std::string_view NOnce,
                         std::string_view CNOnce);

// True when the block holds a readable "OK": a Boolean, or a String "True"/"False" in any case. A
// login answer that does not say is taken at its word rather than as a refusal.
bool ReadableOKGiven(TCommParams& Params);

// ---- Login and keep-alive ------------------------------------------------------------------

class TCommCommandLPRLoginRequired : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRLoginRequired, TCommCommand, NOnce, Version)
  TCommCommandLPRLoginRequired() = default;
  TCommCommandLPRLoginRequired(std::string ANOnce, std::string AVersion)
      : NOnce(std::move(ANOnce)), Version(std::move(AVersion)) {}
  std::string NOnce;
  std::string Version;
};

class TCommCommandLPRLogin : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRLogin, TCommCommand, Admin, Username, CNOnce, Auth, Version)
  TCommCommandLPRLogin() = default;
  TCommCommandLPRLogin(bool AAdmin, std::string AUsername, std::string ACNOnce, std::string AAuth,
                       std::string AVersion)
      : Admin(AAdmin), Username(std::move(AUsername)), CNOnce(std::move(ACNOnce)), Auth(std::move(AAuth)),
        Version(std::move(AVersion)) {}
  bool Admin = false;
  std::string Username;
  std::string CNOnce;
  std::string Auth;
  std::string Version;
};

// "Level", then the String "OK".
class TCommCommandLPRLoginResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandLPRLoginResponse, TCommCommandStringOK, Level)
  TCommCommandLPRLoginResponse() = default;
  TCommCommandLPRLoginResponse(TLPRServerAuthenticationLevel ALevel, bool AOK)
      : TCommCommandStringOK(AOK), Level(ALevel) {}
  TLPRServerAuthenticationLevel Level = TLPRServerAuthenticationLevel::lalNone;
  // Set by a load: the block held a readable "OK" (String "True"/"False" or a Boolean). A client
  // refuses nothing on an answer that does not say.
  bool OKGiven = false;

  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRPing : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRPing, TCommCommand)
};

class TCommCommandLPRPong : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRPong, TCommCommand)
};

// ---- Health and server configuration -------------------------------------------------------

class TCommCommandLPRGetServerHealth : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRGetServerHealth, TCommCommand)
};

// Both records travel field by field.
class TCommCommandLPRServerHealth : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRServerHealth, TCommCommand, ServerHealth, ServerInfo)
  TLPRServerHealth ServerHealth;
  TServerInfo ServerInfo;
};

class TCommCommandLPRGetServerConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRGetServerConfig, TCommCommand)
};

class TCommCommandLPRServerConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRServerConfig, TCommCommand, ServerConfig, NetworkNames)
  TLPRServerConfig ServerConfig;
  std::string NetworkNames;
};

class TCommCommandLPRSetServerConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSetServerConfig, TCommCommand, ServerConfig)
  TLPRServerConfig ServerConfig;
};

class TCommCommandLPRSetServerConfigResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandLPRSetServerConfigResponse, TCommCommandStringOK)
};

class TCommCommandLPRResetAdminPassword : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRResetAdminPassword, TCommCommand)
};

class TCommCommandLPRResetAdminPasswordResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandLPRResetAdminPasswordResponse, TCommCommandStringOK)
};

// ---- API keys and active sessions ----------------------------------------------------------

class TCommCommandLPRGetAPIKeys : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRGetAPIKeys, TCommCommand)
};

// Bytes "Keys": the list's block; a missing one reads as an empty list.
class TCommCommandLPRAPIKeys : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRAPIKeys)
  TLPRServerAPIKeyDataList Keys;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRAddOrUpdateAPIKeys : public TCommCommandLPRAPIKeys {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRAddOrUpdateAPIKeys)
};

class TCommCommandLPRAddOrUpdateAPIKeysResponse : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandLPRAddOrUpdateAPIKeysResponse, TCommCommandRegistrationResult)
};

class TCommCommandLPRDeleteAPIKeys : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRDeleteAPIKeys, TCommCommand, Keys)
  std::string Keys;
};

class TCommCommandLPRDeleteAPIKeysResponse : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandLPRDeleteAPIKeysResponse, TCommCommandRegistrationResult)
};

class TCommCommandLPRGetActiveSessions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRGetActiveSessions, TCommCommand)
};

// Bytes "Sessions": the list's block; a missing one reads as an empty list.
class TCommCommandLPRActiveSessions : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRActiveSessions)
  TLPRServerSessionStatusList Sessions;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// ---- Sessions ------------------------------------------------------------------------------

// "Name", Integer "EngineType" (the ordinal), Bytes "Data" (the engine configuration). A command
// the registry makes holds no engine configuration until a load creates one of the read type.
class TCommCommandLPRCreateSession : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRCreateSession)
  TCommCommandLPRCreateSession() = default;
  // The engine configuration of AEngineType's class, a copy of AData.
  TCommCommandLPRCreateSession(std::string AName, TLPREngineType AEngineType,
                               const TLPRConfigurationEngineData& AData);

  std::string Name;
  TLPREngineType EngineType = TLPREngineType::lprNone;
  std::unique_ptr<TLPRConfigurationEngineData> Data;

  // False without an engine configuration.
  bool SaveParams(TCommParams& Params) const override;
  // "Name" and "EngineType" are required. An ordinal that names no engine fails the load with
  // EngineType unchanged; an engine configuration of the base class is still made.
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRCreateSessionResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRCreateSessionResponse, TCommCommand, Name, ResponseCode, SessionErrorCode)
  TCommCommandLPRCreateSessionResponse() = default;
  TCommCommandLPRCreateSessionResponse(std::string AName, TLPRCreateSessionResponseCode AResponseCode,
                                       TLPRSessionError ASessionErrorCode)
      : Name(std::move(AName)), ResponseCode(AResponseCode), SessionErrorCode(ASessionErrorCode) {}
  std::string Name;
  TLPRCreateSessionResponseCode ResponseCode = TLPRCreateSessionResponseCode::crcOK;
  TLPRSessionError SessionErrorCode = TLPRSessionError::lsOK;
  // Both codes, as received, named a member (a missing or unknown name leaves its field at the
  // success value): a reply without valid codes is a failed reply.
  bool CodesValid = true;

  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRDeleteSession : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRDeleteSession, TCommCommand, Name)
  TCommCommandLPRDeleteSession() = default;
  explicit TCommCommandLPRDeleteSession(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

// "Name", then the String "OK".
class TCommCommandLPRDeleteSessionResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandLPRDeleteSessionResponse, TCommCommandStringOK, Name)
  TCommCommandLPRDeleteSessionResponse() = default;
  TCommCommandLPRDeleteSessionResponse(std::string AName, bool AOK)
      : TCommCommandStringOK(AOK), Name(std::move(AName)) {}
  std::string Name;
};

class TCommCommandLPRClearSessions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRClearSessions, TCommCommand)
};

class TCommCommandLPRClearSessionsResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandLPRClearSessionsResponse, TCommCommandStringOK)
  TCommCommandLPRClearSessionsResponse() = default;
  explicit TCommCommandLPRClearSessionsResponse(bool AOK) : TCommCommandStringOK(AOK) {}
};

class TCommCommandLPRSessionReady : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSessionReady, TCommCommand, Name)
  TCommCommandLPRSessionReady() = default;
  explicit TCommCommandLPRSessionReady(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

// One encoded frame; "Timestamp" and "FrameType" are required on load.
class TCommCommandLPRSessionInputData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSessionInputData, TCommCommand, Name, Timestamp, FrameType, FrameData)
  TCommCommandLPRSessionInputData() = default;
  TCommCommandLPRSessionInputData(std::string AName, double ATimestamp, int32_t AFrameType, TBytes AFrameData)
      : Name(std::move(AName)), Timestamp(ATimestamp), FrameType(AFrameType), FrameData(std::move(AFrameData)) {}
  std::string Name;
  double Timestamp = 0;
  int32_t FrameType = 0;
  TBytes FrameData;
};

class TCommCommandLPRSessionInputDataResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSessionInputDataResponse, TCommCommand, Name, ResponseCode, SessionErrorCode)
  TCommCommandLPRSessionInputDataResponse() = default;
  TCommCommandLPRSessionInputDataResponse(std::string AName, TLPRSessionInputDataResponseCode AResponseCode,
                                          TLPRSessionError ASessionErrorCode)
      : Name(std::move(AName)), ResponseCode(AResponseCode), SessionErrorCode(ASessionErrorCode) {}
  std::string Name;
  TLPRSessionInputDataResponseCode ResponseCode = TLPRSessionInputDataResponseCode::sidOK;
  TLPRSessionError SessionErrorCode = TLPRSessionError::lsOK;
  // As for the creation reply: without valid codes the reply is a failed one.
  bool CodesValid = true;

  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRSessionRecognizeLicensePlate : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSessionRecognizeLicensePlate, TCommCommand, Name)
  TCommCommandLPRSessionRecognizeLicensePlate() = default;
  explicit TCommCommandLPRSessionRecognizeLicensePlate(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

class TCommCommandLPRSessionExternalSensorControl : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSessionExternalSensorControl, TCommCommand, Name, Action)
  TCommCommandLPRSessionExternalSensorControl() = default;
  TCommCommandLPRSessionExternalSensorControl(std::string AName, TLPRExternalSensorAction AAction)
      : Name(std::move(AName)), Action(AAction) {}
  std::string Name;
  TLPRExternalSensorAction Action = TLPRExternalSensorAction::lpesInstant;
};

class TCommCommandLPRSessionProcessSingleFrame : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRSessionProcessSingleFrame, TCommCommand, Name, RequestID, Timestamp, FrameType,
                   FrameData)
  TCommCommandLPRSessionProcessSingleFrame() = default;
  TCommCommandLPRSessionProcessSingleFrame(std::string AName, const TTUID& ARequestID, double ATimestamp,
                                           int32_t AFrameType, TBytes AFrameData)
      : Name(std::move(AName)), RequestID(ARequestID), Timestamp(ATimestamp), FrameType(AFrameType),
        FrameData(std::move(AFrameData)) {}
  std::string Name;
  TTUID RequestID;
  double Timestamp = 0;
  int32_t FrameType = 0;
  TBytes FrameData;
};

// "Name", Bytes "Data" (the plate record). A command the registry makes holds no record until a
// load creates one.
class TCommCommandLPRLicensePlateData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRLicensePlateData)
  std::string Name;
  std::unique_ptr<TLPRLicensePlateData> Data;

  // False without a record.
  bool SaveParams(TCommParams& Params) const override;
  // "Name" is required; the record is made anew.
  bool LoadParams(TCommParams& Params) override;
};

// "Name", "RequestID" (text), Integer "ErrorCode" (the ordinal), and Bytes "PlateList" only when
// there is a list.
class TCommCommandLPRProcessSingleFrameResponse : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRProcessSingleFrameResponse)
  std::string Name;
  TTUID RequestID;
  TLPRSessionError ErrorCode = TLPRSessionError::lsOK;
  std::unique_ptr<TLPRLicensePlateDataList> PlateList;

  bool SaveParams(TCommParams& Params) const override;
  // "Name", "ErrorCode" and "RequestID" are required. An ordinal that names no result (3 included)
  // leaves lsError and fails the load; text that is no identifier fails it too. Without
  // "PlateList" the command holds no list afterwards.
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TLPRNetworkCommands = TCommandList<
    TCommCommandLPRLoginRequired,
    TCommCommandLPRLogin,
    TCommCommandLPRLoginResponse,
    TCommCommandLPRPing,
    TCommCommandLPRPong,
    TCommCommandLPRGetServerHealth,
    TCommCommandLPRServerHealth,
    TCommCommandLPRGetServerConfig,
    TCommCommandLPRServerConfig,
    TCommCommandLPRSetServerConfig,
    TCommCommandLPRSetServerConfigResponse,
    TCommCommandLPRResetAdminPassword,
    TCommCommandLPRResetAdminPasswordResponse,
    TCommCommandLPRGetAPIKeys,
    TCommCommandLPRAPIKeys,
    TCommCommandLPRAddOrUpdateAPIKeys,
    TCommCommandLPRAddOrUpdateAPIKeysResponse,
    TCommCommandLPRDeleteAPIKeys,
    TCommCommandLPRDeleteAPIKeysResponse,
    TCommCommandLPRGetActiveSessions,
    TCommCommandLPRActiveSessions,
    TCommCommandLPRCreateSession,
    TCommCommandLPRCreateSessionResponse,
    TCommCommandLPRDeleteSession,
    TCommCommandLPRDeleteSessionResponse,
    TCommCommandLPRClearSessions,
    TCommCommandLPRClearSessionsResponse,
    TCommCommandLPRSessionReady,
    TCommCommandLPRSessionInputData,
    TCommCommandLPRSessionInputDataResponse,
    TCommCommandLPRSessionRecognizeLicensePlate,
    TCommCommandLPRSessionExternalSensorControl,
    TCommCommandLPRSessionProcessSingleFrame,
    TCommCommandLPRLicensePlateData,
    TCommCommandLPRProcessSingleFrameResponse>;

// Registers the 35 command classes above, in that order.
void RegisterLPRNetworkCommands();
// Puts RegisterLPRNetworkCommands on the command registration list.
void RegisterLPRNetworkCommandsStartup();

}  // namespace roamlens
