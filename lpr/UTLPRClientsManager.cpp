#include "UTLPRClientsManager.h"

#include <utility>

#include "UFuncoes.h"
#include "UText.h"
#include "UTicks.h"

namespace roamlens {

bool LPRCandidateBeatsBest(double BestLoad, double CandidateLoad) {
  if (BestLoad >= 95) return BestLoad > CandidateLoad + 10;
  if (BestLoad >= 80) return BestLoad > CandidateLoad + 20;
  return BestLoad > CandidateLoad + 30;
}

int32_t TLPRNetworkSessionList::Locate(const std::string& Address, int32_t Port) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TLPRNetworkSession* session = Object(i);
    if (session->Port == Port && AnsiSameText(session->Host, Address)) return i;
  }
  return -1;
}

TLPRClientsManager::TLPRClientsManager(std::string AName, TLPREngineType AEngineType,
                                       const TLPRConfigurationEngineData& AData, TSharedTimerEngine* Engine,
                                       TIntervalSource IntervalSource)
    : FName(std::move(AName)),
      FData(AData),
      FEngine(AEngineType),
      FTimerEngine(Engine),
      FIntervalSource(std::move(IntervalSource)),
      FRandom(std::random_device{}()) {
  FSessionManagementTimer = CreateSharedTimer(Engine);
  FSessionManagementTimer->SetOnTimer([this](TSharedTimer&) { HandleOnSessionManagementTimer(); });
  FSessionManagementTimer->SetInterval(NextInterval());
  FSessionManagementTimer->SetEnabled(true);
  FMoveCheckTimer = CreateSharedTimer(Engine);
  FMoveCheckTimer->SetInterval(static_cast<int32_t>(LPRPendingMoveTimeout));
  FMoveCheckTimer->SetOnTimer([this](TSharedTimer&) {
    FMoveCheckTimer->Stop();
    ManageSession(true);
  });
}

TLPRClientsManager::~TLPRClientsManager() {
  FCurrentServer = nullptr;
  FNewServer = nullptr;
  ReleaseSharedTimer(FMoveCheckTimer);
  ReleaseSharedTimer(FSessionManagementTimer);
  for (int32_t i = 0; i < FClients.Count(); ++i) AnswerPendingSingleFrames(FClients.Object(i));
  FClients.Clear();
}

int32_t TLPRClientsManager::NextInterval() {
  if (FIntervalSource) return FIntervalSource();
  std::uniform_int_distribution<int32_t> range(LPRSessionManagementMinInterval, LPRSessionManagementMaxInterval);
  return range(FRandom);
}

bool TLPRClientsManager::IsEligible(const TLPRNetworkSession* Session) {
  return Session->IsConnected() && Session->Initialized() && !Session->TemporaryDisabled();
}

void TLPRClientsManager::AddHost(const std::string& Address, int32_t Port, bool SSL, const std::string& APIKey) {
  if (FClients.Locate(Address, Port) >= 0) return;
  auto owned = std::make_unique<TLPRNetworkSession>(FName, FEngine, FData, FTimerEngine);
  TLPRNetworkSession* session = owned.get();
  session->OnInitialized = [this](TCustomLPRNetworkClient* s) { HandleOnInitialized(s); };
  session->OnTemporaryDisabledEnabled = [this](TCustomLPRNetworkClient* s) { HandleOnTemporaryDisabledEnabled(s); };
  session->OnDisconnected = [this](TCustomTelvarisProtocolClient* s) {
    HandleOnDisconnected(static_cast<TCustomLPRNetworkClient*>(s));
  };
  session->OnInputDataTimeout = [this](TCustomLPRNetworkClient* s) { HandleOnInputDataTimeout(s); };
  session->OnStatusChanged = [this](TCustomLPRNetworkClient*) { UpdateConnectionStatus(); };
  session->OnCreateSessionResponse = [this](TCustomLPRNetworkClient* s, const std::string&,
                                            TLPRCreateSessionResponseCode code, TLPRSessionError error) {
    HandleOnCreateSessionResponse(s, code, error);
  };
  session->OnSessionReady = [this](TCustomLPRNetworkClient* s, const std::string&) { HandleOnSessionReady(s); };
  session->OnLicensePlateData = [this](TCustomLPRNetworkClient* s, const std::string&,
                                       const TLPRLicensePlateData& data) { HandleOnLicensePlateData(s, data); };
  session->OnProcessSingleFrameResponse = [this](TCustomLPRNetworkClient* s, const std::string& name,
                                                 const TTUID& id, TLPRSessionError error,
                                                 const TLPRLicensePlateDataList* list) {
    HandleOnProcessSingleFrameResponse(s, name, id, error, list);
  };
  session->Host = Address;
  session->Port = Port;
  session->UseSSL = SSL;
  session->APIKey = APIKey;
  // Listed first: what the connection attempt reports finds the session among the others.
  FClients.Add(std::move(owned));
  session->Connect();
}

void TLPRClientsManager::RemoveHost(const std::string& Address, int32_t Port) {
  const int32_t index = FClients.Locate(Address, Port);
  if (index < 0) return;
  TLPRNetworkSession* session = FClients.Object(index);
  InvalidateServer(session, true);
  AnswerPendingSingleFrames(session);
  FClients.Delete(index);
  UpdateConnectionStatus();
  ManageSession(true);
}

void TLPRClientsManager::ClearHosts() {
  FCurrentServer = nullptr;
  FNewServer = nullptr;
  FNewServerTick = 0;
  FNewServerReady = false;
  StopMoveCheck();
  for (int32_t i = 0; i < FClients.Count(); ++i) AnswerPendingSingleFrames(FClients.Object(i));
  FClients.Clear();
  UpdateConnectionStatus();
  ManageSession(true);
}

void TLPRClientsManager::LPRInputVideoFrame(const TVideoFrame& VideoFrame) {
  if (FNewServer) {
    FNewServer->InputVideoFrame(VideoFrame);
    ExchangeServers();
  }
  if (FCurrentServer)
    FCurrentServer->InputVideoFrame(VideoFrame);
  else
    ++FLostFrames;
}

void TLPRClientsManager::LPRRecognizeLicensePlate() {
  if (FCurrentServer) FCurrentServer->RecognizeLicensePlate();
}

void TLPRClientsManager::LPRExternalSensorControl(TLPRExternalSensorAction Action) {
  if (FCurrentServer) FCurrentServer->ExternalSensorControl(Action);
}

void TLPRClientsManager::LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
  if (FCurrentServer)
    FCurrentServer->ProcessSingleFrame(RequestID, VideoFrame);
  else if (FOnProcessSingleFrameResponse)
    FOnProcessSingleFrameResponse(this, FName, RequestID, TLPRSessionError::lsNotInitialized, nullptr);
}

TLPRServerStatus TLPRClientsManager::GetCurrentServerStatus() const {
  TLPRServerStatus status;
  if (!FCurrentServer) return status;
  status.Address = FCurrentServer->Host;
  status.LostFramesLocal = FCurrentServer->LostFramesLocal();
  status.LostFramesServer = FCurrentServer->LostFramesServer();
  status.IgnoredFrames = FCurrentServer->IgnoredFrames();
  status.ProcessedFrames = FCurrentServer->ProcessedFrames();
  status.ErrorFrames = FCurrentServer->ErrorFrames();
  return status;
}

void TLPRClientsManager::UpdateConnectionStatus() {
  std::string status;
  for (int32_t i = 0; i < FClients.Count() && status.empty(); ++i) status = FClients.Object(i)->ConnectionStatus();
  if (status == FConnectionStatus) return;
  FConnectionStatus = std::move(status);
  if (FOnConnectionStatusChanged) FOnConnectionStatusChanged(this);
}

TLPRNetworkSession* TLPRClientsManager::GetBestServer() const {
  TLPRNetworkSession* best = FCurrentServer;
  for (int32_t i = 0; i < FClients.Count(); ++i) {
    TLPRNetworkSession* candidate = FClients.Object(i);
    if (candidate == best || !IsEligible(candidate)) continue;
    if (!best || LPRCandidateBeatsBest(best->ServerHealth().AverageGlobalCPUUsage,
                                       candidate->ServerHealth().AverageGlobalCPUUsage))
      best = candidate;
  }
  return best;
}

void TLPRClientsManager::ManageSession(bool CanChangeToBestServer) {
  if (FNewServer && GetTicksElapsed(FNewServerTick) >= LPRPendingMoveTimeout) InvalidateServer(FNewServer, true);
  TLPRNetworkSession* best = GetBestServer();
  if (!best) return;
  if (best == FCurrentServer) return;
  if (FNewServer) {
    // Still within its time: look again when it runs out.
    StartMoveCheck();
    return;
  }
  if (!CanChangeToBestServer && FCurrentServer && IsEligible(FCurrentServer)) return;
  FNewServer = best;
  FNewServerTick = GetTickCount();
  FNewServerReady = false;
  StartMoveCheck();
  best->CreateSession();
}

void TLPRClientsManager::StartMoveCheck() {
  // Enabling a running timer would not restart its interval.
  FMoveCheckTimer->Stop();
  const uint32_t elapsed = FNewServer ? GetTicksElapsed(FNewServerTick) : 0;
  const uint32_t left = elapsed < LPRPendingMoveTimeout ? LPRPendingMoveTimeout - elapsed : 1;
  FMoveCheckTimer->SetInterval(static_cast<int32_t>(left));
  FMoveCheckTimer->Start();
}

void TLPRClientsManager::StopMoveCheck() { FMoveCheckTimer->Stop(); }

void TLPRClientsManager::ExchangeServers() {
  if (!FNewServerReady) return;
  TLPRNetworkSession* old = FCurrentServer;
  if (old) {
    old->DeleteSession();
    AnswerPendingSingleFrames(old);
  }
  FCurrentServer = FNewServer;
  FNewServer = nullptr;
  FNewServerTick = 0;
  FNewServerReady = false;
  StopMoveCheck();
  if (FOnServerChanged) FOnServerChanged(this);
}

void TLPRClientsManager::InvalidateServer(TLPRNetworkSession* Server, bool TemporaryDisable) {
  if (Server == FCurrentServer) {
    FCurrentServer = nullptr;
    AnswerPendingSingleFrames(Server);
    if (FOnServerChanged) FOnServerChanged(this);
  } else if (Server == FNewServer) {
    FNewServer = nullptr;
    FNewServerTick = 0;
    FNewServerReady = false;
    StopMoveCheck();
  }
  Server->SetTemporaryDisabled(TemporaryDisable || Server->TemporaryDisabled());
}

void TLPRClientsManager::AnswerPendingSingleFrames(TLPRNetworkSession* Session) {
  // No answer that comes from this session any more is passed on: whoever waits is answered now.
  for (const TTUID& id : Session->TakePendingSingleFrames())
    if (FOnProcessSingleFrameResponse)
      FOnProcessSingleFrameResponse(this, FName, id, TLPRSessionError::lsNotInitialized, nullptr);
}

void TLPRClientsManager::HandleOnSessionManagementTimer() {
  ManageSession(true);
  FSessionManagementTimer->SetInterval(NextInterval());
}

void TLPRClientsManager::HandleOnInitialized(TCustomLPRNetworkClient*) { ManageSession(false); }

void TLPRClientsManager::HandleOnTemporaryDisabledEnabled(TCustomLPRNetworkClient*) { ManageSession(true); }

void TLPRClientsManager::HandleOnDisconnected(TCustomLPRNetworkClient* Sender) {
  if (Sender != FCurrentServer && Sender != FNewServer) return;
  InvalidateServer(static_cast<TLPRNetworkSession*>(Sender), true);
  ManageSession(true);
}

void TLPRClientsManager::HandleOnInputDataTimeout(TCustomLPRNetworkClient* Sender) {
  InvalidateServer(static_cast<TLPRNetworkSession*>(Sender), true);
  ManageSession(true);
}

void TLPRClientsManager::HandleOnCreateSessionResponse(TCustomLPRNetworkClient* Sender,
                                                       TLPRCreateSessionResponseCode ResponseCode,
                                                       TLPRSessionError SessionErrorCode) {
  auto* session = static_cast<TLPRNetworkSession*>(Sender);
  if (session != FCurrentServer && session != FNewServer) {
    session->DeleteSession();
    return;
  }
  if (ResponseCode != TLPRCreateSessionResponseCode::crcOK || SessionErrorCode != TLPRSessionError::lsOK) {
    InvalidateServer(session, true);
    ManageSession(true);
  }
}

void TLPRClientsManager::HandleOnSessionReady(TCustomLPRNetworkClient* Sender) {
  auto* session = static_cast<TLPRNetworkSession*>(Sender);
  if (session == FNewServer) {
    FNewServerReady = true;
    ExchangeServers();
  } else if (session != FCurrentServer) {
    session->DeleteSession();
  }
  // A ready report from the current server itself only confirms the session it already has.
}

void TLPRClientsManager::HandleOnLicensePlateData(TCustomLPRNetworkClient* Sender, const TLPRLicensePlateData& Data) {
  if (Sender == FCurrentServer && FCurrentServer && FOnLicensePlateData) FOnLicensePlateData(this, FName, Data);
}

void TLPRClientsManager::HandleOnProcessSingleFrameResponse(TCustomLPRNetworkClient* Sender, const std::string& Name,
                                                            const TTUID& RequestID, TLPRSessionError ErrorCode,
                                                            const TLPRLicensePlateDataList* PlateList) {
  if (Sender == FCurrentServer && FCurrentServer && FOnProcessSingleFrameResponse)
    FOnProcessSingleFrameResponse(this, Name, RequestID, ErrorCode, PlateList);
}

}  // namespace roamlens
