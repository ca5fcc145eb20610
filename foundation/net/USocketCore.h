#pragma once
// The transports under the socket classes: a TCP stream (plain or TLS) and a UDP datagram socket,
// each living on one message loop. For the socket layer's .cpp files only: it brings in asio.

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "UBaseTypes.h"
#include "UMessageLoop.h"
#include "USSLContext.h"
#include "USocketTypes.h"

namespace roamlens {

// Receives a transport's events on the owner thread.
class TSocketCoreSink {
public:
  virtual void CoreStateChanged(TSocketState Old, TSocketState New) = 0;
  virtual void CoreSessionConnected(uint16_t Error) = 0;
  virtual void CoreSessionClosed(uint16_t Error) = 0;
  // False when nobody takes data: the transport then reads and discards it.
  virtual bool CoreDataAvailable(uint16_t Error) = 0;
  virtual void CoreSendData(int32_t Bytes) = 0;
  virtual void CoreDataSent(uint16_t Error) = 0;
  virtual void CoreError() = 0;
  // An exception escaped one of the handlers above; true when the socket is to be closed.
  virtual bool CoreBgException(const std::exception& E) = 0;

protected:
  ~TSocketCoreSink() = default;
};

// The events every socket facade forwards unchanged from its transport to its own handlers
// (OnDataAvailable, OnSendData, OnDataSent, OnError, OnBgException); the facade's sink adds the rest.
template <class TOwner>
class TSocketEventForwarder : public TSocketCoreSink {
public:
  explicit TSocketEventForwarder(TOwner& Owner) : Self(Owner) {}

  bool CoreDataAvailable(uint16_t Err) override {
    if (!Self.OnDataAvailable) return false;
    Self.OnDataAvailable(&Self, Err);
    return true;
  }
  void CoreSendData(int32_t Bytes) override {
    if (Self.OnSendData) Self.OnSendData(&Self, Bytes);
  }
  void CoreDataSent(uint16_t Err) override {
    if (Self.OnDataSent) Self.OnDataSent(&Self, Err);
  }
  void CoreError() override {
    if (Self.OnError) Self.OnError(&Self);
  }
  bool CoreBgException(const std::exception& E) override {
    bool canClose = true;
    if (Self.OnBgException) Self.OnBgException(&Self, E, canClose);
    return canClose;
  }

  TOwner& Self;

protected:
  ~TSocketEventForwarder() = default;
};

uint16_t SocketErrorFromAsio(const asio::error_code& Error);
// Parses an address text, with or without the brackets of an IPv6 literal.
bool ParseAddress(const std::string& Text, asio::ip::address& Address);

// Common state of both transports: owner loop, sink, state and the guarded event dispatch.
class TSocketCoreBase {
public:
  explicit TSocketCoreBase(TMessageLoop& Loop);
  virtual ~TSocketCoreBase() = default;

  asio::io_context& Io() { return FIo; }
  const TMessageLoopRef& Loop() const { return FLoop; }
  void SetSink(TSocketCoreSink* Sink) { FSink = Sink; }
  TSocketCoreSink* Sink() const { return FSink; }
  TSocketState State() const { return FState.load(std::memory_order_acquire); }
  uint16_t LastError() const { return FLastError.load(std::memory_order_relaxed); }
  void SetLastError(uint16_t Error) { FLastError.store(Error, std::memory_order_relaxed); }
  bool NoReceiveLoop = false;

  // The user's close: the state becomes closed and the session-closed event fires.
  virtual void Close(uint16_t Error) = 0;

protected:
  void SetState(TSocketState NewState);
  // Runs one event handler; an escaping exception goes to the background-exception handler.
  template <class F>
  void Fire(F&& Handler) {
    if (!FSink) return;
    try {
      Handler(*FSink);
    } catch (const std::exception& e) {
      BackgroundException(e);
    } catch (...) {
      BackgroundException(std::runtime_error("Unknown exception in a socket handler"));
    }
  }
  void BackgroundException(const std::exception& E);

  asio::io_context& FIo;
  TMessageLoopRef FLoop;
  TSocketCoreSink* FSink = nullptr;
  std::atomic<TSocketState> FState{TSocketState::wsClosed};
  std::atomic<uint16_t> FLastError{0};
};

// A TCP connection, plain or TLS: buffered reads offered through data-available events, and a
// locked send queue that any thread may fill and only the owner thread writes.
class TStreamCore : public TSocketCoreBase, public std::enable_shared_from_this<TStreamCore> {
public:
  explicit TStreamCore(TMessageLoop& Loop);
  ~TStreamCore() override;

  asio::ip::tcp::socket& Socket() { return FSocket; }
  // Before Connect or StartAccepted: run TLS over the connection with this context.
  void EnableTls(TSslContext& Context, const std::string& ServerName);
  bool TlsEnabled() const { return FSsl != nullptr; }

  // Owner thread. Opens a socket of the endpoint's family, binds it when Local is given, connects.
  void Connect(const asio::ip::tcp::endpoint& Remote, const asio::ip::tcp::endpoint* Local, bool NoDelay);
  // Owner thread, for an accepted socket: connected at once; a TLS handshake follows.
  void StartAccepted();
  // Reports a connect attempt that failed before any socket was opened (host lookup).
  void FailConnect(uint16_t Error);

  // Any thread. Len when the bytes were queued, 0 when not connected or nothing to send.
  int32_t Send(const void* Data, int32_t Len);
  // Owner thread. Bytes taken from what has arrived; 0 after the peer closed; -1 when nothing waits.
  int32_t Receive(void* Buffer, int32_t Len);
  bool IsSendBufferEmpty();
  size_t ReceivedPending() const { return FRecv.size() - FRecvPos; }

  void Close(uint16_t Error) override;
  // Any thread: closes once the current event has been handled.
  void CloseDelayed();
  // The owner lets go: no more events; queued bytes still leave before the socket closes.
  void Detach();

  void SetNoDelay(bool Value);
  bool SetReceiveBufferSize(int32_t Size);
  bool SetSendBufferSize(int32_t Size);
  std::string PeerAddr() const { return FPeerAddr; }
  std::string PeerPort() const { return FPeerPort; }
  uint16_t LocalPortNumber() const { return FLocalPort; }

private:
  void RememberEndpoints();
  void Established();
  void StartRead();
  void OnRead(const asio::error_code& Error, size_t Bytes);
  void Deliver();
  void PeerClosed(uint16_t Error);
  void Flush();
  void OnWritten(const asio::error_code& Error, size_t Bytes);
  void ShutdownTransport();
  void FinishTransport();
  void ForceClose();

  asio::ip::tcp::socket FSocket;
  std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> FSsl;
  asio::steady_timer FLingerTimer;
  bool FHandshaking = false;
  bool FTlsEstablished = false;
  bool FReading = false;
  bool FPeerGone = false;
  bool FLingering = false;
  bool FTransportClosed = false;
  bool FDelivering = false;
  std::vector<uint8_t> FReadArea;
  std::vector<uint8_t> FRecv;
  size_t FRecvPos = 0;
  std::mutex FSendLock;
  TBytes FSendBuf;
  TBytes FWriteBuf;
  bool FWriting = false;
  bool FFlushPosted = false;
  std::string FPeerAddr;
  std::string FPeerPort;
  uint16_t FLocalPort = 0;
};

// A UDP socket: bound for listening (with multicast group membership) or connected to one
// destination; datagrams are read straight from the system when it reports them ready.
class TDatagramCore : public TSocketCoreBase, public std::enable_shared_from_this<TDatagramCore> {
public:
  struct TOptions {
    std::string Addr;
    uint16_t Port = 0;
    std::string LocalAddr;
    uint16_t LocalPort = 0;
    bool MultiCast = false;
    std::string MultiCastAddrStr;
    int32_t MultiCastIpTTL = 1;
    bool ReuseAddr = false;
  };

  explicit TDatagramCore(TMessageLoop& Loop);
  ~TDatagramCore() override;

  void Connect(const TOptions& Options);
  void Listen(const TOptions& Options);
  int32_t Send(const void* Data, int32_t Len);
  int32_t SendTo(const asio::ip::udp::endpoint& Dest, const void* Data, int32_t Len);
  int32_t ReceiveFrom(void* Buffer, int32_t Len, asio::ip::udp::endpoint* From);
  void Close(uint16_t Error) override;
  void Detach();
  bool SetReceiveBufferSize(int32_t Size);
  bool SetSendBufferSize(int32_t Size);
  uint16_t LocalPortNumber() const;

private:
  bool Open(const asio::ip::udp& Protocol, const TOptions& Options);
  void Fail(uint16_t Error);
  void WaitRead();
  void FlushQueued();

  asio::ip::udp::socket FSocket;
  asio::ip::udp::endpoint FRemote;
  std::mutex FSendLock;
  std::vector<TBytes> FQueued;
  bool FFlushPosted = false;
  bool FWaiting = false;
};

}  // namespace roamlens
