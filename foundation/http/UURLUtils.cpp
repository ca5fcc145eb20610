/*
 * TURLData::Parse splits a URL text into protocol, user info, address, port, and path with query.
 * The GetURL helpers each run a fresh parse and return one part. GetURLHost first tries the text
 * as an IPv4 or IPv6 literal through inet_pton and inet_ntop, and only otherwise parses it as a
 * URL. URLEncode and URLDecode work byte by byte, and decoded text is passed through ValidUtf8.
 */
#include "UURLUtils.h"

#include <arpa/inet.h>

#include <charconv>

#include "UText.h"

namespace roamlens {

namespace {

constexpr std::string_view SchemeSeparator = "://";
constexpr std::string_view HTTPSScheme = "https";
constexpr uint16_t DefaultHTTPPort = 80;
constexpr uint16_t DefaultHTTPSPort = 443;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSchemeLetter(char c) { return static_cast<unsigned char>(c) >= 65 && static_cast<unsigned char>(c) <= 122; }

// Only text holding a byte from 0x80 on goes through the UTF-16 round trip; pure ASCII is copied
// as it is.
std::string ValidUtf8(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return Utf16ToUtf8(Utf8ToUtf16(bytes));
  }
  return std::string(bytes);
}

}  // namespace

void TURLData::Parse(std::string_view url) {
  *this = TURLData();
  std::string text;
  // A text starting with "//", or holding no "://" at all, gets a prefix so that Protocol comes
  // out empty and the rest reads as authority. For example, "host:8080" becomes "://host:8080",
  // giving Address host and Port 8080.
  if (url.substr(0, 2) == "//") {
    text = ":";
    text += url;
  } else if (url.find(SchemeSeparator) == std::string_view::npos) {
    text = std::string(SchemeSeparator) + std::string(url);
  } else {
    text = std::string(url);
  }
  std::string_view rest(text);
  size_t schemeEnd = rest.find(SchemeSeparator);
  Protocol = std::string(rest.substr(0, schemeEnd));
  rest.remove_prefix(schemeEnd + SchemeSeparator.size());
  // The fragment is dropped and never reaches any field.
  rest = rest.substr(0, rest.find('#'));

  size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view pathAndQuery = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  // The last @ ends the user info, so an earlier @ stays inside it. The password is everything
  // after the user info's first colon.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(':');
    Username = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) Password = std::string(userInfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      Address = std::string(authority.substr(1));
    } else {
      Address = std::string(authority.substr(1, close - 1));
      std::string_view after = authority.substr(close + 1);
      if (!after.empty() && after.front() == ':') Port = std::string(after.substr(1));
    }
    IPVersion = TURLIPVersion::Id_IPv6;
  } else if (authority.find(':') != authority.rfind(':')) {
    Address = std::string(authority);
    IPVersion = TURLIPVersion::Id_IPv6;
  } else {
    size_t colon = authority.find(':');
    Address = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) Port = std::string(authority.substr(colon + 1));
  }

  size_t question = pathAndQuery.find('?');
  std::string_view path = pathAndQuery.substr(0, question);
  std::string_view query = question == std::string_view::npos ? std::string_view() : pathAndQuery.substr(question + 1);
  Params = path.empty() ? "/" : std::string(path);
  if (!query.empty()) {
    Params += '?';
    Params += query;
  }
}

std::string GetURLProtocol(std::string_view url) {
  TURLData data;
  data.Parse(url);
  return data.Protocol;
}

std::string GetURLPort(std::string_view url) {
  TURLData data;
  data.Parse(url);
  return data.Port;
}

std::string GetURLParams(std::string_view url) {
  TURLData data;
  data.Parse(url);
  return data.Params;
}

std::string GetURLHost(std::string_view urlOrAddress) {
  std::string text(urlOrAddress);
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  // Literals come back in inet_ntop's form, and IPv6 ones bracketed, so "::1" gives "[::1]". Other
  // text is parsed as a URL, whose Address has no brackets, so they are added here for IPv6.
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, out, sizeof(out)) != nullptr) {
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, out, sizeof(out)) != nullptr) {
    std::string bracketed = "[";
    bracketed += out;
    bracketed += ']';
    return bracketed;
  }
  TURLData data;
  data.Parse(urlOrAddress);
  if (data.IPVersion == TURLIPVersion::Id_IPv6) return "[" + data.Address + "]";
  return data.Address;
}

uint16_t GetURLPortNumber(std::string_view url) {
  TURLData data;
  data.Parse(url);
  uint16_t port = 0;
  const char* first = data.Port.data();
  const char* last = first + data.Port.size();
  auto [end, ec] = std::from_chars(first, last, port);
  if (!data.Port.empty() && ec == std::errc() && end == last) return port;
  return SameTextNoLocale(data.Protocol, HTTPSScheme) ? DefaultHTTPSPort : DefaultHTTPPort;
}

bool IsHTTPSURL(std::string_view url) { return SameTextNoLocale(GetURLProtocol(url), HTTPSScheme); }

bool IsURLWithoutScheme(std::string_view text) {
  // A colon reached before any character outside the scheme set means a scheme is present:
  // "mailto:x" gives false, while "a/b:c" gives true because "/" comes first.
  if (text.substr(0, 2) == "//" || text.empty() || !IsSchemeLetter(text.front())) return true;
  for (char c : text) {
    if (c == ':') return false;
    bool schemeChar = IsSchemeLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!schemeChar) return true;
  }
  return true;
}

std::string URLEncode(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes below 33, above 127, and the characters <, > and " become %XX in upper-case hex, such
    // as a space to %20. Every other byte passes through unchanged, % and + included.
    if (c < 33 || c > 127 || c == '<' || c == '>' || c == '"') {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string URLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return ValidUtf8(out);
}

}  // namespace roamlens
