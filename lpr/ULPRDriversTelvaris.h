#pragma once
// The built-in LPR driver: recognition on the LPR processing servers through the client stack. It
// lives on the thread that builds it (a factory thread): its client, sessions, timers and executor
// run there. Frames, requests, Start and Stop come from any thread (see TProcessingClientDriver).

#include <cstdint>
#include <memory>
#include <string>

#include "ULPRDriver.h"
#include "UProcessingClientDriver.h"
#include "UTLPRClient.h"

namespace roamlens {

extern const char* const KMsgErrorCreatingConfigurationData;  // "Error creating configuration data"

namespace LPRDriverState = ProcessingDriverState;

struct TLPRDriverTelvarisTraits {
  using TBase = TLPRDriver;
  using TClient = TLPRClient;
  static void InputFrame(TLPRClient& Client, const TVideoFrame& Frame) { Client.LPRInputVideoFrame(Frame); }
};

class TLPRDriverTelvaris1 : public TProcessingClientDriver<TLPRDriverTelvarisTraits> {
public:
  static constexpr std::string_view ClassName = "TLPRDriverTelvaris1";
  // Built from a configuration, not a connection record: its class record creates nothing.
  static TDeviceDriverClass ClassRef();
  TDeviceDriverClass ClassType() const override { return ClassRef(); }

  // Inactive: no server is looked for before Start. Engine drives the client's timers (default: the
  // process-wide engine). Raises Exception("Error creating configuration data") when the engine has
  // no configuration class.
  explicit TLPRDriverTelvaris1(const TLPRConfigurationData& AConfigurationData, TSharedTimerEngine* Engine = nullptr);

  // Any thread: posted to the driver's thread.
  void LPRRecognizeLicensePlate() override;
  void LPRExternalSensorControl(TLPRExternalSensorAction Action) override;
  void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) override;
};

}  // namespace roamlens
