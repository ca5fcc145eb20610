#pragma once
// The HTTP/1.1 vocabulary (methods, versions, status codes, header names), the parsed form of a
// message header and its parser.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roamlens {

enum class THTTPRequestMethod : uint8_t {
  rmUnknown, rmOptions, rmGet, rmHead, rmPost, rmPut, rmPatch, rmDelete, rmTrace, rmConnect, rmSubscribe, rmRenew,
  rmUnsubscribe
};

enum class THTTPGeneralHeaderField : uint8_t {
  gfUnknown, gfCacheControl, gfConnection, gfDate, gfPragma, gfTrailer, gfTransferEncoding, gfUpgrade, gfVia, gfWarning
};

enum class THTTPRequestHeaderField : uint8_t {
  qfUnknown, qfAccept, qfAcceptCharset, qfAcceptEncoding, qfAcceptLanguage, qfAuthorization, qfExpect, qfFrom, qfHost,
  qfIfMatch, qfIfModifiedSince, qfIfNoneMatch, qfIfRange, qfIfUnmodifiedSince, qfMaxForwards, qfProxyAuthorization,
  qfRange, qfRefer, qfTE, qfUserAgent
};

enum class THTTPResponseHeaderField : uint8_t {
  pfUnknown, pfAcceptRanges, pfAge, pfETag, pfLocation, pfProxyAuthenticate, pfRetryAfter, pfServer, pfVary,
  pfWWWAuthenticate
};

enum class THTTPEntityHeaderField : uint8_t {
  efUnknown, efAllow, efContentEncoding, efContentLanguage, efContentLength, efContentLocation, efContentMD5,
  efContentRange, efContentType, efExpires, efLastModified
};

enum class THTTPAuthenticationType : uint8_t { atUnknown, atBasic, atDigest };

// Protocol version byte.
constexpr uint8_t HTTPVersionUnknown = 0;
constexpr uint8_t HTTPVersion10 = 1;
constexpr uint8_t HTTPVersion11 = 2;

// Message kind byte.
constexpr uint8_t HTTPMessageUnknown = 0;
constexpr uint8_t HTTPMessageRequest = 1;
constexpr uint8_t HTTPMessageResponse = 2;

// The product family's own status codes.
// The standard status codes the servers of this system answer with.
constexpr int StatusOK = 200;
constexpr int StatusBadRequest = 400;
constexpr int StatusUnauthorized = 401;
constexpr int StatusNotFound = 404;
constexpr int StatusMethodNotAllowed = 405;
constexpr int StatusEntityTooLarge = 413;
constexpr int StatusURITooLong = 414;
constexpr int StatusExpectationFailed = 417;
constexpr int StatusHeadersTooLarge = 431;
constexpr int StatusInternalError = 500;
constexpr int StatusNotImplemented = 501;
constexpr int StatusServiceUnavailable = 503;
constexpr int StatusVersionNotSupported = 505;

constexpr int HTTPStatusProtocolError = 498;
constexpr int HTTPStatusConnectionError = 499;

std::string HTTPMethodToStr(THTTPRequestMethod method);
std::string HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField field);
std::string HTTPGeneralHeaderFieldToStr(THTTPGeneralHeaderField field);
std::string HTTPRequestHeaderFieldToStr(THTTPRequestHeaderField field);
std::string HTTPResponseHeaderFieldToStr(THTTPResponseHeaderField field);
// "1.0" or "1.1"; empty for an unknown version.
std::string HTTPVersionToStr(uint8_t version);

// Text to value; 0 when the text is not in the table. Case is ignored.
THTTPRequestMethod StrToHTTPMethod(std::string_view text);
uint8_t StrToHTTPVersion(std::string_view text);
uint16_t StrToHTTPStatusCode(std::string_view text);
THTTPGeneralHeaderField StrToHTTPGeneralHeaderField(std::string_view text);
THTTPRequestHeaderField StrToHTTPRequestHeaderField(std::string_view text);
THTTPResponseHeaderField StrToHTTPResponseHeaderField(std::string_view text);
THTTPEntityHeaderField StrToHTTPEntityHeaderField(std::string_view text);

// The standard reason phrase of a status code; "Unknown Response Code" for codes without one
// (the product family's 498 and 499 included).
std::string HTTPReasonPhrase(int status);

// Message kind of a start line: response when the first token begins with "HTTP", request when
// it is a known method.
uint8_t GetHTTPMessageKind(std::string_view firstLine);

struct THTTPGeneralHeader {
  THTTPGeneralHeaderField Field = THTTPGeneralHeaderField::gfUnknown;
  std::string FieldValue;
};
struct THTTPRequestHeader {
  THTTPRequestHeaderField Field = THTTPRequestHeaderField::qfUnknown;
  std::string FieldValue;
};
struct THTTPResponseHeader {
  THTTPResponseHeaderField Field = THTTPResponseHeaderField::pfUnknown;
  std::string FieldValue;
};
struct THTTPEntityHeader {
  THTTPEntityHeaderField Field = THTTPEntityHeaderField::efUnknown;
  std::string FieldValue;
};

// One authentication challenge of a response.
struct THTTPAuthenticationHeaderRecord {
  THTTPAuthenticationType AuthenticationType = THTTPAuthenticationType::atUnknown;
  std::string AuthenticationChallenge;
};

// The challenges of a response in arrival order, and the kind the client prefers to answer.
class THTTPAuthenticationHeaders {
public:
  THTTPAuthenticationType PreferredType = THTTPAuthenticationType::atDigest;

  void Add(THTTPAuthenticationType type, std::string challenge);
  int IndexOf(THTTPAuthenticationType type) const;
  // The challenge to answer: the preferred kind, else Digest, else Basic, else an empty Basic one.
  THTTPAuthenticationHeaderRecord Default() const;
  void Clear() { FItems.clear(); }
  size_t Count() const { return FItems.size(); }
  const THTTPAuthenticationHeaderRecord& operator[](size_t index) const { return FItems[index]; }

private:
  std::vector<THTTPAuthenticationHeaderRecord> FItems;
};

// A parsed HTTP message header (request or response).
class THTTPMessage {
public:
  std::vector<std::string> Lines;  // the non-empty header lines, trimmed
  std::vector<THTTPGeneralHeader> GeneralHeaders;
  std::vector<THTTPRequestHeader> RequestHeaders;
  std::vector<THTTPResponseHeader> ResponseHeaders;
  std::vector<THTTPEntityHeader> EntityHeaders;
  uint8_t MessageKind = HTTPMessageUnknown;
  uint8_t Version = HTTPVersionUnknown;
  THTTPRequestMethod Method = THTTPRequestMethod::rmUnknown;
  std::string URI;  // URL-decoded
  uint16_t Status = 0;
  int32_t StatusNumber = -1;
  uint8_t StatusClass = 0;
  bool Success = false;
  std::string StatusText;
  THTTPAuthenticationHeaders Authentication;

  void Clear();
  std::string GetHeaderValue(THTTPGeneralHeaderField field) const;
  std::string GetHeaderValue(THTTPResponseHeaderField field) const;
  std::string GetHeaderValue(THTTPEntityHeaderField field) const;
  bool IsHeaderPresent(THTTPEntityHeaderField field) const;
};

// Reads one message header from the bytes: returns the bytes taken through the empty line that
// ends it, or -1 (and an empty message) when the header is not complete yet.
int ParseHTTPMessage(const uint8_t* data, int len, THTTPMessage& message);

}  // namespace roamlens
