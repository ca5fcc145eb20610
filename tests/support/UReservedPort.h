#pragma once
// A loopback TCP port for tests that must name a port before a server opens it (a TLS port, a port a
// setting moves a server to, a port where nobody listens).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace roamlens::testkit {

// Binds 127.0.0.1 port 0, reads back the port the system picked and keeps it bound, without listening,
// while the object lives: the system hands that port to no other socket meanwhile, a connection to it
// is refused until a server listens there, and a server that sets SO_REUSEADDR (every listener of this
// system does) can still bind and listen on it.
class TReservedPort {
public:
  TReservedPort() {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      FPort = ntohs(addr.sin_port);
  }
  ~TReservedPort() { ::close(FFd); }
  TReservedPort(const TReservedPort&) = delete;
  TReservedPort& operator=(const TReservedPort&) = delete;

  // 0 when no port could be bound.
  uint16_t Port() const { return FPort; }

private:
  int FFd = -1;
  uint16_t FPort = 0;
};

}  // namespace roamlens::testkit
