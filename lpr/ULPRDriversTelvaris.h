#pragma once
// The built-in LPR driver: recognition on the LPR processing servers through the client stack. It
// lives on the thread that builds it (a factory thread): its client, sessions, timers and executor
// run there. Frames, requests, Start and Stop come from any thread; frames wait in a locked buffer
// and the forwarding is posted to the driver's executor. The state and the status share the driver's
// lock, so that a server change handled on the driver's thread never undoes a Stop.

#include <cstdint>
#include <memory>
#include <string>

#include "UDeferredExecute.h"
#include "ULPRDriver.h"
#include "UMediaBuffers.h"
#include "UTLPRClient.h"

namespace roamlens {

extern const char* const KMsgErrorCreatingConfigurationData;  // "Error creating configuration data"

namespace LPRDriverState {
constexpr uint8_t Stopped = 0;
constexpr uint8_t SearchingServer = 1;
constexpr uint8_t Processing = 2;
}  // namespace LPRDriverState

class TLPRDriverTelvaris1 : public TLPRDriver {
public:
  static constexpr std::string_view ClassName = "TLPRDriverTelvaris1";
  // Built from a configuration, not a connection record: its class record creates nothing.
  static TDeviceDriverClass ClassRef();
  TDeviceDriverClass ClassType() const override { return ClassRef(); }

  // Inactive: no server is looked for before Start. Engine drives the client's timers (default: the
  // process-wide engine). Raises Exception("Error creating configuration data") when the engine has
  // no configuration class.
  explicit TLPRDriverTelvaris1(const TLPRConfigurationData& AConfigurationData, TSharedTimerEngine* Engine = nullptr);
  // On the driver's thread. The executor goes first, so that no queued work runs against what follows.
  ~TLPRDriverTelvaris1() override;

  void Start() override;
  void Stop() override;
  // Any thread: the frame's bytes are copied.
  void InputVideoFrame(const TVideoFrame& VideoFrame) override;
  void LPRRecognizeLicensePlate() override;
  void LPRExternalSensorControl(TLPRExternalSensorAction Action) override;
  void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) override;
  // Any thread: read on the driver's thread (the caller waits for it).
  TLPRServerStatus GetOperationStatus() override;
  int32_t GetLostFramesCount() override;
  // Exactly while a server is looked for.
  bool TimedOut() override;
  uint32_t TimedOutTime() override { return 0; }

  uint8_t State() const;
  // The client and the executor, for the driver's own thread.
  TLPRClient& Client() { return *FClient; }
  TDeferredExecute& Executor() { return *FExecutor; }

private:
  void HandleServerChanged();
  void HandleConnectionStatusChanged();
  // The connection status while a server is looked for: the client's reason when it has one.
  std::string SearchingMessage() const;
  void DrainInput();

  std::unique_ptr<TLPRConfigurationEngineData> FEngineData;
  std::unique_ptr<TMediaFrameBuffer> FInputBuffer;
  std::unique_ptr<TMediaFrameBuffer> FWorkBuffer;
  std::unique_ptr<TLPRClient> FClient;
  std::unique_ptr<TDeferredExecute> FExecutor;
  uint8_t FState = LPRDriverState::Stopped;  // under DriverLock()
};

}  // namespace roamlens
