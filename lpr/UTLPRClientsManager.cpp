/*
 * Turns each server address into one TLPRNetworkSession that carries the manager's name, engine
 * type and data, then hands it to the base class. Its events are wired so results reach this
 * manager's events only while that session is CurrentServer. Frames go out through FeedServers,
 * while recognize, sensor and single-frame requests go to the current server alone. When a server
 * leaves, its waiting single-frame requests are answered with lsNotInitialized.
 */
#include "UTLPRClientsManager.h"

#include <memory>
#include <utility>

namespace roamlens {

TLPRClientsManager::TLPRClientsManager(std::string AName, TLPREngineType AEngineType,
                                       const TLPRConfigurationEngineData& AData, TSharedTimerEngine* Engine,
                                       TIntervalSource IntervalSource)
    : TProcessingClientsManager(Engine, std::move(IntervalSource), LPRPendingMoveTimeout),
      FName(std::move(AName)),
      FData(AData),
      FEngine(AEngineType) {}

// Sessions are dropped while this manager, whose handlers they call, still exists.
TLPRClientsManager::~TLPRClientsManager() { DropSessions(); }

void TLPRClientsManager::AddHost(const std::string& Address, int32_t Port, bool SSL, const std::string& APIKey) {
  // An address and port that are already present are ignored, so a repeated announcement keeps the
  // existing session and its API key.
  if (Clients().Locate(Address, Port) >= 0) return;
  auto session = std::make_unique<TLPRNetworkSession>(FName, FEngine, FData, TimerEngine());
  session->APIKey = APIKey;
  session->OnLicensePlateData =
      FromSession([this](TLPRNetworkSession* Sender, const std::string&, const TLPRLicensePlateData& Data) {
        // A plate is reported under the manager's FName, whatever name the session gave.
        if (Sender == CurrentServer() && FOnLicensePlateData) FOnLicensePlateData(this, FName, Data);
      });
  session->OnProcessSingleFrameResponse =
      FromSession([this](TLPRNetworkSession* Sender, const std::string& Name, const TTUID& RequestID,
                         TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList) {
        if (Sender == CurrentServer() && FOnProcessSingleFrameResponse)
          FOnProcessSingleFrameResponse(this, Name, RequestID, ErrorCode, PlateList);
      });
  AddSession(std::move(session), Address, Port, SSL);
}

void TLPRClientsManager::LPRInputVideoFrame(const TVideoFrame& VideoFrame) {
  FeedServers([&](TLPRNetworkSession& Server) { Server.InputVideoFrame(VideoFrame); });
}

void TLPRClientsManager::LPRRecognizeLicensePlate() {
  if (CurrentServer()) CurrentServer()->RecognizeLicensePlate();
}

void TLPRClientsManager::LPRExternalSensorControl(TLPRExternalSensorAction Action) {
  if (CurrentServer()) CurrentServer()->ExternalSensorControl(Action);
}

void TLPRClientsManager::LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
  // Without a current server the caller is answered at once with lsNotInitialized and no plate
  // list, instead of waiting for a reply that cannot come.
  if (CurrentServer())
    CurrentServer()->ProcessSingleFrame(RequestID, VideoFrame);
  else if (FOnProcessSingleFrameResponse)
    FOnProcessSingleFrameResponse(this, FName, RequestID, TLPRSessionError::lsNotInitialized, nullptr);
}

TLPRServerStatus TLPRClientsManager::GetCurrentServerStatus() const {
  TLPRServerStatus status;
  const TLPRNetworkSession* current = CurrentServer();
  // With no current server the status is returned as default-constructed.
  if (!current) return status;
  status.Address = current->Host;
  status.LostFramesLocal = current->LostFramesLocal();
  status.LostFramesServer = current->LostFramesServer();
  status.IgnoredFrames = current->IgnoredFrames();
  status.ProcessedFrames = current->ProcessedFrames();
  status.ErrorFrames = current->ErrorFrames();
  return status;
}

void TLPRClientsManager::DoServerChanged() {
  if (FOnServerChanged) FOnServerChanged(this);
}

void TLPRClientsManager::DoConnectionStatusChanged() {
  if (FOnConnectionStatusChanged) FOnConnectionStatusChanged(this);
}

// TakePendingSingleFrames empties the session's list, so a later reset of that session does not
// answer the same requests a second time.
void TLPRClientsManager::ServerLeaving(TLPRNetworkSession* Server) {
  // No answer that comes from this session any more is passed on: whoever waits is answered now.
  for (const TTUID& id : Server->TakePendingSingleFrames())
    if (FOnProcessSingleFrameResponse)
      FOnProcessSingleFrameResponse(this, FName, id, TLPRSessionError::lsNotInitialized, nullptr);
}

}  // namespace roamlens
