/*
 * Keeps one server-side recognition session in step with its connection. A successful creation
 * reply sets SessionCreated, and a connect, a disconnect or a confirmed deletion or clearing
 * resets the session state, the counters and the waiting single-frame requests. Frames and control
 * items share one queue, and each posted send step hands over at most one frame. A timer is armed
 * at each frame sent and stopped at each input reply; it calls Connect when the server stays
 * silent.
 */
#include "UTLPRNetworkSession.h"

#include <utility>

#include "UTypes.h"

namespace roamlens {

TLPRNetworkSession::TLPRNetworkSession(std::string AName, TLPREngineType AEngineType,
                                       const TLPRConfigurationEngineData& AData, TSharedTimerEngine* Engine)
    : TCustomLPRNetworkClient(Engine),
      Name(std::move(AName)),
      EngineType(AEngineType),
      Data(AData),
      FInputTimeoutTimer(CreateSharedTimer(Engine)),
      FExecutor(std::make_unique<TDeferredExecute>()) {
  FInputTimeoutTimer->SetInterval(LPRInputDataTimeout);
  // Fires only when no input reply stopped it within 10000 ms of the last frame sent. It disables
  // itself first, so one silence raises one OnInputDataTimeout before the reconnect.
  FInputTimeoutTimer->SetOnTimer([this](TSharedTimer&) {
    FInputTimeoutTimer->SetEnabled(false);
    if (OnInputDataTimeout) OnInputDataTimeout(this);
    Connect();
  });
}

TLPRNetworkSession::~TLPRNetworkSession() {
  // The executor goes before the timer is released, because a posted SendStep uses the timer.
  FExecutor.reset();
  ReleaseSharedTimer(FInputTimeoutTimer);
}

void TLPRNetworkSession::ResetSession() {
  // The next session starts with zero counters and must again begin at an init frame.
  FSessionCreated = false;
  FGotInitFrame = false;
  FLostFramesLocal = 0;
  FLostFramesServer = 0;
  FIgnoredFrames = 0;
  FProcessedFrames = 0;
  FErrorFrames = 0;
  FInputTimeoutTimer->SetEnabled(false);
  AnswerPendingSingleFrames();
}

void TLPRNetworkSession::AnswerPendingSingleFrames() {
  // No answer can come for a session that is gone: every caller still waiting is answered here.
  std::vector<TTUID> pending = std::move(FPendingSingleFrames);
  // A moved-from vector is valid but not known to be empty, so it is cleared before any new
  // request can be added.
  FPendingSingleFrames.clear();
  for (const TTUID& id : pending)
    TCustomLPRNetworkClient::DoProcessSingleFrameResponse(Name, id, TLPRSessionError::lsNotInitialized, nullptr);
}

void TLPRNetworkSession::CreateSession() {
  // SessionCreated turns true only in DoCreateSessionResponse, so a second call made before the
  // reply sends a second creation request.
  if (FSessionCreated) return;
  CreateLPRSession(Name, EngineType, Data);
  FInputTimeoutTimer->SetEnabled(false);
}

void TLPRNetworkSession::DeleteSession() {
  if (FSessionCreated) DeleteLPRSession(Name);
}

void TLPRNetworkSession::QueueItem(const TMediaFrame& Item) {
  FSendQueue.AddFrame(Item);
  SendBufferedFrame(false);
}

void TLPRNetworkSession::QueueControl(int32_t Code) {
  TMediaFrame item;
  // Control requests ride the queue as metadata items with the code in RawFrameType, so they reach
  // the server in order with the frames around them.
  item.MediaKind = TMediaKind::mkMetadata;
  item.RawFrameType = Code;
  QueueItem(item);
}

void TLPRNetworkSession::SendControl(int32_t Code) {
  switch (Code) {
    case LPRControlRecognizePlate: LPRSessionRecognizeLicensePlate(Name); break;
    case LPRControlSensorInstant: LPRSessionExtenalSensorControl(Name, TLPRExternalSensorAction::lpesInstant); break;
    case LPRControlSensorStart: LPRSessionExtenalSensorControl(Name, TLPRExternalSensorAction::lpesStart); break;
    case LPRControlSensorStop: LPRSessionExtenalSensorControl(Name, TLPRExternalSensorAction::lpesStop); break;
    default: break;
  }
}

void TLPRNetworkSession::DiscardQueue() {
  // Control items are picked out and sent directly, so dropping the backlog loses only frames.
  std::vector<int32_t> controls;
  {
    std::lock_guard guard(FSendQueue);
    TMediaFrameList items;
    FSendQueue.GetFrames(items);
    for (const TMediaFrame& item : items)
      if (item.MediaKind == TMediaKind::mkMetadata) controls.push_back(item.RawFrameType);
    FSendQueue.DeleteAllFrames();
  }
  for (int32_t code : controls) SendControl(code);
}

void TLPRNetworkSession::InputVideoFrame(const TVideoFrame& VideoFrame) {
  if (!FSessionCreated) {
    ++FIgnoredFrames;
    return;
  }
  const bool init = IsInitFrameType(VideoFrame.FrameType);
  // When an init frame arrives and the queue's SecondsCount exceeds 2, the backlog is dropped and
  // counted as lost locally. For example, 75 queued items add 75 to LostFramesLocal, and sending
  // resumes at this init frame.
  if (init && FSendQueue.SecondsCount() > 2) {
    FLostFramesLocal += FSendQueue.GetCount();
    DiscardQueue();
  }
  // Until the first init frame after a reset, other frames are counted as ignored, so what the
  // server receives starts at an init frame.
  if (!FGotInitFrame && !init) {
    ++FIgnoredFrames;
    return;
  }
  FGotInitFrame = true;
  TMediaFrame item;
  item.Data = VideoFrame.Data;
  item.Len = VideoFrame.Len;
  item.Timestamp = VideoFrame.Timestamp;
  item.MediaKind = TMediaKind::mkVideo;
  item.RawFrameType = VideoFrame.FrameType;
  QueueItem(item);
}

void TLPRNetworkSession::RecognizeLicensePlate() {
  if (FSessionCreated) QueueControl(LPRControlRecognizePlate);
}

void TLPRNetworkSession::ExternalSensorControl(TLPRExternalSensorAction Action) {
  if (!FSessionCreated) return;
  switch (Action) {
    case TLPRExternalSensorAction::lpesInstant: QueueControl(LPRControlSensorInstant); break;
    case TLPRExternalSensorAction::lpesStart: QueueControl(LPRControlSensorStart); break;
    case TLPRExternalSensorAction::lpesStop: QueueControl(LPRControlSensorStop); break;
  }
}

void TLPRNetworkSession::ProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
  if (!FSessionCreated) {
    TCustomLPRNetworkClient::DoProcessSingleFrameResponse(Name, RequestID, TLPRSessionError::lsNotInitialized,
                                                          nullptr);
    return;
  }
  // The ID is recorded before sending, so a reset or ServerLeaving still answers it if no reply
  // comes.
  FPendingSingleFrames.push_back(RequestID);
  LPRSessionProcessSingleFrame(Name, RequestID, VideoFrame);
}

void TLPRNetworkSession::SendBufferedFrame(bool Force) {
  FExecutor->Execute([this, Force] { SendStep(Force); }, TExecuteType::etPost);
}

void TLPRNetworkSession::SendStep(bool Force) {
  // Without a connection the socket would swallow the item unsent: it stays queued instead.
  if (!IsConnected()) return;
  for (;;) {
    TMediaFrame item;
    if (!FSendQueue.GetFrame(item, &FPayloadBuffer, false)) return;
    if (item.MediaKind == TMediaKind::mkMetadata) {
      SendControl(item.RawFrameType);
      FSendQueue.DeleteOneFrame();
      continue;
    }
    if (item.MediaKind == TMediaKind::mkAudio) {
      FSendQueue.DeleteOneFrame();
      continue;
    }
    // A report of data sent lets one frame past what the socket still holds, not one per step that
    // runs after it: a frame handed over since then keeps the next one queued until its own report.
    if (HasPendingSendData() && (!Force || FFrameUnreported)) return;
    FInputTimeoutTimer->SetEnabled(false);
    FInputTimeoutTimer->SetEnabled(true);
    TVideoFrame frame;
    frame.Data = item.Data;
    frame.Len = item.Len;
    frame.Timestamp = item.Timestamp;
    frame.FrameType = static_cast<TVideoFrameType>(item.RawFrameType);
    LPRSessionInputVideoFrame(Name, frame);
    FFrameUnreported = true;
    FSendQueue.DeleteOneFrame();
    return;
  }
}

void TLPRNetworkSession::DoConnected() {
  FFrameUnreported = false;
  ResetSession();
  TCustomLPRNetworkClient::DoConnected();
}

void TLPRNetworkSession::DoDisconnected() {
  ResetSession();
  TCustomLPRNetworkClient::DoDisconnected();
}

void TLPRNetworkSession::DoDataSent() {
  FFrameUnreported = false;
  // The flag is cleared before the forced step is posted, so that step can send one frame past
  // what the socket still holds.
  SendBufferedFrame(true);
  TCustomLPRNetworkClient::DoDataSent();
}

void TLPRNetworkSession::DoTemporaryDisabled() {
  if (FSessionCreated) DeleteSession();
  TCustomLPRNetworkClient::DoTemporaryDisabled();
}

void TLPRNetworkSession::DoCreateSessionResponse(const std::string& AName,
                                                 TLPRCreateSessionResponseCode ResponseCode,
                                                 TLPRSessionError SessionErrorCode) {
  if (CreationSucceeded(ResponseCode, SessionErrorCode)) FSessionCreated = true;
  TCustomLPRNetworkClient::DoCreateSessionResponse(AName, ResponseCode, SessionErrorCode);
}

void TLPRNetworkSession::DoDeleteSessionResponse(const std::string& AName, bool OK) {
  if (OK) ResetSession();
  TCustomLPRNetworkClient::DoDeleteSessionResponse(AName, OK);
}

void TLPRNetworkSession::DoClearSessionsResponse(bool OK) {
  if (OK) ResetSession();
  TCustomLPRNetworkClient::DoClearSessionsResponse(OK);
}

void TLPRNetworkSession::DoSessionInputDataResponse(const std::string& AName,
                                                    TLPRSessionInputDataResponseCode ResponseCode,
                                                    TLPRSessionError SessionErrorCode) {
  // For example, sidOK with lsOK counts as processed. sidErrorFrameDiscarded counts as lost on the
  // server whatever the session error. sidOK with any other session error counts as an error
  // frame.
  if (ResponseCode == TLPRSessionInputDataResponseCode::sidOK && SessionErrorCode == TLPRSessionError::lsOK)
    ++FProcessedFrames;
  else if (ResponseCode == TLPRSessionInputDataResponseCode::sidErrorFrameDiscarded)
    ++FLostFramesServer;
  else
    ++FErrorFrames;
  FInputTimeoutTimer->SetEnabled(false);
  SendBufferedFrame(false);
  TCustomLPRNetworkClient::DoSessionInputDataResponse(AName, ResponseCode, SessionErrorCode);
}

void TLPRNetworkSession::DoProcessSingleFrameResponse(const std::string& AName, const TTUID& RequestID,
                                                      TLPRSessionError ErrorCode,
                                                      const TLPRLicensePlateDataList* PlateList) {
  // Only the first matching ID is removed. An ID not in the list, such as one already taken by
  // TakePendingSingleFrames, is still passed on.
  for (auto it = FPendingSingleFrames.begin(); it != FPendingSingleFrames.end(); ++it)
    if (*it == RequestID) {
      FPendingSingleFrames.erase(it);
      break;
    }
  TCustomLPRNetworkClient::DoProcessSingleFrameResponse(AName, RequestID, ErrorCode, PlateList);
}

}  // namespace roamlens
