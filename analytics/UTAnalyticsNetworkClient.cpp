#include "UTAnalyticsNetworkClient.h"

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UText.h"
#include "UTicks.h"
#include "UVersion.h"

namespace roamlens {

const char* const SAnalyticsLoginSeparatorNotConfigured = "Login separator not configured";

namespace {
TBytes FrameBytes(const TVideoFrame& Frame) {
  if (!Frame.Data || Frame.Len <= 0) return TBytes();
  const auto* bytes = static_cast<const uint8_t*>(Frame.Data);
  return TBytes(bytes, bytes + Frame.Len);
}
}  // namespace

TCustomAnalyticsNetworkClient::TCustomAnalyticsNetworkClient(TSharedTimerEngine* Engine)
    : FSeparator(ReadAnalyticsLoginSeparator()),
      FLastHealthTick(GetTickCount()),
      FTemporaryDisabledTimer(CreateSharedTimer(Engine)),
      FReconnectTimer(CreateSharedTimer(Engine)),
      FHealthTimer(CreateSharedTimer(Engine)) {
  FTemporaryDisabledTimer->SetInterval(AnalyticsTemporaryDisablePeriod);
  FTemporaryDisabledTimer->SetOnTimer([this](TSharedTimer&) {
    FTemporaryDisabled = false;
    FTemporaryDisabledTimer->SetEnabled(false);
    DoTemporaryDisabledEnabled();
  });
  FReconnectTimer->SetInterval(AnalyticsReconnectDelay);
  FReconnectTimer->SetOnTimer([this](TSharedTimer&) {
    FReconnectTimer->SetEnabled(false);
    if (!IsConnected()) Connect();
  });
  FHealthTimer->SetInterval(AnalyticsHealthPollInterval);
  FHealthTimer->SetOnTimer([this](TSharedTimer&) { HealthTick(); });
}

TCustomAnalyticsNetworkClient::~TCustomAnalyticsNetworkClient() {
  FFreeing = true;
  ReleaseSharedTimer(FHealthTimer);
  ReleaseSharedTimer(FReconnectTimer);
  ReleaseSharedTimer(FTemporaryDisabledTimer);
}

void TCustomAnalyticsNetworkClient::SetTemporaryDisabled(bool Value) {
  if (Value == FTemporaryDisabled) return;
  FTemporaryDisabled = Value;
  FTemporaryDisabledTimer->SetEnabled(false);
  if (Value) {
    FTemporaryDisabledTimer->SetEnabled(true);
    DoTemporaryDisabled();
  } else {
    DoTemporaryDisabledEnabled();
  }
}

void TCustomAnalyticsNetworkClient::Connect() {
  // Without the separator every login would fail: the client stays away and says why.
  if (!LoginSeparatorConfigured()) return;
  FInitialized = false;
  TCustomTelvarisProtocolClient::Connect();
}

void TCustomAnalyticsNetworkClient::Disconnect() {
  FReconnectTimer->SetEnabled(false);
  TCustomTelvarisProtocolClient::Disconnect();
}

void TCustomAnalyticsNetworkClient::ScheduleReconnect() {
  if (FFreeing) return;
  FReconnectTimer->SetInterval(AnalyticsReconnectDelay);
  FReconnectTimer->SetEnabled(true);
}

void TCustomAnalyticsNetworkClient::HealthTick() {
  if (GetTicksElapsed(FLastHealthTick) > AnalyticsHealthTimeout) {
    // Off first: while a connect hangs the tick must not restart the reconnect delay again and again.
    FHealthTimer->SetEnabled(false);
    Disconnect();
    ScheduleReconnect();
    return;
  }
  if (FLoggedIn) SendCommCommand(TCommCommandAnalyticsGetServerHealth::ClassRef());
}

void TCustomAnalyticsNetworkClient::DoConnecting() {
  // A server that accepts and then never logs the client in counts as silent from here on.
  FLoggedIn = false;
  FLastHealthTick = GetTickCount();
  FHealthTimer->SetEnabled(true);
  TCustomTelvarisProtocolClient::DoConnecting();
}

void TCustomAnalyticsNetworkClient::DoConnected() {
  FLastHealthTick = GetTickCount();
  TCustomTelvarisProtocolClient::DoConnected();
}

void TCustomAnalyticsNetworkClient::DoDisconnected() {
  FHealthTimer->SetEnabled(false);
  FLoggedIn = false;
  TCustomTelvarisProtocolClient::DoDisconnected();
  ScheduleReconnect();
}

void TCustomAnalyticsNetworkClient::LoginRequired(const TCommCommandAnalyticsLoginRequired& Command) {
  if (AnsiCompareText(Command.Version, GetVersionBanner()) != 0) {
    Disconnect();
    return;
  }
  FServerNonce = Command.NOnce;
  const std::string cnonce = GenerateNonce();
  TCommCommandAnalyticsLogin login(false, "", cnonce, AnalyticsLoginAuth(FSeparator, FServerNonce, cnonce),
                                   GetVersionBanner());
  SendCommCommand(login);
}

void TCustomAnalyticsNetworkClient::LoginAnswered(const TCommCommandAnalyticsLoginResponse& Command) {
  // A server that says no is left at once; one that does not say is taken at its word.
  if (Command.OKGiven && !Command.OK) {
    FHealthTimer->SetEnabled(false);
    Disconnect();
    return;
  }
  FLoggedIn = true;
  SendCommCommand(TCommCommandAnalyticsGetServerHealth::ClassRef());
  FHealthTimer->SetEnabled(true);
}

bool TCustomAnalyticsNetworkClient::HandleCommCommand(TCommCommand& Command) {
  if (dynamic_cast<TCommCommandAnalyticsPing*>(&Command)) {
    SendCommCommand(TCommCommandAnalyticsPong::ClassRef());
  } else if (auto* health = dynamic_cast<TCommCommandAnalyticsServerHealth*>(&Command)) {
    FLastHealthTick = GetTickCount();
    FServerHealth = health->ServerHealth;
    if (!FInitialized) {
      FInitialized = true;
      DoInitialized();
    }
  } else if (auto* required = dynamic_cast<TCommCommandAnalyticsLoginRequired*>(&Command)) {
    LoginRequired(*required);
  } else if (auto* answer = dynamic_cast<TCommCommandAnalyticsLoginResponse*>(&Command)) {
    LoginAnswered(*answer);
  } else if (auto* created = dynamic_cast<TCommCommandAnalyticsCreateSessionResponse*>(&Command)) {
    DoCreateSessionResponse(created->Name, created->ResponseCode, created->SessionErrorCode);
  } else if (auto* deleted = dynamic_cast<TCommCommandAnalyticsDeleteSessionResponse*>(&Command)) {
    DoDeleteSessionResponse(deleted->Name, deleted->OK);
  } else if (auto* cleared = dynamic_cast<TCommCommandAnalyticsClearSessionsResponse*>(&Command)) {
    DoClearSessionsResponse(cleared->OK);
  } else if (auto* ready = dynamic_cast<TCommCommandAnalyticsSessionReady*>(&Command)) {
    DoSessionReady(ready->Name);
  } else if (auto* late = dynamic_cast<TCommCommandAnalyticsSessionStartTimeout*>(&Command)) {
    DoSessionStartTimeout(late->Name);
  } else if (auto* input = dynamic_cast<TCommCommandAnalyticsSessionInputDataResponse*>(&Command)) {
    DoSessionInputDataResponse(input->Name, input->ResponseCode, input->SessionErrorCode);
  } else if (auto* objects = dynamic_cast<TCommCommandAnalyticsObjectsList*>(&Command)) {
    DoObjectsList(objects->Name, objects->List);
  } else if (auto* counters = dynamic_cast<TCommCommandAnalyticsCounterList*>(&Command)) {
    DoCounterList(counters->Name, counters->List);
  } else if (auto* zones = dynamic_cast<TCommCommandAnalyticsZoneList*>(&Command)) {
    DoZoneList(zones->Name, zones->List);
  } else if (auto* event = dynamic_cast<TCommCommandAnalyticsEvent*>(&Command)) {
    // An event whose type has no class arrives without an event object: there is nothing to report.
    if (event->Event) DoEvent(event->Name, *event->Event);
  } else {
    return false;
  }
  return true;
}

void TCustomAnalyticsNetworkClient::CreateAnalyticsSession(TAnalyticsEngineType, const std::string& Name,
                                                           const TAnalyticsEngineConfigurationData& Data) {
  TCommCommandAnalyticsCreateSession command(Name, Data);
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::DeleteAnalyticsSession(const std::string& Name) {
  TCommCommandAnalyticsDeleteSession command(Name);
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::ClearAnalyticsSessions() {
  SendCommCommand(TCommCommandAnalyticsClearSessions::ClassRef());
}

void TCustomAnalyticsNetworkClient::AnalyticsSessionInputVideoFrame(const std::string& Name,
                                                                    const TVideoFrame& VideoFrame) {
  TCommCommandAnalyticsSessionInputData command(Name, VideoFrame.Timestamp, VideoFrame.FrameType,
                                                FrameBytes(VideoFrame));
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::AnalyticsSessionSetCounter(const std::string& Name, int32_t ID, uint32_t Value) {
  TCommCommandAnalyticsSessionSetCounter command(Name, ID, Value);
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::DoInitialized() {
  if (OnInitialized) OnInitialized(this);
}
void TCustomAnalyticsNetworkClient::DoTemporaryDisabled() {
  if (OnTemporaryDisabled) OnTemporaryDisabled(this);
}
void TCustomAnalyticsNetworkClient::DoTemporaryDisabledEnabled() {
  if (OnTemporaryDisabledEnabled) OnTemporaryDisabledEnabled(this);
}
void TCustomAnalyticsNetworkClient::DoCreateSessionResponse(const std::string& Name,
                                                            TAnalyticsCreateSessionResponseCode ResponseCode,
                                                            TAnalyticsSessionError SessionErrorCode) {
  if (OnCreateSessionResponse) OnCreateSessionResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomAnalyticsNetworkClient::DoDeleteSessionResponse(const std::string& Name, bool OK) {
  if (OnDeleteSessionResponse) OnDeleteSessionResponse(this, Name, OK);
}
void TCustomAnalyticsNetworkClient::DoClearSessionsResponse(bool OK) {
  if (OnClearSessionsResponse) OnClearSessionsResponse(this, OK);
}
void TCustomAnalyticsNetworkClient::DoSessionReady(const std::string& Name) {
  if (OnSessionReady) OnSessionReady(this, Name);
}
void TCustomAnalyticsNetworkClient::DoSessionStartTimeout(const std::string& Name) {
  if (OnSessionStartTimeout) OnSessionStartTimeout(this, Name);
}
void TCustomAnalyticsNetworkClient::DoSessionInputDataResponse(const std::string& Name,
                                                               TAnalyticsSessionInputDataResponseCode ResponseCode,
                                                               TAnalyticsSessionError SessionErrorCode) {
  if (OnSessionInputDataResponse) OnSessionInputDataResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomAnalyticsNetworkClient::DoObjectsList(const std::string& Name, const TAnalyticsObjectsList& List) {
  if (OnObjectsList) OnObjectsList(this, Name, List);
}
void TCustomAnalyticsNetworkClient::DoCounterList(const std::string& Name, const TAnalyticsCounterList& List) {
  if (OnCounterList) OnCounterList(this, Name, List);
}
void TCustomAnalyticsNetworkClient::DoZoneList(const std::string& Name, const TAnalyticsZoneList& List) {
  if (OnZoneList) OnZoneList(this, Name, List);
}
void TCustomAnalyticsNetworkClient::DoEvent(const std::string& Name, const TAnalyticsEvent& Event) {
  if (OnEvent) OnEvent(this, Name, Event);
}

}  // namespace roamlens
