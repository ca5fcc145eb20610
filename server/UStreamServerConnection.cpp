/*
 * Serves one device connection. Received bytes accumulate in FBuffer and go through FProtocol,
 * whose auth, media and text events come back to HandleAuth, HandleMediaFrame and
 * HandleTextMessage, and whose outgoing packets reach the socket through SendData. A successful
 * login marks the device in use and sets FPasswordAccepted and the device name; ReleaseDevice
 * undoes them once. FStreaming lets the start-streaming event fire once until ReleaseDevice raises
 * the matching end event, and FClosing, set by Close, stops all further parsing and handling.
 */
#include "UStreamServerConnection.h"


#include "UFuncoes.h"
#include "UMobileCameraDeviceEvents.h"
#include "UMobileDevicesManager.h"
#include "USocketServer.h"
#include "UStreamServer.h"
#include "UStreamerInput.h"
#include "UText.h"
#include "UTicks.h"

namespace roamlens {

namespace {

// The only PCM layout a device accepts: 8000 Hz, mono, 16-bit, the layout sent as
// StreamFormats::AudioPCM8kMono16.
constexpr int32_t DevicePCMChannels = 1;
constexpr int32_t DevicePCMSamplesPerSecond = 8000;
constexpr int32_t DevicePCMBitsPerSample = 16;


// Shared by every connection and starting at 1, so each connection gets its own serial;
// SendAudioToDevice relies on it to skip a connection that has since been replaced.
std::atomic<uint64_t> g_nextConnectionSerial{1};

// Used as FSocket's initializer, so a null server or socket throws instead of being dereferenced.
TServerSocketClient* RequireArguments(TStreamServer* server, TServerSocketClient* socket) {
  if (server == nullptr) throw Exception(SServerNotProvided);
  if (socket == nullptr) throw Exception(SSocketNotProvided);
  return socket;
}

}  // namespace

bool IsDevicePCMAudio(const TPCMAudioData& PCMData) {
  const TPCMAudioInfo& info = PCMData.Info;
  // Besides the layout, rejects a negative length and null data with a nonzero length; null data
  // with length 0 passes. Example: 8000 Hz stereo gives false.
  return info.Channels == DevicePCMChannels && info.SamplesPerSecond == DevicePCMSamplesPerSecond &&
         info.BitsPerSample == DevicePCMBitsPerSample && PCMData.Len >= 0 &&
         (PCMData.Data != nullptr || PCMData.Len == 0);
}

// FLastActivity starts at the connect tick, so a socket that never sends a packet times out
// IdleTimeout after connecting.
TStreamServerConnection::TStreamServerConnection(TStreamServer* AServer, TServerSocketClient* ASocket)
    : FServer(AServer),
      FSocket(RequireArguments(AServer, ASocket)),
      FSerial(g_nextConnectionSerial.fetch_add(1)),
      FStreamerID(ASocket->CliId()),
      FAddress(ASocket->GetPeerAddr()),
      FConnectTick(GetTickCount()),
      FLastActivity(FConnectTick) {
  // Every handler captures this; the destructor detaches the socket's handlers before the object
  // goes.
  FProtocol.OnAuth = [this](TStreamProtocol&, const std::string& name, const std::string& hash) { HandleAuth(name, hash); };
  FProtocol.OnMediaFrame = [this](TStreamProtocol&, const std::string& name, const TMediaFrame& frame) {
    HandleMediaFrame(name, frame);
  };
  FProtocol.OnMessage = [this](TStreamProtocol&, const std::string& text) { HandleTextMessage(text); };
  FProtocol.OnSendData = [this](TStreamProtocol&, const uint8_t* data, int32_t len) { SendData(data, len); };
  FSocket->OnDataAvailable = [this](TServerSocketClient*, uint16_t error) { DataAvailable(error); };
  // The socket decides when it is gone; its errors and handler failures do not close it here.
  FSocket->OnError = [](TServerSocketClient*) {};
  FSocket->OnBgException = [](TServerSocketClient*, const std::exception&, bool& canClose) { canClose = false; };
}

TStreamServerConnection::~TStreamServerConnection() {
  try {
    // Releasing may raise the end-streaming event; exceptions are swallowed because a destructor
    // must not throw.
    ReleaseDevice();
  } catch (...) {
    // The socket is detached below all the same; the device stays as the failure left it.
  }
  FSocket->OnDataAvailable = nullptr;
  FSocket->OnError = nullptr;
  FSocket->OnBgException = nullptr;
}

bool TStreamServerConnection::IsTimedOut() const {
  // Only HandleAuth and HandleMediaFrame refresh FLastActivity; text messages alone do not.
  return GetTicksElapsed(FLastActivity.load(std::memory_order_acquire)) > StreamConnectionLimits::IdleTimeout;
}

void TStreamServerConnection::Close() {
  // Set before the delayed close, so data that still arrives is counted but no longer parsed or
  // handled.
  FClosing = true;
  FSocket->CloseDelayed();
}

void TStreamServerConnection::SendPCMAudio(const TPCMAudioData& PCMData) {
  if (!IsDevicePCMAudio(PCMData)) return;
  FProtocol.SendAudio(PCMData.Data, PCMData.Len, StreamFormats::AudioPCM8kMono16);
}

std::string TStreamServerConnection::DeviceName() const {
  // FStateLock guards the name because GetConnectionInfo reads it from any thread.
  std::lock_guard<std::mutex> g(FStateLock);
  return FDeviceName;
}

void TStreamServerConnection::SetDeviceName(std::string Value) {
  std::lock_guard<std::mutex> g(FStateLock);
  FDeviceName = std::move(Value);
}

int32_t TStreamServerConnection::TrafficRate() {
  std::lock_guard<std::mutex> g(FStateLock);
  // Same lock as DataAvailable's AddTraffic, since the rate is read on GetConnectionInfo's thread.
  return FTraffic.GetRate();
}

// Whole seconds since connecting: 1999 ms gives 1.
uint32_t TStreamServerConnection::ConnectionTime() const { return GetTicksElapsed(FConnectTick) / 1000; }

void TStreamServerConnection::DataAvailable(uint16_t ErrCode) {
  // A socket error delivers nothing to read.
  if (ErrCode != 0) return;
  for (;;) {
    uint8_t* scratch = ThreadReceiveScratch();
    // Reads until Receive returns 0 or less, ReceiveBlockSize bytes at a time, into a per-thread
    // scratch block that FBuffer copies from.
    const int32_t n = FSocket->Receive(scratch, StreamConnectionLimits::ReceiveBlockSize);
    if (n <= 0) break;
    {
      std::lock_guard<std::mutex> g(FStateLock);
      FTraffic.AddTraffic(static_cast<uint32_t>(n));
    }
    // A closing connection keeps draining the socket and counting traffic but drops the bytes.
    if (FClosing) continue;
    FBuffer.AppendBuffer(scratch, n);
    // Parsing after every read keeps at most one unfinished packet here, and the codec refuses a
    // packet announcing more than MaxStreamPacketLength: the unparsed bytes stay below that cap.
    ParseReceived();
  }
}

void TStreamServerConnection::ParseReceived() {
  const int32_t r = FProtocol.InputData(FBuffer.Data(), FBuffer.Size());
  // r bytes of whole packets are removed; 0 keeps everything for the next read; -1 closes.
  if (r > 0) {
    FBuffer.DeleteBuffer(r);
  } else if (r < 0) {
    Close();
  }
  CheckPreLoginBuffer();
  // A closing connection parses nothing more.
  if (FClosing) FBuffer.ClearBuffer(true);
}

void TStreamServerConnection::CheckPreLoginBuffer() {
  // Acts only before login, until one large media packet has been allowed, and once unparsed bytes
  // exceed PreLoginBufferLimit.
  if (FClosing || LoginAccepted() || FPreLoginPacketAllowed || FBuffer.Size() <= StreamConnectionLimits::PreLoginBufferLimit) {
    return;
  }
  // Whole packets were parsed: what is held is the start of one unfinished packet.
  uint8_t packetType = 0;
  std::string deviceName;
  // Only a media packet may grow this large before login; any other type, or a header PeekPacket
  // rejects, closes the connection.
  if (!TStreamProtocol::PeekPacket(FBuffer.Data(), static_cast<size_t>(FBuffer.Size()), packetType, deviceName) ||
      packetType != sptMedia) {
    Close();
    return;
  }
  // The media packet would log in with an empty digest: decide that login now, from its header.
  uint8_t result = StreamResults::Accepted;
  {
    // Same checks as HandleAuth with an empty hash, in the same order, but nothing is claimed: the
    // device stays unused.
    TMobileDevicesManager& devices = *FServer->Context().DevicesManager;
    std::lock_guard<TMobileDevicesManager> g(devices);
    const TMobileDevice* device = devices.Locate(deviceName);
    if (device == nullptr || !device->Data().General.Active) {
      result = StreamResults::Refused;
    } else if (!device->ValidateAuthentication(std::string())) {
      result = StreamResults::WrongPassword;
    } else if (device->InUse()) {
      result = StreamResults::Refused;
    }
  }
  if (result == StreamResults::Accepted) {
    // Stays set for the connection's life, so the limit no longer applies while this packet
    // finishes arriving.
    FPreLoginPacketAllowed = true;
    return;
  }
  // Sends the refusal result and closes.
  RefuseLogin(result);
}

void TStreamServerConnection::SendData(const uint8_t* Data, int32_t Len) { FSocket->Send(Data, Len); }

void TStreamServerConnection::HandleAuth(const std::string& ADeviceName, const std::string& Hash) {
  // Refreshed before the FClosing check, so even a closing connection's packets count as activity.
  FLastActivity.store(GetTickCount(), std::memory_order_release);
  if (FClosing) return;
  TMobileDevicesManager& devices = *FServer->Context().DevicesManager;
  // Held from the lookup to SetInUse, so two connections cannot both see the device free and claim
  // it.
  std::unique_lock<TMobileDevicesManager> g(devices);
  // A second login with the same name (ignoring case) only rechecks the password; a different name
  // is refused and releases the device held.
  const bool holding = LoginAccepted();
  // A connection streams one device for its whole life.
  if (holding && !AnsiSameText(ADeviceName, DeviceName())) {
    RefuseLogin(StreamResults::Refused);
    return;
  }
  TMobileDevice* device = devices.Locate(ADeviceName);
  if (device == nullptr || !device->Data().General.Active) {
    RefuseLogin(StreamResults::Refused);
    return;
  }
  if (!device->ValidateAuthentication(Hash)) {
    RefuseLogin(StreamResults::WrongPassword);
    return;
  }
  if (!holding) {
    if (device->InUse()) {
      RefuseLogin(StreamResults::Refused);
      return;
    }
    // Claim, name and FPasswordAccepted are set together under the lock; ReleaseDevice undoes
    // them.
    device->SetInUse(FStreamerID);
    SetDeviceName(ADeviceName);
    FPasswordAccepted.store(true, std::memory_order_release);
  }
  // The result goes out after the manager lock is released.
  g.unlock();
  FProtocol.SendResultMsg(StreamResults::CommandAuth, StreamResults::Accepted);
}

void TStreamServerConnection::RefuseLogin(uint8_t Result) {
  // The device is released before the result is sent and the socket closes.
  ReleaseDevice();
  FProtocol.SendResultMsg(StreamResults::CommandAuth, Result);
  Close();
}

void TStreamServerConnection::ReleaseDevice() {
  // exchange makes the release happen once per login, even when RefuseLogin and the destructor
  // both call it.
  if (!FPasswordAccepted.exchange(false, std::memory_order_acq_rel)) return;
  const std::string name = DeviceName();
  TMobileDevicesManager& devices = *FServer->Context().DevicesManager;
  std::lock_guard<TMobileDevicesManager> g(devices);
  TMobileDevice* device = devices.Locate(name);
  // The end event fires only when SetAtRest succeeds for this streamer and streaming had started.
  if (device != nullptr && device->SetAtRest(FStreamerID) && FStreaming) {
    FStreaming = false;
    FServer->Context().EventManager->NotifyEvent(TMobileCameraDeviceEventEndStreaming(name));
  }
  SetDeviceName(std::string());
}

void TStreamServerConnection::HandleMediaFrame(const std::string& ADeviceName, const TMediaFrame& MediaFrame) {
  FLastActivity.store(GetTickCount(), std::memory_order_release);
  if (FClosing) return;
  // Only the device this connection logged in may send through it.
  if (!LoginAccepted() || !AnsiSameText(ADeviceName, DeviceName())) {
    Close();
    return;
  }
  // The first frame starts streaming at zero coordinates; a later position text does not raise the
  // event again.
  StartStreaming(TLatLngValues::Zeroed());
  FServer->Context().StreamerInput->InputMediaFrame(ADeviceName, MediaFrame);
}

void TStreamServerConnection::HandleTextMessage(const std::string& Text) {
  if (FClosing || !LoginAccepted()) return;
  TLatLngValues position;
  // Text that is no position is ignored and keeps the connection open.
  if (!ParseDevicePosition(Text, position)) return;
  TMobileDevicesManager& devices = *FServer->Context().DevicesManager;
  {
    std::lock_guard<TMobileDevicesManager> g(devices);
    TMobileDevice* device = devices.Locate(DeviceName());
    // When the device is no longer in the manager, neither the position nor the streaming state
    // changes.
    if (device == nullptr) return;
    device->SetPosition(position);
  }
  // A position arriving before any frame starts streaming at that position.
  StartStreaming(position);
}

void TStreamServerConnection::StartStreaming(const TLatLngValues& Coordinates) {
  // One start event until ReleaseDevice clears FStreaming.
  if (FStreaming) return;
  FStreaming = true;
  FServer->Context().EventManager->NotifyEvent(TMobileCameraDeviceEventStartStreaming(DeviceName(), Coordinates));
}

}  // namespace roamlens
