/*
 * Keeps one named analytics session open on a server connection and feeds it video frames one at a
 * time. A frame is sent only when no reply is outstanding and the queue is empty; otherwise it
 * waits in FSendQueue, and each input-data reply sends the next queued frame. ResetSession clears
 * the session flags and frame counters on connect, on disconnect and on a confirmed deletion or
 * clearing. A reply that misses the timer's interval fires OnInputDataTimeout and reconnects.
 * Recreation is a deletion whose reply sends a new creation.
 */
#include "UTAnalyticsNetworkSession.h"

#include <utility>

#include "UTypes.h"

namespace roamlens {

// Inside the initializer list, Engine names the timer-engine parameter rather than the member, so
// the reply timer runs on the same engine handed to the base client.
TAnalyticsNetworkSession::TAnalyticsNetworkSession(TAnalyticsEngineType AEngine, std::string AName,
                                                   const TAnalyticsEngineConfigurationData& AData,
                                                   TSharedTimerEngine* Engine, TLoginSeparatorSource Separator)
    : TCustomAnalyticsNetworkClient(Engine, std::move(Separator)),
      Engine(AEngine),
      Name(std::move(AName)),
      Data(AData),
      FInputTimeoutTimer(CreateSharedTimer(Engine)) {
  FInputTimeoutTimer->SetInterval(AnalyticsInputDataTimeout);
  // The callback reaches the session through this; the destructor releases the timer.
  FInputTimeoutTimer->SetOnTimer([this](TSharedTimer&) { InputTimeout(); });
}

TAnalyticsNetworkSession::~TAnalyticsNetworkSession() { ReleaseSharedTimer(FInputTimeoutTimer); }

// The counters restart at zero for each connection and for each confirmed deletion.
void TAnalyticsNetworkSession::ResetSession() {
  FSessionCreated = false;
  FGotInitFrame = false;
  FLostFrames = 0;
  FIgnoredFrames = 0;
  FProcessedFrames = 0;
  FErrorFrames = 0;
  StopInputTimeout();
}

void TAnalyticsNetworkSession::StartInputTimeout() {
  FWaitingResponse = true;
  // A running timer would keep its old start: the 10000 ms count from now on.
  FInputTimeoutTimer->Stop();
  FInputTimeoutTimer->Start();
}

void TAnalyticsNetworkSession::StopInputTimeout() {
  FInputTimeoutTimer->Stop();
  FWaitingResponse = false;
}

void TAnalyticsNetworkSession::InputTimeout() {
  // A tick with no reply awaited, such as one after StopInputTimeout, does nothing.
  if (!FWaitingResponse) return;
  // WaitingResponse stays set: the reconnection's reset clears it.
  FInputTimeoutTimer->Stop();
  if (OnInputDataTimeout) OnInputDataTimeout(this);
  Connect();
}

// FSessionCreated is set only by the creation reply, so a second call made before that reply sends
// a second creation.
void TAnalyticsNetworkSession::CreateSession() {
  if (FSessionCreated) return;
  CreateAnalyticsSession(Engine, Name, Data);
  // Clears any reply still awaited from before, so the first frame of the new session goes out at
  // once.
  StopInputTimeout();
}

void TAnalyticsNetworkSession::DeleteSession() {
  // FSessionCreated and the counters are cleared only when DoDeleteSessionResponse confirms the
  // deletion.
  if (FSessionCreated) DeleteAnalyticsSession(Name);
}

void TAnalyticsNetworkSession::RecreateSession() {
  if (!FSessionCreated) return;
  FRecreatePending = true;
  DeleteSession();
}

void TAnalyticsNetworkSession::InputVideoFrame(const TVideoFrame& VideoFrame) {
  if (!FSessionCreated) {
    ++FIgnoredFrames;
    return;
  }
  const bool init = IsInitFrameType(VideoFrame.FrameType);
  // Queued frames are dropped at a sequence start: with 3 frames waiting, LostFrames grows by 3
  // and the queue empties, and this frame is then sent or queued.
  if (init) {
    const int32_t waiting = FSendQueue.GetCount();
    if (waiting > 0) {
      FLostFrames += waiting;
      FSendQueue.DeleteAllFrames();
    }
  }
  if (!FGotInitFrame && !init) {
    ++FIgnoredFrames;
    return;
  }
  FGotInitFrame = true;
  // A frame goes out directly only when nothing is awaited and nothing is queued, so frames keep
  // their arrival order.
  if (FWaitingResponse || FSendQueue.GetCount() > 0) {
    TMediaFrame item;
    item.Data = VideoFrame.Data;
    item.Len = VideoFrame.Len;
    item.Timestamp = VideoFrame.Timestamp;
    item.MediaKind = TMediaKind::mkVideo;
    item.RawFrameType = VideoFrame.FrameType;
    FSendQueue.AddFrame(item);
    return;
  }
  StartInputTimeout();
  AnalyticsSessionInputVideoFrame(Name, VideoFrame);
}

// Reads the front frame, starts the reply timer, sends the frame if it is video, then deletes the
// front entry.
void TAnalyticsNetworkSession::SendQueuedFrame() {
  if (FWaitingResponse) return;
  TMediaFrame item;
  if (!FSendQueue.GetFrame(item, &FPayloadBuffer, false)) return;
  StartInputTimeout();
  if (item.MediaKind == TMediaKind::mkVideo) {
    TVideoFrame frame;
    frame.Data = item.Data;
    frame.Len = item.Len;
    frame.Timestamp = item.Timestamp;
    frame.FrameType = static_cast<TVideoFrameType>(item.RawFrameType);
    AnalyticsSessionInputVideoFrame(Name, frame);
  }
  FSendQueue.DeleteOneFrame();
}

void TAnalyticsNetworkSession::SetCounter(int32_t ID, uint32_t Value) {
  if (FGotInitFrame) AnalyticsSessionSetCounter(Name, ID, Value);
}

void TAnalyticsNetworkSession::DoConnected() {
  ResetSession();
  TCustomAnalyticsNetworkClient::DoConnected();
}

void TAnalyticsNetworkSession::DoDisconnected() {
  ResetSession();
  TCustomAnalyticsNetworkClient::DoDisconnected();
}

void TAnalyticsNetworkSession::DoTemporaryDisabled() {
  if (FSessionCreated) DeleteSession();
  TCustomAnalyticsNetworkClient::DoTemporaryDisabled();
}

void TAnalyticsNetworkSession::DoCreateSessionResponse(const std::string& AName,
                                                       TAnalyticsCreateSessionResponseCode ResponseCode,
                                                       TAnalyticsSessionError SessionErrorCode) {
  if (CreationSucceeded(ResponseCode, SessionErrorCode)) FSessionCreated = true;
  TCustomAnalyticsNetworkClient::DoCreateSessionResponse(AName, ResponseCode, SessionErrorCode);
}

void TAnalyticsNetworkSession::DoDeleteSessionResponse(const std::string& AName, bool OK) {
  // A confirmed deletion clears FSessionCreated, which lets the CreateSession call below pass its
  // guard and send the new creation.
  if (OK) ResetSession();
  TCustomAnalyticsNetworkClient::DoDeleteSessionResponse(AName, OK);
  // A refused deletion ends the recreation too: the session stays as it is.
  if (FRecreatePending) {
    FRecreatePending = false;
    CreateSession();
  }
}

void TAnalyticsNetworkSession::DoClearSessionsResponse(bool OK) {
  if (OK) ResetSession();
  TCustomAnalyticsNetworkClient::DoClearSessionsResponse(OK);
}

void TAnalyticsNetworkSession::DoSessionStartTimeout(const std::string& AName) {
  TCustomAnalyticsNetworkClient::DoSessionStartTimeout(AName);
  // Recreates only if the session exists.
  RecreateSession();
}

void TAnalyticsNetworkSession::DoSessionInputDataResponse(const std::string& AName,
                                                          TAnalyticsSessionInputDataResponseCode ResponseCode,
                                                          TAnalyticsSessionError SessionErrorCode) {
  // Every reply counts as processed; one with a failing response or error code also counts as an
  // error.
  ++FProcessedFrames;
  if (ResponseCode != TAnalyticsSessionInputDataResponseCode::sidOK || SessionErrorCode != TAnalyticsSessionError::seOK)
    ++FErrorFrames;
  StopInputTimeout();
  // The next queued frame goes out before the base class sees the reply.
  SendQueuedFrame();
  TCustomAnalyticsNetworkClient::DoSessionInputDataResponse(AName, ResponseCode, SessionErrorCode);
}

}  // namespace roamlens
