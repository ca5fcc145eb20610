#pragma once
// A blocking loopback TCP server for tests: listens on 127.0.0.1 or ::1 on a port the system picks,
// runs a script per accepted connection, one connection after the other, and keeps what the script
// chose to keep.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace roamlens::looptest {

// One accepted connection of the scripted server.
struct TServerConnection {
  int Fd = -1;
  std::string Pending;

  // The next request head (through its empty line); "" when the client closed first.
  std::string ReadRequest() {
    for (;;) {
      const size_t end = Pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string head = Pending.substr(0, end + 4);
        Pending.erase(0, end + 4);
        return head;
      }
      char buf[4096];
      const ssize_t n = ::recv(Fd, buf, sizeof(buf), 0);
      if (n <= 0) return {};
      Pending.append(buf, static_cast<size_t>(n));
    }
  }
  // What arrives next (what was left over first); "" once the client has closed.
  std::string ReadSome() {
    if (!Pending.empty()) return std::exchange(Pending, std::string());
    char buf[4096];
    const ssize_t n = ::recv(Fd, buf, sizeof(buf), 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  // False once the client is gone.
  bool Write(const std::string& Text) { return ::send(Fd, Text.data(), Text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Text.size()); }
  // Waits until the client closes.
  void WaitClose() {
    char buf[256];
    while (::recv(Fd, buf, sizeof(buf), 0) > 0) {
    }
  }
};

// A blocking loopback server on an OS-picked port that runs a script per accepted connection, one
// connection after the other, and keeps every request head it read.
class TScriptedServer {
public:
  explicit TScriptedServer(bool IPv6 = false) {
    FFd = ::socket(IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (IPv6) {
      sockaddr_in6 addr{};
      addr.sin6_family = AF_INET6;
      addr.sin6_addr = in6addr_loopback;
      FBound = ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
      socklen_t len = sizeof(addr);
      ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
      FPort = ntohs(addr.sin6_port);
    } else {
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      FBound = ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
      socklen_t len = sizeof(addr);
      ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
      FPort = ntohs(addr.sin_port);
    }
    ::listen(FFd, 8);
  }
  ~TScriptedServer() {
    ::shutdown(FFd, SHUT_RDWR);
    // A script still waiting on its connection ends too.
    const int current = FCurrent.load();
    if (current >= 0) ::shutdown(current, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    ::close(FFd);
  }

  bool Bound() const { return FBound; }
  int Port() const { return FPort; }

  void Serve(int Connections, std::function<void(int Index, TServerConnection&)> Script) {
    FThread = std::thread([this, Connections, Script] {
      for (int i = 0; i < Connections; ++i) {
        TServerConnection c;
        c.Fd = ::accept(FFd, nullptr, nullptr);
        if (c.Fd < 0) return;
        FCurrent = c.Fd;
        FAccepted++;
        Script(i, c);
        FCurrent = -1;
        ::close(c.Fd);
      }
    });
  }
  void Keep(const std::string& Request) {
    std::lock_guard<std::mutex> g(FLock);
    FRequests.push_back(Request);
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(FLock);
    return FRequests;
  }
  int Accepted() const { return FAccepted.load(); }

private:
  int FFd = -1;
  bool FBound = false;
  int FPort = 0;
  std::thread FThread;
  std::atomic<int> FAccepted{0};
  std::atomic<int> FCurrent{-1};
  std::mutex FLock;
  std::vector<std::string> FRequests;
};

}  // namespace roamlens::looptest
