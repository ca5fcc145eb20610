#include "UHTTPStreamLoop.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "UTicks.h"

namespace roamlens {

namespace {

constexpr const char* LoopThreadName = "HTTP Streams";
constexpr const char* ErrorNoLoop = "Could not create the HTTP stream loop";
constexpr int MaxEventsPerWait = 256;
// Due steps are gathered on a grid of this many milliseconds, so that streams that fall due at
// nearly the same moment (waiting pictures, keep-alives) share one wake-up of the loop.
constexpr int64_t StepGridMs = 20;
// A buffer of unsent bytes bigger than this is given back once it has drained.
constexpr size_t KeptUnsentCapacity = 1024 * 1024;
// Epoll tags: 0 is the loop's own wake-up, a stream's socket is its id (from 1).
constexpr uint64_t WakeTag = 0;

}  // namespace

THTTPParkedStream::THTTPParkedStream(int socket, std::unique_ptr<THTTPTransport> transport,
                                     std::shared_ptr<TWorkSignal> workSignal, std::unique_ptr<THTTPStreamPump> pump,
                                     std::string peerAddress, uint16_t localPort, bool tls,
                                     const THTTPStreamLimits& limits)
    : FSocket(socket), FTransport(std::move(transport)), FPump(std::move(pump)), FPeerAddress(std::move(peerAddress)),
      FLocalPort(localPort), FTLS(tls), FLimits(limits) {
  if (workSignal) AdoptWorkSignal(std::move(workSignal));
  const int flags = fcntl(FSocket, F_GETFL);
  if (flags < 0 || fcntl(FSocket, F_SETFL, flags | O_NONBLOCK) < 0) FBroken = true;
  FTransport->PrepareNonBlocking();
}

THTTPParkedStream::~THTTPParkedStream() {
  // The pump first: it gives back what feeds it, which stops setting the work signal. A feeder that
  // still holds the signal may set it later: it no longer reaches the loop.
  FPump.reset();
  WorkSignal()->Redirect(nullptr, 0);
  FTransport.reset();
  if (FSocket >= 0) close(FSocket);
}

void THTTPParkedStream::Fail() {
  FBroken = true;
  throw EHTTPWriteError(HTTPErrorWriteFailed);
}

void THTTPParkedStream::WriteRaw(const void* data, size_t len) {
  const iovec piece{const_cast<void*>(data), len};
  WriteRawGather(&piece, 1);
}

void THTTPParkedStream::WriteRawGather(const iovec* pieces, size_t count) {
  if (FBroken) Fail();
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += pieces[i].iov_len;
  FStepBytes += total;
  size_t sent = 0;
  if (!Waiting()) {
    THTTPPiecesLeft left(pieces, count);
    while (!left.Empty()) {
      const ssize_t n = FTransport->TryWriteGather(left.Pieces(), left.Count());
      if (n < 0) Fail();
      if (n == 0) break;
      sent += static_cast<size_t>(n);
      left.Consume(static_cast<size_t>(n));
    }
  }
  if (sent == total) return;
  // A client that lets this much pile up is treated as one that takes nothing.
  if (UnsentBytes() + (total - sent) > FLimits.MaxUnsentBytes) Fail();
  Keep(pieces, count, sent);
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
  }
  FUnsent.clear();
  if (FUnsent.capacity() > KeptUnsentCapacity) FUnsent.shrink_to_fit();
  FOffset = 0;
  return true;
}

THTTPWaitResult THTTPParkedStream::WaitForWork(uint32_t) {
  return FBroken ? THTTPWaitResult::wrClosed : THTTPWaitResult::wrTimeout;
}

std::optional<uint32_t> THTTPParkedStream::Step() {
  if (FBroken) return std::nullopt;
  FStepBytes = 0;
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
  bool wake;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FStopping) return false;
    FIncoming.push_back(std::move(stream));
    ++FCount;
    wake = !std::exchange(FWoken, true);
  }
  if (wake) FWake.Signal();
  return true;
}

void THTTPStreamLoop::Wake(uint64_t cookie) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FSignalled.push_back(cookie);
    wake = !std::exchange(FWoken, true);
  }
  if (wake) FWake.Signal();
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
  std::vector<uint64_t> signalled;
  bool stopping = false;
  while (!stopping) {
    const int ready = epoll_wait(FEpoll, events, MaxEventsPerWait, NextTimeout());
    bool woken = false;
    for (int i = 0; i < ready; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == WakeTag) {
        woken = true;
      } else {
        OnSocket(tag, events[i].events);
      }
    }
    if (woken) {
      TakeWake(signalled, stopping);
      if (stopping) break;
      for (uint64_t id : signalled) OnSignal(id);
      signalled.clear();
    }
    RunAgain();
    RunDue();
  }
  // Every stream ends with the loop; their pumps give back what feeds them here.
  FDues.clear();
  FSendDeadlines.clear();
  FAgain.clear();
  FEntries.clear();
  std::vector<std::unique_ptr<THTTPParkedStream>> incoming;
  {
    std::lock_guard<std::mutex> lock(FLock);
    incoming.swap(FIncoming);
  }
  incoming.clear();
  FCount = 0;
}

void THTTPStreamLoop::TakeWake(std::vector<uint64_t>& signalled, bool& stopping) {
  FWake.Reset();
  std::vector<std::unique_ptr<THTTPParkedStream>> incoming;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FWoken = false;
    stopping = FStopping;
    if (stopping) return;
    incoming.swap(FIncoming);
    signalled.swap(FSignalled);
  }
  TakeIncoming(incoming);
}

void THTTPStreamLoop::TakeIncoming(std::vector<std::unique_ptr<THTTPParkedStream>>& incoming) {
  for (auto& stream : incoming) {
    const uint64_t id = FNextID++;
    TEntry& entry = FEntries[id];
    entry.Stream = std::move(stream);
    epoll_event socket{};
    socket.events = EPOLLRDHUP;
    socket.data.u64 = id;
    entry.SocketEvents = EPOLLRDHUP;
    if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, entry.Stream->Socket(), &socket) != 0 || entry.Stream->Broken()) {
      Drop(id);
      continue;
    }
    entry.Stream->WorkSignal()->Redirect(this, id);
    // Something may already wait: the stream's first step runs at once.
    StepEntry(id, entry);
  }
}

void THTTPStreamLoop::StepEntry(uint64_t id, TEntry& entry) {
  if (entry.Ending) return;
  // The step sees whatever was signalled until now.
  entry.Stream->WorkSignal()->Reset();
  const std::optional<uint32_t> due = entry.Stream->Step();
  if (!due) {
    // What the last step wrote still goes out (within the send timeout) before the connection closes.
    if (entry.Stream->Broken() || !entry.Stream->Waiting()) {
      Drop(id);
      return;
    }
    entry.Ending = true;
  }
  Schedule(id, entry, due);
  AfterWrite(id, entry, false);
  // Stopped at its budget with the client keeping up: the rest comes after the others' turn.
  if (due && entry.Stream->BudgetSpent() && !entry.Stream->Waiting()) FAgain.push_back(id);
}

void THTTPStreamLoop::Schedule(uint64_t id, TEntry& entry, std::optional<uint32_t> dueIn) {
  // While bytes wait for the client the stream is stepped when they have gone, not on its due time.
  if (!dueIn || *dueIn == InfiniteWait || entry.Stream->Waiting()) {
    if (entry.Timed) FDues.erase({entry.Due, id});
    entry.Timed = false;
    return;
  }
  // A step that says "now" again is taken on the next pass, never in a tight circle.
  const int64_t due = AdvanceTickLine() + std::max<int64_t>(*dueIn, 1);
  if (entry.Timed && entry.Due == due) return;
  if (entry.Timed) FDues.erase({entry.Due, id});
  entry.Due = due;
  entry.Timed = true;
  FDues.insert({entry.Due, id});
}

void THTTPStreamLoop::AfterWrite(uint64_t id, TEntry& entry, bool progressed) {
  THTTPParkedStream& stream = *entry.Stream;
  const bool waiting = stream.Waiting();
  uint32_t wanted = EPOLLRDHUP;
  if (waiting) wanted |= stream.WantsRead() ? EPOLLIN : EPOLLOUT;
  Watch(id, entry, wanted);
  // The client has the send timeout to take some of what waits; each time it does, the time starts again.
  int64_t deadline = 0;
  if (waiting) deadline = entry.SendDeadline != 0 && !progressed ? entry.SendDeadline : AdvanceTickLine() + stream.SendTimeoutMs();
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
  socket.data.u64 = id;
  if (epoll_ctl(FEpoll, EPOLL_CTL_MOD, entry.Stream->Socket(), &socket) == 0) entry.SocketEvents = socketEvents;
}

void THTTPStreamLoop::Drop(uint64_t id) {
  auto it = FEntries.find(id);
  if (it == FEntries.end()) return;
  TEntry& entry = it->second;
  if (entry.Timed) FDues.erase({entry.Due, id});
  if (entry.SendDeadline != 0) FSendDeadlines.erase({entry.SendDeadline, id});
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, entry.Stream->Socket(), nullptr);
  // Freeing the stream takes its work signal back from the loop.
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
  const size_t before = entry.Stream->UnsentBytes();
  if (!entry.Stream->Flush()) {
    Drop(id);
    return;
  }
  if (entry.Ending && !entry.Stream->Waiting()) {
    Drop(id);
    return;
  }
  // All gone: the stream may have more to write at once, signalled or not while it waited.
  if (!entry.Stream->Waiting()) {
    StepEntry(id, entry);
  } else {
    AfterWrite(id, entry, entry.Stream->UnsentBytes() < before);
  }
}

void THTTPStreamLoop::OnSignal(uint64_t id) {
  auto it = FEntries.find(id);
  if (it == FEntries.end()) return;
  TEntry& entry = it->second;
  // While the client has bytes to take the signal stays set, so that feeders no longer wake the
  // loop for this stream; the step after the flush takes it.
  if (entry.Ending || entry.Stream->Waiting()) return;
  // Taken by a step since it was set: nothing new.
  if (!entry.Stream->WorkSignal()->Pending()) return;
  StepEntry(id, entry);
}

void THTTPStreamLoop::RunAgain() {
  if (FAgain.empty()) return;
  std::vector<uint64_t> again;
  again.swap(FAgain);
  for (uint64_t id : again) {
    auto it = FEntries.find(id);
    if (it == FEntries.end() || it->second.Stream->Waiting()) continue;
    StepEntry(id, it->second);
  }
}

void THTTPStreamLoop::RunDue() {
  if (FDues.empty() && FSendDeadlines.empty()) return;
  const int64_t now = AdvanceTickLine();
  // A client that has taken nothing for the send timeout is cut off.
  while (!FSendDeadlines.empty() && FSendDeadlines.begin()->first <= now) {
    const uint64_t id = FSendDeadlines.begin()->second;
    FSendDeadlines.erase(FSendDeadlines.begin());
    auto it = FEntries.find(id);
    if (it == FEntries.end()) continue;
    it->second.SendDeadline = 0;
    Drop(id);
  }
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
  if (!FAgain.empty()) return 0;
  if (FDues.empty() && FSendDeadlines.empty()) return -1;
  const int64_t now = AdvanceTickLine();
  int64_t wait = INT_MAX;
  if (!FDues.empty()) {
    const int64_t due = FDues.begin()->first;
    // Due steps are gathered on the grid.
    const int64_t gridded = due >= 0 ? (due + StepGridMs - 1) / StepGridMs * StepGridMs : due;
    wait = std::min(wait, gridded - now);
  }
  if (!FSendDeadlines.empty()) wait = std::min(wait, FSendDeadlines.begin()->first - now);
  return PollTimeoutFor(static_cast<uint32_t>(std::clamp<int64_t>(wait, 0, INT_MAX)));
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
