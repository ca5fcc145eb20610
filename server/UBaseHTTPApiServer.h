#pragma once
// The reusable base of the service's HTTP API: listeners, path and query rules, dispatch to the
// concrete server, authentication sessions and the multipart stream writer.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "UHTTPAuthSessions.h"
#include "UHTTPServerCore.h"
#include "UHTTPServerTypes.h"

namespace roamlens {

class THTTPServerCore;

// The remaining segments of a request path, first one first.
using TPathSegments = std::deque<std::string>;

class TBaseHTTPApiServer {
public:
  static constexpr std::string_view DefaultBoundary = "--TelvarisBoundary";

  // The session sweep's timer is driven by TimerEngine (default: the process-wide engine).
  explicit TBaseHTTPApiServer(TSharedTimerEngine* TimerEngine = nullptr);
  virtual ~TBaseHTTPApiServer();
  TBaseHTTPApiServer(const TBaseHTTPApiServer&) = delete;
  TBaseHTTPApiServer& operator=(const TBaseHTTPApiServer&) = delete;

  // True while a listening server exists.
  bool Active() const { return FActive; }
  // Starts (with TLS when SSLPort > 0) or stops; nothing when unchanged.
  void SetActive(bool Value);
  // Listens on Port and, with UseTLS, on SSLPort too; when that fails, once more on Port alone.
  // A failure of the plain start leaves the server inactive. Never raises.
  void Start(bool UseTLS);
  void Stop();

  // The ports actually bound (the system's choice where 0 was asked for); 0 while stopped.
  uint16_t BoundPort() const;
  uint16_t BoundSSLPort() const;

  // Settings: written by the owner while the server is stopped.
  std::atomic<uint32_t> Port{0};
  std::atomic<int32_t> SSLPort{0};
  std::string CipherList;        // empty: the built-in default list
  std::string KeysDir;           // folder of "SSLCert", "SSLKey" and "SSLRootCert"; empty: the program folder
  std::string BindAddressV4 = "0.0.0.0";
  std::string BindAddressV6 = "::";
  std::atomic<bool> AuthRequired{true};
  // How connections are bounded in time and size, and how many are served at once (0: no limit).
  THTTPConnectionSettings ConnectionSettings;
  size_t MaxConnections = DefaultHTTPMaxConnections();
  const std::string Boundary{DefaultBoundary};

  // The credentials that enter the session digest.
  void SetCredentials(std::string UserName, std::string Password);

  THTTPAuthSessionList& Sessions() { return *FSessions; }

  // Query parameter lookup in the decoded query (keys ignore case); false and an empty value when absent.
  static bool GetParam(const THTTPServerRequest& ARequestInfo, std::string_view Name, std::string& Value);
  // Removes and returns the first remaining segment; empty when none is left.
  static void PopPathSegment(TPathSegments& Segments, std::string& Segment);

  // Sends the header of an endless multipart/x-mixed-replace answer at once.
  void BeginMultipartStream(THTTPServerContext& AContext, THTTPServerResponse& AResponseInfo);
  // One part: the boundary line, Content-Type and Content-Length, an empty line, the data.
  // Raises EHTTPWriteError when the client is gone.
  void WriteMultipartPart(std::string_view ContentType, const void* Data, size_t Len, THTTPServerResponse& AResponseInfo);
  // The same straight to the client, for a stream stepped after its handler returned (the header is
  // out by then).
  void WriteMultipartPart(std::string_view ContentType, const void* Data, size_t Len, THTTPServerContext& AContext);

  // The session check of the Authentication path (and of every request when AuthRequired).
  bool CheckSessionAuth(const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);
  bool CheckAuthData(const THTTPAuthSessionData& Session, std::string_view AuthData);

  // Every request, on its connection's thread. Public for the transport's handler.
  void CommandGet(THTTPServerContext& AContext, THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);

protected:
  // Handles a request whose first path segment is Command; true when handled. The base handles nothing.
  virtual bool Dispatch(const std::string& Command, TPathSegments& Segments, THTTPServerContext& AContext,
                        THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);

private:
  enum class TSessionCheck { scPassed, scRefused, scNoSession };

  std::unique_ptr<THTTPAuthSessionList> FSessions;
  std::unique_ptr<THTTPServerCore> FHTTPServer;
  std::atomic<bool> FActive{false};
  std::mutex FCredentialsLock;
  std::string FUserName;
  std::string FPassword;

  TSessionCheck RunSessionCheck(const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo);
  // A part's boundary line and headers, up to the empty line before its data.
  std::string MultipartPartHead(std::string_view ContentType, size_t Len) const;
  void CreateAuthSession(THTTPServerResponse& AResponseInfo);
  bool StartServer(bool UseTLS);
};

}  // namespace roamlens
