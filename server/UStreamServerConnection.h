#pragma once
// One device's connection to the stream server: feeds the received bytes to its protocol codec,
// checks the login against the device registry, hands frames to the media fan-out, keeps the
// device's position and raises the device's start- and end-streaming events.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "UAudioLibrary.h"
#include "ULatLng.h"
#include "UStreamProtocol.h"
#include "UTBuffer.h"
#include "UTrafficCounter.h"

namespace roamlens {

class TMobileCameraDeviceEventManager;
class TMobileDevicesManager;
class TServerSocketClient;
class TSharedTimerEngine;
class TStreamServer;
class TStreamerInput;

inline constexpr const char* SServerNotProvided = "Server not provided";
inline constexpr const char* SSocketNotProvided = "Socket not provided";

// What the stream server's connections reach beyond their sockets. The objects outlive the server.
struct TStreamServerContext {
  TMobileDevicesManager* DevicesManager = nullptr;
  TStreamerInput* StreamerInput = nullptr;
  TMobileCameraDeviceEventManager* EventManager = nullptr;
  // Drives the idle sweep; nullptr: the process-wide engine.
  TSharedTimerEngine* TimerEngine = nullptr;
};

// Limits of a device connection.
namespace StreamConnectionLimits {
// Each socket read moves at most this many bytes, through the stream thread's one read block.
constexpr int32_t ReceiveBlockSize = 65536;
// What a connection that has not logged in may hold of an unfinished packet: a login packet fits.
// Beyond it only a media packet naming a device that may stream without a password is taken on.
constexpr int32_t PreLoginBufferLimit = 4096;
// A connection without a login or media packet for longer than this is closed by the sweep.
constexpr uint32_t IdleTimeout = 60000;
}  // namespace StreamConnectionLimits

// PCM audio a device can play: one channel, 8000 samples per second, 16 bits per sample, and a
// byte count that the data pointer can back.
bool IsDevicePCMAudio(const TPCMAudioData& PCMData);

// A device connection. Lives on the stream server thread; its connection manager owns it and frees
// it when the socket's disconnect event arrives. DeviceName, TrafficRate and the constant facts may
// be read from other threads while the manager's lock is held.
class TStreamServerConnection {
public:
  // Raises SServerNotProvided or SSocketNotProvided for a missing argument.
  TStreamServerConnection(TStreamServer* AServer, TServerSocketClient* ASocket);
  // Releases the device the connection holds (end-streaming event when it streamed) and detaches
  // from the socket.
  ~TStreamServerConnection();
  TStreamServerConnection(const TStreamServerConnection&) = delete;
  TStreamServerConnection& operator=(const TStreamServerConnection&) = delete;

  // More than IdleTimeout ms since the last login or media packet (creation counts).
  bool IsTimedOut() const;
  // Asks the socket to close once the current event is handled; bytes that arrive meanwhile are
  // dropped unparsed.
  void Close();
  // Sends device-playable PCM audio (see IsDevicePCMAudio); any other shape is dropped.
  void SendPCMAudio(const TPCMAudioData& PCMData);

  TServerSocketClient* Socket() const { return FSocket; }
  // Unique within the process, never reused: tells a connection from a later one at the same address.
  uint64_t Serial() const { return FSerial; }
  // The device the connection holds; empty until a login is accepted and after it is released.
  std::string DeviceName() const;
  bool LoginAccepted() const { return FPasswordAccepted.load(std::memory_order_acquire); }
  // The peer's IP address text, taken when the connection was accepted.
  const std::string& Address() const { return FAddress; }
  // The receive rate in bytes per second.
  int32_t TrafficRate();
  // Whole seconds since the connection was accepted.
  uint32_t ConnectionTime() const;

private:
  void HandleAuth(const std::string& ADeviceName, const std::string& Hash);
  void HandleMediaFrame(const std::string& ADeviceName, const TMediaFrame& MediaFrame);
  void HandleTextMessage(const std::string& Text);
  void SendData(const uint8_t* Data, int32_t Len);
  void DataAvailable(uint16_t ErrCode);
  void ParseReceived();
  // Before the login: the unfinished packet held is checked from its header once it outgrows
  // PreLoginBufferLimit; a login it could not lead to is refused now, before its body is buffered.
  void CheckPreLoginBuffer();
  // Answers the login with Result and closes; the device this connection held is let go.
  void RefuseLogin(uint8_t Result);
  // Lets go of the held device when it is still held by this connection; the end-streaming event
  // follows when this connection had raised the start-streaming event.
  void ReleaseDevice();
  void StartStreaming(const TLatLngValues& Coordinates);
  void SetDeviceName(std::string Value);

  TStreamServer* const FServer;
  TServerSocketClient* const FSocket;
  const uint64_t FSerial;
  const int32_t FStreamerID;
  const std::string FAddress;
  TStreamProtocol FProtocol;
  TBuffer FBuffer;
  // A media packet before the login named a device that may stream without a password: its body
  // may be buffered beyond PreLoginBufferLimit.
  bool FPreLoginPacketAllowed = false;
  // Set only when a whole login succeeded: the device is held by this connection.
  std::atomic<bool> FPasswordAccepted{false};
  bool FClosing = false;
  bool FStreaming = false;
  const uint32_t FConnectTick;
  std::atomic<uint32_t> FLastActivity;
  // Guards FDeviceName and FTraffic, which status and audio callers read from their own threads.
  mutable std::mutex FStateLock;
  std::string FDeviceName;
  TTrafficCounter FTraffic;
};

}  // namespace roamlens
