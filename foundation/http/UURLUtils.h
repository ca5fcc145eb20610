#pragma once
// URL splitting and percent-encoding shared by the HTTP client, the HTTP message parser and the
// HTTP API server.

#include <cstdint>
#include <string>
#include <string_view>

namespace roamlens {

enum class TURLIPVersion { Id_IPv4, Id_IPv6 };

// The parts of a URL: scheme, host, explicit port, path with query, user information.
struct TURLData {
  std::string Protocol;
  std::string Address;   // host name or address literal, without brackets
  std::string Port;      // explicit port text, empty when none
  std::string Params;    // path + document, then "?" + query when there is one
  std::string Username;
  std::string Password;
  TURLIPVersion IPVersion = TURLIPVersion::Id_IPv4;

  void Parse(std::string_view url);
};

std::string GetURLProtocol(std::string_view url);
std::string GetURLPort(std::string_view url);
std::string GetURLParams(std::string_view url);
// Host text for a request line or a Host header: address literals in canonical form, IPv6 in
// brackets; never the port.
std::string GetURLHost(std::string_view urlOrAddress);
// The explicit port, else 443 for https, else 80.
uint16_t GetURLPortNumber(std::string_view url);
bool IsHTTPSURL(std::string_view url);
bool IsURLWithoutScheme(std::string_view text);

// Percent-encodes controls, blanks, non-ASCII characters (as UTF-8 bytes), '<', '>' and '"'.
std::string URLEncode(std::string_view text);
// '+' becomes a blank, then every "%" with two hexadecimal digits becomes its byte; the bytes are
// read as UTF-8 (malformed sequences become U+FFFD).
std::string URLDecode(std::string_view text);

}  // namespace roamlens
