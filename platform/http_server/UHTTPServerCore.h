#pragma once
// Our HTTP/1.1 server: listens on IPv4 and IPv6 on a plain port and optionally a TLS port, and
// serves each client connection on a thread of its own with blocking sockets. Long streamed answers
// that mostly wait (live pictures, event streams) are parked on a few event-loop threads instead.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UHTTPConnection.h"
#include "UHTTPServerTypes.h"
#include "UHTTPStreamLoop.h"
#include "UWakeSignal.h"

namespace roamlens {

// The default cap on connections held at once, parked streams included. A parked stream holds no
// thread, only its socket and buffers: the cap is what the process's descriptors and the machine's
// memory allow, with room to spare for the service's other ports and files.
size_t DefaultHTTPMaxConnections();
// The default cap on connections on a thread of their own (waiting for a request head or answered
// by a handler): what the descriptors and the machine's threads allow.
size_t DefaultHTTPMaxThreadedConnections();

struct THTTPServerSettings {
  uint16_t Port = 0;            // 0: the system picks one (see THTTPServerCore::Port)
  bool UseTLS = false;
  uint16_t TLSPort = 0;         // 0: the system picks one
  std::string BindAddressV4 = "0.0.0.0";
  std::string BindAddressV6 = "::";  // empty: no IPv6 listeners
  std::string CertificatePEM;   // the TLS certificate, then any chain certificates
  std::string PrivateKeyPEM;
  std::string CAPEM;
  std::string CipherList;       // empty: the TLS library's default
  // Connections served at once (parked streams included); a client beyond the limit is answered
  // 503. 0: no limit.
  size_t MaxConnections = DefaultHTTPMaxConnections();
  // Of those, the connections on a thread of their own: clients that have yet to send a whole
  // request head, and those whose request is being answered. A client beyond it is answered 503,
  // so that clients that send nothing never hold more threads than this. 0: no limit.
  size_t MaxThreadedConnections = DefaultHTTPMaxThreadedConnections();
  THTTPConnectionSettings Connection;
};

class THTTPServerCore {
public:
  explicit THTTPServerCore(THTTPCommandHandler handler);
  ~THTTPServerCore();
  THTTPServerCore(const THTTPServerCore&) = delete;
  THTTPServerCore& operator=(const THTTPServerCore&) = delete;

  // Binds every listener and starts accepting; raises EHTTPServerError (and stays stopped) when a
  // port cannot be bound or the TLS set-up fails.
  void Start(const THTTPServerSettings& settings);
  // Closes the listeners, shuts every connection's socket down, then waits for their threads.
  void Stop();
  bool Active() const { return FActive; }
  // The bound ports (the chosen ones when 0 was asked for); 0 while stopped.
  uint16_t Port() const { return FPort; }
  uint16_t TLSPort() const { return FTLSPort; }
  size_t ConnectionCount();

private:
  struct TListener {
    int Socket = -1;
    bool TLS = false;
    uint16_t Port = 0;
  };

  THTTPCommandHandler FHandler;
  THTTPServerSettings FSettings;
  std::unique_ptr<THTTPTLSContext> FTLSContext;
  std::vector<TListener> FListeners;
  std::thread FAcceptThread;
  int FWakeRead = -1;
  int FWakeWrite = -1;
  // Held in reserve for a full descriptor table: closed to accept and close one waiting client,
  // so the listen queue drains instead of waking the listener again and again.
  int FSpareDescriptor = -1;
  std::atomic<bool> FActive{false};
  std::atomic<uint16_t> FPort{0};
  std::atomic<uint16_t> FTLSPort{0};
  std::mutex FConnectionsLock;
  std::vector<std::unique_ptr<THTTPConnection>> FConnections;
  // Set by each connection thread as it ends, so that the listener reaps it without a periodic look.
  TWakeSignal FConnectionEnded;
  // The stream loops, started as streams are parked; closed (refusing streams) while stopped.
  std::mutex FLoopsLock;
  std::vector<std::unique_ptr<THTTPStreamLoop>> FLoops;
  bool FLoopsOpen = false;

  uint16_t OpenListeners(uint16_t port, bool tls);
  void AcceptLoop();
  // False when accepting failed for lack of resources: the listener then backs off for a while.
  bool Accept(const TListener& listener);
  void ShedOneClient(const TListener& listener);
  void Reject(int socket, bool tls);
  void ReapFinished();
  bool ParkStream(std::unique_ptr<THTTPParkedStream>& stream);
  size_t ParkedCount();
  void StopLoops();
  bool HasConnections();
  void CloseListeners();
};

}  // namespace roamlens
