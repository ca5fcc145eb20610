#pragma once
// What a request handler of our HTTP server sees: the request, the response it fills in or streams,
// and the client connection.

#include <sys/uio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UBaseTypes.h"
#include "UExceptions.h"
#include "UHTTPProtocol.h"
#include "UWakeSignal.h"

namespace roamlens {

// The server could not start: a port could not be bound or the TLS set-up failed.
ROAMLENS_DECLARE_EXCEPTION(EHTTPServerError, Exception);
// Writing to the client failed (the client went away, or the server is stopping).
ROAMLENS_DECLARE_EXCEPTION(EHTTPWriteError, Exception);
// The text of that error.
constexpr const char* HTTPErrorWriteFailed = "Connection closed";

using THTTPHeaderList = std::vector<std::pair<std::string, std::string>>;

// The Connection header and its two tokens.
constexpr std::string_view HTTPConnectionHeader = "Connection";
constexpr std::string_view HTTPConnectionClose = "close";
constexpr std::string_view HTTPConnectionKeepAlive = "keep-alive";

// What ended a WaitForWork.
enum class THTTPWaitResult { wrWoken, wrTimeout, wrClosed };

class THTTPServerContext;

// A streamed answer served in steps. Each step writes what is ready and says when the next one is
// due, so that between steps the stream holds no thread: the server runs the steps of every such
// stream on a few event-loop threads, woken by the work signal, the due time or the client.
class THTTPStreamPump {
public:
  virtual ~THTTPStreamPump() = default;
  // Writes what is ready through `context` and returns the milliseconds until the next step is due
  // (InfiniteWait: only when the work signal is set), or nullopt when the stream is over (the
  // connection closes once what was written has gone). A step
  // must not wait: it stops writing as soon as context.WriteWouldBlock() and is stepped again once
  // the client has taken the bytes. A failed write raises EHTTPWriteError, which ends the stream.
  virtual std::optional<uint32_t> Step(THTTPServerContext& context) = 0;
};

// One client connection as a handler sees it.
class THTTPServerContext {
public:
  virtual ~THTTPServerContext() = default;
  // False once the client has closed or broken the connection, or the server is stopping.
  virtual bool Connected() = 0;
  // Writes bytes to the client as they are; raises EHTTPWriteError when that fails.
  virtual void WriteRaw(const void* data, size_t len) = 0;
  // Writes the pieces in order, in one go where the transport allows it; raises EHTTPWriteError.
  virtual void WriteRawGather(const iovec* pieces, size_t count);
  virtual std::string PeerAddress() const = 0;
  virtual uint16_t LocalPort() const = 0;
  virtual bool IsTLS() const = 0;
  // Reads the current request's whole body into `body` (empty when it has none), first sending
  // "100 Continue" when the client waits for it. Bodies are read only when a handler asks, after its
  // checks; what no handler reads is dropped unkept. False, with `body` empty, when the body is
  // longer than `max` or does not arrive at the connection's minimum rate.
  virtual bool ReadBody(uint64_t max, TBytes& body) = 0;

  // A streaming handler's wake-up: whatever feeds the handler (on any thread) sets it when it holds
  // something to send. Created on first use, on the handler's thread. Shared: it goes with the stream
  // when that is parked, and a feeder that holds it may set it after the stream has ended.
  const std::shared_ptr<TWorkSignal>& WorkSignal();
  // Sleeps until the work signal is set (wrWoken), the client goes away or the server stops
  // (wrClosed), or TimeoutMs has passed (wrTimeout; InfiniteWait: no limit). Handler's thread only.
  virtual THTTPWaitResult WaitForWork(uint32_t TimeoutMs);
  // True while bytes written earlier still wait for the client to take them: a stream step stops
  // writing then. Contexts that write blocking never say so.
  virtual bool WriteWouldBlock() { return false; }
  // Hands the stream over to the server's event loop, which runs its steps from now on (the work
  // signal goes with it); takes `pump` and returns true when this context can do that. The handler
  // then returns at once, leaving the connection open.
  virtual bool Park(std::unique_ptr<THTTPStreamPump>& pump);

protected:
  std::shared_ptr<TWorkSignal> TakeWorkSignal() { return std::move(FWorkSignal); }
  void AdoptWorkSignal(std::shared_ptr<TWorkSignal> signal) { FWorkSignal = std::move(signal); }

private:
  // Null until WorkSignal is first asked for.
  std::shared_ptr<TWorkSignal> FWorkSignal;
};

// Serves a stream: parked on the server's event loop where the context allows it, else stepped here,
// waiting for work between the steps, until it ends or the client goes.
void ServeHTTPStream(THTTPServerContext& context, std::unique_ptr<THTTPStreamPump> pump);

// A request as received. Document and QueryParams are still percent-encoded.
class THTTPServerRequest {
public:
  THTTPRequestMethod Method = THTTPRequestMethod::rmUnknown;
  std::string Command;      // the method as sent
  std::string Document;     // the path
  std::string QueryParams;  // the text after "?"
  uint8_t Version = HTTPVersionUnknown;
  THTTPHeaderList Headers;
  uint64_t ContentLength = 0;  // the body's announced length; the body itself through ReadBody

  // The value of the first header of that name (case ignored); false when absent.
  bool FindHeader(std::string_view name, std::string& value) const;
  // The User-Agent header's value, empty when absent.
  std::string UserAgent() const;
};

// The answer a handler builds. Left untouched it is 200 with the default page. A handler that
// streams calls WriteHeader and then Write; such a response has no length and ends when the
// connection closes.
class THTTPServerResponse {
public:
  int ResponseNo = 200;
  std::string ResponseText;  // the reason phrase; empty gives the standard one
  std::string ContentType;   // empty gives "text/html; charset=utf-8" for a non-empty body
  std::string ContentText;   // the body bytes
  // Set to 0 (with no body) to answer without the default page.
  std::optional<uint64_t> ContentLength;
  THTTPHeaderList CustomHeaders;

  explicit THTTPServerResponse(THTTPServerContext* context = nullptr, bool headRequest = false)
      : FContext(context), FHeadRequest(headRequest) {}

  bool HeaderSent() const { return FHeaderSent; }
  // A HEAD request: the body is never written.
  bool HeadRequest() const { return FHeadRequest; }
  // Sends the status line and headers now, without a length.
  void WriteHeader();
  // Body bytes after WriteHeader (sent first when not yet done); raises EHTTPWriteError.
  void Write(const void* data, size_t len);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Body bytes from several pieces, sent together (no copy into one buffer); raises EHTTPWriteError.
  void WriteGather(const iovec* pieces, size_t count);

  // The whole answer (header and, unless for HEAD, body) of a response that did not stream.
  std::string MakeFullResponse(bool keepAlive, bool http10KeepAlive) const;

private:
  THTTPServerContext* FContext;
  bool FHeadRequest;
  bool FHeaderSent = false;

  std::string MakeHeaderLines() const;
};

// Called on the connection's thread for every GET, HEAD and POST request.
using THTTPCommandHandler = std::function<void(THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse&)>;

}  // namespace roamlens
