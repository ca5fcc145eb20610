/*
 * Creates one network session per new host and wires the four result events of each session
 * through a filter. The filter passes on only the results of the current server, and passes them
 * under the manager's own name. Frames go to the servers selected by FeedServers, counter values
 * go only to the current server, and the status is read from the current session's counters.
 */
#include "UTAnalyticsClientsManager.h"

#include <memory>
#include <utility>

namespace roamlens {

TAnalyticsClientsManager::TAnalyticsClientsManager(TAnalyticsEngineType AEngine, std::string AName,
                                                   const TAnalyticsEngineConfigurationData& AData,
                                                   TSharedTimerEngine* Engine, TIntervalSource IntervalSource)
    : TProcessingClientsManager(Engine, std::move(IntervalSource), AnalyticsReadyTimeout),
      FEngine(AEngine),
      FName(std::move(AName)),
      FData(AData) {}

// Sessions are dropped here, while FName, FData and the handlers that their callbacks reach
// through this are still alive.
TAnalyticsClientsManager::~TAnalyticsClientsManager() { DropSessions(); }

template <class TResult>
auto TAnalyticsClientsManager::PassFromCurrent(TResultEvent<TResult> TAnalyticsClientsManager::*Event) {
  return FromSession([this, Event](TAnalyticsNetworkSession* Sender, const std::string&, const TResult& Result) {
    // The session's own name argument is dropped. A result from a session that is not current, for
    // example a new server that is not yet ready during a move, is discarded.
    if (Sender == CurrentServer() && this->*Event) (this->*Event)(this, FName, Result);
  });
}

void TAnalyticsClientsManager::AddHost(const std::string& Address, int32_t Port, bool SSL) {
  // Locate gives a non-negative index for a known host, so a repeated announcement of the same
  // host adds no second session.
  if (Clients().Locate(Address, Port) >= 0) return;
  // Each session gets the shared configuration by reference and the manager's timer engine.
  auto session = std::make_unique<TAnalyticsNetworkSession>(FEngine, FName, FData, TimerEngine());
  session->OnObjectsList = PassFromCurrent(&TAnalyticsClientsManager::FOnObjectsList);
  session->OnCounterList = PassFromCurrent(&TAnalyticsClientsManager::FOnCounterList);
  session->OnZoneList = PassFromCurrent(&TAnalyticsClientsManager::FOnZoneList);
  session->OnEvent = PassFromCurrent(&TAnalyticsClientsManager::FOnEvent);
  AddSession(std::move(session), Address, Port, SSL);
}

void TAnalyticsClientsManager::AnalyticsInputVideoFrame(const TVideoFrame& VideoFrame) {
  FeedServers([&](TAnalyticsNetworkSession& Server) { Server.InputVideoFrame(VideoFrame); });
}

void TAnalyticsClientsManager::AnalyticsSetCounter(int32_t ID, uint32_t Value) {
  if (CurrentServer()) CurrentServer()->SetCounter(ID, Value);
}

TAnalyticsServerStatus TAnalyticsClientsManager::GetCurrentServerStatus() const {
  TAnalyticsServerStatus status;
  const TAnalyticsNetworkSession* current = CurrentServer();
  // Without a current server the status keeps its empty address and zero counters.
  if (!current) return status;
  status.Address = current->Host;
  status.LostFrames = current->LostFrames();
  status.IgnoredFrames = current->IgnoredFrames();
  status.ProcessedFrames = current->ProcessedFrames();
  status.ErrorFrames = current->ErrorFrames();
  return status;
}

void TAnalyticsClientsManager::DoServerChanged() {
  if (FOnServerChanged) FOnServerChanged(this);
}

void TAnalyticsClientsManager::DoConnectionStatusChanged() {
  if (FOnConnectionStatusChanged) FOnConnectionStatusChanged(this);
}

}  // namespace roamlens
