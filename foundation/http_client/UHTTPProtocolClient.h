#pragma once
// The asynchronous HTTP/1.1 client: writes requests, reads responses (Content-Length, chunked, until
// close, multipart), answers Basic and Digest challenges, follows redirects and inflates gzip bodies.
// Failures reach the owner as made-up responses 498 (protocol) and 499 (connection).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UHTTPClientCore.h"
#include "UTimers.h"

namespace roamlens {

class TDeferredExecute;
class TTCPSocket;
class TTCPSocketThread;

enum class THTTPSocketType : uint8_t { hsNormal, hsThreaded };

// One delivery's data; valid only during OnResponse.
struct THTTPResponseData {
  const uint8_t* Data = nullptr;
  int32_t Len = 0;
  bool ForceUTF8 = false;  // the response's Content-Type names utf-8
};

// The client object: wires the response reader to its socket (a private TTCPSocket, or a buffered
// TTCPSocketThread whose events are posted here), its request timer and its executor. Create, use and
// free it on a thread that runs its message loop; every handler runs there. Do not free it from one of
// its own handlers.
class THTTPProtocol : public THTTPClientSettings {
public:
  // TimerEngine drives the request timer (default: the process-wide engine).
  explicit THTTPProtocol(THTTPSocketType SocketType, TSharedTimerEngine* TimerEngine = nullptr);
  ~THTTPProtocol();
  THTTPProtocol(const THTTPProtocol&) = delete;
  THTTPProtocol& operator=(const THTTPProtocol&) = delete;

  THTTPSocketType SocketType() const { return FSocketType; }
  // A host name, an address or a URL whose host is used.
  const std::string& Host() const { return FCore.Host(); }
  void SetHost(std::string Value);
  int32_t Port() const { return FCore.Port(); }
  void SetPort(int32_t Value);
  bool UseSSL() const { return FCore.UseSSL(); }
  void SetUseSSL(bool Value);
  const std::string& UserName() const { return FCore.UserName(); }
  void SetUsername(std::string Value);
  const std::string& Password() const { return FCore.Password(); }
  void SetPassword(std::string Value);
  uint32_t RequestTimeout() const { return FRequestTimeout; }
  void SetRequestTimeout(uint32_t Value) { FRequestTimeout = Value; }

  uint8_t State() const { return FCore.State(); }
  const THTTPClientCore& Core() const { return FCore; }

  // Starts a request: fresh authentication and redirect counts, the request timer, then a posted
  // connect-and-send.
  void Request(THTTPRequestData Data);
  void Disconnect();
  void DisconnectDelayed();
  bool SocketConnected() const;

  std::function<void(THTTPProtocol* Sender, uint16_t ErrCode)> OnConnected;
  std::function<void(THTTPProtocol* Sender, int32_t Count)> OnDataReceived;
  std::function<void(THTTPProtocol* Sender, const THTTPMessage& Header, const THTTPResponseData& Data, uint8_t Kind)>
      OnResponse;
  std::function<void(THTTPProtocol* Sender, uint16_t ErrCode)> OnDisconnected;
  // Never fired: client TLS contexts verify no peer.
  std::function<void(THTTPProtocol* Sender, const std::string& PeerCertificate, bool& Accept)> OnVerifyPeer;

private:
  void Post(std::function<void()> Step);
  void ConnectAndSend();
  void HandleConnected(uint16_t ErrCode);
  void HandleDataAvailable();
  void HandleClosed(uint16_t ErrCode);
  void HandleTimer();
  void RunActions();
  void Open(const std::string& Host, int32_t Port, bool UseSSL, bool Reconnect);

  const THTTPSocketType FSocketType;
  THTTPClientCore FCore;
  uint32_t FRequestTimeout = 30000;
  std::unique_ptr<TDeferredExecute> FExecutor;
  TSharedTimerRef FTimer;
  std::unique_ptr<TTCPSocket> FSocket;
  std::unique_ptr<TTCPSocketThread> FSocketThread;
  std::unique_ptr<TBuffer> FReadBuffer;
};

}  // namespace roamlens
