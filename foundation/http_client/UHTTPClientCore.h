#pragma once
// The socket-free half of the HTTP client: the request writer, and the response reader as a state
// machine that takes connection events and received bytes and answers deliveries and actions for the
// driver (THTTPProtocol) to carry out on its socket, timer and executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UDigestAuthentication.h"
#include "UFuncoes.h"
#include "UHTTPProtocol.h"
#include "UTBuffer.h"

namespace roamlens {

// One request.
struct THTTPRequestData {
  std::string Path;  // request target, percent-encoded
  THTTPRequestMethod Method = THTTPRequestMethod::rmUnknown;
  std::vector<std::string> Headers;  // extra header lines without their line ends
  TBytes Data;
  bool DataAssigned = false;

  void Clear() { *this = THTTPRequestData(); }
};

// Digest answers with the method's token as the method text.
class THTTPDigestAuthentication : public TDigestAuthentication {
public:
  std::string MakeAuthentication(THTTPRequestMethod Method, std::string_view URI);
  // "Authorization: " followed by that value.
  std::string MakeAuthorizationHeader(THTTPRequestMethod Method, std::string_view URI);
};

// The Connection value of a connection mode: "Close", "Keep-Alive", else empty.
std::string HTTPConnectionValue(uint8_t ConnectionMode);

// The request text (header and its empty line, without the data); empty for the methods that send
// nothing (OPTIONS, HEAD, TRACE, CONNECT, unknown). AuthorizationLine is a whole line with its CRLF,
// or empty.
std::string BuildHTTPRequest(const THTTPRequestData& Request, std::string_view HostText,
                             std::string_view AuthorizationLine, uint8_t ConnectionMode, uint32_t DefaultPostLength);

// Client states.
namespace HTTPClientState {
constexpr uint8_t Disconnected = 0;
constexpr uint8_t Connecting = 1;
constexpr uint8_t Connected = 2;
constexpr uint8_t AwaitingHeader = 3;
constexpr uint8_t ReadingBody = 4;
constexpr uint8_t Complete = 5;
constexpr uint8_t Failed = 6;
}  // namespace HTTPClientState

// Delivery kinds.
namespace HTTPDelivery {
constexpr uint8_t HeaderOnly = 0;
constexpr uint8_t CompleteBody = 1;
constexpr uint8_t PartialBody = 2;
}  // namespace HTTPDelivery

// Texts of the client's made-up failures (translated by the driver).
extern const char* const KIDSConnectionError;  // "IDS_42000": error code and its description
extern const char* const KIDSProtocolError;    // "IDS_42001"
extern const char* const KIDSBufferFull;       // "IDS_42003"
extern const char* const KIDSRequestTimeout;   // "IDS_42004"

// The most unprocessed bytes held while reading a response.
constexpr int32_t HTTPMaxReceiveSize = 10485760;
constexpr int32_t HTTPMaxRedirects = 3;

// The client's settings, with their values after construction.
struct THTTPClientSettings {
  // The scheme of the next Authorization header; answering a challenge changes it.
  THTTPAuthenticationType AuthenticationType = THTTPAuthenticationType::atDigest;
  uint8_t ConnectionMode = 0;  // 0 "Close", 1 "Keep-Alive", else an empty value
  int32_t MaxAuthRetries = 2;
  bool FollowRedirects = true;
  bool AllowChunked = true;
  bool AllowMultipart = true;
  bool StreamMode = false;           // every body piece is handed over at once
  bool DeliverUnauthorized = false;  // a final 401 is read and delivered like any response
  std::string CustomBoundary;        // looked for before the announced boundary
  uint32_t DefaultPostLength = 9999999;
};

enum class THTTPClientActionKind {
  akDeliver,            // fire OnResponse (the request timer stops)
  akSend,               // write Bytes to the connection
  akConnect,            // connect to Host:Port
  akReconnect,          // drop the connection and connect to Host:Port with UseSSL, then ConnectAndSend
  akDisconnect,         // close the connection now
  akDisconnectDelayed,  // post a close to the executor
  akSendRequestDelayed  // post SendRequest to the executor
};

struct THTTPClientAction {
  THTTPClientActionKind Kind = THTTPClientActionKind::akDeliver;
  // akDeliver
  THTTPMessage Header;
  uint8_t DeliveryKind = HTTPDelivery::HeaderOnly;
  TBytes Data;
  bool ForceUTF8 = false;
  // akSend
  std::string Bytes;
  // akConnect, akReconnect
  std::string Host;
  int32_t Port = 0;
  bool UseSSL = false;
};

// The client's protocol state. Every input runs to its end and leaves its actions, in order, for
// TakeActions; nothing here touches a socket, a timer or a thread.
class THTTPClientCore {
public:
  // Settings belong to the caller and must outlive the core; answering a challenge changes its
  // AuthenticationType.
  explicit THTTPClientCore(THTTPClientSettings& Settings);

  // Owner settings. The host, port and scheme set here are also the origin that may see the
  // credentials.
  void SetHost(std::string Value);
  void SetPort(int32_t Value);
  void SetUseSSL(bool Value);
  void SetUsername(std::string Value);
  void SetPassword(std::string Value);
  const std::string& Host() const { return FHost; }
  int32_t Port() const { return FPort; }
  // The scheme in use, which a redirect may change.
  bool UseSSL() const { return FUseSSL; }
  // The scheme the owner set: the one the credentials are bound to.
  bool OwnerUseSSL() const { return FOwnerUseSSL; }
  const std::string& UserName() const { return FDigest.UserName; }
  const std::string& Password() const { return FDigest.Password; }

  // Texts of the made-up failures: by default the identifiers themselves.
  std::function<std::string(std::string_view TextID)> TranslateText;
  std::function<std::string(uint16_t ErrCode)> DescribeSocketError;

  // A new request: Pending, with fresh authentication and redirect counts.
  void StartRequest(THTTPRequestData Request);
  // Sends Pending when connected in the right state, else asks for a connection.
  void ConnectAndSend(bool SocketConnected);
  // Writes Pending (when it has a method and a path) and moves it to Current.
  void SendRequest();
  void SocketConnected(uint16_t ErrCode);
  void DataReceived(const uint8_t* Data, int32_t Len);
  void SocketClosed();
  void RequestTimerExpired();

  std::vector<THTTPClientAction> TakeActions();
  bool HasActions() const { return !FActions.empty(); }

  uint8_t State() const { return FState; }
  void SetState(uint8_t Value) { FState = Value; }
  const THTTPRequestData& Pending() const { return FPending; }
  const THTTPRequestData& Current() const { return FCurrent; }
  const THTTPMessage& Response() const { return FResponse; }
  bool ReadUntilClose() const { return FReadUntilClose; }
  bool ResponseSeen() const { return FResponseSeen; }
  bool Reconnecting() const { return FReconnecting; }
  int32_t AuthRetryCount() const { return FAuthRetryCount; }
  int32_t RedirectCount() const { return FRedirectCount; }
  int32_t ReceivedSize() const { return FReceive.Size(); }
  int32_t BodySize() const { return FBody.Size(); }
  // Whether the next request would carry the owner's credentials.
  bool CredentialsAllowed() const;

private:
  void Process(bool Closed);
  // Whether the receive buffer holds a header's closing empty line yet.
  bool HeaderEndSeen();
  void HeaderStep(bool Closed);
  bool AuthenticationStep();
  bool RedirectStep();
  void BodyStep(bool Closed);
  // False when the body step is to stop.
  bool ChunkStep();
  void MultipartStep();
  void ResponseComplete();
  // Moves bytes into the body buffer; false (and a failure) when it grows past the receive cap.
  bool AppendBody(const uint8_t* Data, int32_t Len);
  void Deliver(const THTTPMessage& Header, uint8_t Kind, const uint8_t* Data, int32_t Len, bool Fragment = false);
  void DeliverFailure(int32_t Status, const std::string& Text);
  void FailProtocol(const char* TextID);
  void Reconnect();
  std::string Text(std::string_view TextID) const;
  std::string OriginKey() const;
  std::string AuthorizationLine();

  THTTPClientSettings& FSettings;
  std::string FHost;
  int32_t FPort = 80;
  bool FUseSSL = false;
  std::string FOwnerHostText;
  bool FOwnerUseSSL = false;
  // Origins whose Digest challenge was accepted: a Basic-only challenge from them is not answered.
  std::set<std::string> FDigestOrigins;

  uint8_t FState = HTTPClientState::Disconnected;
  THTTPRequestData FPending;
  THTTPRequestData FCurrent;
  THTTPMessage FResponse;
  TBuffer FReceive;
  int32_t FHeaderScan = 0;  // bytes of the receive buffer known to hold complete header lines
  TBuffer FBody;
  bool FChunked = false;
  bool FMultipart = false;
  std::string FBoundary;
  // Stream-mode pieces of a gzip body are fragments of one stream, inflated as they come.
  std::unique_ptr<TGzipInflater> FStreamInflater;
  bool FReadUntilClose = false;
  bool FResponseSeen = false;
  bool FReconnecting = false;
  int32_t FAuthRetryCount = 0;
  int32_t FRedirectCount = 0;
  THTTPDigestAuthentication FDigest;
  std::vector<THTTPClientAction> FActions;
};

}  // namespace roamlens
