/*
 * Serves the mobile camera HTTP API on top of the base server by routing paths such as
 * MobileDevices/GetStream to one handler each and answering most of them with a parameter list.
 * Device requests are authorised by device name and password against the devices manager, under
 * that manager's lock. GetStream and MonitorEvents send a multipart header, then hand a pump to
 * ServeHTTPStream; the pump is stepped when the connection's work signal fires or its returned
 * delay runs out. Each pump owns a resource taken from a peer, a media consumer or an event
 * notificator, and its destructor gives it back however the stream ends.
 */
#include "UHTTPServer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "UFuncoes.h"
#include "UHTTPMediaMime.h"
#include "UHTTPProtocol.h"
#include "UMobileCameraDeviceEvents.h"
#include "UMobileCameraServerConfig.h"
#include "UMobileDevicePasswordManager.h"
#include "UMobileDevicesManager.h"
#include "UResponseParameters.h"
#include "UStreamServer.h"
#include "UStreamerInput.h"
#include "UText.h"
#include "UTicks.h"
#include "UVersion.h"

namespace roamlens {

// Named, not anonymous: TMediaStreamPump keeps a request's wanted media, and a class of external linkage that holds
// a member of an internal-linkage type is warned of when sources are built in one batch.
namespace http_server_internal {

// Path segments and parameter names are compared without case, by the dispatch methods and by
// GetParam.
constexpr std::string_view PathServer = "Server";
constexpr std::string_view PathNetwork = "Network";
constexpr std::string_view PathMobileDevices = "MobileDevices";
constexpr std::string_view PathGetInfo = "GetInfo";
constexpr std::string_view PathGetStatus = "GetStatus";
constexpr std::string_view PathGetDevices = "GetDevices";
constexpr std::string_view PathGetStream = "GetStream";
constexpr std::string_view PathGetGPS = "GetGPS";
constexpr std::string_view PathSendAudioStream = "SendAudioStream";
constexpr std::string_view PathMonitorEvents = "MonitorEvents";

constexpr std::string_view ParamDeviceName = "DeviceName";
constexpr std::string_view ParamPassword = "Password";
constexpr std::string_view ParamMedia = "Media";
constexpr std::string_view MediaVideo = "Video";
constexpr std::string_view MediaAudio = "Audio";
constexpr char MediaSeparator = ',';

// Keys of the parameter answers; GetDevices puts a running number in front of the three device
// keys.
constexpr std::string_view KeyVersion = "VERSION";
constexpr std::string_view KeyVersionMajor = "VERSION_MAJOR";
constexpr std::string_view KeyVersionMinor = "VERSION_MINOR";
constexpr std::string_view KeyVersionRelease = "VERSION_RELEASE";
constexpr std::string_view KeyVersionBugfix = "VERSION_BUGFIX";
constexpr std::string_view KeyAdminServerPort = "ADMIN_SERVER_PORT";
constexpr std::string_view KeyAdminServerPortSSL = "ADMIN_SERVER_PORT_SSL";
constexpr std::string_view KeyAdminServerActive = "ADMIN_SERVER_ACTIVE";
constexpr std::string_view KeyHTTPServerPort = "HTTP_SERVER_PORT";
constexpr std::string_view KeyHTTPServerPortSSL = "HTTP_SERVER_PORT_SSL";
constexpr std::string_view KeyHTTPServerActive = "HTTP_SERVER_ACTIVE";
constexpr std::string_view KeyStreamServerPort = "STREAM_SERVER_PORT";
constexpr std::string_view KeyStreamServerPortSSL = "STREAM_SERVER_PORT_SSL";
constexpr std::string_view KeyStreamServerActive = "STREAM_SERVER_ACTIVE";
constexpr std::string_view KeyDeviceName = "_DEVICE_NAME";
constexpr std::string_view KeyDeviceDescription = "_DEVICE_DESCRIPTION";
constexpr std::string_view KeyDeviceActive = "_DEVICE_ACTIVE";
constexpr std::string_view KeyCount = "COUNT";
constexpr std::string_view KeyGPSOK = "GPS_OK";
constexpr std::string_view KeyLatitude = "LATITUDE";
constexpr std::string_view KeyLongitude = "LONGITUDE";
constexpr std::string_view KeyEventType = "EventType";
constexpr std::string_view KeyEventLatitude = "Latitude";
constexpr std::string_view KeyEventLongitude = "Longitude";
constexpr std::string_view EventKeepAlive = "KEEP_ALIVE";
constexpr std::string_view EventStartStreaming = "START_STREAMING";
constexpr std::string_view EventEndStreaming = "END_STREAMING";
constexpr std::string_view EventContentType = "application/event";

// The largest audio body SendAudioStream takes.
constexpr uint64_t MaxPostedAudioBytes = 10 * 1024 * 1024;

// Only clients of the product family see the device list when the configuration hides it.
constexpr std::string_view ProductUserAgent = "Telvaris";

constexpr std::string_view ReasonDeviceNotFound = "Device not found";
constexpr std::string_view ReasonDeviceDeactivated = "Device deactivated";
constexpr std::string_view ReasonUnauthorized = "Unauthorized";

// The only audio shape a device plays, and so the shape of every posted body.
constexpr TPCMAudioInfo PostedAudioInfo{1, 8000, 16};

constexpr int StatusDeviceRefused = 499;

// An error answer without a body; an empty reason gives the standard phrase of the code.
void AnswerEmpty(THTTPServerResponse& response, int status, std::string_view reason = {}) {
  response.ResponseNo = status;
  response.ResponseText = std::string(reason);
  response.ContentText.clear();
  response.ContentLength = 0;
}

// Which media kinds a GetStream request asks for.
struct TWantedMedia {
  bool Video = false;
  bool Audio = false;
};

// Empty or blank text asks for both kinds; otherwise only items equal to Video or Audio, case
// ignored, turn a kind on, so "audio" gives audio alone and a list naming neither gives neither.
TWantedMedia ParseMedia(std::string_view Media) {
  if (Trim(Media).empty()) return {true, true};
  TStringArray items;
  SplitToStringArray(Media, items, MediaSeparator);
  TWantedMedia wanted;
  for (const std::string& item : items) {
    if (AnsiSameText(item, MediaVideo)) wanted.Video = true;
    if (AnsiSameText(item, MediaAudio)) wanted.Audio = true;
  }
  return wanted;
}

}  // namespace http_server_internal

using namespace http_server_internal;

TMobileCameraServerHTTPServer::TMobileCameraServerHTTPServer(TMobileCameraServerHTTPPeers Peers,
                                                             TSharedTimerEngine* TimerEngine)
    : TBaseHTTPApiServer(TimerEngine), FPeers(std::move(Peers)) {}

TMobileCameraServerHTTPServer::~TMobileCameraServerHTTPServer() {
  // No connection thread may still run a handler of this class once its members go.
  Stop();
}

// False for any command other than the three, so the base goes on with the request.
bool TMobileCameraServerHTTPServer::Dispatch(const std::string& Command, TPathSegments& Segments,
                                             THTTPServerContext& AContext, THTTPServerRequest& ARequestInfo,
                                             THTTPServerResponse& AResponseInfo) {
  if (AnsiSameText(Command, PathServer)) return DispatchServer(Segments, AResponseInfo);
  if (AnsiSameText(Command, PathNetwork)) return DispatchNetwork(Segments, AResponseInfo);
  if (AnsiSameText(Command, PathMobileDevices)) {
    return DispatchMobileDevices(Segments, AContext, ARequestInfo, AResponseInfo);
  }
  return false;
}

// The popped segment is empty when none remains, which matches nothing and gives false; segments
// after GetInfo are left unread, so Server/GetInfo/x is still answered.
bool TMobileCameraServerHTTPServer::DispatchServer(TPathSegments& Segments, THTTPServerResponse& AResponseInfo) {
  std::string segment;
  PopPathSegment(Segments, segment);
  if (!AnsiSameText(segment, PathGetInfo)) return false;
  GetInfo(AResponseInfo);
  return true;
}

bool TMobileCameraServerHTTPServer::DispatchNetwork(TPathSegments& Segments, THTTPServerResponse& AResponseInfo) {
  std::string segment;
  PopPathSegment(Segments, segment);
  if (!AnsiSameText(segment, PathGetStatus)) return false;
  GetStatus(AResponseInfo);
  return true;
}

// Same rule as DispatchServer: an empty or unknown segment gives false and any further segments
// are left to the handler, which reads none.
bool TMobileCameraServerHTTPServer::DispatchMobileDevices(TPathSegments& Segments, THTTPServerContext& AContext,
                                                          THTTPServerRequest& ARequestInfo,
                                                          THTTPServerResponse& AResponseInfo) {
  std::string segment;
  PopPathSegment(Segments, segment);
  if (AnsiSameText(segment, PathGetDevices)) {
    GetDevices(ARequestInfo, AResponseInfo);
  } else if (AnsiSameText(segment, PathGetStream)) {
    GetStream(AContext, ARequestInfo, AResponseInfo);
  } else if (AnsiSameText(segment, PathGetGPS)) {
    GetGPS(ARequestInfo, AResponseInfo);
  } else if (AnsiSameText(segment, PathSendAudioStream)) {
    SendAudioStream(AContext, ARequestInfo, AResponseInfo);
  } else if (AnsiSameText(segment, PathMonitorEvents)) {
    MonitorEvents(AContext, ARequestInfo, AResponseInfo);
  } else {
    return false;
  }
  return true;
}

// Checks run under the devices lock in a fixed order: an unknown name and an inactive device both
// get 499, each with its own reason, and a wrong password gets 401. On false the response is
// already filled and the caller only returns.
bool TMobileCameraServerHTTPServer::CheckDevice(const std::string& DeviceName, const std::string& Password,
                                                THTTPServerResponse& AResponseInfo) {
  TMobileDevicesManager& devices = *FPeers.DevicesManager;
  std::lock_guard<TMobileDevicesManager> lock(devices);
  const TMobileDevice* device = devices.Locate(DeviceName);
  if (device == nullptr) {
    AnswerEmpty(AResponseInfo, StatusDeviceRefused, ReasonDeviceNotFound);
    return false;
  }
  const TMobileDeviceDataGeneral& general = device->Data().General;
  if (!general.Active) {
    AnswerEmpty(AResponseInfo, StatusDeviceRefused, ReasonDeviceDeactivated);
    return false;
  }
  if (!TMobileDevicePasswordManager::CompareHashPassword(general.Name, general.Password, Password)) {
    AnswerEmpty(AResponseInfo, StatusUnauthorized, ReasonUnauthorized);
    return false;
  }
  return true;
}

void TMobileCameraServerHTTPServer::GetInfo(THTTPServerResponse& AResponseInfo) {
  TResponseParameters answer;
  answer.AddStringParam(KeyVersion, GetVersionNumberText());
  answer.AddIntegerParam(KeyVersionMajor, VersionMajor);
  answer.AddIntegerParam(KeyVersionMinor, VersionMinor);
  answer.AddIntegerParam(KeyVersionRelease, VersionRelease);
  answer.AddIntegerParam(KeyVersionBugfix, VersionBugfix);
  answer.WriteResponse(AResponseInfo);
}

void TMobileCameraServerHTTPServer::GetStatus(THTTPServerResponse& AResponseInfo) {
  TListenerStatus admin;
  // Without the admin callback the admin fields keep a default-constructed TListenerStatus.
  if (FPeers.AdminServerStatus) admin = FPeers.AdminServerStatus();
  TResponseParameters answer;
  answer.AddIntegerParam(KeyAdminServerPort, admin.Port);
  answer.AddIntegerParam(KeyAdminServerPortSSL, admin.SSLPort);
  answer.AddBooleanParam(KeyAdminServerActive, admin.Active);
  // The configured Port is reported, not BoundPort, so a server asked to listen on port 0 shows 0
  // here.
  answer.AddIntegerParam(KeyHTTPServerPort, static_cast<int32_t>(Port.load()));
  answer.AddIntegerParam(KeyHTTPServerPortSSL, SSLPort);
  answer.AddBooleanParam(KeyHTTPServerActive, Active());
  TMobileCameraServerStreamServer& stream = *FPeers.StreamServer;
  answer.AddIntegerParam(KeyStreamServerPort, stream.Port);
  answer.AddIntegerParam(KeyStreamServerPortSSL, stream.SSLPort);
  // Whether it listens, not whether it was asked to: a port that could not be opened shows FALSE.
  answer.AddBooleanParam(KeyStreamServerActive, stream.Listening());
  answer.WriteResponse(AResponseInfo);
}

void TMobileCameraServerHTTPServer::GetDevices(const THTTPServerRequest& ARequestInfo,
                                               THTTPServerResponse& AResponseInfo) {
  // The list is shown unless the configuration hides it; a client whose whole user agent equals
  // the product string, case ignored, sees it anyway.
  bool shown = !FPeers.Config->DoNotShowCameraList() || AnsiSameText(ARequestInfo.UserAgent(), ProductUserAgent);
  TResponseParameters answer;
  int32_t listed = 0;
  if (shown) {
    TMobileDevicesManager& devices = *FPeers.DevicesManager;
    std::lock_guard<TMobileDevicesManager> lock(devices);
    for (int32_t i = 0; i < devices.Count(); ++i) {
      const TMobileDeviceDataGeneral& general = devices.GetDevice(i)->Data().General;
      if (!general.Active) continue;
      // Numbers count active devices only, from 1: if the second device is the first active one,
      // its name goes under "1_DEVICE_NAME". COUNT gives how many were listed, 0 when the list is
      // hidden.
      const std::string number = std::to_string(++listed);
      const auto key = [&number](std::string_view name) {
        std::string text = number;
        text += name;
        return text;
      };
      answer.AddStringParam(key(KeyDeviceName), general.Name);
      answer.AddStringParam(key(KeyDeviceDescription), general.Description);
      answer.AddBooleanParam(key(KeyDeviceActive), true);
    }
  }
  answer.AddIntegerParam(KeyCount, listed);
  answer.WriteResponse(AResponseInfo);
}

// Sends the consumer's frames of the wanted kinds, and waits between them for the next frame or
// waiting picture. Gives the consumer back to the fan-out when the stream ends.
class TMobileCameraServerHTTPServer::TMediaStreamPump : public THTTPStreamPump {
public:
  TMediaStreamPump(TMobileCameraServerHTTPServer& Server, TStreamerInput& FanOut, TStreamInput* Consumer,
                   TWantedMedia Wanted, bool HeadRequest)
      : FServer(Server), FFanOut(FanOut), FConsumer(Consumer), FWanted(Wanted), FHeadRequest(HeadRequest) {}
  // Runs however the stream ends, including an early return in GetStream, and is the only place
  // the consumer goes back once the pump exists.
  ~TMediaStreamPump() override { FFanOut.DeleteMediaStreamer(FConsumer); }
  TMediaStreamPump(const TMediaStreamPump&) = delete;
  TMediaStreamPump& operator=(const TMediaStreamPump&) = delete;

  // Drains queued frames until the connection would block or none is left. A HEAD request takes
  // frames off the queue but writes none, and frames of an unwanted kind are dropped.
  std::optional<uint32_t> Step(THTTPServerContext& AContext) override {
    TMediaFrame frame;
    while (!AContext.WriteWouldBlock() && FConsumer->GetMediaFrame(frame)) {
      if (FHeadRequest) continue;
      // A negative length is taken as 0, so such a frame goes out as a part with no data.
      const size_t len = static_cast<size_t>(std::max<int32_t>(frame.Len, 0));
      if (frame.MediaKind == TMediaKind::mkVideo && FWanted.Video) {
        FServer.WriteMultipartPart(TMediaMIME::GetVideoFrameMimeType(frame.VideoFrameType()), frame.Data, len, AContext);
      } else if (frame.MediaKind == TMediaKind::mkAudio && FWanted.Audio) {
        FServer.WriteMultipartPart(TMediaMIME::GetAudioFrameMimeType(frame.AudioFrameType()), frame.Data, len, AContext);
      }
    }
    // Next: a queued frame (the consumer sets the work signal), the next waiting picture or the client.
    return FConsumer->NextDueIn();
  }

private:
  TMobileCameraServerHTTPServer& FServer;
  TStreamerInput& FFanOut;
  TStreamInput* FConsumer;
  const TWantedMedia FWanted;
  const bool FHeadRequest;
};

// Only DeviceName is required; an absent Password or Media is taken as empty, and empty Media asks
// for both kinds.
void TMobileCameraServerHTTPServer::GetStream(THTTPServerContext& AContext, const THTTPServerRequest& ARequestInfo,
                                              THTTPServerResponse& AResponseInfo) {
  std::string deviceName;
  if (!GetParam(ARequestInfo, ParamDeviceName, deviceName)) {
    AnswerEmpty(AResponseInfo, StatusBadRequest);
    return;
  }
  std::string password;
  std::string media;
  GetParam(ARequestInfo, ParamPassword, password);
  GetParam(ARequestInfo, ParamMedia, media);
  TWantedMedia wanted = ParseMedia(media);
  if (!CheckDevice(deviceName, password, AResponseInfo)) return;

  TStreamerInput& fanOut = *FPeers.StreamerInput;
  try {
    // The header goes out before a consumer is taken, so a write that fails here only makes the
    // handler return, with nothing to give back.
    BeginMultipartStream(AContext, AResponseInfo);
  } catch (const std::exception&) {
    return;
  }
  // Taken only after CheckDevice passed, under the name the client gave.
  TStreamInput* consumer = fanOut.GetNewMediaStreamer(deviceName);
  // From here the pump owns the consumer and gives it back on every way out.
  std::unique_ptr<TMediaStreamPump> pump;
  try {
    pump = std::make_unique<TMediaStreamPump>(*this, fanOut, consumer, wanted, AResponseInfo.HeadRequest());
  } catch (...) {
    fanOut.DeleteMediaStreamer(consumer);
    throw;
  }
  consumer->SetWaitingMessage(FPeers.Config->WaitingInputMessage());
  consumer->SetWakeUp(AContext.WorkSignal());
  // Returning drops the pump, whose destructor gives the consumer back to the fan-out.
  if (!AContext.Connected()) return;
  // Ownership of the pump passes on; from here the stream is stepped after this handler returns.
  ServeHTTPStream(AContext, std::move(pump));
}

void TMobileCameraServerHTTPServer::GetGPS(const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo) {
  std::string deviceName;
  if (!GetParam(ARequestInfo, ParamDeviceName, deviceName)) {
    AnswerEmpty(AResponseInfo, StatusBadRequest);
    return;
  }
  std::string password;
  GetParam(ARequestInfo, ParamPassword, password);
  if (!CheckDevice(deviceName, password, AResponseInfo)) return;

  TResponseParameters answer;
  {
    // The device is looked up again under a fresh lock because it may be removed between
    // CheckDevice and here. A missing device or a zeroed position both give GPS_OK false.
    TMobileDevicesManager& devices = *FPeers.DevicesManager;
    std::lock_guard<TMobileDevicesManager> lock(devices);
    const TMobileDevice* device = devices.Locate(deviceName);
    if (device == nullptr || device->Position().IsZeroed()) {
      answer.AddBooleanParam(KeyGPSOK, false);
    } else {
      answer.AddBooleanParam(KeyGPSOK, true);
      answer.AddStringParam(KeyLatitude, device->Position().Lat.ToString());
      answer.AddStringParam(KeyLongitude, device->Position().Lng.ToString());
    }
  }
  answer.WriteResponse(AResponseInfo);
}

void TMobileCameraServerHTTPServer::SendAudioStream(THTTPServerContext& AContext,
                                                    const THTTPServerRequest& ARequestInfo,
                                                    THTTPServerResponse& AResponseInfo) {
  std::string deviceName;
  std::string password;
  // Unlike the other device paths, both parameters are required here. Every refusal, whether the
  // device is unknown or inactive or the password is wrong, is answered 400 with the standard
  // phrase.
  if (!GetParam(ARequestInfo, ParamDeviceName, deviceName) || !GetParam(ARequestInfo, ParamPassword, password)) {
    AnswerEmpty(AResponseInfo, StatusBadRequest);
    return;
  }
  {
    TMobileDevicesManager& devices = *FPeers.DevicesManager;
    std::lock_guard<TMobileDevicesManager> lock(devices);
    const TMobileDevice* device = devices.Locate(deviceName);
    if (device == nullptr || !device->Data().General.Active ||
        !TMobileDevicePasswordManager::CompareHashPassword(device->Data().General.Name, device->Data().General.Password,
                                                           password)) {
      AnswerEmpty(AResponseInfo, StatusBadRequest);
      return;
    }
  }
  // The body is read only now, once the device has passed its check.
  TBytes body;
  // A body over MaxPostedAudioBytes (10485760 bytes), a failed read and an empty body are all
  // refused with 400.
  if (!AContext.ReadBody(MaxPostedAudioBytes, body) || body.empty()) {
    AnswerEmpty(AResponseInfo, StatusBadRequest);
    return;
  }
  TPCMAudioData audio;
  audio.Info = PostedAudioInfo;
  // The audio points into body, which lives until SendAudioToDevice returns.
  audio.Data = body.data();
  // The server layer caps a body far below 2 GiB.
  audio.Len = static_cast<int32_t>(body.size());
  audio.Timestamp = TDateTime::Now();
  FPeers.StreamServer->SendAudioToDevice(deviceName, audio);
}

// Sends the device's events as they come and a keep-alive part about once a second. Gives the
// notificator back to the manager when the stream ends.
class TMobileCameraServerHTTPServer::TEventStreamPump : public THTTPStreamPump {
public:
  TEventStreamPump(TMobileCameraServerHTTPServer& Server, TMobileCameraDeviceEventManager& Events,
                   TMobileCameraDeviceEventNotificator* Notificator, bool HeadRequest)
      : FServer(Server), FEvents(Events), FNotificator(Notificator), FHeadRequest(HeadRequest),
        FLastKeepAlive(GetTickCount()) {}
  // Runs however the stream ends, including the early returns in MonitorEvents, and gives the
  // notificator back to the manager.
  ~TEventStreamPump() override { FEvents.ReleaseNotificator(FNotificator); }
  TEventStreamPump(const TEventStreamPump&) = delete;
  TEventStreamPump& operator=(const TEventStreamPump&) = delete;

  // The queue limit is checked before each event and again after the loop. A client that stops
  // reading therefore ends the stream as soon as more than MaxQueuedEvents wait, even while its
  // writes would block.
  std::optional<uint32_t> Step(THTTPServerContext& AContext) override {
    while (!AContext.WriteWouldBlock()) {
      // A client that reads nothing while events flood in: end the request rather than hold them all.
      if (FNotificator->QueuedCount() > FServer.MaxQueuedEvents.load()) return std::nullopt;
      std::unique_ptr<TMobileCameraDeviceEvent> event = FNotificator->GetBufferedEvent();
      if (!event) break;
      if (!FHeadRequest) FServer.WriteDeviceEvent(event.get(), AContext);
    }
    if (FNotificator->QueuedCount() > FServer.MaxQueuedEvents.load()) return std::nullopt;
    // A keep-alive goes out only when the connection can take it. For a HEAD request nothing is
    // written, but the keep-alive time still restarts.
    if (GetTicksElapsed(FLastKeepAlive) >= KeepAliveInterval && !AContext.WriteWouldBlock()) {
      if (!FHeadRequest) FServer.WriteDeviceEvent(nullptr, AContext);
      FLastKeepAlive = GetTickCount();
    }
    // Next: an event (the notificator sets the work signal), the next keep-alive or the client.
    const uint32_t sinceKeepAlive = GetTicksElapsed(FLastKeepAlive);
    return sinceKeepAlive >= KeepAliveInterval ? 0 : KeepAliveInterval - sinceKeepAlive;
  }

private:
  TMobileCameraServerHTTPServer& FServer;
  TMobileCameraDeviceEventManager& FEvents;
  TMobileCameraDeviceEventNotificator* FNotificator;
  const bool FHeadRequest;
  uint32_t FLastKeepAlive;
};

void TMobileCameraServerHTTPServer::MonitorEvents(THTTPServerContext& AContext, const THTTPServerRequest& ARequestInfo,
                                                  THTTPServerResponse& AResponseInfo) {
  // Neither parameter is required here; absent ones go to CheckDevice as empty strings.
  std::string deviceName;
  std::string password;
  GetParam(ARequestInfo, ParamDeviceName, deviceName);
  GetParam(ARequestInfo, ParamPassword, password);
  if (!CheckDevice(deviceName, password, AResponseInfo)) return;

  TMobileCameraDeviceEventManager& events = *FPeers.DeviceEventManager;
  // Events from now on are kept for this client, even those that come while its header goes out.
  TMobileCameraDeviceEventNotificator* notificator = events.CreateNotificator(deviceName);
  // From here the pump owns the notificator and gives it back on every way out.
  std::unique_ptr<TEventStreamPump> pump;
  // Unlike GetStream, the pump is built before the header goes out. When the header or the first
  // keep-alive fails, returning destroys the pump, and the pump releases the notificator.
  try {
    pump = std::make_unique<TEventStreamPump>(*this, events, notificator, AResponseInfo.HeadRequest());
  } catch (...) {
    events.ReleaseNotificator(notificator);
    throw;
  }
  try {
    BeginMultipartStream(AContext, AResponseInfo);
    // The first keep-alive at once tells the client the stream is open.
    if (!AResponseInfo.HeadRequest()) WriteDeviceEvent(nullptr, AContext);
  } catch (const std::exception&) {
    return;
  }
  // From here a new event sets the connection's work signal, so the pump is stepped without
  // waiting for its keep-alive delay.
  notificator->SetWakeUp(AContext.WorkSignal());
  if (!AContext.Connected()) return;
  ServeHTTPStream(AContext, std::move(pump));
}

// A null event is the keep-alive. A start event adds its coordinates only when they are not
// zeroed, and an event of any other class gives a part with no parameters.
void TMobileCameraServerHTTPServer::WriteDeviceEvent(const TMobileCameraDeviceEvent* Event, THTTPServerContext& AContext) {
  TResponseParameters answer;
  if (Event == nullptr) {
    answer.AddStringParam(KeyEventType, EventKeepAlive);
  } else if (const auto* start = dynamic_cast<const TMobileCameraDeviceEventStartStreaming*>(Event)) {
    answer.AddStringParam(KeyEventType, EventStartStreaming);
    if (!start->Coordinates.IsZeroed()) {
      answer.AddStringParam(KeyEventLatitude, start->Coordinates.Lat.ToString());
      answer.AddStringParam(KeyEventLongitude, start->Coordinates.Lng.ToString());
    }
  } else if (dynamic_cast<const TMobileCameraDeviceEventEndStreaming*>(Event) != nullptr) {
    answer.AddStringParam(KeyEventType, EventEndStreaming);
  }
  // The parameter text is converted from UTF-8 to ANSI and sent as one application/event part;
  // like every part, it raises EHTTPWriteError when the client is gone.
  AnsiString text = Utf8ToAnsi(answer.MakeResponseText());
  WriteMultipartPart(EventContentType, text.bytes.data(), text.bytes.size(), AContext);
}

}  // namespace roamlens
