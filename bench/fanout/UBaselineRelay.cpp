#include "UBaselineRelay.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "UBaseHTTPApiServer.h"
#include "UFanoutWire.h"
#include "UStreamProtocol.h"
#include "UText.h"
#include "UURLUtils.h"

namespace roamlens {

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// One GetStream client of the relay.
struct TRelayViewer {
  explicit TRelayViewer(int s) : Socket(s) {}
  ~TRelayViewer() { ::close(Socket); }
  const int Socket;
  std::mutex Lock;
  bool Dead = false;
};

// The DeviceName value of a request line's query, as the ANSI bytes a device sends; empty when absent.
std::string RequestedDevice(const std::string& header) {
  const size_t lineEnd = header.find("\r\n");
  const std::string line = header.substr(0, lineEnd);
  const size_t query = line.find('?');
  if (query == std::string::npos) return "";
  const size_t queryEnd = line.find(' ', query);
  const std::string text = line.substr(query + 1, queryEnd == std::string::npos ? std::string::npos : queryEnd - query - 1);
  size_t at = 0;
  while (at <= text.size()) {
    size_t next = text.find('&', at);
    if (next == std::string::npos) next = text.size();
    const std::string pair = text.substr(at, next - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && SameTextNoLocale(pair.substr(0, eq), DeviceNameParam))
      return UpperCaseNoLocale(Utf8ToAnsi(URLDecode(pair.substr(eq + 1))).bytes);
    at = next + 1;
  }
  return "";
}

}  // namespace

struct TBaselineRelay::TImpl {
  int StreamListener = -1;
  int HttpListener = -1;
  uint16_t StreamPort = 0;
  uint16_t HttpPort = 0;
  std::mutex Lock;
  std::map<std::string, std::vector<std::shared_ptr<TRelayViewer>>> Viewers;  // by upper-cased device name

  ~TImpl() {
    if (StreamListener >= 0) ::close(StreamListener);
    if (HttpListener >= 0) ::close(HttpListener);
  }

  std::vector<std::shared_ptr<TRelayViewer>> ViewersOf(const std::string& device) {
    std::lock_guard<std::mutex> g(Lock);
    auto it = Viewers.find(device);
    return it == Viewers.end() ? std::vector<std::shared_ptr<TRelayViewer>>{} : it->second;
  }

  void Drop(const std::string& device, const std::shared_ptr<TRelayViewer>& viewer) {
    std::lock_guard<std::mutex> g(Lock);
    auto& list = Viewers[device];
    std::erase(list, viewer);
  }

  void ServeViewer(int socket) {
    std::string header, rest;
    if (!ReadHttpHeader(socket, header, rest)) {
      ::close(socket);
      return;
    }
    const std::string device = RequestedDevice(header);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" +
                               std::string(TBaseHTTPApiServer::DefaultBoundary) + "\r\n\r\n";
    auto viewer = std::make_shared<TRelayViewer>(socket);
    if (!SendAll(socket, answer.data(), answer.size())) return;
    {
      std::lock_guard<std::mutex> g(Lock);
      Viewers[device].push_back(viewer);
    }
    // Nothing more comes from a viewer: this read ends when it goes.
    char scratch[1024];
    while (::recv(socket, scratch, sizeof(scratch), 0) > 0) {
    }
    Drop(device, viewer);
  }

  void Forward(const std::string& device, const uint8_t* data, size_t len) {
    const std::string head = std::string(TBaseHTTPApiServer::DefaultBoundary) +
                             "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(len) + "\r\n\r\n";
    for (const auto& viewer : ViewersOf(device)) {
      std::lock_guard<std::mutex> g(viewer->Lock);
      if (viewer->Dead) continue;
      iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<uint8_t*>(data), len}};
      size_t left = head.size() + len;
      while (left > 0) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        const ssize_t n = ::sendmsg(viewer->Socket, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          viewer->Dead = true;
          break;
        }
        left -= static_cast<size_t>(n);
        size_t done = static_cast<size_t>(n);
        for (iovec& part : parts) {
          const size_t step = std::min(done, part.iov_len);
          part.iov_base = static_cast<uint8_t*>(part.iov_base) + step;
          part.iov_len -= step;
          done -= step;
        }
      }
    }
  }

  void ServeDevice(int socket) {
    std::vector<uint8_t> buffer;
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buffer.insert(buffer.end(), chunk, chunk + n);
      size_t at = 0;
      bool bad = false;
      while (buffer.size() - at >= StreamPacketHeaderSize) {
        const uint8_t* p = buffer.data() + at;
        const uint32_t total = ReadBE32(p + 4);
        if (ReadBE32(p) != StreamPacketMagic || total < StreamPacketHeaderSize || total > MaxStreamPacketLength) {
          bad = true;
          break;
        }
        if (buffer.size() - at < total) break;
        if (p[9] == sptAuth) {
          uint8_t result[StreamPacketHeaderSize + 2] = {0xD1, 0x51, 0x30, 0xCA, 0, 0, 0, 12, StreamPacketVersion, sptResult,
                                                       StreamResults::CommandAuth, StreamResults::Accepted};
          SendAll(socket, result, sizeof(result));
        } else if (p[9] == sptMedia && total >= StreamPacketHeaderSize + StreamMediaHeaderSize) {
          const uint8_t* media = p + StreamPacketHeaderSize;
          const uint32_t dataLen = ReadBE32(media + 36);
          const uint8_t nameLen = media[0];
          if (nameLen <= StreamDeviceNameSize && dataLen <= total - StreamPacketHeaderSize - StreamMediaHeaderSize)
            Forward(UpperCaseNoLocale(std::string(reinterpret_cast<const char*>(media + 1), nameLen)),
                    media + StreamMediaHeaderSize, dataLen);
        }
        at += total;
      }
      if (bad) break;
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ::close(socket);
  }

  void AcceptLoop(int listener, bool devices) {
    for (;;) {
      const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::thread([this, s, devices] { devices ? ServeDevice(s) : ServeViewer(s); }).detach();
    }
  }
};

TBaselineRelay::TBaselineRelay() : F(std::make_unique<TImpl>()) {}
TBaselineRelay::~TBaselineRelay() = default;

bool TBaselineRelay::Start(std::string& Error) {
  F->StreamListener = ListenLoopback(F->StreamPort);
  F->HttpListener = ListenLoopback(F->HttpPort);
  if (F->StreamListener < 0 || F->HttpListener < 0) {
    Error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return false;
  }
  // The relay lives as long as its process; its threads are never joined.
  std::thread([impl = F.get()] { impl->AcceptLoop(impl->StreamListener, true); }).detach();
  std::thread([impl = F.get()] { impl->AcceptLoop(impl->HttpListener, false); }).detach();
  return true;
}

uint16_t TBaselineRelay::StreamPort() const { return F->StreamPort; }
uint16_t TBaselineRelay::HttpPort() const { return F->HttpPort; }

pid_t StartBaselineRelayProcess(uint16_t& StreamPort, uint16_t& HttpPort, std::string& Error) {
  int ready[2];
  if (::pipe(ready) != 0) {
    Error = std::strerror(errno);
    return -1;
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    Error = std::strerror(errno);
    return -1;
  }
  if (child == 0) {
    ::close(ready[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    ::signal(SIGPIPE, SIG_IGN);
    TBaselineRelay relay;
    std::string error;
    uint16_t ports[2] = {0, 0};
    if (relay.Start(error)) {
      ports[0] = relay.StreamPort();
      ports[1] = relay.HttpPort();
    }
    (void)!::write(ready[1], ports, sizeof(ports));
    ::close(ready[1]);
    if (ports[0] == 0) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  uint16_t ports[2] = {0, 0};
  const ssize_t n = ::read(ready[0], ports, sizeof(ports));
  ::close(ready[0]);
  if (n != static_cast<ssize_t>(sizeof(ports)) || ports[0] == 0) {
    Error = "the baseline relay did not start";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
  StreamPort = ports[0];
  HttpPort = ports[1];
  return child;
}

}  // namespace roamlens
