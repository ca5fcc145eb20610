#pragma once
// The built-in analytics driver: the video is analysed on the analytics processing servers through
// the client stack. It lives on the thread that builds it (a factory thread): its client, sessions,
// timers and executor run there. Frames, counter values, Start and Stop come from any thread (see
// TProcessingClientDriver); the results are reported on the driver's thread.

#include <cstdint>
#include <memory>
#include <string_view>

#include "UProcessingClientDriver.h"
#include "UTAnalyticsClient.h"
#include "UTAnalyticsDriver.h"

namespace roamlens {

// "Engine data must be derived from TAnalyticsEngineConfigurationData"
extern const char* const KMsgEngineDataClass;

namespace AnalyticsDriverState = ProcessingDriverState;

struct TAnalyticsDriverTelvarisTraits {
  using TBase = TAnalyticsDriver;
  using TClient = TAnalyticsClient;
  static void InputFrame(TAnalyticsClient& Client, const TVideoFrame& Frame) {
    Client.AnalyticsInputVideoFrame(Frame);
  }
};

class TAnalyticsDriverTelvaris1 : public TProcessingClientDriver<TAnalyticsDriverTelvarisTraits> {
public:
  static constexpr std::string_view ClassName = "TAnalyticsDriverTelvaris1";
  // Built from a configuration, not a connection record: its class record creates nothing.
  static TDeviceDriverClass ClassRef();
  TDeviceDriverClass ClassType() const override { return ClassRef(); }

  // Inactive: no server is looked for before Start. The client keeps its own copy of the engine
  // data. Engine drives the client's timers (default: the process-wide engine). Raises
  // Exception(KMsgEngineDataClass), before anything else is made, when the engine data is missing or
  // of another class, and EInvalidEngineType ("Invalid engine type") when it names no engine.
  explicit TAnalyticsDriverTelvaris1(const TAnalyticsDriverTelvarisData& Data, TSharedTimerEngine* Engine = nullptr);

  // Any thread: posted to the driver's thread; dropped there while no server is current.
  void SetCounterValue(int32_t ID, int32_t Value) override;
};

}  // namespace roamlens
