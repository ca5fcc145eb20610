#pragma once
// The front of the analytics client stack that a driver owns: finds the analytics processing
// servers from the service announcements of one network, or takes one fixed "IP:" address, hands
// them to its clients manager, forwards the video frames and counter values, and passes on the
// manager's server changes and results as its own. Lives on the thread that creates it; the
// announcement listener raises its events there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UProcessingClient.h"
#include "UProcessingServerDiscovery.h"
#include "UServicesAnnouncementClient.h"
#include "UTAnalyticsClientsManager.h"

namespace roamlens {

// Whether Text is an address text, with the analytics servers' default ports (ParseProcessingAddressText).
inline bool AnalyticsParseAddressText(std::string_view Text, bool SSL, std::string& Address, int32_t& Port) {
  return ParseProcessingAddressText(Text, SSL, AnalyticsDefaultPort, AnalyticsDefaultSecurePort, Address, Port);
}

struct TAnalyticsClientTraits {
  using ClientsManager = TAnalyticsClientsManager;
  static const char* ServiceName() { return AnalyticsServiceName; }
  static constexpr int32_t DefaultPort = AnalyticsDefaultPort;
  static constexpr int32_t DefaultSecurePort = AnalyticsDefaultSecurePort;
};

class TAnalyticsClient : public TProcessingClient<TAnalyticsClient, TAnalyticsClientTraits> {
public:
  template <class TResult>
  using TResultEvent = std::function<void(TAnalyticsClient* Sender, const std::string& Name, const TResult& Result)>;
  using TObjectsListEvent = TResultEvent<TAnalyticsObjectsList>;
  using TCounterListEvent = TResultEvent<TAnalyticsCounterList>;
  using TZoneListEvent = TResultEvent<TAnalyticsZoneList>;
  using TEventEvent = TResultEvent<TAnalyticsEvent>;

  // Takes Data (an empty base configuration when null). Starts listening for announcements; no
  // server is looked for until SetActive(true). Timers run on TimerEngine (nullptr: the
  // process-wide one); IntervalSource gives the manager's re-evaluation periods (nullptr: random).
  TAnalyticsClient(TAnalyticsEngineType AEngine, std::string AName,
                   std::unique_ptr<TAnalyticsEngineConfigurationData> AData,
                   TSharedTimerEngine* TimerEngine = nullptr, TIntervalSource IntervalSource = nullptr);
  // Frees the listener, then the manager (and every session), then Data.
  ~TAnalyticsClient();

  const TAnalyticsEngineType Engine;
  const TAnalyticsEngineConfigurationData& Data() const { return *FData; }

  void AnalyticsInputVideoFrame(const TVideoFrame& VideoFrame) { FClientsManager->AnalyticsInputVideoFrame(VideoFrame); }
  void AnalyticsSetCounter(int32_t ID, uint32_t Value) { FClientsManager->AnalyticsSetCounter(ID, Value); }

  // Results of the current server, with this client's Name; they live only for the call.
  TObjectsListEvent OnObjectsList;
  TCounterListEvent OnCounterList;
  TZoneListEvent OnZoneList;
  TEventEvent OnEvent;

private:
  friend TProcessingClient;
  void AddServer(const std::string& Address, int32_t Port) { FClientsManager->AddHost(Address, Port, SSL); }

  std::unique_ptr<TAnalyticsEngineConfigurationData> FData;
};

}  // namespace roamlens
