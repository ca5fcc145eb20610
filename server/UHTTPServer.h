#pragma once
// The service's HTTP API: version and listener state, the device list, live device media as a
// multipart stream, device positions, PCM audio to a device and a device's streaming events.

#include <cstdint>
#include <functional>
#include <string>

#include "UBaseHTTPApiServer.h"

namespace roamlens {

class TMobileCameraDeviceEvent;
class TMobileCameraDeviceEventManager;
class TMobileCameraServerConfig;
class TMobileCameraServerStreamServer;
class TMobileDevicesManager;
class TStreamerInput;

// One listener's state as the API reports it: the ports the server holds (0 for a TLS port it does
// not have) and whether it runs.
struct TListenerStatus {
  int32_t Port = 0;
  int32_t SSLPort = 0;
  bool Active = false;
};

// The service objects the API reaches. Every pointer must be set and outlive the HTTP server
// (stop it first); the status function may be left empty, which reports 0, 0 and FALSE.
struct TMobileCameraServerHTTPPeers {
  TMobileCameraServerConfig* Config = nullptr;
  TMobileDevicesManager* DevicesManager = nullptr;
  TStreamerInput* StreamerInput = nullptr;
  TMobileCameraDeviceEventManager* DeviceEventManager = nullptr;
  TMobileCameraServerStreamServer* StreamServer = nullptr;
  std::function<TListenerStatus()> AdminServerStatus;
};

// The service's HTTP API server: dispatches the API's paths to their endpoints.
class TMobileCameraServerHTTPServer : public TBaseHTTPApiServer {
public:
  // MonitorEvents sends a keep-alive part when this long has passed since the last one.
  static constexpr uint32_t KeepAliveInterval = 1000;

  // A MonitorEvents client that lets more events than this pile up is reading too slowly to follow
  // them: its request ends (events are never dropped from a live queue: an end without its start
  // would mislead).
  static constexpr size_t DefaultMaxQueuedEvents = 10000;

  explicit TMobileCameraServerHTTPServer(TMobileCameraServerHTTPPeers Peers, TSharedTimerEngine* TimerEngine = nullptr);
  ~TMobileCameraServerHTTPServer() override;

  std::atomic<size_t> MaxQueuedEvents{DefaultMaxQueuedEvents};

protected:
  bool Dispatch(const std::string& Command, TPathSegments& Segments, THTTPServerContext& AContext,
                THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo) override;

private:
  TMobileCameraServerHTTPPeers FPeers;

  bool DispatchServer(TPathSegments& Segments, THTTPServerResponse& AResponseInfo);
  bool DispatchNetwork(TPathSegments& Segments, THTTPServerResponse& AResponseInfo);
  bool DispatchMobileDevices(TPathSegments& Segments, THTTPServerContext& AContext, THTTPServerRequest& ARequestInfo,
                             THTTPServerResponse& AResponseInfo);

  // Under the devices manager lock: the device exists, is active and the digest matches. On failure
  // the answer is set (499 or 401 with the reason phrase, no body) and the result is false.
  bool CheckDevice(const std::string& DeviceName, const std::string& Password, THTTPServerResponse& AResponseInfo);

  void GetInfo(THTTPServerResponse& AResponseInfo);
  void GetStatus(THTTPServerResponse& AResponseInfo);
  void GetDevices(const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);
  void GetStream(THTTPServerContext& AContext, const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);
  void GetGPS(const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);
  void SendAudioStream(THTTPServerContext& AContext, const THTTPServerRequest& ARequestInfo,
                       THTTPServerResponse& AResponseInfo);
  void MonitorEvents(THTTPServerContext& AContext, const THTTPServerRequest& ARequestInfo,
                     THTTPServerResponse& AResponseInfo);

  // One event part (a keep-alive part for nullptr); raises EHTTPWriteError when writing failed.
  void WriteDeviceEvent(const TMobileCameraDeviceEvent* Event, THTTPServerContext& AContext);

  // The steps of a GetStream and of a MonitorEvents answer once their header is out.
  class TMediaStreamPump;
  class TEventStreamPump;
};

}  // namespace roamlens
