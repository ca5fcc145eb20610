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

#include "UProcessingServerDiscovery.h"
#include "UServicesAnnouncementClient.h"
#include "UTAnalyticsClientsManager.h"

namespace roamlens {

// Whether Text is an address text, with the analytics servers' default ports (ParseProcessingAddressText).
inline bool AnalyticsParseAddressText(std::string_view Text, bool SSL, std::string& Address, int32_t& Port) {
  return ParseProcessingAddressText(Text, SSL, AnalyticsDefaultPort, AnalyticsDefaultSecurePort, Address, Port);
}

class TAnalyticsClient {
public:
  using TNotifyEvent = std::function<void(TAnalyticsClient* Sender)>;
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
  TAnalyticsClient(const TAnalyticsClient&) = delete;
  TAnalyticsClient& operator=(const TAnalyticsClient&) = delete;

  // Both rebuild the server set from scratch, also when the value did not change.
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  // A network name whose announcements are used, or an address text.
  const std::string& Network() const { return FNetwork; }
  void SetNetwork(const std::string& Value);
  // Connect with TLS and take only services announced secure; takes effect at the next rebuild.
  bool SSL = false;

  const TAnalyticsEngineType Engine;
  const std::string Name;
  const TAnalyticsEngineConfigurationData& Data() const { return *FData; }

  // Frames that came while no server was current.
  int32_t GetLostFramesCount() const { return FClientsManager->LostFrames(); }
  TAnalyticsServerStatus GetOperationStatus() const { return FClientsManager->GetCurrentServerStatus(); }
  // What keeps the servers from being reached ("Login separator not configured" while no usable
  // login separator is set); empty when nothing does.
  const std::string& ConnectionStatus() const { return FClientsManager->ConnectionStatus(); }
  // Announced servers left out because their sender or the client had as many as it takes.
  uint64_t LeftOutServerCount() const { return FDiscovery.LeftOutCount(); }
  void AnalyticsInputVideoFrame(const TVideoFrame& VideoFrame) { FClientsManager->AnalyticsInputVideoFrame(VideoFrame); }
  void AnalyticsSetCounter(int32_t ID, uint32_t Value) { FClientsManager->AnalyticsSetCounter(ID, Value); }

  TAnalyticsClientsManager& ClientsManager() { return *FClientsManager; }
  TServicesAnnouncementClient& AnnouncementClient() { return *FAnnouncementClient; }

  // The current server changed (it may be none now).
  TNotifyEvent OnServerChanged;
  // ConnectionStatus changed.
  TNotifyEvent OnConnectionStatusChanged;
  // Results of the current server, with this client's Name; they live only for the call.
  TObjectsListEvent OnObjectsList;
  TCounterListEvent OnCounterList;
  TZoneListEvent OnZoneList;
  TEventEvent OnEvent;

private:
  template <class TResult>
  void PassResults(TAnalyticsClientsManager::TResultEvent<TResult> TAnalyticsClientsManager::*From,
                   TResultEvent<TResult> TAnalyticsClient::*To);
  // Always from scratch: every session is dropped first.
  void UpdateHosts();
  bool ParseAddressText(const std::string& Text);

  bool FActive = false;
  std::string FNetwork;
  TProcessingServerDiscovery FDiscovery;
  std::unique_ptr<TAnalyticsEngineConfigurationData> FData;
  std::unique_ptr<TAnalyticsClientsManager> FClientsManager;
  // After the manager: freed first, so that no announcement reaches a manager being torn down.
  std::unique_ptr<TServicesAnnouncementClient> FAnnouncementClient;
};

}  // namespace roamlens
