/*
 * Maps socket states and errno values onto the socket layer's names, 16-bit error codes and
 * English descriptions, and answers address questions: whether a text is an IP literal, which TLS
 * server name a connection announces, which IPv4 addresses the machine has and whether IPv6
 * sockets can be made. SocketErrorFromErrno turns a system error into a code, and SocketErrorDesc
 * turns any code, known or not, into text. The one piece of shared state is the IPv6 test, which
 * runs once per process and is cached.
 */
#include "USocketTypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "UText.h"

namespace roamlens {

// Indexed by the ordinal of TSocketState, so the entries must stay in the enum's order and number
// SocketStateCount.
const char* const SocketStateNames[SocketStateCount] = {"wsInvalid",   "wsOpened",    "wsBound",     "wsConnecting",
                                                        "wsSocksConnected", "wsConnected", "wsAccepting", "wsListening",
                                                        "wsClosed",    "wsDnsLookup"};

// A value outside the table, for example one cast from a stray byte, gives an empty string instead
// of reading past the array.
const char* SocketStateName(TSocketState Value) {
  const auto index = static_cast<size_t>(Value);
  return index < SocketStateCount ? SocketStateNames[index] : "";
}

// Several errno values share one code (EACCES and EPERM, EMFILE and ENFILE, ECONNRESET and EPIPE,
// ENOBUFS and ENOMEM). Any errno not listed, for example ENOENT, becomes ConnectionAborted
// (10053), so a caller never receives a code outside the SocketError set.
uint16_t SocketErrorFromErrno(int Errno) {
  switch (Errno) {
    case 0: return SocketError::None;
    case EINTR: return SocketError::Interrupted;
    case EACCES:
    case EPERM: return SocketError::AccessDenied;
    case EINVAL: return SocketError::InvalidArgument;
    case EMFILE:
    case ENFILE: return SocketError::TooManyOpenSockets;
    case EAGAIN: return SocketError::WouldBlock;
    case ENOTSOCK:
    case EBADF: return SocketError::NotSocket;
    case EMSGSIZE: return SocketError::MessageTooLong;
    case EPROTONOSUPPORT: return SocketError::ProtocolNotSupported;
    case EOPNOTSUPP: return SocketError::OperationNotSupported;
    case EAFNOSUPPORT: return SocketError::AddressFamilyNotSupported;
    case EADDRINUSE: return SocketError::AddressInUse;
    case EADDRNOTAVAIL: return SocketError::AddressNotAvailable;
    case ENETDOWN: return SocketError::NetworkDown;
    case ENETUNREACH: return SocketError::NetworkUnreachable;
    case ECONNABORTED: return SocketError::ConnectionAborted;
    case ECONNRESET:
    case EPIPE: return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM: return SocketError::NoBufferSpace;
    case ENOTCONN: return SocketError::NotConnected;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case EHOSTUNREACH: return SocketError::HostUnreachable;
    default: return SocketError::ConnectionAborted;
  }
}

// Codes with no case fall through to a generated text, for example 12345 gives "Unknown Error
// (#12345)".
std::string SocketErrorDesc(uint16_t Code) {
  switch (Code) {
    case SocketError::None: return "No Error";
    case SocketError::Interrupted: return "Interrupted system call";
    case SocketError::AccessDenied: return "Permission denied";
    case SocketError::InvalidArgument: return "Invalid argument";
    case SocketError::TooManyOpenSockets: return "Too many open files";
    case SocketError::WouldBlock: return "Operation would block";
    case SocketError::NotSocket: return "Socket operation on non-socket";
    case SocketError::MessageTooLong: return "Message too long";
    case SocketError::ProtocolNotSupported: return "Protocol not supported";
    case SocketError::OperationNotSupported: return "Operation not supported on socket";
    case SocketError::AddressFamilyNotSupported: return "Address family not supported by protocol family";
    case SocketError::AddressInUse: return "Address already in use";
    case SocketError::AddressNotAvailable: return "Address not available";
    case SocketError::NetworkDown: return "Network is down";
    case SocketError::NetworkUnreachable: return "Network is unreachable";
    case SocketError::ConnectionAborted: return "Connection aborted";
    case SocketError::ConnectionReset: return "Connection reset by peer";
    case SocketError::NoBufferSpace: return "No buffer space available";
    case SocketError::NotConnected: return "Socket is not connected";
    case SocketError::TimedOut: return "Connection timed out";
    case SocketError::ConnectionRefused: return "Connection refused";
    case SocketError::HostUnreachable: return "No route to host";
    case SocketError::HostNotFound: return "Host not found";
    case SocketError::TryAgain: return "Non-authoritative host not found";
    case SocketError::NoRecovery: return "Non-recoverable error";
    case SocketError::NoData: return "Valid name, no data record of requested type";
    default: break;
  }
  // 48 bytes hold the fixed text plus the at most five digits of a 16-bit code.
  char text[48];
  std::snprintf(text, sizeof(text), "Unknown Error (#%u)", static_cast<unsigned>(Code));
  return text;
}

bool IsIPAddress(std::string_view Text) {
  // Surrounding blanks are ignored, and a trimmed text of two characters or fewer is rejected
  // before any parsing.
  std::string_view s = Trim(Text);
  if (s.size() <= 2) return false;
  // One pair of brackets is removed, so "[::1]" is tested as "::1" and passes as IPv6.
  if (s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  // inet_pton needs a NUL-terminated string, which a string_view does not promise, hence the copy.
  const std::string address(s);
  in_addr v4{};
  in6_addr v6{};
  return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

// Anything that is not an IP literal counts as a host name, including an empty or blank text.
bool IsHostName(std::string_view Text) { return !IsIPAddress(Text); }

std::string ChooseSslServerName(std::string_view Addr) {
  if (IsHostName(Addr) && !SameTextNoLocale(Addr, "localhost")) return std::string(Addr);
  return std::string();
}

// Builds two lists in one pass over the interfaces, non-loopback and loopback, and returns the
// first unless it is empty. If getifaddrs fails the result is empty.
std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> result;
  std::vector<std::string> loopback;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    // Entries without an address or with another family, such as IPv6 or link-layer entries, are
    // skipped.
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
    if (!(item->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) continue;
    // The loopback flag picks which list the address joins.
    std::vector<std::string>& target = (item->ifa_flags & IFF_LOOPBACK) ? loopback : result;
    bool seen = false;
    // An address that several interface entries report is kept once, at its first position.
    for (const auto& a : target) seen = seen || a == text;
    if (!seen) target.emplace_back(text);
  }
  ::freeifaddrs(list);
  return result.empty() ? loopback : result;
}

// The function-local static is initialised once, and C++ makes that initialisation thread-safe, so
// concurrent first calls run one test. The probe socket is closed at once; only whether it could
// be created is kept.
bool IsIPv6Available() {
  static const bool available = [] {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  return available;
}

}  // namespace roamlens
