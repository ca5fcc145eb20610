#pragma once
// Socket threads: TCP and UDP sockets that live on a socket pool worker while their events are handed,
// one at a time, to a work item of the "Socket Thread" scheduler. Also the UDP and TCP port pools.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "UExceptions.h"
#include "UTBuffer.h"
#include "UThreads.h"
#include "UWSocket.h"

namespace roamlens {

// Codes of the socket thread's event queue.
namespace SocketThreadEvent {
constexpr uint8_t None = 0;
constexpr uint8_t Connect = 1;
constexpr uint8_t Connected = 2;
constexpr uint8_t Disconnect = 3;
constexpr uint8_t Closed = 4;
constexpr uint8_t Reconnect = 5;
constexpr uint8_t Error = 6;
constexpr uint8_t DataAvailable = 7;
}  // namespace SocketThreadEvent

class TTCPSocketThreadItem;

// A TCP client connection whose socket lives on a worker of the TCP socket pool and whose events run,
// one per scheduler run and in arrival order, on a "Socket Thread" scheduler thread. Buffered (or TLS)
// connections drain what arrives into an internal buffer on the socket's thread.
//
// Freeing it (from any thread, also from one of its own event handlers) closes the connection and
// stops its events before the destructor returns: no handler starts afterwards. Freed from another
// thread, the destructor first waits for a handler that is running.
class TTCPSocketThread {
public:
  static constexpr int32_t ReceiveChunk = 65536;

  // Runs on SocketThreadScheduler() and takes its sockets from TCPSocketPool() (EWorkerThread when the
  // socket start-up has not run).
  TTCPSocketThread();
  ~TTCPSocketThread();
  TTCPSocketThread(const TTCPSocketThread&) = delete;
  TTCPSocketThread& operator=(const TTCPSocketThread&) = delete;

  // The server to connect to; read when the connection is made.
  std::string Address() const;
  void SetAddress(std::string Value);
  int32_t Port() const;
  void SetPort(int32_t Value);
  bool BufferedMode() const;
  void SetBufferedMode(bool Value);
  // Also makes the connection buffered; every new socket is a TLS socket.
  bool UseSSL() const;
  void SetUseSSL(bool Value);

  void Connect();
  void Disconnect();
  void Reconnect();
  bool IsConnected() const;

  // Unbuffered, or ForceDirectReceive: read from the socket (on its own thread). Buffered: taken from
  // the front of the internal buffer. 0 without a socket.
  int32_t Receive(void* Buffer, int32_t Len, bool ForceDirectReceive = false);
  // Everything available, appended to Buffer; the number of bytes moved.
  int32_t Receive(TBuffer& Buffer);
  // 0 without data, without a socket or when not connected; else what the socket queued.
  int32_t Send(const void* Data, int32_t Len);
  int32_t SendStr(std::string_view Text);

  // Queued events not yet handled.
  size_t PendingEvents() const;

  std::function<void(TTCPSocketThread* Sender, uint16_t ErrCode)> OnConnect;
  std::function<void(TTCPSocketThread* Sender, uint16_t ErrCode)> OnDisconnect;
  std::function<void(TTCPSocketThread* Sender, uint16_t ErrCode)> OnDataAvailable;
  std::function<void(TTCPSocketThread* Sender)> OnError;

private:
  std::shared_ptr<TTCPSocketThreadItem> FItem;
};

// The UDP counterpart: a datagram socket of the UDP socket pool whose step reads every waiting
// datagram and hands each to OnDataReceived on the scheduler thread.
class TUDPSocketThread : public TWorkerThread {
public:
  static constexpr int32_t ReceiveChunk = 65536;

  // Runs on SocketThreadScheduler() (EWorkerThread when the socket start-up has not run).
  TUDPSocketThread();
  // Waits for a running step, then destroys the socket through the UDP socket pool.
  ~TUDPSocketThread() override;

  // A socket taken from UDPSocketPool(); owned from then on. Set it before the first Work.
  TRawSocket* Socket = nullptr;
  std::function<void(TUDPSocketThread* Sender, const uint8_t* Data, int32_t Len)> OnDataReceived;

protected:
  void Execute() override;
};

// An in-use flag per port of a closed range.
class TPortList {
public:
  // Raises "Final port must be higher than initial" unless AInitial < AFinal.
  TPortList(int32_t AInitial, int32_t AFinal);

  int32_t Initial() const { return FInitial; }
  int32_t Final() const { return FInitial + static_cast<int32_t>(FInUse.size()) - 1; }
  int32_t Count() const { return static_cast<int32_t>(FInUse.size()); }
  int32_t FreeCount() const;
  // False for a port outside the range.
  bool InUse(int32_t Port) const;

private:
  int32_t FInitial;
  std::vector<bool> FInUse;
};

ROAMLENS_DECLARE_EXCEPTION(EPortList, Exception);
extern const char* const KMsgFinalPortNotHigher;

// A locked range of local ports with the next one to hand out.
class TPortPool {
public:
  TPortPool(int32_t InitialPort, int32_t FinalPort);
  virtual ~TPortPool() = default;

  int32_t InitialPort() const { return FInitialPort; }
  int32_t FinalPort() const { return FFinalPort; }
  int32_t NextPort() const;
  int32_t FreeCount() const;

private:
  mutable std::mutex FLock;
  const int32_t FInitialPort;
  const int32_t FFinalPort;
  int32_t FNextPort;
  TPortList FPorts;
};

// The UDP port range of the TCP/IP settings.
class TUDPPortPool : public TPortPool {
public:
  TUDPPortPool();
};

// The TCP port range of the TCP/IP settings.
class TTCPPortPool : public TPortPool {
public:
  TTCPPortPool();
};

// The process-wide port pools; nullptr before InitializePortPools.
TUDPPortPool* UDPPortPool();
TTCPPortPool* TCPPortPool();
// Creates the UDP pool, then the TCP pool.
void InitializePortPools();
// Frees the UDP pool, then the TCP pool.
void FinalizePortPools();
// Puts both procedures on the library start-up lists.
void RegisterPortPoolsStartup();

}  // namespace roamlens
