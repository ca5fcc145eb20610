#pragma once
// Asynchronous TCP and UDP sockets. A socket lives on the message loop of the thread that created it
// (or of its socket pool worker) and fires its events there; Send may be called from any thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UMessageLoop.h"
#include "USSLContext.h"
#include "USharedHandle.h"
#include "USimpleLists.h"
#include "USocketTypes.h"
#include "UTBuffer.h"

namespace roamlens {

class TThreadedSocketPool;
class TThreadedSocketPoolWorker;

// An IP address text and port, the sender or destination of a datagram.
struct TSocketAddress {
  std::string Address;
  uint16_t Port = 0;
};

// The connection settings of a socket, applied at every connect and listen: the facade's own, copied
// onto each raw socket it opens.
struct TSocketSettings {
  std::string Addr = "0.0.0.0";
  std::string Port;
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  std::string Proto = "tcp";
  bool MultiCast = false;
  std::string MultiCastAddrStr;
  int32_t MultiCastIpTTL = 1;
  bool ReuseAddr = false;
  bool ResolveHost = true;

  bool operator==(const TSocketSettings&) const = default;
};

// The socket under the facades: keeps its own connection settings and applies them at every connect
// and listen, resolves host names off the owner thread, picks the TLS server name, switches Nagle's
// algorithm off and writes to the network only on its owner thread.
class TRawSocket : public TSocketSettings {
public:
  // The socket belongs to Loop, which must be the calling thread's loop.
  explicit TRawSocket(TMessageLoop& Loop);
  ~TRawSocket();
  TRawSocket(const TRawSocket&) = delete;
  TRawSocket& operator=(const TRawSocket&) = delete;

  // The pool worker that created the socket; nullptr for a private socket.
  TThreadedSocketPoolWorker* Worker = nullptr;

  // Owner thread. A TCP connect resolves Addr first unless it is an address literal; a UDP connect
  // binds the local address and sets the destination.
  void Connect();
  // Owner thread. UDP only: binds (joining the multicast group when one is set). A TCP socket
  // cannot listen here (TSocketServer does) and reports OperationNotSupported to OnError.
  void Listen();
  void Close();
  // Any thread: closes once the current event has been handled.
  void CloseDelayed();

  TSocketState GetState() const;
  bool LookupPending() const;
  // Any thread. Len when queued for the owner thread to write, 0 when not connected.
  int32_t Send(const void* Data, int32_t Len);
  int32_t SendStr(std::string_view Text);
  // Owner thread. Bytes read; 0 after the peer closed; -1 when nothing is waiting.
  int32_t Receive(void* Buffer, int32_t Len);
  int32_t ReceiveFrom(void* Buffer, int32_t Len, TSocketAddress& From);
  int32_t SendTo(const TSocketAddress& Dest, const void* Data, int32_t Len);
  bool IsSendBufferEmpty() const;
  uint16_t LastError() const;

  void SetSslEnable(bool Value);
  bool SslEnable() const;
  // Not owned; must outlive the connection.
  void SetSslContext(TSslContext* Context);
  // The TLS server name chosen at the last connect; empty when none.
  std::string SslServerName() const;
  void SetNoReceiveLoop(bool Value);
  bool NoReceiveLoop() const;
  // Request system buffer sizes of the open socket; false without one or when refused.
  bool SetReceiveBufferSize(int32_t Size);
  bool SetSendBufferSize(int32_t Size);
  // The sizes last requested (the system may grant less).
  int32_t RequestedReceiveBufferSize() const;
  int32_t RequestedSendBufferSize() const;
  void SetTcpNoDelay(bool Value);
  std::string GetPeerAddr() const;
  std::string GetPeerPort() const;
  // The local port the socket is bound to, 0 when it is not.
  uint16_t LocalPortNumber() const;
  TMessageLoopRef Loop() const;

  std::function<void(TRawSocket* Sender, uint16_t ErrCode)> OnSessionConnected;
  std::function<void(TRawSocket* Sender, uint16_t ErrCode)> OnSessionClosed;
  std::function<void(TRawSocket* Sender, TSocketState OldState, TSocketState NewState)> OnChangeState;
  std::function<void(TRawSocket* Sender, uint16_t ErrCode)> OnDataAvailable;
  std::function<void(TRawSocket* Sender, int32_t BytesSent)> OnSendData;
  std::function<void(TRawSocket* Sender, uint16_t ErrCode)> OnDataSent;
  std::function<void(TRawSocket* Sender)> OnError;
  std::function<void(TRawSocket* Sender, const std::exception& E, bool& CanClose)> OnBgException;

  // Drops every event handler (owner thread).
  void DetachEvents();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A socket facade that owns one raw socket at a time (private, or taken from a socket pool), creates
// a fresh one for every connect or listen, and forwards its events with itself as Sender.
class TBaseSocket : public TSocketSettings {
public:
  // A private socket (no pool) lives on the calling thread's loop; a pool outlives the sockets
  // taken from it.
  explicit TBaseSocket(TThreadedSocketPool* SocketPool = nullptr);
  virtual ~TBaseSocket();
  TBaseSocket(const TBaseSocket&) = delete;
  TBaseSocket& operator=(const TBaseSocket&) = delete;

  TThreadedSocketPool* SocketPool() const { return FSocketPool; }
  TRawSocket* Socket() const { return FSocket; }

  bool NoReceiveLoop() const { return FNoReceiveLoop; }
  void SetNoReceiveLoop(bool Value);
  bool SslEnable() const { return FSslEnable; }
  void SetSslEnable(bool Value);
  TSslContext* SslContext() const { return FSslContext.get(); }
  // Set by Close, cleared by Connect: tells a connection being closed from a live one.
  bool Closing() const { return FClosing.load(std::memory_order_acquire); }

  // False when no raw socket could be made (a pool without workers); nothing is attempted then.
  bool Connect();
  void Close();
  int32_t Receive(void* Buffer, int32_t Len);
  int32_t Send(const void* Data, int32_t Len);
  int32_t SendStr(std::string_view Text);
  uint16_t LastError() const;
  bool IsSendBufferEmpty() const;
  TSocketState GetState() const;
  bool IsConnected() const { return GetState() == TSocketState::wsConnected; }
  void SetReceiveBufferSize(int32_t Size);
  void SetSendBufferSize(int32_t Size);

  std::function<void(TBaseSocket* Sender, uint16_t ErrCode)> OnSessionConnected;
  std::function<void(TBaseSocket* Sender, uint16_t ErrCode)> OnSessionClosed;
  std::function<void(TBaseSocket* Sender, TSocketState OldState, TSocketState NewState)> OnChangeState;
  std::function<void(TBaseSocket* Sender, uint16_t ErrCode)> OnDataAvailable;
  std::function<void(TBaseSocket* Sender, uint16_t ErrCode)> OnDataSent;
  std::function<void(TBaseSocket* Sender)> OnError;
  std::function<void(TBaseSocket* Sender, const std::exception& E, bool& CanClose)> OnBgException;

protected:
  virtual void ChangeState(TSocketState OldState, TSocketState NewState);
  bool CreateRawSocket();
  void ReleaseRawSocket();
  // Hands an operation to the pool worker, or runs it here for a private socket.
  void RunOnSocketThread(std::function<void(TRawSocket&)> Operation, bool Wait);

private:
  TThreadedSocketPool* const FSocketPool;
  TRawSocket* FSocket = nullptr;
  std::unique_ptr<TRawSocket> FPrivateSocket;
  std::unique_ptr<TSslContext> FSslContext;
  bool FNoReceiveLoop = false;
  bool FSslEnable = false;
  std::atomic<bool> FClosing{false};
};

// A TCP client socket that drains what has arrived in 64 KiB reads.
class TTCPSocket : public TBaseSocket {
public:
  static constexpr int32_t ReceiveChunk = 65536;
  using TBaseSocket::TBaseSocket;
  ~TTCPSocket() override;
  using TBaseSocket::Receive;
  // Reads until a read returns 0 or less, appending each piece to Buffer when given; the total read.
  int32_t Receive(TBuffer* Buffer);

private:
  std::unique_ptr<uint8_t[]> FScratch;
};

// A UDP socket: connect sets the destination, listen binds (and joins the multicast group).
class TUDPSocket : public TBaseSocket {
public:
  static constexpr int32_t ReceiveBufferSize = 5242880;
  static constexpr int32_t SendBufferSize = 1048576;

  explicit TUDPSocket(TThreadedSocketPool* SocketPool = nullptr);
  ~TUDPSocket() override;
  bool Listen();
  int32_t ReceiveFrom(void* Buffer, int32_t Len, TSocketAddress& From);

protected:
  void ChangeState(TSocketState OldState, TSocketState NewState) override;
};

// The live sockets of a client, kept in address order for quick lookup; they are not owned.
using TTCPSocketList = TSortedObjectList<TTCPSocket>;
using TUDPSocketList = TSortedObjectList<TUDPSocket>;

// ---- Hidden message windows --------------------------------------------------------------------

// A hidden window's handle: 0 is none. Messages to it run on the thread that allocated it.
using HWND = uintptr_t;
// The window procedure; it sets Result for a sent message.
using TWndMethod = std::function<void(TMessage& Message)>;

// A hidden message window bound to the calling thread's message loop (created when the thread has
// none). 0 when Method is empty.
HWND ThreadSafeAllocateHWnd(TWndMethod Method);
// Destroys the window; messages still on their way are dropped. Only the allocating thread may do so
// (ESharedHandle otherwise); an unknown or zero handle does nothing.
void ThreadSafeDeallocateHWnd(HWND Handle);
// Queues a message for the window from any thread; false when the window or its loop is gone.
bool PostMessage(HWND Window, uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);
// Runs the window procedure on its thread and waits for it (inline on that thread); its Result, or 0
// when the window is gone.
intptr_t SendMessage(HWND Window, uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);

}  // namespace roamlens
