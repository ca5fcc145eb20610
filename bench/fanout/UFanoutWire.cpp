/*
 * Socket and encoding helpers used by the load. They cover URL query escaping, a blocking TCP
 * connect and send, reading an HTTP header, a listener on a loopback port chosen by the system,
 * and the send stamp. WithSendStampRoom inserts a JPEG comment segment at SendStampOffset;
 * PutSendStamp overwrites its eight time bytes in place before each send, and ReadSendStamp reads
 * them back, with times taken from MonotonicNs.
 */
#include "UFanoutWire.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace roamlens {

std::string QueryEscape(std::string_view Text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : Text) {
    const auto u = static_cast<unsigned char>(c);
    // Keeps only the RFC 3986 unreserved characters and escapes every other byte, e.g. a space
    // gives "%20" and the two UTF-8 bytes C3 A9 give "%C3%A9".
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' ||
        u == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

// Tries each resolved address in turn until one connects. It returns -1 with a message on failure,
// using ECONNREFUSED when no socket attempt reported an error.
int ConnectTcp(const std::string& Host, uint16_t Port, std::string& Error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(Host.c_str(), std::to_string(Port).c_str(), &hints, &found);
  if (rc != 0) {
    Error = gai_strerror(rc);
    return -1;
  }
  int result = -1;
  int lastErrno = ECONNREFUSED;
  for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      lastErrno = errno;
      continue;
    }
    if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
      result = s;
    } else {
      lastErrno = errno;
      ::close(s);
    }
  }
  freeaddrinfo(found);
  if (result < 0) {
    Error = std::strerror(lastErrno);
    return -1;
  }
  // Disables Nagle's algorithm, so small packets such as logins and requests go out at once.
  const int on = 1;
  ::setsockopt(result, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return result;
}

int ListenLoopback(uint16_t& Port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(address);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s, SOMAXCONN) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    ::close(s);
    return -1;
  }
  Port = ntohs(address.sin_port);
  return s;
}

bool SendAll(int Socket, const void* Data, size_t Len) {
  const auto* p = static_cast<const uint8_t*>(Data);
  while (Len > 0) {
    // MSG_NOSIGNAL makes a closed peer yield an error instead of SIGPIPE; a send of 0 bytes is
    // also treated as failure.
    const ssize_t n = ::send(Socket, p, Len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Len -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until a blank line, returning the header including its CRLFCRLF in Header and any bytes
// already read after it in Rest; it fails on end of stream, on error, or once more than
// MaxHeaderBytes are held.
bool ReadHttpHeader(int Socket, std::string& Header, std::string& Rest) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const size_t end = text.find("\r\n\r\n");
    if (end != std::string::npos) {
      Header = text.substr(0, end + 4);
      Rest = text.substr(end + 4);
      return true;
    }
    if (text.size() > MaxHeaderBytes) return false;
    const ssize_t n = ::recv(Socket, chunk, sizeof(chunk), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.append(chunk, static_cast<size_t>(n));
  }
}

namespace {
constexpr uint8_t StampTag[4] = {'R', 'L', 'T', 'S'};
}  // namespace

std::vector<uint8_t> WithSendStampRoom(const std::vector<uint8_t>& Jpeg) {
  // Anything too short or not starting with the JPEG SOI marker FF D8 is returned unchanged, and
  // ReadSendStamp will then find no stamp.
  if (Jpeg.size() < SendStampOffset || Jpeg[0] != 0xFF || Jpeg[1] != 0xD8) return Jpeg;
  std::vector<uint8_t> out(Jpeg.begin(), Jpeg.begin() + SendStampOffset);
  // A comment (FF FE) segment whose two-byte big-endian length counts itself and the payload but
  // not the marker; with the four tag bytes and eight time bytes this inserts 16 bytes in all.
  const uint8_t segment[4] = {0xFF, 0xFE, 0, static_cast<uint8_t>(SendStampBytes - 2)};
  out.insert(out.end(), segment, segment + 4);
  out.insert(out.end(), StampTag, StampTag + 4);
  out.insert(out.end(), 8, 0);
  out.insert(out.end(), Jpeg.begin() + SendStampOffset, Jpeg.end());
  return out;
}

void PutSendStamp(uint8_t* Frame, uint64_t Ns) {
  uint8_t* time = Frame + SendStampOffset + 8;
  // Writes Ns big-endian into the last eight bytes of the segment, e.g. 0x0102 leaves 0x01 and
  // 0x02 in the last two.
  for (int i = 7; i >= 0; --i, Ns >>= 8) time[i] = static_cast<uint8_t>(Ns);
}

bool ReadSendStamp(const uint8_t* Frame, size_t Len, uint64_t& Ns) {
  // Recognises the stamp by the comment marker at bytes 2–3 and the tag after the length, then
  // assembles the eight bytes big-endian; Ns is left untouched on failure.
  if (Len < SendStampOffset + SendStampBytes || Frame[2] != 0xFF || Frame[3] != 0xFE ||
      std::memcmp(Frame + SendStampOffset + 4, StampTag, 4) != 0)
    return false;
  Ns = 0;
  for (size_t i = 0; i < 8; ++i) Ns = Ns << 8 | Frame[SendStampOffset + 8 + i];
  return true;
}

// Uses CLOCK_MONOTONIC, so stamps and arrival times come from the same steady clock.
uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace roamlens
