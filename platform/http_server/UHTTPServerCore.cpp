#include "UHTTPServerCore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "UHTTPProtocol.h"

namespace roamlens {

namespace {

constexpr const char* AcceptThreadName = "HTTP Listener";
constexpr const char* ErrorBind = "Could not bind the HTTP port";
constexpr const char* ErrorAddress = "Invalid HTTP bind address";
constexpr const char* ErrorWake = "Could not create the HTTP listener's wake pipe";
constexpr int ListenBacklog = 128;
constexpr int ReapIntervalMs = 1000;
// After accepting fails for lack of descriptors or memory the listeners rest this long.
constexpr int AcceptBackoffMs = 100;
// Bounds of the default caps, and the share of descriptors, memory and threads they may take.
constexpr size_t DefaultMaxThreadedCeiling = 4096;
constexpr size_t DefaultMaxConnectionsCeiling = 1000000;
constexpr size_t DefaultMaxConnectionsFloor = 64;
// A connection on a thread takes its socket and the descriptors its thread may need; one parked
// takes its socket only: a quarter of the descriptors is left for the service's devices and files.
constexpr size_t ThreadedDescriptorShare = 4;
constexpr size_t ThreadShare = 8;
// What one held viewer may cost in memory, its socket buffers included.
constexpr size_t ConnectionMemoryBytes = 256 * 1024;
constexpr const char* ThreadsMaxFile = "/proc/sys/kernel/threads-max";
constexpr int PortPickAttempts = 20;
// Parked streams go to the least busy loop; another loop is started (up to a share of the
// processors) only once every loop carries this many, so a few viewers cost one thread.
constexpr size_t StreamsPerLoopBeforeSpread = 64;
constexpr unsigned MaxStreamLoops = 4;

size_t StreamLoopLimit() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp<unsigned>(processors / 2, 1, MaxStreamLoops);
}

// A listening socket on the address and port, or -1 with errno set.
int Listen(int family, const std::string& address, uint16_t port) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) != 1) throw EHTTPServerError(ErrorAddress);
    size = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) != 1) throw EHTTPServerError(ErrorAddress);
    size = sizeof(sockaddr_in6);
  }
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(fd, ListenBacklog) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

uint16_t BoundPort(int fd) {
  sockaddr_storage storage{};
  socklen_t size = sizeof(storage);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return 0;
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

std::string PeerText(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof(text));
  } else if (peer.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text, sizeof(text));
  }
  return text;
}

// The IPv6 stack may be missing or have no such address; the server then listens on IPv4 alone.
bool IPv6Unavailable(int error) { return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT; }

bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS; }

}  // namespace

namespace {

// The soft descriptor limit of the process; 0 when it has none.
size_t DescriptorLimit() {
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<size_t>(descriptors.rlim_cur);
}

}  // namespace

size_t DefaultHTTPMaxConnections() {
  size_t limit = DefaultMaxConnectionsCeiling;
  if (const size_t descriptors = DescriptorLimit(); descriptors > 0) {
    limit = std::min(limit, descriptors - descriptors / 4);
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    const size_t pagesPerConnection = std::max<size_t>(ConnectionMemoryBytes / static_cast<size_t>(pageSize), 1);
    limit = std::min(limit, static_cast<size_t>(pages) / pagesPerConnection);
  }
  return std::max(limit, DefaultMaxConnectionsFloor);
}

size_t DefaultHTTPMaxThreadedConnections() {
  size_t limit = DefaultMaxThreadedCeiling;
  if (const size_t descriptors = DescriptorLimit(); descriptors > 0) {
    limit = std::min(limit, descriptors / ThreadedDescriptorShare);
  }
  if (FILE* file = std::fopen(ThreadsMaxFile, "re")) {
    unsigned long long threads = 0;
    if (std::fscanf(file, "%llu", &threads) == 1 && threads > 0) limit = std::min<size_t>(limit, threads / ThreadShare);
    std::fclose(file);
  }
  return std::max(limit, DefaultMaxConnectionsFloor);
}

THTTPServerCore::THTTPServerCore(THTTPCommandHandler handler) : FHandler(std::move(handler)) {}

THTTPServerCore::~THTTPServerCore() { Stop(); }

uint16_t THTTPServerCore::OpenListeners(uint16_t port, bool tls) {
  for (int attempt = 0; attempt < PortPickAttempts; ++attempt) {
    int v4 = Listen(AF_INET, FSettings.BindAddressV4, port);
    if (v4 < 0) throw EHTTPServerError(std::string(ErrorBind) + ": " + std::strerror(errno));
    uint16_t bound = BoundPort(v4);
    if (FSettings.BindAddressV6.empty()) {
      FListeners.push_back({v4, tls, bound});
      return bound;
    }
    int v6 = Listen(AF_INET6, FSettings.BindAddressV6, bound);
    if (v6 >= 0 || IPv6Unavailable(errno)) {
      FListeners.push_back({v4, tls, bound});
      if (v6 >= 0) FListeners.push_back({v6, tls, bound});
      return bound;
    }
    int error = errno;
    close(v4);
    // A port the system picked for IPv4 may be taken on IPv6: pick again.
    if (port != 0 || error != EADDRINUSE) throw EHTTPServerError(std::string(ErrorBind) + ": " + std::strerror(error));
  }
  throw EHTTPServerError(ErrorBind);
}

void THTTPServerCore::Start(const THTTPServerSettings& settings) {
  Stop();
  FSettings = settings;
  try {
    if (settings.UseTLS) {
      FTLSContext = std::make_unique<THTTPTLSContext>(settings.CertificatePEM, settings.PrivateKeyPEM, settings.CAPEM,
                                                      settings.CipherList);
      // The key lives on in the TLS context only.
      OPENSSL_cleanse(FSettings.PrivateKeyPEM.data(), FSettings.PrivateKeyPEM.size());
      FSettings.PrivateKeyPEM.clear();
    }
    FPort = OpenListeners(settings.Port, false);
    if (settings.UseTLS) FTLSPort = OpenListeners(settings.TLSPort, true);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw EHTTPServerError(ErrorWake);
    FWakeRead = wake[0];
    FWakeWrite = wake[1];
    FSpareDescriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    {
      std::lock_guard<std::mutex> lock(FLoopsLock);
      FLoopsOpen = true;
    }
    FAcceptThread = std::thread(&THTTPServerCore::AcceptLoop, this);
  } catch (...) {
    CloseListeners();
    FTLSContext.reset();
    FPort = 0;
    FTLSPort = 0;
    throw;
  }
  FActive = true;
}

void THTTPServerCore::Stop() {
  if (FAcceptThread.joinable()) {
    char wake = 1;
    [[maybe_unused]] ssize_t written = write(FWakeWrite, &wake, 1);
    FAcceptThread.join();
  }
  CloseListeners();
  std::vector<std::unique_ptr<THTTPConnection>> connections;
  {
    std::lock_guard<std::mutex> lock(FConnectionsLock);
    connections.swap(FConnections);
  }
  for (auto& connection : connections) connection->Abort();
  for (auto& connection : connections) {
    if (connection->Thread.joinable()) connection->Thread.join();
  }
  connections.clear();
  // No connection thread is left to park a stream: the loops end with every parked stream.
  StopLoops();
  FTLSContext.reset();
  FPort = 0;
  FTLSPort = 0;
  FActive = false;
}

void THTTPServerCore::CloseListeners() {
  for (auto& listener : FListeners) close(listener.Socket);
  FListeners.clear();
  if (FWakeRead >= 0) close(FWakeRead);
  if (FWakeWrite >= 0) close(FWakeWrite);
  FWakeRead = -1;
  FWakeWrite = -1;
  if (FSpareDescriptor >= 0) close(FSpareDescriptor);
  FSpareDescriptor = -1;
}

size_t THTTPServerCore::ConnectionCount() {
  ReapFinished();
  size_t served;
  {
    std::lock_guard<std::mutex> lock(FConnectionsLock);
    served = FConnections.size();
  }
  return served + ParkedCount();
}

size_t THTTPServerCore::ParkedCount() {
  std::lock_guard<std::mutex> lock(FLoopsLock);
  size_t count = 0;
  for (const auto& loop : FLoops) count += loop->Count();
  return count;
}

bool THTTPServerCore::ParkStream(std::unique_ptr<THTTPParkedStream>& stream) {
  std::lock_guard<std::mutex> lock(FLoopsLock);
  if (!FLoopsOpen) return false;
  THTTPStreamLoop* target = nullptr;
  for (const auto& loop : FLoops) {
    if (target == nullptr || loop->Count() < target->Count()) target = loop.get();
  }
  if ((target == nullptr || target->Count() >= StreamsPerLoopBeforeSpread) && FLoops.size() < StreamLoopLimit()) {
    try {
      FLoops.push_back(std::make_unique<THTTPStreamLoop>());
      target = FLoops.back().get();
    } catch (...) {
      // No thread for another loop: the busy ones take the stream.
    }
  }
  return target != nullptr && target->Adopt(stream);
}

void THTTPServerCore::StopLoops() {
  std::vector<std::unique_ptr<THTTPStreamLoop>> loops;
  {
    std::lock_guard<std::mutex> lock(FLoopsLock);
    FLoopsOpen = false;
    loops.swap(FLoops);
  }
  loops.clear();
}

void THTTPServerCore::AcceptLoop() {
  pthread_setname_np(pthread_self(), AcceptThreadName);
  std::vector<pollfd> watched;
  watched.push_back({FWakeRead, POLLIN, 0});
  watched.push_back({FConnectionEnded.Descriptor(), POLLIN, 0});
  for (const auto& listener : FListeners) watched.push_back({listener.Socket, POLLIN, 0});
  constexpr size_t FirstListener = 2;
  int64_t resumeAt = 0;  // while backing off: when the listeners are watched again
  while (true) {
    const int64_t now = THTTPConnection::DeadlineClockMs();
    const bool resting = resumeAt > now;
    for (size_t i = FirstListener; i < watched.size(); ++i) watched[i].events = resting ? 0 : POLLIN;
    for (auto& entry : watched) entry.revents = 0;
    // With no client there is no deadline to enforce, so the listener sleeps until something
    // happens; while clients are connected it sweeps their handshake, head and body deadlines.
    int timeout = HasConnections() ? ReapIntervalMs : -1;
    if (resting) timeout = static_cast<int>(std::min<int64_t>(resumeAt - now, ReapIntervalMs));
    int ready = poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno != EINTR) return;
    if (watched[0].revents != 0) return;
    try {
      for (size_t i = FirstListener; i < watched.size(); ++i) {
        if ((watched[i].revents & POLLIN) && !Accept(FListeners[i - FirstListener])) {
          resumeAt = THTTPConnection::DeadlineClockMs() + AcceptBackoffMs;
        }
      }
      FConnectionEnded.Reset();
      ReapFinished();
    } catch (...) {
      // A client that could not be taken on is dropped; the listener carries on.
    }
  }
}

bool THTTPServerCore::HasConnections() {
  std::lock_guard<std::mutex> lock(FConnectionsLock);
  return !FConnections.empty();
}

void THTTPServerCore::ShedOneClient(const TListener& listener) {
  if (FSpareDescriptor < 0) return;
  close(FSpareDescriptor);
  FSpareDescriptor = -1;
  int fd = accept4(listener.Socket, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) Reject(fd, listener.TLS);
  FSpareDescriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool THTTPServerCore::Accept(const TListener& listener) {
  sockaddr_storage peer{};
  socklen_t size = sizeof(peer);
  int fd = accept4(listener.Socket, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (!OutOfResources(error)) return true;
    if (error == EMFILE || error == ENFILE) ShedOneClient(listener);
    return false;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));

  ReapFinished();
  std::lock_guard<std::mutex> lock(FConnectionsLock);
  if ((FSettings.MaxThreadedConnections != 0 && FConnections.size() >= FSettings.MaxThreadedConnections) ||
      (FSettings.MaxConnections != 0 && FConnections.size() + ParkedCount() >= FSettings.MaxConnections)) {
    Reject(fd, listener.TLS);
    return true;
  }
  std::unique_ptr<THTTPConnection> connection;
  try {
    FConnections.reserve(FConnections.size() + 1);
    connection = std::make_unique<THTTPConnection>(fd, PeerText(peer), listener.Port,
                                                   listener.TLS ? FTLSContext.get() : nullptr, FSettings.Connection,
                                                   FHandler, [this](std::unique_ptr<THTTPParkedStream>& stream) {
                                                     return ParkStream(stream);
                                                   });
  } catch (...) {
    Reject(fd, listener.TLS);
    return false;
  }
  try {
    connection->Thread = std::thread([this, served = connection.get()] {
      served->Run();
      FConnectionEnded.Signal();
    });
  } catch (const std::system_error&) {
    // No thread for this client: it is answered here and the service carries on.
    Reject(connection->DetachSocket(), listener.TLS);
    return false;
  }
  FConnections.push_back(std::move(connection));
  return true;
}

void THTTPServerCore::Reject(int socket, bool tls) {
  if (socket < 0) return;
  // A TLS client would need a handshake first; it is only closed.
  if (!tls) {
    THTTPServerResponse response;
    response.ResponseNo = StatusServiceUnavailable;
    response.ContentLength = 0;
    std::string answer = response.MakeFullResponse(false, false);
    [[maybe_unused]] ssize_t sent = send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  shutdown(socket, SHUT_RDWR);
  close(socket);
}

void THTTPServerCore::ReapFinished() {
  std::vector<std::unique_ptr<THTTPConnection>> finished;
  const int64_t now = THTTPConnection::DeadlineClockMs();
  {
    std::lock_guard<std::mutex> lock(FConnectionsLock);
    for (auto it = FConnections.begin(); it != FConnections.end();) {
      // A client past its handshake, head or body deadline is cut off; its thread then ends.
      (*it)->AbortIfOverdue(now);
      if ((*it)->Finished()) {
        finished.push_back(std::move(*it));
        it = FConnections.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroying joins the (already ended) threads.
}

}  // namespace roamlens
