/*
 * Turns a handler's response into HTTP/1.1 wire text: either a header alone for a streamed answer,
 * always marked Connection: close because no length is sent, or a whole answer with Content-Length
 * and body. Every header name, value and reason phrase passes through HeaderSafe. The base context
 * also supplies fallbacks: a gathered write becomes one WriteRaw per non-empty piece, waiting uses
 * a work signal made on first use, and parking is refused, so ServeHTTPStream then steps the pump
 * on the caller's thread.
 */
#include "UHTTPServerTypes.h"

#include "UText.h"

namespace roamlens {

namespace {

constexpr std::string_view StatusLinePrefix = "HTTP/1.1 ";
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view DefaultContentType = "text/html; charset=utf-8";
constexpr std::string_view UserAgentHeader = "User-Agent";

// Handler texts reach the header: a line break in them must not start a header of its own.
std::string HeaderSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

void AddHeader(std::string& out, std::string_view name, std::string_view value) {
  out += HeaderSafe(name);
  out += ": ";
  out += HeaderSafe(value);
  out += CRLF;
}

std::string DefaultPage(int status, const std::string& reason) {
  return "<HTML><BODY><B>" + std::to_string(status) + " " + reason + "</B></BODY></HTML>";
}

}  // namespace

void THTTPServerContext::WriteRawGather(const iovec* pieces, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].iov_len > 0) WriteRaw(pieces[i].iov_base, pieces[i].iov_len);
  }
}

const std::shared_ptr<TWorkSignal>& THTTPServerContext::WorkSignal() {
  if (!FWorkSignal) FWorkSignal = std::make_shared<TWorkSignal>();
  return FWorkSignal;
}

THTTPWaitResult THTTPServerContext::WaitForWork(uint32_t TimeoutMs) {
  const bool woken = WorkSignal()->Wait(TimeoutMs);
  // Connected is checked after the wait, so a connection that closed meanwhile reports wrClosed
  // even when the signal was also set.
  if (!Connected()) return THTTPWaitResult::wrClosed;
  return woken ? THTTPWaitResult::wrWoken : THTTPWaitResult::wrTimeout;
}

bool THTTPServerContext::Park(std::unique_ptr<THTTPStreamPump>&) { return false; }

void ServeHTTPStream(THTTPServerContext& context, std::unique_ptr<THTTPStreamPump> pump) {
  // When Park takes the pump, the event loop owns it from here and this returns at once, leaving
  // the connection open.
  if (!pump || context.Park(pump)) return;
  try {
    while (true) {
      const std::optional<uint32_t> due = pump->Step(context);
      // Each step's due time becomes the wait's timeout: a step returning 40 is followed by a wait
      // of up to 40 ms, cut short by the work signal. Both wrWoken and wrTimeout lead to the next
      // step.
      if (!due || context.WaitForWork(*due) == THTTPWaitResult::wrClosed) return;
    }
  } catch (const EHTTPWriteError&) {
    // The client went away or the server is stopping: the stream is over.
  }
}

bool THTTPServerRequest::FindHeader(std::string_view name, std::string& value) const {
  for (const auto& [headerName, headerValue] : Headers) {
    if (SameTextNoLocale(headerName, name)) {
      value = headerValue;
      return true;
    }
  }
  return false;
}

std::string THTTPServerRequest::UserAgent() const {
  std::string value;
  FindHeader(UserAgentHeader, value);
  return value;
}

std::string THTTPServerResponse::MakeHeaderLines() const {
  std::string reason = ResponseText.empty() ? HTTPReasonPhrase(ResponseNo) : ResponseText;
  std::string out(StatusLinePrefix);
  out += std::to_string(ResponseNo) + " " + HeaderSafe(reason) + std::string(CRLF);
  for (const auto& [name, value] : CustomHeaders) AddHeader(out, name, value);
  return out;
}

void THTTPServerResponse::WriteHeader() {
  // Only the first call sends, so Write and WriteGather can call it every time.
  if (FHeaderSent) return;
  if (FContext == nullptr) throw EHTTPWriteError("No connection to write to");
  std::string header = MakeHeaderLines();
  if (!ContentType.empty()) AddHeader(header, HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efContentType), ContentType);
  AddHeader(header, HTTPConnectionHeader, HTTPConnectionClose);
  header += CRLF;
  FHeaderSent = true;
  FContext->WriteRaw(header.data(), header.size());
}

void THTTPServerResponse::Write(const void* data, size_t len) {
  WriteHeader();
  // For HEAD the header still goes out, but body bytes are dropped.
  if (FHeadRequest || len == 0) return;
  FContext->WriteRaw(data, len);
}

void THTTPServerResponse::WriteGather(const iovec* pieces, size_t count) {
  WriteHeader();
  if (FHeadRequest) return;
  FContext->WriteRawGather(pieces, count);
}

std::string THTTPServerResponse::MakeFullResponse(bool keepAlive, bool http10KeepAlive) const {
  std::string reason = ResponseText.empty() ? HTTPReasonPhrase(ResponseNo) : ResponseText;
  std::string body = ContentText;
  std::string contentType = ContentType;
  // With ResponseNo 404, ResponseText "Gone" and no body, the body becomes "<HTML><BODY><B>404
  // Gone</B></BODY></HTML>" as text/html.
  if (body.empty() && !(ContentLength && *ContentLength == 0)) {
    body = DefaultPage(ResponseNo, HeaderSafe(reason));
    if (contentType.empty()) contentType = DefaultContentType;
  }
  if (!body.empty() && contentType.empty()) contentType = DefaultContentType;

  std::string out = MakeHeaderLines();
  if (!contentType.empty()) AddHeader(out, HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efContentType), contentType);
  AddHeader(out, HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efContentLength), std::to_string(body.size()));
  if (!keepAlive) {
    AddHeader(out, HTTPConnectionHeader, HTTPConnectionClose);
  } else if (http10KeepAlive) {
    AddHeader(out, HTTPConnectionHeader, HTTPConnectionKeepAlive);
  }
  out += CRLF;
  // Content-Length still states the body's size for HEAD, while the body itself is left out.
  if (!FHeadRequest) out += body;
  return out;
}

}  // namespace roamlens
