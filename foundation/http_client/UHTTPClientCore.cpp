/*
 * Writes HTTP/1.1 request text and runs the client's response side as a state machine that never
 * touches a socket. Each input (ConnectAndSend, SocketConnected, DataReceived, SocketClosed,
 * RequestTimerExpired) only appends actions to FActions, which the driver drains in order with
 * TakeActions. Received bytes collect in FReceive. HeaderStep waits for the header's empty line,
 * parses it, and may answer a 401 or a 3xx by queuing a reconnect with Pending restored from
 * Current. BodyStep moves bytes into FBody, unchunking them through ChunkStep, then splits
 * multipart parts, streams pieces, or waits for Content-Length or the close. Failures become
 * made-up response deliveries plus the Failed state.
 */
#include "UHTTPClientCore.h"

#include <charconv>

#include "UFuncoes.h"
#include "UText.h"
#include "UURLUtils.h"

namespace roamlens {

// These identifiers pass through Text, so without a TranslateText the delivered StatusText is the
// identifier itself.
const char* const KIDSConnectionError = "IDS_42000";
const char* const KIDSProtocolError = "IDS_42001";
const char* const KIDSBufferFull = "IDS_42003";
const char* const KIDSRequestTimeout = "IDS_42004";

namespace {

constexpr std::string_view CRLF = "\r\n";
// Equal to the largest int32_t, so a length that passes the check always fits the int32_t result.
constexpr int32_t MaxContentLength = 2147483647;

// A prefix longer than Text only shortens the substr, so the comparison fails instead of reading
// past the end.
bool StartsWith(std::string_view Text, std::string_view Prefix) { return Text.substr(0, Prefix.size()) == Prefix; }

// Both sides are lowered before searching, and an empty Part always matches because find returns 0
// for it.
bool ContainsNoCase(std::string_view Text, std::string_view Part) {
  return LowerCaseNoLocale(Text).find(LowerCaseNoLocale(Part)) != std::string::npos;
}

// A Content-Length value: decimal, 0 to 2^31-1. A negative or larger value is damaged input, not a
// length to use.
bool ParseContentLength(std::string_view Text, int32_t& Length) {
  const std::string_view s = Trim(Text);
  int64_t value = 0;
  // Parsed as int64_t so that a value past 2^31-1 is caught by the range test instead of
  // overflowing. from_chars takes a leading '-' but no '+', and the end test rejects trailing
  // text: after Trim, "42" gives 42, while "+5", "12abc" and "-1" fail.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 0 || value > MaxContentLength) return false;
  Length = static_cast<int32_t>(value);
  return true;
}

// A chunk size: hexadecimal, at most the receive cap, so that size + 2 cannot overflow and no chunk is
// waited for that could never be held.
bool ParseChunkSize(std::string_view Text, int32_t& Size) {
  const std::string_view s = Trim(Text);
  uint64_t value = 0;
  // Unsigned base-16 parsing takes no sign or "0x": "1A" gives 26, while "0x1A" stops after "0"
  // and fails the end test.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > static_cast<uint64_t>(HTTPMaxReceiveSize))
    return false;
  // The cap (10485760) fits int32_t, so this cast keeps the value.
  Size = static_cast<int32_t>(value);
  return true;
}

std::string StripQuotes(std::string Value, char Quote) {
  // Only a matching pair is removed; a lone quote character stays as it is. HeaderStep calls this
  // twice, for double and then single quotes.
  if (Value.size() >= 2 && Value.front() == Quote && Value.back() == Quote) return Value.substr(1, Value.size() - 2);
  return Value;
}

// The connection error text: its first "%d" becomes the code and its first "%s" the description. The
// translated text is never used as a printf format.
std::string FormatConnectionError(std::string Text, uint16_t Code, const std::string& Description) {
  // Only the first of each is replaced. The code is inserted before the description, and the "%s"
  // position is found before the description goes in, so a "%d" or "%s" inside the description is
  // never substituted. Example: "Error %d: %s" with 10061 and "refused" gives "Error 10061:
  // refused".
  const size_t d = Text.find("%d");
  if (d != std::string::npos) Text.replace(d, 2, std::to_string(Code));
  const size_t s = Text.find("%s");
  if (s != std::string::npos) Text.replace(s, 2, Description);
  return Text;
}

// SendRequest checks this set before writing anything, so a pending request with any other method
// is dropped without a send action.
bool MethodSendsRequest(THTTPRequestMethod Method) {
  switch (Method) {
    case THTTPRequestMethod::rmGet:
    case THTTPRequestMethod::rmPost:
    case THTTPRequestMethod::rmPut:
    case THTTPRequestMethod::rmPatch:
    case THTTPRequestMethod::rmDelete:
    case THTTPRequestMethod::rmSubscribe:
    case THTTPRequestMethod::rmRenew:
    case THTTPRequestMethod::rmUnsubscribe:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Request writer -----------------------------------------------------------------------------

std::string THTTPDigestAuthentication::MakeAuthentication(THTTPRequestMethod Method, std::string_view URI) {
  // The method token from HTTPMethodToStr is the method text that goes into the digest answer.
  return TDigestAuthentication::MakeAuthentication(HTTPMethodToStr(Method), URI);
}

std::string THTTPDigestAuthentication::MakeAuthorizationHeader(THTTPRequestMethod Method, std::string_view URI) {
  return "Authorization: " + MakeAuthentication(Method, URI);
}

std::string HTTPConnectionValue(uint8_t ConnectionMode) {
  switch (ConnectionMode) {
    case 0:
      return "Close";
    case 1:
      return "Keep-Alive";
    default:
      return "";
  }
}

std::string BuildHTTPRequest(const THTTPRequestData& Request, std::string_view HostText,
                             std::string_view AuthorizationLine, uint8_t ConnectionMode, uint32_t DefaultPostLength) {
  if (!MethodSendsRequest(Request.Method)) return {};
  std::string text;
  // Writes a, then b, then CRLF; b defaults to empty, so line("X") writes "X\r\n".
  auto line = [&text](std::string_view a, std::string_view b = {}) {
    text.append(a).append(b).append(CRLF);
  };
  // Authorization, extra headers, Connection and Cache-Control close every request alike.
  auto tail = [&] {
    // AuthorizationLine already carries its own CRLF, or is empty, so it is appended as it is
    // rather than through line.
    text.append(AuthorizationLine);
    for (const std::string& h : Request.Headers) line(h);
    line("Connection: ", HTTPConnectionValue(ConnectionMode));
    line("Cache-Control: no-cache");
    // This bare CRLF is the empty line that ends the header; SendRequest appends any data after
    // it.
    text.append(CRLF);
  };
  const std::string length = std::to_string(Request.Data.size());
  const std::string method = HTTPMethodToStr(Request.Method);
  line(method + " " + Request.Path + " HTTP/1.1");
  switch (Request.Method) {
    case THTTPRequestMethod::rmGet:
      line("Accept: */*");
      line("User-Agent: Telvaris");
      // GET announces a length only when data was assigned, and does so before Host.
      if (Request.DataAssigned) line("Content-Length: ", length);
      line("Host: ", HostText);
      break;
    case THTTPRequestMethod::rmPost:
      line("User-Agent: Telvaris");
      line("Host: ", HostText);
      // A POST without assigned data still announces DefaultPostLength (9999999 by default),
      // although no body bytes follow.
      line("Content-Length: ", Request.DataAssigned ? length : std::to_string(DefaultPostLength));
      break;
    case THTTPRequestMethod::rmPut:
    case THTTPRequestMethod::rmPatch:
      line("User-Agent: Telvaris");
      line("Host: ", HostText);
      // PUT and PATCH always state a length, which is "0" for empty Data.
      line("Content-Length: ", length);
      break;
    default:
      // DELETE, SUBSCRIBE, RENEW and UNSUBSCRIBE get no Content-Length line, whatever Data holds.
      line("User-Agent: Telvaris");
      line("Host: ", HostText);
      break;
  }
  tail();
  return text;
}

// ---- Response reader ----------------------------------------------------------------------------

THTTPClientCore::THTTPClientCore(THTTPClientSettings& Settings) : FSettings(Settings) {
  // The empty host also goes through GetURLHost, so FOwnerHostText is always in the same form
  // CredentialsAllowed compares against.
  SetHost("");
}

void THTTPClientCore::SetHost(std::string Value) {
  FHost = std::move(Value);
  // A redirect rewrites FHost but not FOwnerHostText, which keeps the host the credentials are
  // bound to.
  FOwnerHostText = GetURLHost(FHost);
}

// The port plays no part in CredentialsAllowed; only OriginKey includes it.
void THTTPClientCore::SetPort(int32_t Value) { FPort = Value; }

void THTTPClientCore::SetUseSSL(bool Value) {
  // Both are set together, so the owner's scheme restores the scheme in use after a redirect
  // changed FUseSSL.
  FUseSSL = Value;
  FOwnerUseSSL = Value;
}

void THTTPClientCore::SetUsername(std::string Value) { FDigest.UserName = std::move(Value); }
void THTTPClientCore::SetPassword(std::string Value) { FDigest.Password = std::move(Value); }

// Example: the owner set https and a redirect moved to http on the same host, so FUseSSL is false
// while FOwnerUseSSL is true, giving false. A move from http to https still gives true.
bool THTTPClientCore::CredentialsAllowed() const {
  // Credentials stay with the host the owner named, and never leave https for plain http.
  return AnsiSameText(GetURLHost(FHost), FOwnerHostText) && (!FOwnerUseSSL || FUseSSL);
}

std::string THTTPClientCore::OriginKey() const {
  return std::string(FUseSSL ? "https://" : "http://") + AnsiLowerCase(GetURLHost(FHost)) + ":" + std::to_string(FPort);
}

std::string THTTPClientCore::Text(std::string_view TextID) const {
  return TranslateText ? TranslateText(TextID) : std::string(TextID);
}

std::vector<THTTPClientAction> THTTPClientCore::TakeActions() {
  // The swap leaves FActions empty, so each action is handed out once and in the order it was
  // queued.
  std::vector<THTTPClientAction> actions;
  actions.swap(FActions);
  return actions;
}

void THTTPClientCore::StartRequest(THTTPRequestData Request) {
  // Any earlier pending request is replaced, and both retry counters restart, so their limits
  // count per StartRequest.
  FPending = std::move(Request);
  FAuthRetryCount = 0;
  FRedirectCount = 0;
}

void THTTPClientCore::ConnectAndSend(bool SocketConnected) {
  if (SocketConnected) {
    // Close mode (0) sends at once on a connected socket. Keep-Alive (1) sends only from Connected
    // or Complete, not while a response is being read. Any other mode never sends here.
    if (FSettings.ConnectionMode == 0 ||
        (FSettings.ConnectionMode == 1 &&
         (FState == HTTPClientState::Connected || FState == HTTPClientState::Complete))) {
      SendRequest();
    }
    return;
  }
  // With no connection, only akConnect is queued; the send follows once SocketConnected queues
  // akSendRequestDelayed.
  THTTPClientAction a;
  a.Kind = THTTPClientActionKind::akConnect;
  a.Host = GetURLHost(FHost);
  a.Port = FPort;
  a.UseSSL = FUseSSL;
  FActions.push_back(std::move(a));
  FState = HTTPClientState::Connecting;
}

std::string THTTPClientCore::AuthorizationLine() {
  // No credentials, or a host or scheme the owner did not set, gives no Authorization line. Basic
  // is sent on every request, even before any challenge; Digest only once a challenge is stored.
  if ((FDigest.UserName.empty() && FDigest.Password.empty()) || !CredentialsAllowed()) return {};
  if (FSettings.AuthenticationType == THTTPAuthenticationType::atBasic) {
    return "Authorization: Basic " + Base64EncodeString(FDigest.UserName + ":" + FDigest.Password) + std::string(CRLF);
  }
  if (FSettings.AuthenticationType == THTTPAuthenticationType::atDigest && FDigest.HasChallenge()) {
    // This runs before SendRequest moves Pending to Current, so the digest covers Pending's method
    // and Path.
    return FDigest.MakeAuthorizationHeader(FPending.Method, FPending.Path) + std::string(CRLF);
  }
  return {};
}

void THTTPClientCore::SendRequest() {
  // A cleared Pending has rmUnknown and an empty Path, so a delayed SendRequest that finds nothing
  // pending does nothing.
  if (FPending.Method == THTTPRequestMethod::rmUnknown || FPending.Path.empty()) return;
  // Leftovers of an earlier response are dropped and the header scan restarts before the new
  // request goes out.
  FReceive.ClearBuffer(false);
  FBody.ClearBuffer(false);
  FHeaderScan = 0;
  if (!MethodSendsRequest(FPending.Method)) return;
  const std::string text = BuildHTTPRequest(FPending, GetURLHost(FHost), AuthorizationLine(), FSettings.ConnectionMode,
                                            FSettings.DefaultPostLength);
  // Current keeps the request so that AuthenticationStep and RedirectStep can restore Pending from
  // it.
  FCurrent = FPending;
  FPending.Clear();
  FState = HTTPClientState::AwaitingHeader;
  // SocketClosed reads this to decide whether a response cut off by the close still needs
  // processing.
  FResponseSeen = false;
  THTTPClientAction a;
  a.Kind = THTTPClientActionKind::akSend;
  a.Bytes = text;
  // The data follows the header's empty line within the same akSend.
  if (FCurrent.DataAssigned) a.Bytes.append(FCurrent.Data.begin(), FCurrent.Data.end());
  FActions.push_back(std::move(a));
}

void THTTPClientCore::SocketConnected(uint16_t ErrCode) {
  // A reconnect ends here, whether it succeeded or failed.
  FReconnecting = false;
  if (ErrCode != 0) {
    // With no DescribeSocketError set, the description is empty.
    const std::string description = DescribeSocketError ? DescribeSocketError(ErrCode) : std::string();
    DeliverFailure(HTTPStatusConnectionError, FormatConnectionError(Text(KIDSConnectionError), ErrCode, description));
    FState = HTTPClientState::Failed;
    return;
  }
  FState = HTTPClientState::Connected;
  // Reading until close belonged to the previous connection.
  FReadUntilClose = false;
  THTTPClientAction a;
  // The send is posted to the executor rather than made from inside this event.
  a.Kind = THTTPClientActionKind::akSendRequestDelayed;
  FActions.push_back(std::move(a));
}

void THTTPClientCore::DataReceived(const uint8_t* Data, int32_t Len) {
  // A null Data or a Len of 0 or less still runs Process on the bytes already held.
  if (Data && Len > 0) FReceive.AppendBuffer(Data, Len);
  // The cap applies to what waits unprocessed: a header that never ends fails once 10485761 bytes
  // are held.
  if (FReceive.Size() > HTTPMaxReceiveSize) {
    FReceive.ClearBuffer(true);
    FHeaderScan = 0;
    FailProtocol(KIDSBufferFull);
  } else {
    Process(false);
  }
  // A failure from any step of this input is followed by a disconnect, after the failure delivery.
  if (FState == HTTPClientState::Failed) {
    THTTPClientAction a;
    a.Kind = THTTPClientActionKind::akDisconnect;
    FActions.push_back(std::move(a));
  }
}

void THTTPClientCore::SocketClosed() {
  // On close, the response is processed once more with Closed set only when the body is read until
  // close or nothing has been delivered yet, so a truncated message is still delivered or failed.
  // During a reconnect the close is the dropped old connection and is ignored.
  if (!FReconnecting && (FReadUntilClose || !FResponseSeen)) Process(true);
  FState = HTTPClientState::Disconnected;
}

void THTTPClientCore::RequestTimerExpired() {
  FReadUntilClose = false;
  FAuthRetryCount = 0;
  FRedirectCount = 0;
  // Marking the response as seen keeps the following close from processing the abandoned response
  // again.
  FResponseSeen = true;
  DeliverFailure(HTTPStatusConnectionError, Text(KIDSRequestTimeout));
  THTTPClientAction a;
  a.Kind = THTTPClientActionKind::akDisconnect;
  FActions.push_back(std::move(a));
}

void THTTPClientCore::Process(bool Closed) {
  // In any other state bytes stay in FReceive unread.
  if (FState == HTTPClientState::AwaitingHeader) {
    HeaderStep(Closed);
  } else if (FState == HTTPClientState::ReadingBody || FState == HTTPClientState::Complete) {
    BodyStep(Closed);
  }
}

bool THTTPClientCore::HeaderEndSeen() {
  const uint8_t* data = FReceive.Data();
  const int32_t size = FReceive.Size();
  // Lines before FHeaderScan are complete and not empty: each arrival reads only what is new.
  while (FHeaderScan < size) {
    std::string line;
    // A negative result means no complete line yet.
    const int32_t n = ReadTextLine(data + FHeaderScan, size - FHeaderScan, line, true);
    if (n < 0) return false;
    // A line that ends on the last byte received with a CR may still have its LF coming; taken now,
    // that LF would become the first byte of the body.
    if (FHeaderScan + n == size && data[size - 1] == '\r') return false;
    FHeaderScan += n;
    // The empty line ends the header. HeaderStep still parses the whole header again from byte 0.
    if (line.empty()) return true;
  }
  return false;
}

void THTTPClientCore::HeaderStep(bool Closed) {
  // After a close, whatever is held is parsed even without the empty line.
  if (!Closed && !HeaderEndSeen()) return;
  const int32_t taken = ParseHTTPMessage(FReceive.Data(), FReceive.Size(), FResponse);
  if (taken < 0) {
    // Before a close, a header that does not parse yet waits for more bytes.
    if (Closed) FailProtocol(KIDSProtocolError);
    return;
  }
  // A request message, or a response without a usable status number, is a protocol error.
  if (FResponse.MessageKind != HTTPMessageResponse || FResponse.StatusNumber < 0) {
    FailProtocol(KIDSProtocolError);
    return;
  }
  // AuthenticationStep returning false lets the 401 be read and delivered like any response.
  if (FResponse.StatusNumber == 401 && AuthenticationStep()) return;
  // RedirectStep returns true on every path, so any 3xx followed here ends the header step.
  if (FResponse.StatusClass == 3 && FSettings.FollowRedirects && RedirectStep()) return;

  // Only the exact token counts after trimming: "gzip, chunked" is not read as chunked.
  FChunked = FSettings.AllowChunked &&
             SameTextNoLocale(Trim(FResponse.GetHeaderValue(THTTPGeneralHeaderField::gfTransferEncoding)), "chunked");
  // Multipart, boundary and inflater state belong to one response and are reset for each.
  FMultipart = false;
  FBoundary.clear();
  FStreamInflater.reset();
  std::string boundary;
  if (FSettings.AllowMultipart &&
      GetListItemValue(FResponse.GetHeaderValue(THTTPEntityHeaderField::efContentType), ';', "=", "boundary", boundary)) {
    boundary = StripQuotes(StripQuotes(boundary, '"'), '\'');
    // Multipart and stream mode deliver the header first; the body then follows in PartialBody
    // pieces.
    Deliver(FResponse, HTTPDelivery::HeaderOnly, nullptr, 0);
    // Example: "abc" becomes "--abc", while "--abc" is kept as it is.
    FBoundary = StartsWith(boundary, "--") ? boundary : "--" + boundary;
    FMultipart = true;
  } else if (FSettings.StreamMode) {
    Deliver(FResponse, HTTPDelivery::HeaderOnly, nullptr, 0);
  }
  FState = HTTPClientState::ReadingBody;
  // The header bytes are dropped, and BodyStep runs at once for body bytes that came with the
  // header.
  FReceive.DeleteBuffer(taken);
  BodyStep(Closed);
}

bool THTTPClientCore::AuthenticationStep() {
  const THTTPAuthenticationHeaderRecord challenge = FResponse.Authentication.Default();
  // An origin that proved it speaks Digest does not get the password in the clear on request.
  const bool basicAfterDigest =
      challenge.AuthenticationType == THTTPAuthenticationType::atBasic && FDigestOrigins.count(OriginKey()) != 0;
  // With MaxAuthRetries 2, the first and second 401 are answered and the third is not.
  if (FAuthRetryCount < FSettings.MaxAuthRetries && CredentialsAllowed() && !basicAfterDigest) {
    // This changes the caller's settings, so the new scheme also applies to later requests.
    FSettings.AuthenticationType = challenge.AuthenticationType;
    if (FSettings.AuthenticationType == THTTPAuthenticationType::atDigest &&
        FDigest.SetChallenge(challenge.AuthenticationChallenge)) {
      // The origin is recorded only when SetChallenge accepted the Digest challenge.
      FDigestOrigins.insert(OriginKey());
    }
    ++FAuthRetryCount;
    // The same request goes again over a new connection and picks up the new Authorization line in
    // SendRequest.
    FPending = FCurrent;
    Reconnect();
    return true;
  }
  // The 401 header is delivered alone and the state becomes Failed, so DataReceived follows with a
  // disconnect.
  if (!FSettings.DeliverUnauthorized) {
    Deliver(FResponse, HTTPDelivery::HeaderOnly, nullptr, 0);
    FState = HTTPClientState::Failed;
    return true;
  }
  return false;
}

bool THTTPClientCore::RedirectStep() {
  // With a limit of 3, the fourth consecutive 3xx is delivered header-only and fails.
  if (FRedirectCount >= HTTPMaxRedirects) {
    Deliver(FResponse, HTTPDelivery::HeaderOnly, nullptr, 0);
    FState = HTTPClientState::Failed;
    return true;
  }
  ++FRedirectCount;
  const std::string location = FResponse.GetHeaderValue(THTTPResponseHeaderField::pfLocation);
  FPending = FCurrent;
  // Default for a location with a scheme or "//": its path and query.
  FPending.Path = URLEncode(GetURLParams(location));
  // Relative location: "/x" is used as is; "b.html" with Current path "/dir/a.html" becomes
  // "/dir/b.html", and "/b.html" when Current's path has no slash.
  if (IsURLWithoutScheme(location) && !StartsWith(location, "//")) {
    if (StartsWith(location, "/")) {
      FPending.Path = URLEncode(location);
    } else {
      const size_t slash = FCurrent.Path.rfind('/');
      const std::string base = slash == std::string::npos ? std::string() : FCurrent.Path.substr(0, slash);
      FPending.Path = URLEncode(base + "/" + location);
    }
  } else {
    // The host and port are taken from the location; the scheme changes only when the location
    // names one.
    FHost = GetURLHost(location);
    FPort = GetURLPortNumber(location);
    if (!IsURLWithoutScheme(location)) FUseSSL = IsHTTPSURL(location);
    if (StartsWith(location, "//")) FPort = GetURLPortNumber((FUseSSL ? "https:" : "http:") + location);
  }
  Reconnect();
  return true;
}

void THTTPClientCore::Reconnect() {
  // SocketClosed skips the dropped connection while this is set; SocketConnected clears it.
  FReconnecting = true;
  THTTPClientAction a;
  a.Kind = THTTPClientActionKind::akReconnect;
  a.Host = GetURLHost(FHost);
  a.Port = FPort;
  a.UseSSL = FUseSSL;
  FActions.push_back(std::move(a));
}

bool THTTPClientCore::AppendBody(const uint8_t* Data, int32_t Len) {
  FBody.AppendBuffer(Data, Len);
  // Bytes that wait in the body buffer count against the cap as well: a boundary that never comes or
  // a body read until close would otherwise grow without end.
  if (FBody.Size() > HTTPMaxReceiveSize) {
    // Both buffers are dropped, so nothing of the oversized response remains.
    FBody.ClearBuffer(true);
    FReceive.ClearBuffer(true);
    FailProtocol(KIDSBufferFull);
    return false;
  }
  return true;
}

bool THTTPClientCore::ChunkStep() {
  // pos counts bytes taken in this pass; they are deleted once after the loop, so offsets stay
  // relative to the unchanged buffer.
  int32_t pos = 0;
  bool go = true;
  while (FState == HTTPClientState::ReadingBody) {
    const uint8_t* data = FReceive.Data();
    const int32_t size = FReceive.Size();
    std::string line;
    const int32_t n = ReadTextLine(data + pos, size - pos, line, true);
    if (n < 0) break;
    // The CRLF after chunk data is taken with the chunk itself; any other empty line is skipped.
    if (line.empty()) {
      pos += n;
      continue;
    }
    int32_t chunk = 0;
    // Chunk extensions after ';' are cut off: "1a;name=v" gives 26.
    if (!ParseChunkSize(line.substr(0, line.find(';')), chunk)) {
      FailProtocol(KIDSProtocolError);
      go = false;
      break;
    }
    if (chunk == 0) {
      pos += n;
      // Keep-Alive delivers the collected body now; Close mode posts a disconnect instead of
      // delivering here.
      if (FSettings.ConnectionMode != 0) {
        Deliver(FResponse, HTTPDelivery::PartialBody, FBody.Data(), FBody.Size());
        FBody.ClearBuffer(false);
      } else {
        THTTPClientAction a;
        a.Kind = THTTPClientActionKind::akDisconnectDelayed;
        FActions.push_back(std::move(a));
      }
      ResponseComplete();
      go = false;
      break;
    }
    // Waits until the chunk and the 2 bytes after it have arrived, counted in int64_t. Example:
    // line "4\r\n" (n = 3) needs 6 more bytes.
    if (static_cast<int64_t>(size) - pos - n < static_cast<int64_t>(chunk) + 2) break;
    if (!AppendBody(data + pos + n, chunk)) return false;
    // The 2 bytes after the data are skipped without being checked.
    pos += n + chunk + 2;
  }
  FReceive.DeleteBuffer(pos);
  // False after a failure or the last chunk, so BodyStep stops there.
  return go;
}

void THTTPClientCore::MultipartStep() {
  // Bytes of FBody already handed out, deleted once after the loop.
  int32_t consumed = 0;
  const std::string& custom = FSettings.CustomBoundary;
  while (FState != HTTPClientState::Disconnected && FState != HTTPClientState::Failed) {
    const uint8_t* data = FBody.Data();
    const int32_t size = FBody.Size();
    // Offset of the next boundary text at or after From, and which text it was.
    auto findBoundary = [&](int32_t From, std::string& Searched) {
      int32_t at = -1;
      if (!custom.empty()) {
        // CustomBoundary is searched first; the announced boundary is used only when the custom
        // one is empty or not found.
        at = FindInBuffer(data + From, size - From, custom);
        Searched = custom;
      }
      if (at < 0) {
        at = FindInBuffer(data + From, size - From, FBoundary);
        Searched = FBoundary;
      }
      return at < 0 ? -1 : From + at;
    };

    int32_t search = consumed;
    int32_t partStart = -1;
    for (;;) {
      std::string searched;
      const int32_t at = findBoundary(search, searched);
      if (at < 0) break;
      std::string line;
      const int32_t n = ReadTextLine(data + at, size - at, line, true);
      if (n < 0) break;
      // A hit counts only when its whole line equals the boundary or "--" plus it, ignoring case;
      // a hit inside other text is skipped.
      if (SameTextNoLocale(line, searched) || SameTextNoLocale(line, "--" + searched)) {
        partStart = at + n;
        break;
      }
      search = at + n;
    }
    if (partStart < 0) break;

    THTTPMessage part;
    const int32_t headerLen = ParseHTTPMessage(data + partStart, size - partStart, part);
    if (headerLen < 0) break;
    const int32_t dataStart = partStart + headerLen;
    // With a Content-Length, the part waits until exactly that many bytes are present.
    if (part.IsHeaderPresent(THTTPEntityHeaderField::efContentLength)) {
      int32_t length = 0;
      if (!ParseContentLength(part.GetHeaderValue(THTTPEntityHeaderField::efContentLength), length)) {
        FailProtocol(KIDSProtocolError);
        break;
      }
      if (size - dataStart < length) break;
      Deliver(part, HTTPDelivery::PartialBody, data + dataStart, length);
      consumed = dataStart + length;
    } else {
      std::string searched;
      const int32_t next = findBoundary(dataStart, searched);
      if (next < 0) break;
      int32_t end = next;
      // The CRLF before the next boundary belongs to the delimiter: data "x\r\n--abc" delivers
      // just "x".
      if (end - dataStart >= 2 && data[end - 2] == '\r' && data[end - 1] == '\n') end -= 2;
      Deliver(part, HTTPDelivery::PartialBody, data + dataStart, end - dataStart);
      // consumed stops at the boundary, so the next round finds it again as the next part's start.
      consumed = next;
    }
  }
  if (FState != HTTPClientState::Failed) FBody.DeleteBuffer(consumed);
}

void THTTPClientCore::BodyStep(bool Closed) {
  // Without chunking, every received byte moves to the body; with chunking, ChunkStep only runs
  // while ReadingBody.
  if (!FChunked) {
    if (FReceive.Size() > 0) {
      if (!AppendBody(FReceive.Data(), FReceive.Size())) return;
      FReceive.ClearBuffer(false);
    }
  } else if (FState == HTTPClientState::ReadingBody) {
    if (!ChunkStep()) return;
  }
  if (FMultipart) {
    MultipartStep();
    return;
  }
  if (FSettings.StreamMode) {
    // Each batch is delivered as a fragment, inflated by the shared stream inflater when gzip, and
    // this branch never completes the response.
    Deliver(FResponse, HTTPDelivery::PartialBody, FBody.Data(), FBody.Size(), true);
    FBody.ClearBuffer(false);
    return;
  }
  if (FResponse.IsHeaderPresent(THTTPEntityHeaderField::efContentLength)) {
    int32_t length = 0;
    if (!ParseContentLength(FResponse.GetHeaderValue(THTTPEntityHeaderField::efContentLength), length)) {
      FailProtocol(KIDSProtocolError);
      return;
    }
    // Example: with a length of 100, 60 bytes and then a close deliver those 60.
    if (Closed) length = FBody.Size();
    // Bytes past the announced length stay in FBody.
    if (FBody.Size() >= length) {
      Deliver(FResponse, HTTPDelivery::CompleteBody, FBody.Data(), length);
      FBody.DeleteBuffer(length);
      ResponseComplete();
    }
    return;
  }
  // Without a length, a response lacking Keep-Alive (other than 204), or a chunked body still
  // waiting for its last chunk, is read until close.
  if (!Closed) {
    const bool keepAlive = ContainsNoCase(FResponse.GetHeaderValue(THTTPGeneralHeaderField::gfConnection), "Keep-Alive");
    if ((!keepAlive && FResponse.StatusNumber != 204) || FChunked) {
      FReadUntilClose = true;
      return;
    }
  }
  // Reached on close, or for a Keep-Alive or 204 response without a length: what has arrived is
  // the body.
  Deliver(FResponse, HTTPDelivery::CompleteBody, FBody.Data(), FBody.Size());
  FBody.ClearBuffer(false);
  ResponseComplete();
}

void THTTPClientCore::ResponseComplete() {
  // A delivery that failed (a body that does not inflate) has ended the response already.
  if (FState == HTTPClientState::Failed) return;
  FState = HTTPClientState::Complete;
  // Keep-Alive posts the next SendRequest, which does nothing when no request is pending.
  if (FSettings.ConnectionMode == 1) {
    THTTPClientAction a;
    a.Kind = THTTPClientActionKind::akSendRequestDelayed;
    FActions.push_back(std::move(a));
  }
}

void THTTPClientCore::Deliver(const THTTPMessage& Header, uint8_t Kind, const uint8_t* Data, int32_t Len,
                              bool Fragment) {
  // Marked even when inflating fails below.
  FResponseSeen = true;
  THTTPClientAction a;
  a.Kind = THTTPClientActionKind::akDeliver;
  a.DeliveryKind = Kind;
  // Both checks read FResponse rather than Header, so for multipart parts the outer response's
  // headers decide.
  a.ForceUTF8 = ContainsNoCase(FResponse.GetHeaderValue(THTTPEntityHeaderField::efContentType), "utf-8");
  const bool gzip = SameTextNoLocale(Trim(FResponse.GetHeaderValue(THTTPEntityHeaderField::efContentEncoding)), "gzip");
  // Only deliveries that carry data are inflated; a header-only delivery passes as it is.
  if (gzip && Len > 0 && Fragment) {
    if (!FStreamInflater) FStreamInflater = std::make_unique<TGzipInflater>();
    if (!FStreamInflater->Inflate(Data, Len, a.Data)) {
      FailProtocol(KIDSProtocolError);
      return;
    }
  } else if (gzip && Len > 0) {
    // A whole-body delivery is inflated on its own.
    std::optional<TBytes> inflated = DecompressGzipBuffer(Data, Len);
    if (!inflated) {
      // A body that does not inflate is damaged, not an empty success.
      FailProtocol(KIDSProtocolError);
      return;
    }
    a.Data = std::move(*inflated);
  } else if (Data && Len > 0) {
    a.Data.assign(Data, Data + Len);
  }
  a.Header = Header;
  FActions.push_back(std::move(a));
}

void THTTPClientCore::DeliverFailure(int32_t Status, const std::string& Text) {
  THTTPMessage failure;
  failure.MessageKind = HTTPMessageResponse;
  // Every made-up failure has status class 4 and Success false; StatusNumber carries the given
  // status.
  failure.StatusClass = 4;
  failure.Success = false;
  failure.StatusText = Text;
  failure.Status = static_cast<uint16_t>(Status);
  failure.StatusNumber = Status;
  FResponseSeen = true;
  THTTPClientAction a;
  a.Kind = THTTPClientActionKind::akDeliver;
  a.DeliveryKind = HTTPDelivery::HeaderOnly;
  a.Header = std::move(failure);
  FActions.push_back(std::move(a));
}

void THTTPClientCore::FailProtocol(const char* TextID) {
  DeliverFailure(HTTPStatusProtocolError, Text(TextID));
  // The state is set after the delivery; DataReceived turns it into akDisconnect, and
  // ResponseComplete and MultipartStep stop on it.
  FState = HTTPClientState::Failed;
}

}  // namespace roamlens
