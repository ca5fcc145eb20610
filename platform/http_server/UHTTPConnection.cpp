#include "UHTTPConnection.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "UHTTPProtocol.h"
#include "UHTTPStreamLoop.h"
#include "UText.h"

namespace roamlens {

namespace {

constexpr const char* ThreadName = "HTTP Connection";
constexpr const char* ErrorUnknownException = "Unknown exception";
constexpr std::string_view ContinueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view ExpectHeader = "Expect";
constexpr std::string_view ExpectContinue = "100-continue";
constexpr std::string_view TransferEncodingHeader = "Transfer-Encoding";
constexpr std::string_view AllowedMethods = "GET, HEAD, POST";
constexpr std::string_view ErrorContentType = "text/plain; charset=utf-8";
constexpr size_t ReadChunk = 16384;
constexpr int DiscardTimeoutMs = 2000;


// True when the comma-separated header value holds the token (case ignored).
bool HasToken(const std::string& value, std::string_view token) {
  std::string_view rest(value);
  while (true) {
    size_t comma = rest.find(',');
    if (SameTextNoLocale(Trim(rest.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

bool ServedMethod(THTTPRequestMethod method) {
  return method == THTTPRequestMethod::rmGet || method == THTTPRequestMethod::rmHead || method == THTTPRequestMethod::rmPost;
}

}  // namespace

THTTPConnection::THTTPConnection(int socket, std::string peerAddress, uint16_t localPort, const THTTPTLSContext* tls,
                                 const THTTPConnectionSettings& settings, const THTTPCommandHandler& handler,
                                 THTTPParkHandler park)
    : FSocket(socket), FPeerAddress(std::move(peerAddress)), FLocalPort(localPort), FTLS(tls), FSettings(settings),
      FHandler(handler), FPark(std::move(park)), FDeadline(DeadlineClockMs() + settings.HeadDeadlineMs), FHeadReader(settings.Limits) {}

int64_t THTTPConnection::DeadlineClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool THTTPConnection::AbortIfOverdue(int64_t nowMs) {
  const int64_t deadline = FDeadline.load();
  if (deadline == 0 || nowMs < deadline || FFinished) return false;
  Abort();
  return true;
}

THTTPConnection::~THTTPConnection() {
  if (Thread.joinable()) Thread.join();
  FTransport.reset();
  CloseSocket();
}

void THTTPConnection::Run() {
  pthread_setname_np(pthread_self(), ThreadName);
  // A write to a client that has gone must fail, not end the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  timeval timeout{};
  timeout.tv_sec = FSettings.ReadTimeoutMs / 1000;
  timeout.tv_usec = static_cast<suseconds_t>((FSettings.ReadTimeoutMs % 1000) * 1000);
  setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  timeval sendTimeout{};
  sendTimeout.tv_sec = FSettings.SendTimeoutMs / 1000;
  sendTimeout.tv_usec = static_cast<suseconds_t>((FSettings.SendTimeoutMs % 1000) * 1000);
  setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));

  try {
    FTransport = FTLS != nullptr ? THTTPTransport::CreateTLS(FSocket, *FTLS) : THTTPTransport::CreatePlain(FSocket);
    if (FTransport->Open()) {
      while (!FAborted && ServeRequest()) {
      }
      if (FParkedPump) HandOver();
    }
  } catch (...) {
    // A failure of this connection (out of memory, say) ends it alone; the server carries on.
  }
  // A stream that could not go over ends here, before the work signal its feeder sets goes.
  FParkedPump.reset();
  FTransport.reset();
  CloseSocket();
  FFinished = true;
}

bool THTTPConnection::Park(std::unique_ptr<THTTPStreamPump>& pump) {
  if (!FPark || FAborted || FParkedPump || !pump) return false;
  FParkedPump = std::move(pump);
  return true;
}

void THTTPConnection::HandOver() {
  int socket;
  {
    std::lock_guard<std::mutex> lock(FSocketLock);
    // A server stop that has begun already keeps the connection here, where it is closed.
    if (FAborted || FSocket < 0) return;
    socket = FSocket;
    FSocket = -1;
  }
  std::unique_ptr<THTTPParkedStream> stream;
  try {
    THTTPStreamLimits limits;
    limits.SendTimeoutMs = FSettings.SendTimeoutMs;
    limits.MaxUnsentBytes = FSettings.MaxUnsentBytes;
    limits.StepBudgetBytes = FSettings.StepBudgetBytes;
    stream = std::make_unique<THTTPParkedStream>(socket, std::move(FTransport), TakeWorkSignal(),
                                                 std::move(FParkedPump), FPeerAddress, FLocalPort, FTLS != nullptr,
                                                 limits);
  } catch (...) {
    close(socket);
    throw;
  }
  // Refused while the server stops: the stream, its transport and socket end right here.
  if (!FPark(stream)) stream.reset();
}

void THTTPConnection::Abort() {
  FAborted = true;
  std::lock_guard<std::mutex> lock(FSocketLock);
  if (FSocket >= 0) shutdown(FSocket, SHUT_RDWR);
}

int THTTPConnection::DetachSocket() {
  std::lock_guard<std::mutex> lock(FSocketLock);
  int socket = FSocket;
  FSocket = -1;
  return socket;
}

void THTTPConnection::CloseSocket() {
  std::lock_guard<std::mutex> lock(FSocketLock);
  if (FSocket >= 0) {
    close(FSocket);
    FSocket = -1;
  }
}

bool THTTPConnection::Connected() {
  if (FAborted) return false;
  std::lock_guard<std::mutex> lock(FSocketLock);
  if (FSocket < 0) return false;
  pollfd state{FSocket, POLLRDHUP, 0};
  if (poll(&state, 1, 0) < 0) return false;
  return (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void THTTPConnection::WriteRaw(const void* data, size_t len) {
  if (FAborted || !FTransport || !FTransport->Write(data, len)) throw EHTTPWriteError(HTTPErrorWriteFailed);
}

void THTTPConnection::WriteRawGather(const iovec* pieces, size_t count) {
  if (FAborted || !FTransport || !FTransport->WriteGather(pieces, count)) throw EHTTPWriteError(HTTPErrorWriteFailed);
}

THTTPWaitResult THTTPConnection::WaitForWork(uint32_t TimeoutMs) {
  const std::shared_ptr<TWorkSignal>& signal = WorkSignal();
  if (FAborted) return THTTPWaitResult::wrClosed;
  if (signal->Reset()) return THTTPWaitResult::wrWoken;
  int socket;
  {
    std::lock_guard<std::mutex> lock(FSocketLock);
    socket = FSocket;
  }
  if (socket < 0) return THTTPWaitResult::wrClosed;
  // Only the connection's own thread closes the socket, so it stays valid without the lock; Abort
  // shuts it down, which ends the poll at once. POLLIN is not asked for: bytes a client sends while
  // it is streamed to must not wake the handler.
  pollfd watched[2] = {{socket, POLLRDHUP, 0}, {signal->Descriptor(), POLLIN, 0}};
  int ready;
  do {
    ready = poll(watched, 2, PollTimeoutFor(TimeoutMs));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0 || FAborted || (watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0)
    return THTTPWaitResult::wrClosed;
  if (watched[1].revents != 0 && signal->Reset()) return THTTPWaitResult::wrWoken;
  return THTTPWaitResult::wrTimeout;
}

bool THTTPConnection::SendText(const std::string& text) { return !FAborted && FTransport->Write(text.data(), text.size()); }

void THTTPConnection::Refuse(int status) {
  THTTPServerResponse response(this);
  response.ResponseNo = status;
  response.ContentLength = 0;
  if (status == StatusMethodNotAllowed) {
    response.CustomHeaders.emplace_back(HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efAllow), AllowedMethods);
  }
  SendText(response.MakeFullResponse(false, false));
}

bool THTTPConnection::ReadMore() {
  char chunk[ReadChunk];
  ssize_t n = FTransport->Read(chunk, sizeof(chunk));
  if (n <= 0) return false;
  FBuffer.append(chunk, static_cast<size_t>(n));
  return true;
}

// After refusing a body, reads and drops what the client still sends for a short while, so that
// closing does not reset the connection before the client has read the refusal.
void THTTPConnection::DiscardInput(uint64_t announced) {
  {
    std::lock_guard<std::mutex> lock(FSocketLock);
    if (FSocket >= 0 && FTLS == nullptr) shutdown(FSocket, SHUT_WR);
  }
  uint64_t dropped = FBuffer.size();
  FBuffer.clear();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DiscardTimeoutMs);
  char chunk[ReadChunk];
  while (!FAborted && dropped < announced) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    if (!FTransport->HasPending()) {
      pollfd state{FSocket, POLLIN, 0};
      if (poll(&state, 1, static_cast<int>(left)) <= 0) return;
    }
    ssize_t n = FTransport->Read(chunk, sizeof(chunk));
    if (n <= 0) return;
    dropped += static_cast<uint64_t>(n);
  }
}

bool THTTPConnection::ServeRequest() {
  THTTPRequestHead head;
  THTTPRequestParseOutcome outcome;
  FHeadReader.Reset();
  while (true) {
    outcome = FHeadReader.Read(FBuffer, head);
    if (outcome.Result != THTTPParseResult::prNeedMore) break;
    // A later request's head is due from its first byte; the first one's from accept.
    if (!FBuffer.empty() && FDeadline.load() == 0) ArmDeadline(DeadlineClockMs() + FSettings.HeadDeadlineMs);
    if (!ReadMore()) return false;
  }
  DisarmDeadline();
  if (outcome.Result == THTTPParseResult::prBad) {
    Refuse(outcome.RefusalStatus);
    return false;
  }
  FBuffer.erase(0, outcome.Consumed);

  if (!ServedMethod(head.Method)) {
    Refuse(head.Method == THTTPRequestMethod::rmUnknown ? StatusNotImplemented : StatusMethodNotAllowed);
    return false;
  }
  uint64_t length = 0;
  if (!GetRequestContentLength(head, length)) {
    Refuse(StatusBadRequest);
    return false;
  }
  if (head.HasHeader(TransferEncodingHeader)) {
    Refuse(StatusNotImplemented);
    return false;
  }
  if (length > FSettings.MaxBodyBytes) {
    Refuse(StatusEntityTooLarge);
    DiscardInput(length);
    return false;
  }
  std::string expect;
  FExpectContinue = false;
  if (head.FindHeader(ExpectHeader, expect)) {
    if (!SameTextNoLocale(Trim(expect), ExpectContinue)) {
      Refuse(StatusExpectationFailed);
      return false;
    }
    FExpectContinue = true;
  }
  // The body stays in the socket until a handler asks for it (ReadBody).
  FBodyLeft = length;
  FContinueSent = false;
  FBodyBroken = false;

  std::string connection;
  head.FindHeader(HTTPConnectionHeader, connection);
  bool http10 = head.Version == HTTPVersion10;
  bool keepAlive = http10 ? HasToken(connection, HTTPConnectionKeepAlive) : !HasToken(connection, HTTPConnectionClose);

  THTTPServerRequest request;
  request.Method = head.Method;
  request.Command = std::move(head.MethodText);
  request.Document = std::move(head.Document);
  request.QueryParams = std::move(head.Query);
  request.Version = head.Version;
  request.Headers = std::move(head.Headers);
  request.ContentLength = length;

  bool headRequest = request.Method == THTTPRequestMethod::rmHead;
  THTTPServerResponse response(this, headRequest);
  std::string failure;
  bool failed = false;
  try {
    FHandler(*this, request, response);
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  } catch (...) {
    failed = true;
    failure = ErrorUnknownException;
  }
  // A stream goes over to the loop only once its header is out and its handler did not fail.
  if (FParkedPump && (failed || !response.HeaderSent())) FParkedPump.reset();
  // A streamed answer has no length: it ends with the connection.
  if (response.HeaderSent() || FBodyBroken) return false;
  if (FBodyLeft > 0) {
    if (FExpectContinue && !FContinueSent) {
      // The client still waits to be asked for the body: it gets the answer instead, and the
      // connection ends since the body may follow anyway.
      if (failed) {
        response = THTTPServerResponse(this, headRequest);
        response.ResponseNo = StatusInternalError;
        response.ContentType = ErrorContentType;
        response.ContentText = failure;
      }
      SendText(response.MakeFullResponse(false, false));
      DiscardInput(FBodyLeft);
      return false;
    }
    // A body no handler took is dropped as it arrives, so the connection can serve the next request.
    if (!TakeBody(FBodyLeft, nullptr)) return false;
  }
  if (failed) {
    response = THTTPServerResponse(this, headRequest);
    response.ResponseNo = StatusInternalError;
    response.ContentType = ErrorContentType;
    response.ContentText = failure;
  }
  return SendText(response.MakeFullResponse(keepAlive, http10 && keepAlive)) && keepAlive;
}

bool THTTPConnection::ReadBody(uint64_t max, TBytes& body) {
  body.clear();
  if (FBodyBroken || FBodyLeft > max) return false;
  if (FBodyLeft == 0) return true;
  if (FExpectContinue && !FContinueSent && FBuffer.size() < FBodyLeft) {
    if (!SendText(std::string(ContinueAnswer))) {
      FBodyBroken = true;
      return false;
    }
  }
  FContinueSent = true;
  body.reserve(static_cast<size_t>(FBodyLeft));
  if (TakeBody(FBodyLeft, &body)) return true;
  body.clear();
  return false;
}

bool THTTPConnection::TakeBody(uint64_t count, TBytes* keep) {
  const uint64_t buffered = std::min<uint64_t>(FBuffer.size(), count);
  if (keep != nullptr) keep->insert(keep->end(), FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(buffered));
  FBuffer.erase(0, static_cast<size_t>(buffered));
  uint64_t taken = buffered;
  const int64_t start = DeadlineClockMs();
  const uint64_t rate = std::max<uint32_t>(FSettings.MinBodyBytesPerSecond, 1);
  // Read straight from the transport, and no further than the body: the next request stays unread.
  char chunk[ReadChunk];
  while (taken < count) {
    // The bytes so far must have come at the minimum rate, after the grace.
    ArmDeadline(start + FSettings.HeadDeadlineMs + static_cast<int64_t>((taken - buffered) * 1000 / rate));
    const ssize_t n = FTransport->Read(chunk, static_cast<size_t>(std::min<uint64_t>(sizeof(chunk), count - taken)));
    if (n <= 0 || FAborted) {
      DisarmDeadline();
      FBodyLeft = count - taken;
      FBodyBroken = true;
      return false;
    }
    if (keep != nullptr) keep->insert(keep->end(), chunk, chunk + n);
    taken += static_cast<uint64_t>(n);
  }
  DisarmDeadline();
  FBodyLeft -= count;
  return true;
}

}  // namespace roamlens
