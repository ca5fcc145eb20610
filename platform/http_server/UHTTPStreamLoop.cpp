#include "UHTTPStreamLoop.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "UHTTPConnection.h"
#include "UTicks.h"

namespace roamlens {

namespace {

constexpr const char* LoopThreadName = "HTTP Streams";
constexpr const char* ErrorWriteFailed = "Connection closed";
constexpr const char* ErrorNoLoop = "Could not create the HTTP stream loop";
constexpr int MaxEventsPerWait = 256;
// Due steps are gathered on a grid of this many milliseconds, so that streams that fall due at
// nearly the same moment (waiting pictures, keep-alives) share one wake-up of the loop.
constexpr int64_t StepGridMs = 20;
// A buffer of unsent bytes bigger than this is given back once it has drained.
constexpr size_t KeptUnsentCapacity = 1024 * 1024;
// Epoll tags: 0 is the loop's own wake-up; a stream's socket is (id << 1), its work signal (id << 1) | 1.
constexpr uint64_t WakeTag = 0;

uint64_t SocketTag(uint64_t id) { return id << 1; }
uint64_t SignalTag(uint64_t id) { return (id << 1) | 1; }

}  // namespace

THTTPParkedStream::THTTPParkedStream(int socket, std::unique_ptr<THTTPTransport> transport,
                                     std::unique_ptr<TWakeSignal> workSignal, std::unique_ptr<THTTPStreamPump> pump,
                                     std::string peerAddress, uint16_t localPort, bool tls, uint32_t sendTimeoutMs)
    : FSocket(socket), FTransport(std::move(transport)), FPump(std::move(pump)), FPeerAddress(std::move(peerAddress)),
      FLocalPort(localPort), FTLS(tls), FSendTimeoutMs(sendTimeoutMs) {
  if (workSignal) AdoptWorkSignal(std::move(workSignal));
  const int flags = fcntl(FSocket, F_GETFL);
  if (flags < 0 || fcntl(FSocket, F_SETFL, flags | O_NONBLOCK) < 0) FBroken = true;
  FTransport->PrepareNonBlocking();
}

THTTPParkedStream::~THTTPParkedStream() {
  // The pump first: it gives back what feeds it, which stops signalling the work signal.
  FPump.reset();
  FTransport.reset();
  if (FSocket >= 0) close(FSocket);
}

void THTTPParkedStream::Fail() {
  FBroken = true;
  throw EHTTPWriteError(ErrorWriteFailed);
}

void THTTPParkedStream::WriteRaw(const void* data, size_t len) {
  const iovec piece{const_cast<void*>(data), len};
  WriteRawGather(&piece, 1);
}

void THTTPParkedStream::WriteRawGather(const iovec* pieces, size_t count) {
  if (FBroken) Fail();
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += pieces[i].iov_len;
  size_t sent = 0;
  if (!WriteWouldBlock()) {
    THTTPPiecesLeft left(pieces, count);
    while (!left.Empty()) {
      const ssize_t n = FTransport->TryWriteGather(left.Pieces(), left.Count());
      if (n < 0) Fail();
      if (n == 0) break;
      sent += static_cast<size_t>(n);
      left.Consume(static_cast<size_t>(n));
    }
  }
  if (sent < total) Keep(pieces, count, sent);
}

void THTTPParkedStream::Keep(const iovec* pieces, size_t count, size_t skip) {
  if (FOffset > 0) {
    FUnsent.erase(0, FOffset);
    FOffset = 0;
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t len = pieces[i].iov_len;
    if (skip >= len) {
      skip -= len;
      continue;
    }
    FUnsent.append(static_cast<const char*>(pieces[i].iov_base) + skip, len - skip);
    skip = 0;
  }
  if (FSendDeadline == 0) FSendDeadline = THTTPConnection::DeadlineClockMs() + FSendTimeoutMs;
}

bool THTTPParkedStream::Flush() {
  while (FOffset < FUnsent.size()) {
    const ssize_t n = FTransport->TryWrite(FUnsent.data() + FOffset, FUnsent.size() - FOffset);
    if (n < 0) {
      FBroken = true;
      return false;
    }
    if (n == 0) return true;
    FOffset += static_cast<size_t>(n);
    // The client takes bytes: its time to take the rest starts again.
    FSendDeadline = THTTPConnection::DeadlineClockMs() + FSendTimeoutMs;
  }
  FUnsent.clear();
  if (FUnsent.capacity() > KeptUnsentCapacity) FUnsent.shrink_to_fit();
  FOffset = 0;
  FSendDeadline = 0;
  return true;
}

THTTPWaitResult THTTPParkedStream::WaitForWork(uint32_t) {
  return FBroken ? THTTPWaitResult::wrClosed : THTTPWaitResult::wrTimeout;
}

std::optional<uint32_t> THTTPParkedStream::Step() {
  if (FBroken) return std::nullopt;
  try {
    std::optional<uint32_t> due = FPump->Step(*this);
    if (FBroken) return std::nullopt;
    return due;
  } catch (...) {
    // A failed write, or a failure of this stream alone (out of memory, say): it ends here.
    return std::nullopt;
  }
}

THTTPStreamLoop::THTTPStreamLoop() : FEpoll(epoll_create1(EPOLL_CLOEXEC)), FLastTick(GetTickCount()) {
  if (FEpoll < 0) throw Exception(ErrorNoLoop);
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.u64 = WakeTag;
  if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWake.Descriptor(), &wake) != 0) {
    close(FEpoll);
    throw Exception(ErrorNoLoop);
  }
  try {
    FThread = std::thread(&THTTPStreamLoop::Run, this);
  } catch (...) {
    close(FEpoll);
    throw Exception(ErrorNoLoop);
  }
}

THTTPStreamLoop::~THTTPStreamLoop() {
  Stop();
  close(FEpoll);
}

bool THTTPStreamLoop::Adopt(std::unique_ptr<THTTPParkedStream>& stream) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FStopping) return false;
    FIncoming.push_back(std::move(stream));
    ++FCount;
  }
  FWake.Signal();
  return true;
}

void THTTPStreamLoop::Stop() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FWake.Signal();
  if (FThread.joinable()) FThread.join();
}

void THTTPStreamLoop::Run() {
  pthread_setname_np(pthread_self(), LoopThreadName);
  // A write to a client that has gone must fail, not end the process (TLS writes go through write()).
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  epoll_event events[MaxEventsPerWait];
  bool stopping = false;
  while (!stopping) {
    const int ready = epoll_wait(FEpoll, events, MaxEventsPerWait, NextTimeout());
    for (int i = 0; i < ready; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == WakeTag) {
        FWake.Reset();
        {
          std::lock_guard<std::mutex> lock(FLock);
          stopping = FStopping;
        }
        if (!stopping) TakeIncoming();
      } else if ((tag & 1) != 0) {
        OnSignal(tag >> 1);
      } else {
        OnSocket(tag >> 1, events[i].events);
      }
    }
    if (!stopping) RunDue();
  }
  // Every stream ends with the loop; their pumps give back what feeds them here.
  FDues.clear();
  FSendDeadlines.clear();
  FEntries.clear();
  std::vector<std::unique_ptr<THTTPParkedStream>> incoming;
  {
    std::lock_guard<std::mutex> lock(FLock);
    incoming.swap(FIncoming);
  }
  incoming.clear();
  FCount = 0;
}

void THTTPStreamLoop::TakeIncoming() {
  std::vector<std::unique_ptr<THTTPParkedStream>> incoming;
  {
    std::lock_guard<std::mutex> lock(FLock);
    incoming.swap(FIncoming);
  }
  for (auto& stream : incoming) {
    const uint64_t id = FNextID++;
    TEntry& entry = FEntries[id];
    entry.Stream = std::move(stream);
    epoll_event signal{};
    signal.events = EPOLLIN;
    signal.data.u64 = SignalTag(id);
    epoll_event socket{};
    socket.events = EPOLLRDHUP;
    socket.data.u64 = SocketTag(id);
    bool watched = false;
    try {
      watched = epoll_ctl(FEpoll, EPOLL_CTL_ADD, entry.Stream->SignalDescriptor(), &signal) == 0 &&
                epoll_ctl(FEpoll, EPOLL_CTL_ADD, entry.Stream->Socket(), &socket) == 0;
    } catch (...) {
      // No descriptor left for the work signal: the stream cannot be served.
    }
    entry.SocketEvents = EPOLLRDHUP;
    if (!watched || entry.Stream->Broken()) {
      Drop(id);
      continue;
    }
    // Something may already wait: the stream's first step runs at once.
    StepEntry(id, entry);
  }
}

void THTTPStreamLoop::StepEntry(uint64_t id, TEntry& entry) {
  if (entry.Ending) return;
  const std::optional<uint32_t> due = entry.Stream->Step();
  if (!due) {
    // What the last step wrote still goes out (within the send timeout) before the connection closes.
    if (entry.Stream->Broken() || !entry.Stream->WriteWouldBlock()) {
      Drop(id);
      return;
    }
    entry.Ending = true;
  }
  Schedule(id, entry, due);
  AfterWrite(id, entry);
}

void THTTPStreamLoop::Schedule(uint64_t id, TEntry& entry, std::optional<uint32_t> dueIn) {
  if (entry.Timed) FDues.erase({entry.Due, id});
  entry.Timed = false;
  // While bytes wait for the client the stream is stepped when they have gone, not on its due time.
  if (!dueIn || *dueIn == InfiniteWait || entry.Stream->WriteWouldBlock()) return;
  // A step that says "now" again is taken on the next pass, never in a tight circle.
  entry.Due = AdvanceTickLine() + std::max<int64_t>(*dueIn, 1);
  entry.Timed = true;
  FDues.insert({entry.Due, id});
}

void THTTPStreamLoop::AfterWrite(uint64_t id, TEntry& entry) {
  THTTPParkedStream& stream = *entry.Stream;
  const bool waiting = stream.WriteWouldBlock();
  uint32_t wanted = EPOLLRDHUP;
  if (waiting) wanted |= stream.WantsRead() ? EPOLLIN : EPOLLOUT;
  Watch(id, entry, wanted);
  const int64_t deadline = waiting ? stream.SendDeadline() : 0;
  if (deadline != entry.SendDeadline) {
    if (entry.SendDeadline != 0) FSendDeadlines.erase({entry.SendDeadline, id});
    entry.SendDeadline = deadline;
    if (deadline != 0) FSendDeadlines.insert({deadline, id});
  }
  if (waiting && entry.Timed) {
    FDues.erase({entry.Due, id});
    entry.Timed = false;
  }
}

void THTTPStreamLoop::Watch(uint64_t id, TEntry& entry, uint32_t socketEvents) {
  if (entry.SocketEvents == socketEvents) return;
  epoll_event socket{};
  socket.events = socketEvents;
  socket.data.u64 = SocketTag(id);
  if (epoll_ctl(FEpoll, EPOLL_CTL_MOD, entry.Stream->Socket(), &socket) == 0) entry.SocketEvents = socketEvents;
}

void THTTPStreamLoop::Drop(uint64_t id) {
  auto it = FEntries.find(id);
  if (it == FEntries.end()) return;
  TEntry& entry = it->second;
  if (entry.Timed) FDues.erase({entry.Due, id});
  if (entry.SendDeadline != 0) FSendDeadlines.erase({entry.SendDeadline, id});
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, entry.Stream->Socket(), nullptr);
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, entry.Stream->SignalDescriptor(), nullptr);
  FEntries.erase(it);
  --FCount;
}

void THTTPStreamLoop::OnSocket(uint64_t id, uint32_t events) {
  auto it = FEntries.find(id);
  if (it == FEntries.end()) return;
  TEntry& entry = it->second;
  if ((events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
    Drop(id);
    return;
  }
  if (!entry.Stream->Flush()) {
    Drop(id);
    return;
  }
  if (entry.Ending && !entry.Stream->WriteWouldBlock()) {
    Drop(id);
    return;
  }
  // All gone: the stream may have more to write at once.
  if (!entry.Stream->WriteWouldBlock()) {
    StepEntry(id, entry);
  } else {
    AfterWrite(id, entry);
  }
}

void THTTPStreamLoop::OnSignal(uint64_t id) {
  auto it = FEntries.find(id);
  if (it == FEntries.end()) return;
  it->second.Stream->WorkSignal().Reset();
  StepEntry(id, it->second);
}

void THTTPStreamLoop::RunDue() {
  if (!FSendDeadlines.empty()) {
    const int64_t now = THTTPConnection::DeadlineClockMs();
    // A client that has taken nothing for the send timeout is cut off.
    while (!FSendDeadlines.empty() && FSendDeadlines.begin()->first <= now) Drop(FSendDeadlines.begin()->second);
  }
  if (FDues.empty()) return;
  const int64_t now = AdvanceTickLine();
  std::vector<uint64_t> due;
  for (auto it = FDues.begin(); it != FDues.end() && it->first <= now; ++it) due.push_back(it->second);
  for (uint64_t id : due) {
    auto it = FEntries.find(id);
    if (it == FEntries.end()) continue;
    FDues.erase({it->second.Due, id});
    it->second.Timed = false;
    StepEntry(id, it->second);
  }
}

int THTTPStreamLoop::NextTimeout() {
  int timeout = -1;
  if (!FDues.empty()) {
    const int64_t now = AdvanceTickLine();
    const int64_t due = FDues.begin()->first;
    int64_t wait = 0;
    if (due > now) {
      const int64_t gridded = due >= 0 ? (due + StepGridMs - 1) / StepGridMs * StepGridMs : due;
      wait = gridded - now;
    }
    timeout = PollTimeoutFor(static_cast<uint32_t>(std::min<int64_t>(wait, INT_MAX)));
  }
  if (!FSendDeadlines.empty()) {
    const int64_t wait = std::max<int64_t>(FSendDeadlines.begin()->first - THTTPConnection::DeadlineClockMs(), 0);
    const int capped = static_cast<int>(std::min<int64_t>(wait, INT_MAX));
    timeout = timeout < 0 ? capped : std::min(timeout, capped);
  }
  return timeout;
}

int64_t THTTPStreamLoop::AdvanceTickLine() {
  const uint32_t tick = GetTickCount();
  // The difference as a signed step, so that the line survives the counter's wrap (and a manual
  // source set back in tests moves it back).
  FTickLine += static_cast<int32_t>(tick - FLastTick);
  FLastTick = tick;
  return FTickLine;
}

}  // namespace roamlens
