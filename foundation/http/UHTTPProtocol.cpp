/*
 * Parses HTTP message heads and converts methods, versions, header names and status codes between
 * text and enums. ParseHTTPMessage collects the trimmed, non-empty lines up to the first empty
 * line. AnalyseLines then finds the request or status line, sorts header lines into the general,
 * entity, request and response lists, and records WWW-Authenticate challenges by scheme. Every
 * name lookup scans a small constant table and ignores letter case: unknown text maps to the
 * enum's zero value, and an enum missing from its table maps to the empty text.
 * THTTPAuthenticationHeaders then chooses which challenge to answer.
 */
#include "UHTTPProtocol.h"

#include <charconv>

#include "UFuncoes.h"
#include "UText.h"
#include "UURLUtils.h"

namespace roamlens {

namespace {

template <typename T>
struct TToken {
  // One enum value and its text. Each enum has its own table, which FromText and ToText scan from
  // the start.
  T Value;
  std::string_view Text;
};

constexpr TToken<THTTPRequestMethod> MethodTable[] = {
    {THTTPRequestMethod::rmOptions, "OPTIONS"},   {THTTPRequestMethod::rmGet, "GET"},
    {THTTPRequestMethod::rmHead, "HEAD"},         {THTTPRequestMethod::rmPost, "POST"},
    {THTTPRequestMethod::rmPut, "PUT"},           {THTTPRequestMethod::rmPatch, "PATCH"},
    {THTTPRequestMethod::rmDelete, "DELETE"},     {THTTPRequestMethod::rmTrace, "TRACE"},
    {THTTPRequestMethod::rmConnect, "CONNECT"},   {THTTPRequestMethod::rmSubscribe, "SUBSCRIBE"},
    {THTTPRequestMethod::rmRenew, "RENEW"},       {THTTPRequestMethod::rmUnsubscribe, "UNSUBSCRIBE"},
};

// Versions are stored without the "HTTP/" prefix; the callers skip the first five characters
// before looking them up.
constexpr TToken<uint8_t> VersionTable[] = {{HTTPVersion10, "1.0"}, {HTTPVersion11, "1.1"}};

constexpr TToken<THTTPGeneralHeaderField> GeneralHeaderTable[] = {
    {THTTPGeneralHeaderField::gfCacheControl, "Cache-Control"},
    {THTTPGeneralHeaderField::gfConnection, "Connection"},
    {THTTPGeneralHeaderField::gfDate, "Date"},
    {THTTPGeneralHeaderField::gfPragma, "Pragma"},
    {THTTPGeneralHeaderField::gfTrailer, "Trailer"},
    {THTTPGeneralHeaderField::gfTransferEncoding, "Transfer-Encoding"},
    {THTTPGeneralHeaderField::gfUpgrade, "Upgrade"},
    {THTTPGeneralHeaderField::gfVia, "Via"},
    {THTTPGeneralHeaderField::gfWarning, "Warning"},
};

constexpr TToken<THTTPRequestHeaderField> RequestHeaderTable[] = {
    {THTTPRequestHeaderField::qfAccept, "Accept"},
    {THTTPRequestHeaderField::qfAcceptCharset, "Accept-Charset"},
    {THTTPRequestHeaderField::qfAcceptEncoding, "Accept-Encoding"},
    {THTTPRequestHeaderField::qfAcceptLanguage, "Accept-Language"},
    {THTTPRequestHeaderField::qfAuthorization, "Authorization"},
    {THTTPRequestHeaderField::qfExpect, "Expect"},
    {THTTPRequestHeaderField::qfFrom, "From"},
    {THTTPRequestHeaderField::qfHost, "Host"},
    {THTTPRequestHeaderField::qfIfMatch, "If-Match"},
    {THTTPRequestHeaderField::qfIfModifiedSince, "If-Modified-Since"},
    {THTTPRequestHeaderField::qfIfNoneMatch, "If-None-Match"},
    {THTTPRequestHeaderField::qfIfRange, "If-Range"},
    {THTTPRequestHeaderField::qfIfUnmodifiedSince, "If-Unmodified-Since"},
    {THTTPRequestHeaderField::qfMaxForwards, "Max-Forwards"},
    {THTTPRequestHeaderField::qfProxyAuthorization, "Proxy-Authorization"},
    {THTTPRequestHeaderField::qfRange, "Range"},
    {THTTPRequestHeaderField::qfRefer, "Refer"},
    {THTTPRequestHeaderField::qfTE, "TE"},
    {THTTPRequestHeaderField::qfUserAgent, "User-Agent"},
};

constexpr TToken<THTTPResponseHeaderField> ResponseHeaderTable[] = {
    {THTTPResponseHeaderField::pfAcceptRanges, "Accept-Ranges"},
    {THTTPResponseHeaderField::pfAge, "Age"},
    {THTTPResponseHeaderField::pfETag, "ETag"},
    {THTTPResponseHeaderField::pfLocation, "Location"},
    {THTTPResponseHeaderField::pfProxyAuthenticate, "Proxy-Authenticate"},
    {THTTPResponseHeaderField::pfRetryAfter, "Retry-After"},
    {THTTPResponseHeaderField::pfServer, "Server"},
    {THTTPResponseHeaderField::pfVary, "Vary"},
    {THTTPResponseHeaderField::pfWWWAuthenticate, "WWW-Authenticate"},
};

constexpr TToken<THTTPEntityHeaderField> EntityHeaderTable[] = {
    {THTTPEntityHeaderField::efAllow, "Allow"},
    {THTTPEntityHeaderField::efContentEncoding, "Content-Encoding"},
    {THTTPEntityHeaderField::efContentLanguage, "Content-Language"},
    {THTTPEntityHeaderField::efContentLength, "Content-Length"},
    {THTTPEntityHeaderField::efContentLocation, "Content-Location"},
    {THTTPEntityHeaderField::efContentMD5, "Content-MD5"},
    {THTTPEntityHeaderField::efContentRange, "Content-Range"},
    {THTTPEntityHeaderField::efContentType, "Content-Type"},
    {THTTPEntityHeaderField::efExpires, "Expired"},
    {THTTPEntityHeaderField::efLastModified, "Last-Modified"},
};

struct TStatus {
  uint16_t Code;
  std::string_view Reason;
  bool InTable;  // one of the codes a response may carry
};

// A code parses only when InTable is true. 431 therefore has a phrase for HTTPReasonPhrase, but
// StrToHTTPStatusCode rejects it. The two error entries have no phrase, so HTTPReasonPhrase
// answers UnknownReasonPhrase for them.
constexpr TStatus StatusTable[] = {
    {100, "Continue", true},
    {101, "Switching Protocols", true},
    {200, "OK", true},
    {201, "Created", true},
    {202, "Accepted", true},
    {203, "Non-Authoritative Information", true},
    {204, "No Content", true},
    {205, "Reset Content", true},
    {206, "Partial Content", true},
    {300, "Multiple Choices", true},
    {301, "Moved Permanently", true},
    {302, "Found", true},
    {303, "See Other", true},
    {304, "Not Modified", true},
    {305, "Use Proxy", true},
    {307, "Temporary Redirect", true},
    {400, "Bad Request", true},
    {401, "Unauthorized", true},
    {402, "Payment Required", true},
    {403, "Forbidden", true},
    {404, "Not Found", true},
    {405, "Method Not Allowed", true},
    {406, "Not Acceptable", true},
    {407, "Proxy Authentication Required", true},
    {408, "Request Timeout", true},
    {409, "Conflict", true},
    {410, "Gone", true},
    {411, "Length Required", true},
    {412, "Precondition Failed", true},
    {413, "Request Entity Too Large", true},
    {414, "Request-URI Too Long", true},
    {415, "Unsupported Media Type", true},
    {416, "Requested Range Not Satisfiable", true},
    {417, "Expectation Failed", true},
    {431, "Request Header Fields Too Large", false},
    {HTTPStatusProtocolError, "", true},
    {HTTPStatusConnectionError, "", true},
    {500, "Internal Server Error", true},
    {501, "Not Implemented", true},
    {502, "Bad Gateway", true},
    {503, "Service Unavailable", true},
    {504, "Gateway Timeout", true},
    {505, "HTTP Version Not Supported", true},
};

constexpr std::string_view UnknownReasonPhrase = "Unknown Response Code";
constexpr std::string_view ResponsePrefix = "HTTP";
constexpr size_t VersionPrefixLength = 5;  // "HTTP/"
constexpr std::string_view SchemeBasic = "Basic";
constexpr std::string_view SchemeDigest = "Digest";
constexpr std::string_view SchemeXDigest = "X-Digest";

template <typename T, size_t N>
T FromText(const TToken<T> (&table)[N], std::string_view text) {
  // Linear scan that ignores letter case: "get" gives rmGet. When no entry matches, the result is
  // T{}, the enum's zero value.
  for (const auto& token : table) {
    if (AnsiSameText(token.Text, text)) return token.Value;
  }
  return T{};
}

template <typename T, size_t N>
std::string ToText(const TToken<T> (&table)[N], T value) {
  // The first entry whose value is equal supplies the text; a value missing from the table gives
  // the empty text.
  for (const auto& token : table) {
    if (token.Value == value) return std::string(token.Text);
  }
  return {};
}

void SplitHeaderLine(std::string_view line, std::string& name, std::string& value) {
  // The split is at the first colon: "Host: srv:80" gives name "Host" and value "srv:80". A line
  // without a colon gets an empty name, which matches no table.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    name.clear();
    value = std::string(Trim(line));
    return;
  }
  name = std::string(Trim(line.substr(0, colon)));
  value = std::string(Trim(line.substr(colon + 1)));
}

void ReadChallenge(std::string_view value, THTTPAuthenticationHeaders& headers) {
  // The scheme runs up to the first blank, and a value without a blank is ignored. "Digest
  // realm=r" adds atDigest with the text "realm=r". X-Digest counts as Digest, and any other
  // scheme is dropped.
  size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return;
  std::string_view scheme = value.substr(0, blank);
  std::string challenge(value.substr(blank + 1));
  if (AnsiSameText(scheme, SchemeBasic)) {
    headers.Add(THTTPAuthenticationType::atBasic, std::move(challenge));
  } else if (AnsiSameText(scheme, SchemeDigest) || AnsiSameText(scheme, SchemeXDigest)) {
    headers.Add(THTTPAuthenticationType::atDigest, std::move(challenge));
  }
}

void ParseRequestLine(std::string_view line, THTTPMessage& message) {
  // Example: "GET /a%20b HTTP/1.1" gives method GET, URI "/a b" and version "1.1". On every
  // failure Method is left as rmUnknown, which is how callers see it.
  size_t first = line.find(' ');
  message.Method = StrToHTTPMethod(line.substr(0, first));
  if (message.Method == THTTPRequestMethod::rmUnknown || first == std::string_view::npos) {
    message.Method = THTTPRequestMethod::rmUnknown;
    return;
  }
  size_t second = line.find(' ', first + 1);
  std::string_view uri = line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  // A missing second blank, or an empty URI between two adjacent blanks, rejects the line.
  if (second == std::string_view::npos || uri.empty()) {
    message.Method = THTTPRequestMethod::rmUnknown;
    return;
  }
  message.URI = URLDecode(uri);
  std::string_view version = line.substr(second + 1);
  // The version token must be longer than five characters. Its first five characters are skipped,
  // not compared, and the rest must be "1.0" or "1.1".
  message.Version = version.size() > VersionPrefixLength ? StrToHTTPVersion(version.substr(VersionPrefixLength)) : HTTPVersionUnknown;
  if (message.Version == HTTPVersionUnknown) {
    message.Method = THTTPRequestMethod::rmUnknown;
    // The URI was decoded before the version was known, so it is cleared together with the method.
    message.URI.clear();
  }
}

void ParseStatusLine(std::string_view line, THTTPMessage& message) {
  // Example: "HTTP/1.1 404 Not Found" gives version "1.1", Status 404, StatusClass 4, Success
  // false and StatusText "Not Found".
  size_t first = line.find(' ');
  std::string_view token = line.substr(0, first);
  message.Version = token.size() > VersionPrefixLength ? StrToHTTPVersion(token.substr(VersionPrefixLength)) : HTTPVersionUnknown;
  if (message.Version == HTTPVersionUnknown) return;
  std::string_view rest = first == std::string_view::npos ? std::string_view() : line.substr(first + 1);
  size_t second = rest.find(' ');
  std::string_view code = rest.substr(0, second);
  message.Status = StrToHTTPStatusCode(code);
  // A code that is not accepted also resets the version and sets StatusNumber to -1, so the whole
  // status line reads as unknown.
  if (message.Status == 0) {
    message.Version = HTTPVersionUnknown;
    message.StatusNumber = -1;
    return;
  }
  message.StatusNumber = message.Status;
  // The class is the hundreds digit for codes 100 to 599, and 0 otherwise.
  message.StatusClass = (message.Status >= 100 && message.Status <= 599) ? static_cast<uint8_t>(message.Status / 100) : 0;
  message.Success = message.StatusClass == 2;
  message.StatusText = second == std::string_view::npos ? std::string() : std::string(rest.substr(second + 1));
}

void AnalyseLines(THTTPMessage& message) {
  // start defaults to the line count. If no line is classified, no line is skipped below and
  // neither a request line nor a status line is parsed.
  size_t start = message.Lines.size();
  for (size_t i = 0; i < message.Lines.size(); ++i) {
    uint8_t kind = GetHTTPMessageKind(message.Lines[i]);
    if (kind != HTTPMessageUnknown) {
      message.MessageKind = kind;
      start = i;
      break;
    }
  }
  std::string name;
  std::string value;
  // General and entity headers come from every line except the first line; a name found in neither
  // table is ignored here.
  for (size_t i = 0; i < message.Lines.size(); ++i) {
    if (i == start) continue;
    SplitHeaderLine(message.Lines[i], name, value);
    if (auto field = StrToHTTPGeneralHeaderField(name); field != THTTPGeneralHeaderField::gfUnknown) {
      message.GeneralHeaders.push_back({field, value});
    }
    if (auto field = StrToHTTPEntityHeaderField(name); field != THTTPEntityHeaderField::efUnknown) {
      message.EntityHeaders.push_back({field, value});
    }
  }
  if (message.MessageKind == HTTPMessageRequest) {
    ParseRequestLine(message.Lines[start], message);
    for (size_t i = 1; i < message.Lines.size(); ++i) {
      SplitHeaderLine(message.Lines[i], name, value);
      if (auto field = StrToHTTPRequestHeaderField(name); field != THTTPRequestHeaderField::qfUnknown) {
        message.RequestHeaders.push_back({field, value});
      }
    }
  } else if (message.MessageKind == HTTPMessageResponse) {
    ParseStatusLine(message.Lines[start], message);
    for (size_t i = 1; i < message.Lines.size(); ++i) {
      SplitHeaderLine(message.Lines[i], name, value);
      if (auto field = StrToHTTPResponseHeaderField(name); field != THTTPResponseHeaderField::pfUnknown) {
        // A WWW-Authenticate value is parsed into Authentication and also kept as an ordinary
        // response header.
        if (field == THTTPResponseHeaderField::pfWWWAuthenticate) ReadChallenge(value, message.Authentication);
        message.ResponseHeaders.push_back({field, value});
      }
    }
  }
}

}  // namespace

std::string HTTPMethodToStr(THTTPRequestMethod method) { return ToText(MethodTable, method); }
std::string HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField field) { return ToText(EntityHeaderTable, field); }
std::string HTTPGeneralHeaderFieldToStr(THTTPGeneralHeaderField field) { return ToText(GeneralHeaderTable, field); }
std::string HTTPRequestHeaderFieldToStr(THTTPRequestHeaderField field) { return ToText(RequestHeaderTable, field); }
std::string HTTPResponseHeaderFieldToStr(THTTPResponseHeaderField field) { return ToText(ResponseHeaderTable, field); }
std::string HTTPVersionToStr(uint8_t version) { return ToText(VersionTable, version); }

THTTPRequestMethod StrToHTTPMethod(std::string_view text) { return FromText(MethodTable, text); }
uint8_t StrToHTTPVersion(std::string_view text) { return FromText(VersionTable, text); }
THTTPGeneralHeaderField StrToHTTPGeneralHeaderField(std::string_view text) { return FromText(GeneralHeaderTable, text); }
THTTPRequestHeaderField StrToHTTPRequestHeaderField(std::string_view text) { return FromText(RequestHeaderTable, text); }
THTTPResponseHeaderField StrToHTTPResponseHeaderField(std::string_view text) { return FromText(ResponseHeaderTable, text); }
THTTPEntityHeaderField StrToHTTPEntityHeaderField(std::string_view text) { return FromText(EntityHeaderTable, text); }

uint16_t StrToHTTPStatusCode(std::string_view text) {
  // The text must be exactly three characters, and from_chars must consume all of them, so "20x"
  // gives 0. The code must also be an InTable entry: "431" gives 0.
  if (text.size() != 3) return 0;
  uint16_t code = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  for (const auto& status : StatusTable) {
    if (status.InTable && status.Code == code) return code;
  }
  return 0;
}

std::string HTTPReasonPhrase(int status) {
  // Returns the first entry with this code and a non-empty phrase.
  for (const auto& entry : StatusTable) {
    if (entry.Code == status && !entry.Reason.empty()) return std::string(entry.Reason);
  }
  return std::string(UnknownReasonPhrase);
}

uint8_t GetHTTPMessageKind(std::string_view firstLine) {
  size_t blank = firstLine.find(' ');
  if (blank == std::string_view::npos) return HTTPMessageUnknown;
  std::string_view token = firstLine.substr(0, blank);
  // A first token that starts with "HTTP", in any letter case, marks a response, as in "HTTP/1.1
  // 200 OK". Otherwise a known method marks a request.
  if (token.size() >= ResponsePrefix.size() && SameTextNoLocale(token.substr(0, ResponsePrefix.size()), ResponsePrefix)) {
    return HTTPMessageResponse;
  }
  if (StrToHTTPMethod(token) != THTTPRequestMethod::rmUnknown) return HTTPMessageRequest;
  return HTTPMessageUnknown;
}

void THTTPAuthenticationHeaders::Add(THTTPAuthenticationType type, std::string challenge) {
  FItems.push_back({type, std::move(challenge)});
}

int THTTPAuthenticationHeaders::IndexOf(THTTPAuthenticationType type) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].AuthenticationType == type) return static_cast<int>(i);
  }
  return -1;
}

THTTPAuthenticationHeaderRecord THTTPAuthenticationHeaders::Default() const {
  // Lookup order: PreferredType, then Digest, then Basic, taking the first challenge of that type.
  // If none is present, the result is Basic with an empty challenge.
  for (auto type : {PreferredType, THTTPAuthenticationType::atDigest, THTTPAuthenticationType::atBasic}) {
    int index = IndexOf(type);
    if (index >= 0) return FItems[static_cast<size_t>(index)];
  }
  return {THTTPAuthenticationType::atBasic, {}};
}

void THTTPMessage::Clear() {
  Lines.clear();
  GeneralHeaders.clear();
  RequestHeaders.clear();
  ResponseHeaders.clear();
  EntityHeaders.clear();
  MessageKind = HTTPMessageUnknown;
  Version = HTTPVersionUnknown;
  Method = THTTPRequestMethod::rmUnknown;
  URI.clear();
  Status = 0;
  // Clear leaves the same Status 0 and StatusNumber -1 that ParseStatusLine sets for a rejected
  // code.
  StatusNumber = -1;
  StatusClass = 0;
  Success = false;
  StatusText.clear();
  Authentication.Clear();
}

std::string THTTPMessage::GetHeaderValue(THTTPGeneralHeaderField field) const {
  // The first header of that field wins. A missing header and an empty value both give the empty
  // text; for entity headers, IsHeaderPresent tells them apart.
  for (const auto& header : GeneralHeaders) {
    if (header.Field == field) return header.FieldValue;
  }
  return {};
}

std::string THTTPMessage::GetHeaderValue(THTTPResponseHeaderField field) const {
  for (const auto& header : ResponseHeaders) {
    if (header.Field == field) return header.FieldValue;
  }
  return {};
}

std::string THTTPMessage::GetHeaderValue(THTTPEntityHeaderField field) const {
  for (const auto& header : EntityHeaders) {
    if (header.Field == field) return header.FieldValue;
  }
  return {};
}

bool THTTPMessage::IsHeaderPresent(THTTPEntityHeaderField field) const {
  for (const auto& header : EntityHeaders) {
    if (header.Field == field) return true;
  }
  return false;
}

int ParseHTTPMessage(const uint8_t* data, int len, THTTPMessage& message) {
  // The message is cleared first, so it holds only what this call parses.
  message.Clear();
  int count = 0;
  std::string line;
  while (true) {
    // Each line is read from offset count within the remaining len - count bytes. A negative
    // result clears the message and returns -1, so no partial head is kept.
    int taken = ReadTextLine(data == nullptr ? nullptr : data + count, len - count, line, false);
    if (taken < 0) {
      message.Clear();
      return -1;
    }
    count += taken;
    // The first empty line ends the head. The count returned includes that line, so whatever
    // follows starts at data + count.
    if (line.empty()) {
      AnalyseLines(message);
      return count;
    }
    std::string_view trimmed = Trim(line);
    // A line of blanks only is not empty, so reading continues, but nothing is stored for it.
    if (!trimmed.empty()) message.Lines.emplace_back(trimmed);
  }
}

}  // namespace roamlens
