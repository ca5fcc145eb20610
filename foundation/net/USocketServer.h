#pragma once
// Listening TCP servers: an IPv4 listener and, where the machine has IPv6, an IPv6 listener, each with
// an optional TLS listener on a second port; and the accepted connections they own.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UMessageLoop.h"
#include "USSLContext.h"
#include "USocketTypes.h"

namespace roamlens {

class TSocketServer;

// The read block of the connections served by the calling thread: 64 KiB, made on the thread's first
// read and shared by all its connections in turn (a read moves the bytes on before the next one), so
// an idle connection holds no read block of its own.
constexpr size_t ThreadReceiveScratchSize = 65536;
uint8_t* ThreadReceiveScratch();


// One accepted connection. It lives on its server's thread and is freed by the server once its
// disconnect event has run; Send may be called from any thread while it exists.
class TServerSocketClient {
public:
  TServerSocketClient();
  virtual ~TServerSocketClient();
  TServerSocketClient(const TServerSocketClient&) = delete;
  TServerSocketClient& operator=(const TServerSocketClient&) = delete;

  // The number the server gave this client, counted from 1.
  int32_t CliId() const;
  TSocketServer* Server() const;
  // True when it came in on a TLS listener.
  bool SslEnable() const;

  // Any thread. Len when queued for the server's thread to write (in call order), 0 when not connected.
  int32_t Send(const void* Data, int32_t Len);
  int32_t SendStr(std::string_view Text);
  // Server thread. Bytes read; 0 after the peer closed; -1 when nothing is waiting.
  int32_t Receive(void* Buffer, int32_t Len);
  // Server thread: closes now (the disconnect events run before this returns).
  void Close();
  // Any thread: closes once the current event has been handled. Queued bytes still leave first.
  void CloseDelayed();

  TSocketState GetState() const;
  bool IsConnected() const { return GetState() == TSocketState::wsConnected; }
  bool IsSendBufferEmpty() const;
  uint16_t LastError() const;
  std::string GetPeerAddr() const;
  std::string GetPeerPort() const;
  // The server port the client connected to.
  uint16_t LocalPortNumber() const;
  void SetTcpNoDelay(bool Value);
  void SetNoReceiveLoop(bool Value);
  // Requests the system's receive buffer size of the connection; false when refused or closed.
  bool SetReceiveBufferSize(int32_t Size);

  std::function<void(TServerSocketClient* Sender, uint16_t ErrCode)> OnDataAvailable;
  std::function<void(TServerSocketClient* Sender, int32_t BytesSent)> OnSendData;
  std::function<void(TServerSocketClient* Sender, uint16_t ErrCode)> OnDataSent;
  std::function<void(TServerSocketClient* Sender, uint16_t ErrCode)> OnSessionClosed;
  std::function<void(TServerSocketClient* Sender)> OnError;
  std::function<void(TServerSocketClient* Sender, const std::exception& E, bool& CanClose)> OnBgException;

private:
  friend class TSocketServer;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A listening socket server on an IPv4 and an IPv6 address with an optional TLS port. It lives on the
// thread that created it; every event runs there. Closing it stops listening and leaves accepted
// clients open.
class TSocketServer {
public:
  TSocketServer();
  ~TSocketServer();
  TSocketServer(const TSocketServer&) = delete;
  TSocketServer& operator=(const TSocketServer&) = delete;

  // The plain port; 0 lets the system pick one (the IPv6 listener then takes the same).
  int32_t Port = 0;
  // The TLS port; 0 or less means no TLS listener.
  int32_t SSLPort = 0;
  // The addresses the IPv4 and IPv6 listeners bind, plain and TLS alike; every address by default.
  // An empty IPv6 address opens no IPv6 listener. An address that does not parse is reported as a
  // listener that cannot open.
  std::string BindAddressV4 = AnyIPv4Address;
  std::string BindAddressV6 = AnyIPv6Address;
  // Makes the object for each accepted connection (a derived class); the base class when empty.
  std::function<std::unique_ptr<TServerSocketClient>()> ClientClass;

  // Opens every listener from the current ports. A listener that cannot open raises nothing: it is
  // reported to OnError (LastError holds the code) and stays closed.
  void StartListen();
  // Whether the main (IPv4, plain) listener listens.
  bool IsListening() const;
  // Stops every listener.
  void Close();
  // Closes every accepted client.
  void DisconnectAll();

  size_t ClientCount() const;
  TServerSocketClient* Client(size_t Index) const;

  struct TListenerInfo {
    // The bound local address once it listens; the address asked for until then.
    std::string Addr;
    uint16_t Port = 0;
    bool Tls = false;
    // Opened from BindAddressV6.
    bool IPv6 = false;
    bool Listening = false;
  };
  size_t ListenerCount() const;
  TListenerInfo Listener(size_t Index) const;
  // The port the main listener is bound to; 0 when it does not listen.
  uint16_t ListeningPort() const;

  TSslContext* SslContext() const;
  uint16_t LastError() const;

  std::function<void(TSocketServer* Sender, TServerSocketClient* Client, uint16_t Error)> OnClientConnect;
  std::function<void(TSocketServer* Sender, TServerSocketClient* Client, uint16_t Error)> OnClientDisconnect;
  std::function<void(TSocketServer* Sender)> OnError;
  std::function<void(TSocketServer* Sender, const std::exception& E, bool& CanClose)> OnBgException;

  struct TImpl;

private:
  std::shared_ptr<TImpl> FImpl;
};

}  // namespace roamlens
