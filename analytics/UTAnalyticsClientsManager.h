#pragma once
// The analytics clients manager: the processing servers one analytics client knows, the choice of
// the server that processes its video by their reported loads, a move to a clearly lighter server
// that switches over only once the new server reports its session ready, and the results of the
// chosen server only, passed on; with the status of that server as the driver reports it. Lives on
// the thread that creates it; no lock is taken.

#include <cstdint>
#include <functional>
#include <string>

#include "UFieldTable.h"
#include "UProcessingClientsManager.h"
#include "UTAnalyticsNetworkSession.h"

namespace roamlens {

// Operation status of an analytics client as its driver reports it: the current server's address
// (empty when there is none) and the counters of its session.
struct TAnalyticsServerStatus {
  std::string Address;
  int32_t LostFrames = 0;
  int32_t IgnoredFrames = 0;
  int32_t ProcessedFrames = 0;
  int32_t ErrorFrames = 0;
  ROAMLENS_FIELDS(Address, LostFrames, IgnoredFrames, ProcessedFrames, ErrorFrames)

  void SetDefaults() { *this = TAnalyticsServerStatus(); }
};

using TAnalyticsNetworkSessionList = TProcessingSessionList<TAnalyticsNetworkSession>;

class TAnalyticsClientsManager : public TProcessingClientsManager<TAnalyticsNetworkSession> {
public:
  using TNotifyEvent = std::function<void(TAnalyticsClientsManager* Sender)>;
  template <class TResult>
  using TResultEvent =
      std::function<void(TAnalyticsClientsManager* Sender, const std::string& Name, const TResult& Result)>;
  using TObjectsListEvent = TResultEvent<TAnalyticsObjectsList>;
  using TCounterListEvent = TResultEvent<TAnalyticsCounterList>;
  using TZoneListEvent = TResultEvent<TAnalyticsZoneList>;
  using TEventEvent = TResultEvent<TAnalyticsEvent>;
  using TIntervalSource = roamlens::TIntervalSource;

  // Data is referenced, not owned: it must outlive the manager. Timers run on Engine (nullptr: the
  // process-wide one); without IntervalSource a generator of this manager's own gives the
  // re-evaluation periods, 30000..299999 ms.
  TAnalyticsClientsManager(TAnalyticsEngineType AEngine, std::string AName,
                           const TAnalyticsEngineConfigurationData& AData, TSharedTimerEngine* Engine = nullptr,
                           TIntervalSource IntervalSource = nullptr);
  ~TAnalyticsClientsManager() override;

  // Nothing when a server of that address (letter case ignored) and port is known.
  void AddHost(const std::string& Address, int32_t Port, bool SSL);

  // During a move the frame reaches both servers; without a current server it counts as lost.
  void AnalyticsInputVideoFrame(const TVideoFrame& VideoFrame);
  // Dropped without a current server.
  void AnalyticsSetCounter(int32_t ID, uint32_t Value);
  TAnalyticsServerStatus GetCurrentServerStatus() const;

  TNotifyEvent FOnServerChanged;
  // ConnectionStatus changed.
  TNotifyEvent FOnConnectionStatusChanged;
  // Results of the current server, with this manager's session name; they live only for the call.
  TObjectsListEvent FOnObjectsList;
  TCounterListEvent FOnCounterList;
  TZoneListEvent FOnZoneList;
  TEventEvent FOnEvent;

protected:
  void DoServerChanged() override;
  void DoConnectionStatusChanged() override;

private:
  template <class TResult>
  auto PassFromCurrent(TResultEvent<TResult> TAnalyticsClientsManager::*Event);

  TAnalyticsEngineType FEngine;
  std::string FName;
  const TAnalyticsEngineConfigurationData& FData;
};

}  // namespace roamlens
