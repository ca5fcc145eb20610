#pragma once
// The stream server of mobile devices: the listener with its connections, and the "Stream Server"
// thread that owns them and through which other threads activate it, read its status and send audio.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "UAudioLibrary.h"
#include "UMessageLoop.h"
#include "USocketTypes.h"
#include "UStreamServerConnection.h"
#include "UThreads.h"

namespace roamlens {

class TMobileCameraServerDeviceConnectionInfoList;
class TSocketServer;
class TStreamServerConnectionManager;

inline constexpr const char* StreamServerThreadName = "Stream Server";
inline constexpr int32_t DefaultStreamPort = 8652;

// The listener of device connections. Lives on the thread that creates it; everything but
// GetConnectionInfo and SendAudioToDevice is called on that thread.
class TStreamServer {
public:
  // Raises when the context lacks the devices manager, the fan-out or the event manager.
  explicit TStreamServer(const TStreamServerContext& Context);
  // Frees every connection (devices released, end-streaming events) before the listener.
  ~TStreamServer();
  TStreamServer(const TStreamServer&) = delete;
  TStreamServer& operator=(const TStreamServer&) = delete;

  int32_t Port = DefaultStreamPort;
  // 0 or less: no TLS listener.
  int32_t SSLPort = 0;
  // The listeners' addresses: every address by default; an empty IPv6 address opens no IPv6
  // listener.
  std::string BindAddressV4 = AnyIPv4Address;
  std::string BindAddressV6 = AnyIPv6Address;
  // Connections one source address may hold open before logging in; more are closed at once.
  static constexpr uint32_t DefaultMaxPreLoginConnectionsPerAddress = 32;
  uint32_t MaxPreLoginConnectionsPerAddress = DefaultMaxPreLoginConnectionsPerAddress;

  // True only while the listener listens.
  bool Active() const { return FActive; }
  // True: listens on Port (and SSLPort) on both addresses. False: disconnects every device, then
  // stops listening. A port that cannot be opened leaves Active false and raises nothing.
  void SetActive(bool Value);
  // The ports the listeners are bound to (0 when not listening): for a port given as 0.
  uint16_t ListeningPort() const;
  uint16_t SSLListeningPort() const;

  // Any thread: replaces Connections by one entry per connection, in list order.
  void GetConnectionInfo(TMobileCameraServerDeviceConnectionInfoList& Connections);
  // Any thread: the connection holding the device (name ignoring case) sends the audio, on this
  // server's thread, in call order. Nothing happens for a device without connection or for audio a
  // device cannot play. The samples are copied before the call returns.
  void SendAudioToDevice(const std::string& DeviceName, const TPCMAudioData& PCMData);

  const TStreamServerContext& Context() const { return FContext; }
  TStreamServerConnectionManager& ConnectionManager() { return *FConnectionManager; }

private:
  void ClientConnect(TServerSocketClient* Client, uint16_t Error);
  void ClientDisconnect(TServerSocketClient* Client);

  const TStreamServerContext FContext;
  const TMessageLoopRef FLoop;
  // Lets audio queued for this server's thread tell whether the server still exists.
  std::shared_ptr<TStreamServer*> FAlive;
  std::unique_ptr<TStreamServerConnectionManager> FConnectionManager;
  std::unique_ptr<TSocketServer> FSocketServer;
  bool FActive = false;
};

// The "Stream Server" thread: owns the stream server and its message loop; the other threads set
// its ports and activation, read its status and send audio through it.
class TMobileCameraServerStreamServer : public TSimpleThread {
public:
  // Starts the thread at once; the stream server exists once the constructor has returned.
  explicit TMobileCameraServerStreamServer(const TStreamServerContext& Context);
  // Stops the thread, which frees the stream server.
  ~TMobileCameraServerStreamServer() override;

  // Ports of the next activation.
  std::atomic<int32_t> Port{DefaultStreamPort};
  std::atomic<int32_t> SSLPort{0};
  // Addresses of the next activation (as TStreamServer's); SetActive reads them on the calling
  // thread, so set them on the thread that activates.
  std::string BindAddressV4 = AnyIPv4Address;
  std::string BindAddressV6 = AnyIPv6Address;
  // As TStreamServer's, from the next activation.
  std::atomic<uint32_t> MaxPreLoginConnectionsPerAddress{TStreamServer::DefaultMaxPreLoginConnectionsPerAddress};

  // The requested state; the stream server may not listen (see Listening).
  bool Active() const { return FActive.load(std::memory_order_acquire); }
  // Nothing when unchanged; else hands the ports, the addresses and the state to the stream server
  // on its thread and returns once that is done. Setting it again, with new ports, after false
  // applies them.
  void SetActive(bool Value);

  // Whether the stream server listens, and its bound ports (0 when not listening).
  bool Listening();
  uint16_t ListeningPort();
  uint16_t SSLListeningPort();

  // As TStreamServer's; the list is left alone when the stream server does not exist.
  void GetConnectionInfo(TMobileCameraServerDeviceConnectionInfoList& Connections);
  void SendAudioToDevice(const std::string& DeviceName, const TPCMAudioData& PCMData);

  // The thread's message loop (waits for it to exist).
  TMessageLoopRef Loop();

protected:
  void Execute() override;
  void WakeUp() override;

private:
  // Runs Proc with the stream server on its thread and returns once done; nothing without one.
  void RunOnServer(const std::function<void(TStreamServer&)>& Proc);

  const TStreamServerContext FContext;
  std::atomic<bool> FActive{false};

  std::mutex FReadyLock;
  std::condition_variable FReady;
  bool FLoopReady = false;
  TMessageLoop* FLoopObject = nullptr;
  TMessageLoopRef FLoop;
  std::exception_ptr FStartError;

  // Guards FStreamServer for the threads that forward to it; the stream thread clears it before
  // freeing the server.
  std::mutex FServerLock;
  std::unique_ptr<TStreamServer> FStreamServer;
};

}  // namespace roamlens
