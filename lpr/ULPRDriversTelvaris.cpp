#include "ULPRDriversTelvaris.h"

#include <vector>

#include "UTraducao.h"

namespace roamlens {

const char* const KMsgErrorCreatingConfigurationData = "Error creating configuration data";

TDeviceDriverClass TLPRDriverTelvaris1::ClassRef() {
  static const TDeviceDriverClassInfo info{ClassName,
                                           TLPRDriver::ClassRef(),
                                           []() -> std::unique_ptr<TDeviceDriver> { return nullptr; },
                                           &TLPRDriverTelvaris1::SupportsCoordinates,
                                           &TLPRDriverTelvaris1::GetExtraConnectionPorts,
                                           &TLPRDriverTelvaris1::GetExtraParameters};
  return &info;
}

namespace {
TLPRConnectionData ClearedConnectionData() {
  TLPRConnectionData data;
  data.Clear();
  return data;
}
}  // namespace

TLPRDriverTelvaris1::TLPRDriverTelvaris1(const TLPRConfigurationData& AConfigurationData, TSharedTimerEngine* Engine)
    : TLPRDriver(ClearedConnectionData()) {
  const TLPRConfigurationServerData& server = AConfigurationData.ServerData;
  FEngineData = TLPRConfigurationEngineData::Create(server.Engine);
  if (!FEngineData) throw Exception(KMsgErrorCreatingConfigurationData);
  FEngineData->Deserialize(AConfigurationData.EngineData);
  FInputBuffer = std::make_unique<TMediaFrameBuffer>();
  FWorkBuffer = std::make_unique<TMediaFrameBuffer>();
  FClient = std::make_unique<TLPRClient>(AConfigurationData.Name, server.Engine, *FEngineData, Engine);
  FClient->SetNetwork(server.Network);
  FClient->SSL = server.UseSSL;
  FClient->SetAPIKey(server.APIKey);
  FClient->OnServerChanged = [this](TLPRClient*) { HandleServerChanged(); };
  FClient->OnConnectionStatusChanged = [this](TLPRClient*) { HandleConnectionStatusChanged(); };
  FClient->OnLicensePlateData = [this](TLPRClient*, const std::string&, const TLPRLicensePlateData& Data) {
    if (OnLPRLicensePlateData) OnLPRLicensePlateData(this, Data);
  };
  FClient->OnProcessSingleFrameResponse = [this](TLPRClient*, const std::string&, const TTUID& RequestID,
                                                 TLPRSessionError ErrorCode, const TLPRLicensePlateDataList* PlateList) {
    if (OnLPRProcessSingleFrameResponse) OnLPRProcessSingleFrameResponse(this, RequestID, ErrorCode, PlateList);
  };
  FExecutor = std::make_unique<TDeferredExecute>();
}

TLPRDriverTelvaris1::~TLPRDriverTelvaris1() {
  FExecutor.reset();
  FClient.reset();
  FWorkBuffer.reset();
  FInputBuffer.reset();
  FEngineData.reset();
}

void TLPRDriverTelvaris1::Start() {
  bool changed;
  {
    std::lock_guard guard(DriverLock());
    TLPRDriver::Start();
    changed = SetStatusLocked(LPRDriverStatus::Connection, GetTranslatedText("IDS_209015"));
    FState = LPRDriverState::SearchingServer;
  }
  // Queued once the state says so: a server found at once is not ignored as if still stopped.
  FExecutor->Execute([this] { FClient->SetActive(true); });
  if (changed) DoStatusChanged();
}

void TLPRDriverTelvaris1::Stop() {
  FExecutor->Execute([this] { FClient->SetActive(false); });
  bool changed;
  {
    std::lock_guard guard(DriverLock());
    FState = LPRDriverState::Stopped;
    SetStartedLocked(false);
    changed = SetStatusLocked(LPRDriverStatus::Idle, "");
  }
  if (changed) DoStatusChanged();
}

void TLPRDriverTelvaris1::InputVideoFrame(const TVideoFrame& VideoFrame) {
  if (!FInputBuffer->AddFrame(TMediaFrame::Create(VideoFrame))) return;
  FExecutor->Execute([this] { DrainInput(); });
}

void TLPRDriverTelvaris1::LPRRecognizeLicensePlate() {
  FExecutor->Execute([this] { FClient->LPRRecognizeLicensePlate(); });
}

void TLPRDriverTelvaris1::LPRExternalSensorControl(TLPRExternalSensorAction Action) {
  FExecutor->Execute([this, Action] { FClient->LPRExternalSensorControl(Action); });
}

void TLPRDriverTelvaris1::LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
  std::vector<uint8_t> copy;
  if (VideoFrame.Data != nullptr && VideoFrame.Len > 0) {
    const auto* bytes = static_cast<const uint8_t*>(VideoFrame.Data);
    copy.assign(bytes, bytes + VideoFrame.Len);
  }
  FExecutor->Execute([this, RequestID, VideoFrame, copy = std::move(copy)] {
    TVideoFrame frame = VideoFrame;
    frame.Data = copy.empty() ? nullptr : copy.data();
    frame.Len = static_cast<int32_t>(copy.size());
    FClient->LPRProcessSingleFrame(RequestID, frame);
  });
}

TLPRServerStatus TLPRDriverTelvaris1::GetOperationStatus() {
  TLPRServerStatus status;
  FExecutor->Execute([this, &status] { status = FClient->GetOperationStatus(); }, TExecuteType::etSend);
  return status;
}

int32_t TLPRDriverTelvaris1::GetLostFramesCount() {
  int32_t count = 0;
  FExecutor->Execute([this, &count] { count = FClient->GetLostFramesCount(); }, TExecuteType::etSend);
  return count;
}

bool TLPRDriverTelvaris1::TimedOut() {
  std::lock_guard guard(DriverLock());
  return FState == LPRDriverState::SearchingServer;
}

uint8_t TLPRDriverTelvaris1::State() const {
  std::lock_guard guard(DriverLock());
  return FState;
}

void TLPRDriverTelvaris1::HandleServerChanged() {
  const bool processing = !FClient->GetOperationStatus().Address.empty();
  bool changed = false;
  {
    std::lock_guard guard(DriverLock());
    // A change that comes after Stop finds nothing to report.
    if (FState == LPRDriverState::Stopped) return;
    if (processing) {
      changed = SetStatusLocked(LPRDriverStatus::Data, GetTranslatedText("IDS_209016"));
      FState = LPRDriverState::Processing;
    } else {
      changed = SetStatusLocked(LPRDriverStatus::Connection, SearchingMessage());
      FState = LPRDriverState::SearchingServer;
    }
  }
  if (changed) DoStatusChanged();
}

std::string TLPRDriverTelvaris1::SearchingMessage() const {
  // What keeps the servers from being reached says more than that one is looked for.
  const std::string& blocked = FClient->ConnectionStatus();
  return blocked.empty() ? GetTranslatedText("IDS_209015") : blocked;
}

void TLPRDriverTelvaris1::HandleConnectionStatusChanged() {
  const std::string message = SearchingMessage();
  bool changed = false;
  {
    std::lock_guard guard(DriverLock());
    // Only the search is told about: a processing or stopped driver keeps its status.
    if (FState != LPRDriverState::SearchingServer) return;
    changed = SetStatusLocked(LPRDriverStatus::Connection, message);
  }
  if (changed) DoStatusChanged();
}

void TLPRDriverTelvaris1::DrainInput() {
  // The input lock is held only for the copy: frames keep coming while this thread forwards.
  {
    std::lock_guard guard(*FInputBuffer);
    FWorkBuffer->Assign(*FInputBuffer);
    FInputBuffer->DeleteAllFrames();
  }
  std::lock_guard guard(*FWorkBuffer);
  TMediaFrameList frames;
  FWorkBuffer->GetFrames(frames);
  for (const TMediaFrame& media : frames) {
    TVideoFrame frame;
    if (media.ToVideoFrame(frame)) FClient->LPRInputVideoFrame(frame);
  }
  FWorkBuffer->DeleteAllFrames();
}

}  // namespace roamlens
