#include "UTLPRNetworkClient.h"

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UText.h"
#include "UTicks.h"
#include "UVersion.h"

namespace roamlens {

const char* const SLPRLoginSeparatorNotConfigured = "Login separator not configured";

namespace {
TBytes FrameBytes(const TVideoFrame& Frame) {
  if (!Frame.Data || Frame.Len <= 0) return TBytes();
  const auto* bytes = static_cast<const uint8_t*>(Frame.Data);
  return TBytes(bytes, bytes + Frame.Len);
}
}  // namespace

TCustomLPRNetworkClient::TCustomLPRNetworkClient(TSharedTimerEngine* Engine)
    : FSeparator(ReadLPRLoginSeparator()),
      FLastHealthTick(GetTickCount()),
      FTemporaryDisabledTimer(CreateSharedTimer(Engine)),
      FReconnectTimer(CreateSharedTimer(Engine)),
      FHealthTimer(CreateSharedTimer(Engine)) {
  FTemporaryDisabledTimer->SetInterval(LPRTemporaryDisablePeriod);
  FTemporaryDisabledTimer->SetOnTimer([this](TSharedTimer&) {
    FTemporaryDisabled = false;
    FTemporaryDisabledTimer->SetEnabled(false);
    DoTemporaryDisabledEnabled();
  });
  FReconnectTimer->SetInterval(LPRReconnectDelay);
  FReconnectTimer->SetOnTimer([this](TSharedTimer&) {
    FReconnectTimer->SetEnabled(false);
    if (!IsConnected()) Connect();
  });
  FHealthTimer->SetInterval(LPRHealthPollInterval);
  FHealthTimer->SetOnTimer([this](TSharedTimer&) { HealthTick(); });
}

TCustomLPRNetworkClient::~TCustomLPRNetworkClient() {
  FFreeing = true;
  ReleaseSharedTimer(FHealthTimer);
  ReleaseSharedTimer(FReconnectTimer);
  ReleaseSharedTimer(FTemporaryDisabledTimer);
}

void TCustomLPRNetworkClient::SetTemporaryDisabled(bool Value) {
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

void TCustomLPRNetworkClient::Connect() {
  // Without the separator every login would fail: the client stays away and says why.
  if (!LoginSeparatorConfigured()) return;
  FInitialized = false;
  TCustomTelvarisProtocolClient::Connect();
}

void TCustomLPRNetworkClient::Disconnect() {
  FReconnectTimer->SetEnabled(false);
  TCustomTelvarisProtocolClient::Disconnect();
}

void TCustomLPRNetworkClient::ScheduleReconnect() {
  if (FFreeing) return;
  FReconnectTimer->SetInterval(LPRReconnectDelay);
  FReconnectTimer->SetEnabled(true);
}

void TCustomLPRNetworkClient::HealthTick() {
  if (GetTicksElapsed(FLastHealthTick) > LPRHealthTimeout) {
    // Off first: while a connect hangs the tick must not restart the reconnect delay again and again.
    FHealthTimer->SetEnabled(false);
    Disconnect();
    ScheduleReconnect();
    return;
  }
  if (FLoggedIn) SendCommCommand(TCommCommandLPRGetServerHealth::ClassRef());
}

void TCustomLPRNetworkClient::DoConnecting() {
  // A server that accepts and then never logs the client in counts as silent from here on.
  FLoggedIn = false;
  FLastHealthTick = GetTickCount();
  FHealthTimer->SetEnabled(true);
  TCustomTelvarisProtocolClient::DoConnecting();
}

void TCustomLPRNetworkClient::DoConnected() {
  FLastHealthTick = GetTickCount();
  TCustomTelvarisProtocolClient::DoConnected();
}

void TCustomLPRNetworkClient::DoDisconnected() {
  FHealthTimer->SetEnabled(false);
  FLoggedIn = false;
  TCustomTelvarisProtocolClient::DoDisconnected();
  ScheduleReconnect();
}

void TCustomLPRNetworkClient::LoginRequired(const TCommCommandLPRLoginRequired& Command) {
  if (AnsiCompareText(Command.Version, GetVersionBanner()) != 0) {
    Disconnect();
    return;
  }
  FServerNonce = Command.NOnce;
  const std::string cnonce = GenerateNonce();
  TCommCommandLPRLogin login(false, "", cnonce, LPRLoginAuth(APIKey, FSeparator, FServerNonce, cnonce),
                             GetVersionBanner());
  SendCommCommand(login);
}

void TCustomLPRNetworkClient::LoginAnswered(const TCommCommandLPRLoginResponse& Command) {
  // A server that says no is left at once; one that does not say is taken at its word.
  if (Command.OKGiven && !Command.OK) {
    FHealthTimer->SetEnabled(false);
    Disconnect();
    return;
  }
  FLoggedIn = true;
  SendCommCommand(TCommCommandLPRGetServerHealth::ClassRef());
  FHealthTimer->SetEnabled(true);
}

bool TCustomLPRNetworkClient::HandleCommCommand(TCommCommand& Command) {
  if (dynamic_cast<TCommCommandLPRPing*>(&Command)) {
    SendCommCommand(TCommCommandLPRPong::ClassRef());
  } else if (auto* health = dynamic_cast<TCommCommandLPRServerHealth*>(&Command)) {
    FLastHealthTick = GetTickCount();
    FServerHealth = health->ServerHealth;
    if (!FInitialized) {
      FInitialized = true;
      DoInitialized();
    }
  } else if (auto* required = dynamic_cast<TCommCommandLPRLoginRequired*>(&Command)) {
    LoginRequired(*required);
  } else if (auto* answer = dynamic_cast<TCommCommandLPRLoginResponse*>(&Command)) {
    LoginAnswered(*answer);
  } else if (auto* created = dynamic_cast<TCommCommandLPRCreateSessionResponse*>(&Command)) {
    DoCreateSessionResponse(created->Name, created->ResponseCode, created->SessionErrorCode);
  } else if (auto* deleted = dynamic_cast<TCommCommandLPRDeleteSessionResponse*>(&Command)) {
    DoDeleteSessionResponse(deleted->Name, deleted->OK);
  } else if (auto* cleared = dynamic_cast<TCommCommandLPRClearSessionsResponse*>(&Command)) {
    DoClearSessionsResponse(cleared->OK);
  } else if (auto* ready = dynamic_cast<TCommCommandLPRSessionReady*>(&Command)) {
    DoSessionReady(ready->Name);
  } else if (auto* input = dynamic_cast<TCommCommandLPRSessionInputDataResponse*>(&Command)) {
    DoSessionInputDataResponse(input->Name, input->ResponseCode, input->SessionErrorCode);
  } else if (auto* plate = dynamic_cast<TCommCommandLPRLicensePlateData*>(&Command)) {
    // A frame whose record did not load carries no plate to report.
    if (plate->Data) DoLicensePlateData(plate->Name, *plate->Data);
  } else if (auto* single = dynamic_cast<TCommCommandLPRProcessSingleFrameResponse*>(&Command)) {
    DoProcessSingleFrameResponse(single->Name, single->RequestID, single->ErrorCode, single->PlateList.get());
  } else {
    return false;
  }
  return true;
}

void TCustomLPRNetworkClient::CreateLPRSession(const std::string& Name, TLPREngineType EngineType,
                                               const TLPRConfigurationEngineData& Data) {
  TCommCommandLPRCreateSession command(Name, EngineType, Data);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::DeleteLPRSession(const std::string& Name) {
  TCommCommandLPRDeleteSession command(Name);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::ClearLPRSessions() { SendCommCommand(TCommCommandLPRClearSessions::ClassRef()); }

void TCustomLPRNetworkClient::LPRSessionInputVideoFrame(const std::string& Name, const TVideoFrame& VideoFrame) {
  TCommCommandLPRSessionInputData command(Name, VideoFrame.Timestamp.Value(), VideoFrame.FrameType,
                                          FrameBytes(VideoFrame));
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::LPRSessionRecognizeLicensePlate(const std::string& Name) {
  TCommCommandLPRSessionRecognizeLicensePlate command(Name);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::LPRSessionExtenalSensorControl(const std::string& Name,
                                                             TLPRExternalSensorAction Action) {
  TCommCommandLPRSessionExternalSensorControl command(Name, Action);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::LPRSessionProcessSingleFrame(const std::string& Name, const TTUID& RequestID,
                                                           const TVideoFrame& VideoFrame) {
  TCommCommandLPRSessionProcessSingleFrame command(Name, RequestID, VideoFrame.Timestamp.Value(),
                                                   VideoFrame.FrameType, FrameBytes(VideoFrame));
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::DoInitialized() {
  if (OnInitialized) OnInitialized(this);
}
void TCustomLPRNetworkClient::DoTemporaryDisabled() {
  if (OnTemporaryDisabled) OnTemporaryDisabled(this);
}
void TCustomLPRNetworkClient::DoTemporaryDisabledEnabled() {
  if (OnTemporaryDisabledEnabled) OnTemporaryDisabledEnabled(this);
}
void TCustomLPRNetworkClient::DoCreateSessionResponse(const std::string& Name,
                                                      TLPRCreateSessionResponseCode ResponseCode,
                                                      TLPRSessionError SessionErrorCode) {
  if (OnCreateSessionResponse) OnCreateSessionResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomLPRNetworkClient::DoDeleteSessionResponse(const std::string& Name, bool OK) {
  if (OnDeleteSessionResponse) OnDeleteSessionResponse(this, Name, OK);
}
void TCustomLPRNetworkClient::DoClearSessionsResponse(bool OK) {
  if (OnClearSessionsResponse) OnClearSessionsResponse(this, OK);
}
void TCustomLPRNetworkClient::DoSessionReady(const std::string& Name) {
  if (OnSessionReady) OnSessionReady(this, Name);
}
void TCustomLPRNetworkClient::DoSessionInputDataResponse(const std::string& Name,
                                                         TLPRSessionInputDataResponseCode ResponseCode,
                                                         TLPRSessionError SessionErrorCode) {
  if (OnSessionInputDataResponse) OnSessionInputDataResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomLPRNetworkClient::DoLicensePlateData(const std::string& Name, const TLPRLicensePlateData& Data) {
  if (OnLicensePlateData) OnLicensePlateData(this, Name, Data);
}
void TCustomLPRNetworkClient::DoProcessSingleFrameResponse(const std::string& Name, const TTUID& RequestID,
                                                           TLPRSessionError ErrorCode,
                                                           const TLPRLicensePlateDataList* PlateList) {
  if (OnProcessSingleFrameResponse) OnProcessSingleFrameResponse(this, Name, RequestID, ErrorCode, PlateList);
}

}  // namespace roamlens
