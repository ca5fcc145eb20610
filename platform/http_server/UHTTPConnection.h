#pragma once
// One client of our HTTP server: reads requests on its own thread, hands GET, HEAD and POST to the
// handler and writes the answers, keeping the connection alive between requests.

#include <atomic>
#include <cstdint>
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
  uint32_t ReadTimeoutMs = 60000;
  uint64_t MaxBodyBytes = 10 * 1024 * 1024;
  THTTPRequestLimits Limits;
};

class THTTPConnection : public THTTPServerContext {
public:
  // Takes the accepted socket; `tls` is null for a plain connection.
  THTTPConnection(int socket, std::string peerAddress, uint16_t localPort, const THTTPTLSContext* tls,
                  const THTTPConnectionSettings& settings, const THTTPCommandHandler& handler);
  ~THTTPConnection() override;
  THTTPConnection(const THTTPConnection&) = delete;
  THTTPConnection& operator=(const THTTPConnection&) = delete;

  // Serves the connection until it ends, then closes the socket. Runs on the connection's thread.
  void Run();
  // Shuts the socket down so that a blocked read or write returns at once; from any thread.
  void Abort();
  bool Finished() const { return FFinished; }
  // Hands the socket back to the caller, for a connection that never ran.
  int DetachSocket();

  std::thread Thread;

  bool Connected() override;
  void WriteRaw(const void* data, size_t len) override;
  void WriteRawGather(const iovec* pieces, size_t count) override;
  // Polls the socket for the client going away (or the server's shutdown) together with the work
  // signal, so that an idle stream costs nothing until one of them or the due time comes.
  THTTPWaitResult WaitForWork(uint32_t TimeoutMs) override;
  std::string PeerAddress() const override { return FPeerAddress; }
  uint16_t LocalPort() const override { return FLocalPort; }
  bool IsTLS() const override { return FTLS != nullptr; }

private:
  std::mutex FSocketLock;
  int FSocket;
  std::string FPeerAddress;
  uint16_t FLocalPort;
  const THTTPTLSContext* FTLS;
  THTTPConnectionSettings FSettings;
  const THTTPCommandHandler& FHandler;
  std::unique_ptr<THTTPTransport> FTransport;
  std::string FBuffer;
  std::atomic<bool> FAborted{false};
  std::atomic<bool> FFinished{false};

  // Serves one request; false when the connection is to end.
  bool ServeRequest();
  // Reads more bytes into FBuffer; false when the peer closed, failed or timed out.
  bool ReadMore();
  bool SendText(const std::string& text);
  void Refuse(int status);
  void DiscardInput(uint64_t announced);
  void CloseSocket();
};

}  // namespace roamlens
