#pragma once
// One client of our HTTP server: reads requests on its own thread, hands GET, HEAD and POST to the
// handler and writes the answers, keeping the connection alive between requests.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "UHTTPRequestParser.h"
#include "UHTTPServerTypes.h"
#include "UHTTPTransport.h"

namespace roamlens {

// How connections read and bound what clients send.
struct THTTPConnectionSettings {
  // A read that waits this long fails: the idle time a keep-alive connection is given between requests.
  uint32_t ReadTimeoutMs = 60000;
  // From accept (the TLS handshake included) to the end of the first request's head, and from the
  // first byte of every later request to the end of its head; the client is cut off beyond it.
  uint32_t HeadDeadlineMs = 30000;
  // A write that cannot go on for this long fails, so a client that never reads ends its stream.
  uint32_t SendTimeoutMs = 60000;
  // A parked stream whose client has yet to take more than this many bytes ends at once, as one
  // that takes nothing for SendTimeoutMs does. Above the largest frame a stream writes in one go.
  size_t MaxUnsentBytes = 16 * 1024 * 1024;
  // Bytes one step of a parked stream may write before it yields the loop to the other streams
  // (the rest follows on the loop's next pass), so that one fast stream cannot hold a loop.
  size_t StepBudgetBytes = 256 * 1024;
  // After a grace of HeadDeadlineMs, a request body must keep arriving at this rate at least.
  uint32_t MinBodyBytesPerSecond = 1024;
  uint64_t MaxBodyBytes = 10 * 1024 * 1024;
  THTTPRequestLimits Limits;
};

class THTTPParkedStream;

// Takes a parked stream over for the server's event loop; false when the server is stopping (the
// stream then stays with the caller, which closes it).
using THTTPParkHandler = std::function<bool(std::unique_ptr<THTTPParkedStream>&)>;

class THTTPConnection : public THTTPServerContext {
public:
  // Takes the accepted socket; `tls` is null for a plain connection. Without `park`, streams are
  // served on the connection's thread.
  THTTPConnection(int socket, std::string peerAddress, uint16_t localPort, const THTTPTLSContext* tls,
                  const THTTPConnectionSettings& settings, const THTTPCommandHandler& handler,
                  THTTPParkHandler park = {});
  ~THTTPConnection() override;
  THTTPConnection(const THTTPConnection&) = delete;
  THTTPConnection& operator=(const THTTPConnection&) = delete;

  // Serves the connection until it ends, then closes the socket. Runs on the connection's thread.
  void Run();
  // Shuts the socket down so that a blocked read or write returns at once; from any thread.
  void Abort();
  bool Finished() const { return FFinished; }
  // Aborts the connection when it has overrun its current deadline (TLS handshake, request head or
  // body rate); `nowMs` is a steady-clock reading (DeadlineClockMs). True when it was aborted.
  bool AbortIfOverdue(int64_t nowMs);
  static int64_t DeadlineClockMs();
  // Hands the socket back to the caller, for a connection that never ran.
  int DetachSocket();

  std::thread Thread;

  bool Connected() override;
  void WriteRaw(const void* data, size_t len) override;
  void WriteRawGather(const iovec* pieces, size_t count) override;
  // Polls the socket for the client going away (or the server's shutdown) together with the work
  // signal, so that an idle stream costs nothing until one of them or the due time comes.
  THTTPWaitResult WaitForWork(uint32_t TimeoutMs) override;
  // Keeps the stream until the handler has returned; the connection then goes over to the loop.
  bool Park(std::unique_ptr<THTTPStreamPump>& pump) override;
  std::string PeerAddress() const override { return FPeerAddress; }
  uint16_t LocalPort() const override { return FLocalPort; }
  bool IsTLS() const override { return FTLS != nullptr; }
  bool ReadBody(uint64_t max, TBytes& body) override;

private:
  std::mutex FSocketLock;
  int FSocket;
  std::string FPeerAddress;
  uint16_t FLocalPort;
  const THTTPTLSContext* FTLS;
  THTTPConnectionSettings FSettings;
  const THTTPCommandHandler& FHandler;
  THTTPParkHandler FPark;
  std::unique_ptr<THTTPStreamPump> FParkedPump;
  std::unique_ptr<THTTPTransport> FTransport;
  std::string FBuffer;
  std::atomic<bool> FAborted{false};
  std::atomic<bool> FFinished{false};
  // When the connection is cut off unless the current wait ends first (DeadlineClockMs); 0: none.
  std::atomic<int64_t> FDeadline{0};
  THTTPRequestHeadReader FHeadReader;
  // The current request's body: bytes not yet taken, whether the client waits for "100 Continue"
  // and whether it got it, and whether taking it failed (the connection then ends).
  uint64_t FBodyLeft = 0;
  bool FExpectContinue = false;
  bool FContinueSent = false;
  bool FBodyBroken = false;

  // Serves one request; false when the connection is to end.
  bool ServeRequest();
  // Reads more bytes into FBuffer; false when the peer closed, failed or timed out.
  bool ReadMore();
  bool SendText(const std::string& text);
  void Refuse(int status);
  void DiscardInput(uint64_t announced);
  // Takes `count` body bytes (into `keep` when given), at the minimum rate; false when they fail to come.
  bool TakeBody(uint64_t count, TBytes* keep);
  void ArmDeadline(int64_t at) { FDeadline.store(at); }
  void DisarmDeadline() { FDeadline.store(0); }
  void CloseSocket();
  // After the handler that parked: hands socket, transport, work signal and stream to the loop.
  void HandOver();
};

}  // namespace roamlens
