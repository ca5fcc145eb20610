#pragma once
// Shared vocabulary of the socket layer: socket states, the socket error codes that events carry,
// address tests and the machine's local addresses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UExceptions.h"

namespace roamlens {

ROAMLENS_DECLARE_EXCEPTION(ESocketException, Exception);

// The wildcard addresses: a listener bound to them answers on every address of the machine.
inline constexpr const char* AnyIPv4Address = "0.0.0.0";
inline constexpr const char* AnyIPv6Address = "::";

// The states a socket passes through; ordinals as the socket events report them.
enum class TSocketState : uint8_t {
  wsInvalid,
  wsOpened,
  wsBound,
  wsConnecting,
  wsSocksConnected,
  wsConnected,
  wsAccepting,
  wsListening,
  wsClosed,
  wsDnsLookup
};

constexpr size_t SocketStateCount = 10;
extern const char* const SocketStateNames[SocketStateCount];
const char* SocketStateName(TSocketState Value);

// Error codes carried by socket events (16 bits, 0 for success), in the numbering the product
// family's peers and logs know.
namespace SocketError {
constexpr uint16_t None = 0;
constexpr uint16_t Interrupted = 10004;
constexpr uint16_t AccessDenied = 10013;
constexpr uint16_t InvalidArgument = 10022;
constexpr uint16_t TooManyOpenSockets = 10024;
constexpr uint16_t WouldBlock = 10035;
constexpr uint16_t NotSocket = 10038;
constexpr uint16_t MessageTooLong = 10040;
constexpr uint16_t ProtocolNotSupported = 10043;
constexpr uint16_t OperationNotSupported = 10045;
constexpr uint16_t AddressFamilyNotSupported = 10047;
constexpr uint16_t AddressInUse = 10048;
constexpr uint16_t AddressNotAvailable = 10049;
constexpr uint16_t NetworkDown = 10050;
constexpr uint16_t NetworkUnreachable = 10051;
constexpr uint16_t ConnectionAborted = 10053;
constexpr uint16_t ConnectionReset = 10054;
constexpr uint16_t NoBufferSpace = 10055;
constexpr uint16_t NotConnected = 10057;
constexpr uint16_t TimedOut = 10060;
constexpr uint16_t ConnectionRefused = 10061;
constexpr uint16_t HostUnreachable = 10065;
constexpr uint16_t HostNotFound = 11001;
constexpr uint16_t TryAgain = 11002;
constexpr uint16_t NoRecovery = 11003;
constexpr uint16_t NoData = 11004;
}  // namespace SocketError

// The socket error code for an errno value; unknown values become ConnectionAborted.
uint16_t SocketErrorFromErrno(int Errno);
// English description of a socket error code, as shown with connection errors.
std::string SocketErrorDesc(uint16_t Code);

// True when the trimmed text is longer than 2 characters and, without one pair of surrounding
// brackets, is an IPv4 dotted address or an IPv6 address.
bool IsIPAddress(std::string_view Text);
bool IsHostName(std::string_view Text);
// The TLS server name a connection to Addr announces: Addr itself when it is a host name other than
// "localhost" (any case), else empty.
std::string ChooseSslServerName(std::string_view Addr);

// Dotted IPv4 addresses of the interfaces that are up, in interface order; loopback only when the
// machine has no other IPv4 address.
std::vector<std::string> LocalIPv4Addresses();
// Whether an IPv6 socket can be created here; tested once per process.
bool IsIPv6Available();

}  // namespace roamlens
