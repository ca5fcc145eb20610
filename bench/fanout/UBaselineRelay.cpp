/*
 * Runs a loopback relay that takes device connections speaking the stream packet protocol and HTTP
 * viewer connections, and turns each media packet's payload into a multipart JPEG part for every
 * viewer of that device. Worker threads each own an epoll set. The first worker accepts on both
 * listeners and deals sockets round-robin through each worker's inbox, a mutex-guarded list woken
 * by an eventfd. The worker holding a device builds each part once, shares it through shared_ptr
 * with the other workers' inboxes and forwards it to its own viewers. Viewers get non-blocking
 * sends with a per-viewer backlog capped at MaxViewerBacklog. StartBaselineRelayProcess runs the
 * relay in a forked child and reads its ports back through a pipe.
 */
#include "UBaselineRelay.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "UBaseHTTPApiServer.h"
#include "UFanoutWire.h"
#include "UStreamProtocol.h"
#include "UText.h"
#include "UURLUtils.h"

namespace roamlens {

// Named, not anonymous: TBaselineRelay::TImpl holds the workers' shared state, and a class of external linkage that holds
// a member of an internal-linkage type is warned of when sources are built in one batch.
namespace baseline_relay_internal {

// Reads four bytes as a big-endian 32-bit number.
uint32_t ReadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The DeviceName value of a request line's query, as the ANSI bytes a device sends; empty when absent.
std::string RequestedDevice(const std::string& header) {
  // Only the request line is searched. For "GET /v?a=1&<DeviceNameParam>=cam%201 HTTP/1.1" the
  // query text is everything between '?' and the next space, the second pair matches, and the
  // result is "CAM 1".
  const size_t lineEnd = header.find("\r\n");
  const std::string line = header.substr(0, lineEnd);
  const size_t query = line.find('?');
  if (query == std::string::npos) return "";
  const size_t queryEnd = line.find(' ', query);
  const std::string text = line.substr(query + 1, queryEnd == std::string::npos ? std::string::npos : queryEnd - query - 1);
  size_t at = 0;
  // The bound is <= so that a last pair with nothing after it is still checked; at reaches size +
  // 1 and the loop ends.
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

// A part ready for every viewer of a device: its header and the frame, in one piece.
using TRelayPart = std::shared_ptr<const std::string>;

// One connection of a relay worker: a viewer (until its request head is whole, then its pending
// parts) or a device (its packet bytes).
struct TRelayConnection {
  int Socket = -1;
  bool Device = false;
  bool Streaming = false;  // a viewer whose answer header has gone
  std::string In;
  std::string DeviceName;  // a viewer's, upper-cased
  std::deque<std::pair<TRelayPart, size_t>> Out;  // parts (and how much of the first has gone)
  // Bytes queued in Out that have not been sent, used to check the backlog cap.
  size_t OutBytes = 0;
};

// A viewer whose client lets this much pile up is dropped.
constexpr size_t MaxViewerBacklog = 8 * 1024 * 1024;
constexpr int RelayEventsPerWait = 512;
// Connections are tagged with their socket descriptor, a non-negative int, so these top values
// cannot clash with one.
constexpr uint64_t InboxTag = UINT64_MAX;
constexpr uint64_t StreamListenerTag = UINT64_MAX - 1;
constexpr uint64_t HttpListenerTag = UINT64_MAX - 2;

class TRelayWorker;

// What the workers share: the listeners and every worker's inbox.
struct TRelayShared {
  int StreamListener = -1;
  int HttpListener = -1;
  std::vector<std::unique_ptr<TRelayWorker>> Workers;
  // Round-robin counter shared by the accepting worker.
  std::atomic<size_t> NextWorker{0};
};

// One thread with an epoll set: its share of the viewers and devices. A frame read from a device is
// made into one part and handed to every worker, which writes it to its viewers of that device
// without blocking, keeping what a viewer cannot take yet.
class TRelayWorker {
public:
  explicit TRelayWorker(TRelayShared& shared)
      : FShared(shared), FEpoll(::epoll_create1(EPOLL_CLOEXEC)), FInbox(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = InboxTag;
    ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, FInbox, &event);
  }
  // Both descriptors are -1 when their creation failed.
  bool Ready() const { return FEpoll >= 0 && FInbox >= 0; }

  // Level-triggered, so a wake that AcceptAll does not fully drain fires again.
  void Listen(int listener, uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, listener, &event);
  }

  // From any thread.
  void PostConnection(int socket, bool device) {
    // Capturing by reference is enough here because Post runs the lambda before it returns.
    Post([&] { FNewConnections.emplace_back(socket, device); });
  }
  void PostPart(const std::string& device, const TRelayPart& part) {
    Post([&] { FParts.emplace_back(device, part); });
  }

  void Run() {
    epoll_event events[RelayEventsPerWait];
    std::vector<char> chunk(65536);
    for (;;) {
      const int ready = ::epoll_wait(FEpoll, events, RelayEventsPerWait, -1);
      // The worker's loop ends on any wait error other than an interruption.
      if (ready < 0 && errno != EINTR) return;
      for (int i = 0; i < ready; ++i) {
        const uint64_t tag = events[i].data.u64;
        if (tag == InboxTag) {
          TakeInbox();
        } else if (tag == StreamListenerTag || tag == HttpListenerTag) {
          // The accepting worker also posts to itself, so every connection enters a worker through
          // its inbox.
          AcceptAll(tag == StreamListenerTag ? FShared.StreamListener : FShared.HttpListener, tag == StreamListenerTag);
        } else {
          OnConnection(static_cast<int>(tag), events[i].events, chunk);
        }
      }
    }
  }

private:
  TRelayShared& FShared;
  int FEpoll;
  int FInbox;
  std::mutex FLock;
  bool FWoken = false;
  std::vector<std::pair<int, bool>> FNewConnections;
  std::vector<std::pair<std::string, TRelayPart>> FParts;
  std::unordered_map<int, std::unique_ptr<TRelayConnection>> FConnections;
  std::unordered_map<std::string, std::vector<TRelayConnection*>> FViewers;

  template <typename TAdd>
  void Post(TAdd add) {
    // FWoken makes only the first post since the last TakeInbox write to the eventfd; later posts
    // just add to the lists.
    bool wake;
    {
      std::lock_guard<std::mutex> g(FLock);
      add();
      wake = !std::exchange(FWoken, true);
    }
    if (wake) {
      const uint64_t one = 1;
      (void)!::write(FInbox, &one, sizeof(one));
    }
  }

  void TakeInbox() {
    uint64_t count = 0;
    (void)!::read(FInbox, &count, sizeof(count));
    std::vector<std::pair<int, bool>> connections;
    std::vector<std::pair<std::string, TRelayPart>> parts;
    {
      std::lock_guard<std::mutex> g(FLock);
      // FWoken is cleared under the same lock as the swap, so a post that lands after the swap
      // writes to the eventfd again.
      FWoken = false;
      connections.swap(FNewConnections);
      parts.swap(FParts);
    }
    for (auto [socket, device] : connections) {
      auto connection = std::make_unique<TRelayConnection>();
      connection->Socket = socket;
      connection->Device = device;
      epoll_event event{};
      event.events = EPOLLIN | EPOLLRDHUP;
      event.data.u64 = static_cast<uint64_t>(socket);
      ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, socket, &event);
      FConnections[socket] = std::move(connection);
    }
    // Parts are forwarded outside the lock, so posting workers are not held up by sends.
    for (const auto& [device, part] : parts) Forward(device, part);
  }

  void AcceptAll(int listener, bool devices) {
    for (;;) {
      // The listeners are non-blocking, so the loop ends at EAGAIN once the backlog is drained.
      const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (s < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      const int on = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      FShared.Workers[FShared.NextWorker++ % FShared.Workers.size()]->PostConnection(s, devices);
    }
  }

  void Close(TRelayConnection& c) {
    // FViewers holds raw pointers to connections that FConnections owns. A streaming viewer is
    // taken out of FViewers before the erase destroys it, and c must not be used after that.
    if (!c.DeviceName.empty() && c.Streaming) std::erase(FViewers[c.DeviceName], &c);
    ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, c.Socket, nullptr);
    ::close(c.Socket);
    FConnections.erase(c.Socket);
  }

  void OnConnection(int socket, uint32_t events, std::vector<char>& chunk) {
    auto it = FConnections.find(socket);
    if (it == FConnections.end()) return;
    TRelayConnection& c = *it->second;
    // Pending output is flushed first; a failed send closes the connection before any read.
    if ((events & EPOLLOUT) != 0 && !Flush(c)) return Close(c);
    if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0) return;
    for (;;) {
      const ssize_t n = ::recv(socket, chunk.data(), chunk.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // A return of 0 means the peer closed the connection.
      if (n <= 0) return Close(c);
      // Nothing more comes from a viewer once it streams.
      if (c.Streaming) continue;
      c.In.append(chunk.data(), static_cast<size_t>(n));
      // Reads repeat until the socket would block; a viewer's request bytes or a device's packet
      // bytes accumulate in In between calls.
      if (!(c.Device ? TakePackets(c) : TakeRequest(c))) return Close(c);
    }
  }

  bool TakeRequest(TRelayConnection& c) {
    const size_t end = c.In.find("\r\n\r\n");
    // A head that is still incomplete but longer than MaxHeaderBytes closes the connection.
    if (end == std::string::npos) return c.In.size() <= MaxHeaderBytes;
    c.DeviceName = RequestedDevice(c.In.substr(0, end + 4));
    c.In.clear();
    static const std::string Answer = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" +
                                      std::string(TBaseHTTPApiServer::DefaultBoundary) + "\r\n\r\n";
    // The answer must go out whole on the non-blocking socket, or the viewer is closed.
    if (::send(c.Socket, Answer.data(), Answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Answer.size())) return false;
    c.Streaming = true;
    FViewers[c.DeviceName].push_back(&c);
    return true;
  }

  // The packet length is big-endian at bytes 4 to 7 and the type is at byte 9. Whole packets are
  // consumed: if In holds one and a half packets, the first is handled and only the half stays.
  bool TakePackets(TRelayConnection& c) {
    size_t at = 0;
    while (c.In.size() - at >= StreamPacketHeaderSize) {
      const auto* p = reinterpret_cast<const uint8_t*>(c.In.data()) + at;
      const uint32_t total = ReadBE32(p + 4);
      if (ReadBE32(p) != StreamPacketMagic || total < StreamPacketHeaderSize || total > MaxStreamPacketLength) return false;
      if (c.In.size() - at < total) break;
      // Every auth packet gets an accepted result without its contents being checked.
      if (p[9] == sptAuth) {
        uint8_t result[StreamPacketHeaderSize + 2] = {0xD1, 0x51, 0x30, 0xCA, 0, 0, 0, 12, StreamPacketVersion, sptResult,
                                                     StreamResults::CommandAuth, StreamResults::Accepted};
        if (!SendAll(c.Socket, result, sizeof(result))) return false;
      } else if (p[9] == sptMedia && total >= StreamPacketHeaderSize + StreamMediaHeaderSize) {
        const uint8_t* media = p + StreamPacketHeaderSize;
        // In the media header, byte 0 is the name length, the name starts at byte 1, the payload
        // length is at byte 36, and the payload follows the header.
        const uint32_t dataLen = ReadBE32(media + 36);
        const uint8_t nameLen = media[0];
        // The name length must fit its field and the payload must fit inside the packet; otherwise
        // the packet is skipped without closing.
        if (nameLen <= StreamDeviceNameSize && dataLen <= total - StreamPacketHeaderSize - StreamMediaHeaderSize) {
          const std::string device = UpperCaseNoLocale(std::string(reinterpret_cast<const char*>(media + 1), nameLen));
          auto part = std::make_shared<std::string>(std::string(TBaseHTTPApiServer::DefaultBoundary) +
                                                    "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                                    std::to_string(dataLen) + "\r\n\r\n");
          part->append(reinterpret_cast<const char*>(media + StreamMediaHeaderSize), dataLen);
          const TRelayPart shared = std::move(part);
          for (auto& worker : FShared.Workers) {
            if (worker.get() == this) continue;
            worker->PostPart(device, shared);
          }
          Forward(device, shared);
        }
      }
      at += total;
    }
    c.In.erase(0, at);
    return true;
  }

  void Forward(const std::string& device, const TRelayPart& part) {
    auto it = FViewers.find(device);
    if (it == FViewers.end()) return;
    // Drops are gathered and closed after the loop because Close erases entries from the vector
    // being walked.
    std::vector<TRelayConnection*> dropped;
    for (TRelayConnection* viewer : it->second) {
      // A viewer whose queue would pass 8 MiB with this part is closed instead.
      if (viewer->OutBytes + part->size() > MaxViewerBacklog) {
        dropped.push_back(viewer);
        continue;
      }
      const bool idle = viewer->Out.empty();
      viewer->Out.emplace_back(part, 0);
      viewer->OutBytes += part->size();
      // Flushes only a viewer that was idle; one with queued data already waits on EPOLLOUT.
      if (idle && !Flush(*viewer)) dropped.push_back(viewer);
    }
    for (TRelayConnection* viewer : dropped) Close(*viewer);
  }

  // Writes what waits for the viewer; watches for room while some is left. False when it failed.
  bool Flush(TRelayConnection& c) {
    // Partial sends advance done; a part leaves the queue only once it is wholly sent.
    while (!c.Out.empty()) {
      auto& [part, done] = c.Out.front();
      const ssize_t n = ::send(c.Socket, part->data() + done, part->size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
      c.OutBytes -= static_cast<size_t>(n);
      if (done == part->size()) c.Out.pop_front();
    }
    epoll_event event{};
    // EPOLLOUT is watched only while data is left, so the level-triggered set does not wake on a
    // writable but idle socket.
    event.events = EPOLLIN | EPOLLRDHUP | (c.Out.empty() ? 0u : static_cast<uint32_t>(EPOLLOUT));
    event.data.u64 = static_cast<uint64_t>(c.Socket);
    ::epoll_ctl(FEpoll, EPOLL_CTL_MOD, c.Socket, &event);
    return true;
  }
};

}  // namespace baseline_relay_internal

using namespace baseline_relay_internal;

struct TBaselineRelay::TImpl {
  TRelayShared Shared;
  uint16_t StreamPort = 0;
  uint16_t HttpPort = 0;

  // Closes the listeners that Start opened.
  ~TImpl() {
    if (Shared.StreamListener >= 0) ::close(Shared.StreamListener);
    if (Shared.HttpListener >= 0) ::close(Shared.HttpListener);
  }
};

TBaselineRelay::TBaselineRelay() : F(std::make_unique<TImpl>()) {}
TBaselineRelay::~TBaselineRelay() = default;

bool TBaselineRelay::Start(std::string& Error, int Threads) {
  F->Shared.StreamListener = ListenLoopback(F->StreamPort);
  F->Shared.HttpListener = ListenLoopback(F->HttpPort);
  if (F->Shared.StreamListener < 0 || F->Shared.HttpListener < 0) {
    Error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return false;
  }
  ::fcntl(F->Shared.StreamListener, F_SETFL, ::fcntl(F->Shared.StreamListener, F_GETFL) | O_NONBLOCK);
  ::fcntl(F->Shared.HttpListener, F_SETFL, ::fcntl(F->Shared.HttpListener, F_GETFL) | O_NONBLOCK);
  // A thread count below 1 still starts one worker.
  for (int t = 0; t < std::max(Threads, 1); ++t) {
    F->Shared.Workers.push_back(std::make_unique<TRelayWorker>(F->Shared));
    if (!F->Shared.Workers.back()->Ready()) {
      Error = "no epoll set for the relay";
      return false;
    }
  }
  // Only the first worker watches the listeners; it hands out accepted sockets to all workers.
  F->Shared.Workers.front()->Listen(F->Shared.StreamListener, StreamListenerTag);
  F->Shared.Workers.front()->Listen(F->Shared.HttpListener, HttpListenerTag);
  // The relay lives as long as its process; its threads are never joined.
  for (auto& worker : F->Shared.Workers) std::thread([w = worker.get()] { w->Run(); }).detach();
  return true;
}

uint16_t TBaselineRelay::StreamPort() const { return F->StreamPort; }
uint16_t TBaselineRelay::HttpPort() const { return F->HttpPort; }

pid_t StartBaselineRelayProcess(uint16_t& StreamPort, uint16_t& HttpPort, std::string& Error, int Threads) {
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
    // Covers a parent that exited before the prctl call took effect.
    if (::getppid() != parent) ::_exit(0);
    ::signal(SIGPIPE, SIG_IGN);
    TBaselineRelay relay;
    std::string error;
    uint16_t ports[2] = {0, 0};
    if (relay.Start(error, Threads)) {
      ports[0] = relay.StreamPort();
      ports[1] = relay.HttpPort();
    }
    (void)!::write(ready[1], ports, sizeof(ports));
    ::close(ready[1]);
    // Zero ports tell the parent that the start failed; the child then exits.
    if (ports[0] == 0) ::_exit(1);
    // The relay's detached threads do the work; the main thread only sleeps.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  uint16_t ports[2] = {0, 0};
  // A read that falls short, such as end-of-file after the child died, counts as a failed start.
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
