#pragma once
// One named recognition session of one camera on one LPR processing server: creates and deletes its
// session, queues the camera's frames and control requests, hands the server one frame at a time as
// the connection takes them, counts what became of every frame and reports a server that stops
// answering. Lives on the thread that creates it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UDeferredExecute.h"
#include "UMediaBuffers.h"
#include "UTBuffer.h"
#include "UTLPRNetworkClient.h"

namespace roamlens {

inline constexpr int32_t LPRInputDataTimeout = 10000;

// Frame-type words of the control items queued beside the frames.
inline constexpr int32_t LPRControlRecognizePlate = 0;
inline constexpr int32_t LPRControlSensorInstant = 1;
inline constexpr int32_t LPRControlSensorStart = 2;
inline constexpr int32_t LPRControlSensorStop = 3;

class TLPRNetworkSession : public TCustomLPRNetworkClient {
public:
  // Data is referenced, not owned: it must outlive the session.
  TLPRNetworkSession(std::string AName, TLPREngineType AEngineType, const TLPRConfigurationEngineData& AData,
                     TSharedTimerEngine* Engine = nullptr);
  ~TLPRNetworkSession() override;

  // Whether a creation reply created the session.
  static bool CreationSucceeded(TLPRCreateSessionResponseCode ResponseCode, TLPRSessionError SessionErrorCode) {
    return ResponseCode == TLPRCreateSessionResponseCode::crcOK && SessionErrorCode == TLPRSessionError::lsOK;
  }

  const std::string Name;
  const TLPREngineType EngineType;
  const TLPRConfigurationEngineData& Data;

  bool SessionCreated() const { return FSessionCreated; }
  bool GotInitFrame() const { return FGotInitFrame; }
  int32_t LostFramesLocal() const { return FLostFramesLocal; }
  int32_t LostFramesServer() const { return FLostFramesServer; }
  int32_t IgnoredFrames() const { return FIgnoredFrames; }
  int32_t ProcessedFrames() const { return FProcessedFrames; }
  int32_t ErrorFrames() const { return FErrorFrames; }
  int32_t QueuedItems() { return FSendQueue.GetCount(); }
  // Single-frame requests sent and not answered yet.
  size_t PendingSingleFrames() const { return FPendingSingleFrames.size(); }
  // Hands over the requests still waiting for an answer; an answer that comes later is passed on as usual.
  std::vector<TTUID> TakePendingSingleFrames() { return std::exchange(FPendingSingleFrames, {}); }

  void CreateSession();
  // SessionCreated stays true until the server confirms.
  void DeleteSession();
  void InputVideoFrame(const TVideoFrame& VideoFrame);
  void RecognizeLicensePlate();
  void ExternalSensorControl(TLPRExternalSensorAction Action);
  // Sent at once, outside the queue; without a session answered here with lsNotInitialized.
  void ProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame);
  void SendBufferedFrame(bool Force);

  TNotifyEvent OnInputDataTimeout;

protected:
  void DoConnected() override;
  void DoDisconnected() override;
  void DoDataSent() override;
  void DoTemporaryDisabled() override;
  void DoCreateSessionResponse(const std::string& AName, TLPRCreateSessionResponseCode ResponseCode,
                               TLPRSessionError SessionErrorCode) override;
  void DoDeleteSessionResponse(const std::string& AName, bool OK) override;
  void DoClearSessionsResponse(bool OK) override;
  void DoSessionInputDataResponse(const std::string& AName, TLPRSessionInputDataResponseCode ResponseCode,
                                  TLPRSessionError SessionErrorCode) override;
  void DoProcessSingleFrameResponse(const std::string& AName, const TTUID& RequestID, TLPRSessionError ErrorCode,
                                    const TLPRLicensePlateDataList* PlateList) override;

private:
  void ResetSession();
  void QueueItem(const TMediaFrame& Item);
  void QueueControl(int32_t Code);
  void SendControl(int32_t Code);
  void DiscardQueue();
  void SendStep(bool Force);
  void AnswerPendingSingleFrames();

  bool FSessionCreated = false;
  bool FGotInitFrame = false;
  int32_t FLostFramesLocal = 0;
  int32_t FLostFramesServer = 0;
  int32_t FIgnoredFrames = 0;
  int32_t FProcessedFrames = 0;
  int32_t FErrorFrames = 0;
  // A frame was handed to the socket and the socket has not reported its data sent since.
  bool FFrameUnreported = false;
  std::vector<TTUID> FPendingSingleFrames;
  TBuffer FPayloadBuffer;
  TMediaFrameBuffer FSendQueue;
  TSharedTimerRef FInputTimeoutTimer;
  // Last: goes first, so that no posted send step outlives what it works on.
  std::unique_ptr<TDeferredExecute> FExecutor;
};

}  // namespace roamlens
