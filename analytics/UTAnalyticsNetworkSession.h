#pragma once
// One analytics processing server as the analytics client uses it: the connection that also owns
// one named analytics session there. It creates, deletes and recreates that session, feeds it video
// frames with at most one frame awaiting its reply, queues the frames that arrive meanwhile and
// drops the queue at each new picture sequence, counts what became of the frames, and reports a
// reply that does not come in time. Lives on the thread that creates it.

#include <cstdint>
#include <string>

#include "UMediaBuffers.h"
#include "UTAnalyticsNetworkClient.h"
#include "UTBuffer.h"

namespace roamlens {

class TAnalyticsNetworkSession : public TCustomAnalyticsNetworkClient {
public:
  // Data is referenced, not owned: it must outlive the session.
  TAnalyticsNetworkSession(TAnalyticsEngineType AEngine, std::string AName,
                           const TAnalyticsEngineConfigurationData& AData, TSharedTimerEngine* Engine = nullptr,
                           TLoginSeparatorSource Separator = &TAnalyticsNetworkClientTraits::ReadSeparator);
  ~TAnalyticsNetworkSession() override;

  // Whether a creation reply created the session.
  static bool CreationSucceeded(TAnalyticsCreateSessionResponseCode ResponseCode,
                                TAnalyticsSessionError SessionErrorCode) {
    return ResponseCode == TAnalyticsCreateSessionResponseCode::crcOK && SessionErrorCode == TAnalyticsSessionError::seOK;
  }

  // Kept; the creation takes the engine from the class of Data.
  const TAnalyticsEngineType Engine;
  const std::string Name;
  const TAnalyticsEngineConfigurationData& Data;

  bool SessionCreated() const { return FSessionCreated; }
  bool GotInitFrame() const { return FGotInitFrame; }
  // Queued frames dropped because a new picture sequence started.
  int32_t LostFrames() const { return FLostFrames; }
  // Frames not taken: no session, or no picture-sequence start yet.
  int32_t IgnoredFrames() const { return FIgnoredFrames; }
  // Input replies received, failed ones included.
  int32_t ProcessedFrames() const { return FProcessedFrames; }
  int32_t ErrorFrames() const { return FErrorFrames; }
  bool RecreatePending() const { return FRecreatePending; }
  // A frame was sent and its reply is outstanding.
  bool WaitingResponse() const { return FWaitingResponse; }
  int32_t QueuedFrames() { return FSendQueue.GetCount(); }

  // Nothing while the session exists. Raises EInvalidEngineType when the engine of Data has no
  // configuration class.
  void CreateSession();
  // SessionCreated stays true until the server confirms.
  void DeleteSession();
  // Deletes the session and creates it again once the deletion is confirmed.
  void RecreateSession();
  // Sent at once when no reply is outstanding, else queued.
  void InputVideoFrame(const TVideoFrame& VideoFrame);
  // Dropped before the first picture-sequence start of the session.
  void SetCounter(int32_t ID, uint32_t Value);

  TNotifyEvent OnInputDataTimeout;

protected:
  void DoConnected() override;
  void DoDisconnected() override;
  void DoTemporaryDisabled() override;
  void DoCreateSessionResponse(const std::string& AName, TAnalyticsCreateSessionResponseCode ResponseCode,
                               TAnalyticsSessionError SessionErrorCode) override;
  void DoDeleteSessionResponse(const std::string& AName, bool OK) override;
  void DoClearSessionsResponse(bool OK) override;
  void DoSessionStartTimeout(const std::string& AName) override;
  void DoSessionInputDataResponse(const std::string& AName, TAnalyticsSessionInputDataResponseCode ResponseCode,
                                  TAnalyticsSessionError SessionErrorCode) override;

private:
  // The queue is kept: frames queued before stay there.
  void ResetSession();
  void StartInputTimeout();
  void StopInputTimeout();
  void SendQueuedFrame();
  void InputTimeout();

  bool FSessionCreated = false;
  bool FGotInitFrame = false;
  int32_t FLostFrames = 0;
  int32_t FIgnoredFrames = 0;
  int32_t FProcessedFrames = 0;
  int32_t FErrorFrames = 0;
  bool FRecreatePending = false;
  bool FWaitingResponse = false;
  TBuffer FPayloadBuffer;
  TMediaFrameBuffer FSendQueue;
  TSharedTimerRef FInputTimeoutTimer;
};

}  // namespace roamlens
