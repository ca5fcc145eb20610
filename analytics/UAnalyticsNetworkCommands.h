#pragma once
// The commands an analytics processing server and its clients exchange: the login handshake,
// keep-alive and health polling, the server configuration of an administration client, the
// lifecycle of a named session, the frames fed into it, counter values, and the results the server
// pushes back (objects, counters, zones, events). The service registers all of them so that
// received frames decode; the administration commands are never sent from here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "UAnalyticsEngine.h"
#include "UAnalyticsTypes.h"
#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "UProcessingServerConfig.h"
#include "URecordSerialization.h"
#include "USSLVersionMethod.h"
#include "UServerInfoLibrary.h"

namespace roamlens {

extern const char* const SInvalidEngineType;  // "Invalid engine type"

// A session creation for a configuration whose engine has no configuration class.
ROAMLENS_DECLARE_EXCEPTION(EInvalidEngineType, Exception);

ROAMLENS_ENUM(TAnalyticsServerAuthenticationLevel, aalNone, aalAdmin, aalControl)
ROAMLENS_ENUM(TAnalyticsCreateSessionResponseCode, crcOK, crcErrorCreatingConfigData, crcErrorLoadingConfigData,
              crcErrorSessionAlreadyExists, crcErrorInitializingSession)
ROAMLENS_ENUM(TAnalyticsSessionInputDataResponseCode, sidOK, sidErrorSessionNotFound, sidErrorSessionError)
// Reported by a session's engine; everything but seOK is a failure.
ROAMLENS_ENUM(TAnalyticsSessionError, seOK, seNotInitialized, seAlreadyInitialized, seErrorDecoding, seLibraryError,
              seError)

// Load report of one processing server; servers are compared by AverageGlobalCPUUsage only.
struct TAnalyticsServerHealth {
  int32_t GlobalCPUUsage = 0;
  int32_t GlobalMemory = 0;
  double AverageGlobalCPUUsage = 0;
  ROAMLENS_FIELDS(GlobalCPUUsage, GlobalMemory, AverageGlobalCPUUsage)
};

// Settings of a processing server as an administration client reads and writes them.
using TAnalyticsServerConfigGeneral = TProcessingServerConfigGeneral;
using TAnalyticsServerConfigTCPSsl = TProcessingServerConfigTCPSsl;
using TAnalyticsServerConfigTCP = TProcessingServerConfigTCP;

struct TAnalyticsServerConfig {
  TAnalyticsServerConfigGeneral General;
  TAnalyticsServerConfigTCP TCP;
  ROAMLENS_FIELDS(General, TCP)
};

// The settings of the analytics drivers and their clients.
inline constexpr const char* AnalyticsDriversKey = "Software\\Telvaris\\Drivers\\Analytics";
// Where the two-character text that the login digest puts before the nonce hash is configured: it
// is whatever the analytics processing servers use, so it is a setting, never built in.
inline constexpr const char* AnalyticsLoginSeparatorKey = AnalyticsDriversKey;
inline constexpr const char* AnalyticsLoginSeparatorValue = "LoginSeparator";

// The configured separator; empty when none is set (a client then must not log in).
std::string ReadAnalyticsLoginSeparator();

// The login digest both sides compute: Hash(Separator + Hash(NOnce + CNOnce)), MD5 of the UTF-8
// text in upper-case hexadecimal; nothing stands before the separator.
std::string AnalyticsLoginAuth(std::string_view Separator, std::string_view NOnce, std::string_view CNOnce);

// ---- Login and keep-alive ------------------------------------------------------------------

class TCommCommandAnalyticsLoginRequired : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsLoginRequired, TCommCommand, NOnce, Version)
  TCommCommandAnalyticsLoginRequired() = default;
  TCommCommandAnalyticsLoginRequired(std::string ANOnce, std::string AVersion)
      : NOnce(std::move(ANOnce)), Version(std::move(AVersion)) {}
  std::string NOnce;
  std::string Version;
};

class TCommCommandAnalyticsLogin : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsLogin, TCommCommand, Admin, Username, CNOnce, Auth, Version)
  TCommCommandAnalyticsLogin() = default;
  TCommCommandAnalyticsLogin(bool AAdmin, std::string AUsername, std::string ACNOnce, std::string AAuth,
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
class TCommCommandAnalyticsLoginResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandAnalyticsLoginResponse, TCommCommandStringOK, Level)
  TCommCommandAnalyticsLoginResponse() = default;
  TCommCommandAnalyticsLoginResponse(TAnalyticsServerAuthenticationLevel ALevel, bool AOK)
      : TCommCommandStringOK(AOK), Level(ALevel) {}
  TAnalyticsServerAuthenticationLevel Level = TAnalyticsServerAuthenticationLevel::aalNone;
  // Set by a load: the block held a readable "OK" (String "True"/"False" or a Boolean). A client
  // refuses nothing on an answer that does not say.
  bool OKGiven = false;

  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandAnalyticsPing : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsPing, TCommCommand)
};

class TCommCommandAnalyticsPong : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsPong, TCommCommand)
};

// ---- Health and server configuration -------------------------------------------------------

class TCommCommandAnalyticsGetServerHealth : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsGetServerHealth, TCommCommand)
};

// Both records travel field by field (the server information too, not in its own form).
class TCommCommandAnalyticsServerHealth : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsServerHealth, TCommCommand, ServerHealth, ServerInfo)
  TAnalyticsServerHealth ServerHealth;
  TServerInfo ServerInfo;
};

class TCommCommandAnalyticsGetServerConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsGetServerConfig, TCommCommand)
};

class TCommCommandAnalyticsServerConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsServerConfig, TCommCommand, ServerConfig, NetworkNames)
  TAnalyticsServerConfig ServerConfig;
  std::string NetworkNames;
};

class TCommCommandAnalyticsSetServerConfig : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSetServerConfig, TCommCommand, ServerConfig)
  TAnalyticsServerConfig ServerConfig;
};

class TCommCommandAnalyticsSetServerConfigResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSetServerConfigResponse, TCommCommandStringOK)
};

class TCommCommandAnalyticsResetAdminPassword : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsResetAdminPassword, TCommCommand)
};

class TCommCommandAnalyticsResetAdminPasswordResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandAnalyticsResetAdminPasswordResponse, TCommCommandStringOK)
};

// ---- Sessions ------------------------------------------------------------------------------

// "Name", Integer "EngineType" (the ordinal of the configuration's engine), Bytes "Data" (the
// configuration's block). A command the registry makes holds no configuration until a load
// creates one of the read engine.
class TCommCommandAnalyticsCreateSession : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsCreateSession)
  TCommCommandAnalyticsCreateSession() = default;
  // A copy of AData in a new configuration of AData's engine class; raises EInvalidEngineType
  // ("Invalid engine type") when that engine has no class.
  TCommCommandAnalyticsCreateSession(std::string AName, const TAnalyticsEngineConfigurationData& AData);

  std::string Name;
  std::unique_ptr<TAnalyticsEngineConfigurationData> Data;

  // False without a configuration.
  bool SaveParams(TCommParams& Params) const override;
  // "Name" and "EngineType" are required. An engine type without a configuration class fails the
  // load and leaves the command without a configuration; a missing "Data" reads as empty bytes.
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandAnalyticsCreateSessionResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsCreateSessionResponse, TCommCommand, Name, ResponseCode, SessionErrorCode)
  TCommCommandAnalyticsCreateSessionResponse() = default;
  TCommCommandAnalyticsCreateSessionResponse(std::string AName, TAnalyticsCreateSessionResponseCode AResponseCode,
                                             TAnalyticsSessionError ASessionErrorCode)
      : Name(std::move(AName)), ResponseCode(AResponseCode), SessionErrorCode(ASessionErrorCode) {}
  std::string Name;
  TAnalyticsCreateSessionResponseCode ResponseCode = TAnalyticsCreateSessionResponseCode::crcOK;
  TAnalyticsSessionError SessionErrorCode = TAnalyticsSessionError::seOK;
  // Both codes, as received, named a member (a missing or unknown name leaves its field at the
  // success value): a reply without valid codes is a failed reply.
  bool CodesValid = true;

  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandAnalyticsDeleteSession : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsDeleteSession, TCommCommand, Name)
  TCommCommandAnalyticsDeleteSession() = default;
  explicit TCommCommandAnalyticsDeleteSession(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

// "Name", then the String "OK".
class TCommCommandAnalyticsDeleteSessionResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandAnalyticsDeleteSessionResponse, TCommCommandStringOK, Name)
  TCommCommandAnalyticsDeleteSessionResponse() = default;
  TCommCommandAnalyticsDeleteSessionResponse(std::string AName, bool AOK)
      : TCommCommandStringOK(AOK), Name(std::move(AName)) {}
  std::string Name;
};

class TCommCommandAnalyticsClearSessions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsClearSessions, TCommCommand)
};

class TCommCommandAnalyticsClearSessionsResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandAnalyticsClearSessionsResponse, TCommCommandStringOK)
  TCommCommandAnalyticsClearSessionsResponse() = default;
  explicit TCommCommandAnalyticsClearSessionsResponse(bool AOK) : TCommCommandStringOK(AOK) {}
};

class TCommCommandAnalyticsSessionReady : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSessionReady, TCommCommand, Name)
  TCommCommandAnalyticsSessionReady() = default;
  explicit TCommCommandAnalyticsSessionReady(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

class TCommCommandAnalyticsSessionStartTimeout : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSessionStartTimeout, TCommCommand, Name)
  TCommCommandAnalyticsSessionStartTimeout() = default;
  explicit TCommCommandAnalyticsSessionStartTimeout(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

// One encoded frame; "Timestamp" and "FrameType" are required on load.
class TCommCommandAnalyticsSessionInputData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSessionInputData, TCommCommand, Name, Timestamp, FrameType, FrameData)
  TCommCommandAnalyticsSessionInputData() = default;
  TCommCommandAnalyticsSessionInputData(std::string AName, TDateTime ATimestamp, int32_t AFrameType,
                                        TBytes AFrameData)
      : Name(std::move(AName)), Timestamp(ATimestamp), FrameType(AFrameType), FrameData(std::move(AFrameData)) {}
  std::string Name;
  TDateTime Timestamp;
  int32_t FrameType = 0;
  TBytes FrameData;
};

class TCommCommandAnalyticsSessionInputDataResponse : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSessionInputDataResponse, TCommCommand, Name, ResponseCode,
                   SessionErrorCode)
  TCommCommandAnalyticsSessionInputDataResponse() = default;
  TCommCommandAnalyticsSessionInputDataResponse(std::string AName,
                                                TAnalyticsSessionInputDataResponseCode AResponseCode,
                                                TAnalyticsSessionError ASessionErrorCode)
      : Name(std::move(AName)), ResponseCode(AResponseCode), SessionErrorCode(ASessionErrorCode) {}
  std::string Name;
  TAnalyticsSessionInputDataResponseCode ResponseCode = TAnalyticsSessionInputDataResponseCode::sidOK;
  TAnalyticsSessionError SessionErrorCode = TAnalyticsSessionError::seOK;
  // As for the creation reply: without valid codes the reply is a failed one.
  bool CodesValid = true;

  bool LoadParams(TCommParams& Params) override;
};

// "Value" travels as an Integer holding the 32 bits; "ID" and "Value" are required on load.
class TCommCommandAnalyticsSessionSetCounter : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAnalyticsSessionSetCounter, TCommCommand, Name, ID, Value)
  TCommCommandAnalyticsSessionSetCounter() = default;
  TCommCommandAnalyticsSessionSetCounter(std::string AName, int32_t AID, uint32_t AValue)
      : Name(std::move(AName)), ID(AID), Value(AValue) {}
  std::string Name;
  int32_t ID = 0;
  uint32_t Value = 0;
};

// ---- Results pushed by the server ----------------------------------------------------------

// "Name" and Bytes "List": the list's block as a zlib stream. Both are optional on load; a missing
// or damaged "List" is read as empty bytes, and the load answers what the list makes of them.
template <class TList>
class TCommCommandAnalyticsListOf : public TCommCommand {
public:
  std::string Name;
  TList List;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandAnalyticsObjectsList : public TCommCommandAnalyticsListOf<TAnalyticsObjectsList> {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsObjectsList)
};

class TCommCommandAnalyticsCounterList : public TCommCommandAnalyticsListOf<TAnalyticsCounterList> {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsCounterList)
};

class TCommCommandAnalyticsZoneList : public TCommCommandAnalyticsListOf<TAnalyticsZoneList> {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsZoneList)
};

// "Name", Integer "EventType" (the ordinal of the event's type), Bytes "Data" (the event's block).
// A new command holds no event until a load creates one of the read type.
class TCommCommandAnalyticsEvent : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAnalyticsEvent)
  std::string Name;
  std::unique_ptr<TAnalyticsEvent> Event;

  // False without an event.
  bool SaveParams(TCommParams& Params) const override;
  // "Name" and "EventType" are required; a type without an event class fails the load and leaves
  // the command without an event. A missing "Data" reads as empty bytes.
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TAnalyticsNetworkCommands = TCommandList<
    TCommCommandAnalyticsLoginRequired,
    TCommCommandAnalyticsLogin,
    TCommCommandAnalyticsLoginResponse,
    TCommCommandAnalyticsPing,
    TCommCommandAnalyticsPong,
    TCommCommandAnalyticsGetServerHealth,
    TCommCommandAnalyticsServerHealth,
    TCommCommandAnalyticsGetServerConfig,
    TCommCommandAnalyticsServerConfig,
    TCommCommandAnalyticsSetServerConfig,
    TCommCommandAnalyticsSetServerConfigResponse,
    TCommCommandAnalyticsResetAdminPassword,
    TCommCommandAnalyticsResetAdminPasswordResponse,
    TCommCommandAnalyticsCreateSession,
    TCommCommandAnalyticsCreateSessionResponse,
    TCommCommandAnalyticsDeleteSession,
    TCommCommandAnalyticsDeleteSessionResponse,
    TCommCommandAnalyticsClearSessions,
    TCommCommandAnalyticsClearSessionsResponse,
    TCommCommandAnalyticsSessionReady,
    TCommCommandAnalyticsSessionStartTimeout,
    TCommCommandAnalyticsSessionInputData,
    TCommCommandAnalyticsSessionInputDataResponse,
    TCommCommandAnalyticsSessionSetCounter,
    TCommCommandAnalyticsObjectsList,
    TCommCommandAnalyticsCounterList,
    TCommCommandAnalyticsZoneList,
    TCommCommandAnalyticsEvent>;

// Registers the 28 command classes above, in that order.
void RegisterAnalyticsNetworkCommands();
// Puts RegisterAnalyticsNetworkCommands on the command registration list.
void RegisterAnalyticsNetworkCommandsStartup();

}  // namespace roamlens
