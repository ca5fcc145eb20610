/*
 * Drives a streaming service with simulated devices and viewers, and measures what reaches the
 * viewers. RunFanoutLoad creates one TRun that all its threads share. It deals the viewers
 * round-robin to TViewerThreads, each of which polls its share on one epoll set. Only when every
 * viewer has a 200 answer does it start the DeviceSender threads, which log the devices in and
 * send stamped frames at a fixed pace. After the warm-up it opens a window on MonotonicNs, reads
 * counters and target-process figures on both sides of it, waits for the window's frames to drain,
 * then shuts down, joins, closes and sorts latencies; RunIdleLoad reuses TRun with one blocking
 * thread per idle client.
 */
#include "UFanoutLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "UBaseHTTPApiServer.h"
#include "UFanoutWire.h"
#include "UMobileDevicePasswordManager.h"
#include "UProcessStats.h"
#include "UStreamProtocol.h"
#include "UText.h"

namespace roamlens {

namespace {

using TClock = std::chrono::steady_clock;
// Base setup deadline; RunFanoutLoad adds 3 ms per viewer and RunIdleLoad 20 ms per client, so
// 10000 viewers get 10 s + 30 s = 40 s.
constexpr auto SetupTimeout = std::chrono::seconds(10);
// Threads that send the devices' frames, each for its share of the devices.
constexpr size_t DeviceSenderThreads = 4;

// The shared state of one run.
struct TRun {
  // Set only by ShutdownAll, under SocketsLock; every loop of the run polls it between blocking
  // steps.
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> FramesDelivered{0};
  std::atomic<uint64_t> BytesDelivered{0};
  std::atomic<uint64_t> OtherParts{0};
  // Counts viewers that got a 200 answer plus devices that were accepted, so the fan-out run first
  // waits for the viewer count and then for viewers plus devices.
  std::atomic<int> Ready{0};
  // The measured window on the shared monotonic clock: frames sent within it are followed to their
  // viewers, also when they arrive after it has closed.
  std::atomic<uint64_t> WindowStartNs{UINT64_MAX};
  // UINT64_MAX as start keeps InWindow false before the window opens; once only the start is set,
  // the end stays UINT64_MAX, so the window is open-ended until the end is stored.
  std::atomic<uint64_t> WindowEndNs{UINT64_MAX};
  // Incremented once per device send, while DeliveredOfWindow is incremented once per viewer that
  // finishes such a frame, so with 4 viewers per device a loss-free run ends with
  // DeliveredOfWindow = 4 × SentInWindow.
  std::atomic<uint64_t> SentInWindow{0};
  std::atomic<uint64_t> DeliveredOfWindow{0};
  // Idle clients count bytes only while the window is open.
  std::atomic<bool> Measuring{false};
  std::mutex LatencyLock;
  // Filled only after all threads have been joined, from each viewer thread's own list, so no lock
  // is taken per frame.
  std::vector<double> LatenciesMs;
  std::mutex ErrorLock;
  std::string Error;
  std::mutex SocketsLock;
  std::vector<int> Sockets;

  // A zero stamp means the frame carried none and is never counted; e.g. with start 100 and end
  // 200, stamps 100 to 199 count and 200 does not.
  bool InWindow(uint64_t ns) const { return ns != 0 && ns >= WindowStartNs.load() && ns < WindowEndNs.load(); }
  // Only the first failure is kept, so the reported error is the earliest one, not a consequence
  // of it.
  void Fail(const std::string& text) {
    std::lock_guard<std::mutex> g(ErrorLock);
    if (Error.empty()) Error = text;
  }
  bool Failed() {
    std::lock_guard<std::mutex> g(ErrorLock);
    return !Error.empty();
  }
  // The run closes its sockets once every thread has ended, so that no number is reused meanwhile.
  void Track(int s) {
    std::lock_guard<std::mutex> g(SocketsLock);
    Sockets.push_back(s);
    // A socket tracked after ShutdownAll has run is shut at once, so a thread still connecting
    // then cannot block on it.
    if (Stop.load()) ::shutdown(s, SHUT_RDWR);
  }
  // Ends every blocking read and write of the run.
  void ShutdownAll() {
    std::lock_guard<std::mutex> g(SocketsLock);
    Stop = true;
    for (int s : Sockets) ::shutdown(s, SHUT_RDWR);
  }
  // Must follow joining every thread; closing earlier could let a still-running thread act on a
  // reused descriptor.
  void CloseAll() {
    std::lock_guard<std::mutex> g(SocketsLock);
    for (int s : Sockets) ::close(s);
    Sockets.clear();
  }
};

// Returns the trimmed value of the first header line whose name matches case-insensitively, or ""
// when none does. Because the scan starts after each CRLF, the first line (a status or boundary
// line) is never matched. For example, "--b\r\nContent-Length: 1234\r\n\r\n" with "Content-Length"
// yields "1234".
std::string FieldValue(const std::string& header, std::string_view name) {
  size_t at = 0;
  while ((at = header.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const size_t colon = header.find(':', at);
    const size_t end = header.find("\r\n", at);
    // Skips a line without a colon, whose next colon lies on a later line.
    if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
    const std::string_view line(header);
    if (SameTextNoLocale(Trim(line.substr(at, colon - at)), name)) return std::string(Trim(line.substr(colon + 1, end - colon - 1)));
  }
  return "";
}

// Viewers being connected at once by one load thread: the service's listen queue is not flooded.
constexpr int MaxConnectingPerThread = 32;
constexpr int MaxEventsPerWait = 512;
// The wait is kept short so that Stop is noticed and further viewers are started at least every 50
// ms even when no data arrives.
constexpr int LoadWaitMs = 50;

// One GetStream viewer of a load thread, read without blocking.
struct TViewerState {
  int Socket = -1;
  size_t Device = 0;
  enum class TPhase { Connecting, Header, Streaming, Closed } Phase = TPhase::Connecting;
  std::string Buffer;  // the answer's header, then part bytes not yet looked at
  // Counts the rest of the current part to be passed over in place; when it reaches 0 after a
  // frame, FrameDone takes the latency.
  size_t Skip = 0;     // bytes of the current part still to come, unread
  // True while a frame's leading stamp bytes are being gathered in Buffer.
  bool InPart = false;
  size_t PartLen = 0;
  // Set from the stamp when it has been read, and reset by FrameDone or by any part that is not a
  // frame.
  uint64_t SentNs = 0;  // of the frame being read; 0: none
};

// A few threads each hold a share of the viewers on an epoll set: the load itself costs little,
// also at ten thousand viewers.
class TViewerThread {
public:
  // Holds references only: the run, target, settings and size set are locals of RunFanoutLoad,
  // which destroys its viewer threads before returning.
  TViewerThread(TRun& run, const TFanoutTarget& target, const TFanoutLoadSettings& settings,
                const std::unordered_set<size_t>& frameSizes)
      : FRun(run), FTarget(target), FSettings(settings), FFrameSizes(frameSizes) {}
  // Viewer sockets are not tracked in TRun, so they are closed only here, after the thread has
  // been joined.
  ~TViewerThread() {
    for (TViewerState& v : FViewers)
      if (v.Socket >= 0) ::close(v.Socket);
    if (FEpoll >= 0) ::close(FEpoll);
  }

  // Called only before Run in the code shown; the index of each viewer is its epoll key and Run
  // holds references into this vector.
  void Add(size_t device) { FViewers.emplace_back().Device = device; }
  std::vector<double>& Latencies() { return FLatencies; }

  void Run() {
    FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (FEpoll < 0) return FRun.Fail("epoll_create1 failed");
    epoll_event events[MaxEventsPerWait];
    std::vector<char> chunk(256 * 1024);
    while (!FRun.Stop.load()) {
      while (FConnecting < MaxConnectingPerThread && FNext < FViewers.size()) Connect(FNext++);
      const int ready = ::epoll_wait(FEpoll, events, MaxEventsPerWait, LoadWaitMs);
      for (int i = 0; i < ready; ++i) {
        // The key stored at registration is the viewer's index in FViewers.
        TViewerState& v = FViewers[events[i].data.u64];
        if (v.Phase == TViewerState::TPhase::Connecting) {
          Connected(v);
        } else if (v.Phase != TViewerState::TPhase::Closed) {
          Read(v, chunk);
        }
      }
    }
  }

private:
  TRun& FRun;
  const TFanoutTarget& FTarget;
  const TFanoutLoadSettings& FSettings;
  const std::unordered_set<size_t>& FFrameSizes;
  std::vector<TViewerState> FViewers;
  std::vector<double> FLatencies;
  int FEpoll = -1;
  size_t FNext = 0;
  int FConnecting = 0;

  const TBenchDevice& DeviceOf(const TViewerState& v) const { return FSettings.Devices[v.Device]; }

  // Non-blocking connect: EINPROGRESS is the normal outcome, and EPOLLOUT later reports
  // completion, handled by Connected.
  void Connect(size_t index) {
    TViewerState& v = FViewers[index];
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FTarget.HttpPort);
    if (::inet_pton(AF_INET, FTarget.Host.c_str(), &address.sin_addr) != 1) return FRun.Fail("viewer: not an IPv4 address: " + FTarget.Host);
    v.Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (v.Socket < 0) return FRun.Fail(std::string("viewer: no socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(v.Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    if (::connect(v.Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS)
      return FRun.Fail("viewer: cannot connect to " + FTarget.Host + ":" + std::to_string(FTarget.HttpPort) + ": " + std::strerror(errno));
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u64 = index;
    ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, v.Socket, &event);
    ++FConnecting;
  }

  // Reads the outcome of the asynchronous connect from SO_ERROR, sends the GetStream request with
  // the hashed password, then watches the same socket for input under the same index.
  void Connected(TViewerState& v) {
    int error = 0;
    socklen_t len = sizeof(error);
    ::getsockopt(v.Socket, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) return FRun.Fail("viewer: cannot connect to " + FTarget.Host + ":" + std::to_string(FTarget.HttpPort) + ": " + std::strerror(error));
    const TBenchDevice& device = DeviceOf(v);
    const std::string request = "GET " + std::string(GetStreamPath) + "?" + DeviceNameParam + "=" + QueryEscape(device.Name) +
                                "&" + PasswordParam + "=" + TMobileDevicePasswordManager::MakePasswordHash(device.Password) +
                                "&" + MediaParam + "=" + VideoMedia + " HTTP/1.1\r\nHost: " + FTarget.Host + "\r\n\r\n";
    // A fresh socket takes a request this short whole.
    if (::send(v.Socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return FRun.Fail("viewer of " + device.Name + ": the request could not be sent");
    v.Phase = TViewerState::TPhase::Header;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = static_cast<uint64_t>(&v - FViewers.data());
    ::epoll_ctl(FEpoll, EPOLL_CTL_MOD, v.Socket, &event);
  }

  // Reads until the socket is drained (EAGAIN), retrying on EINTR. End of stream or an error fails
  // the run unless it is stopping. The viewer is then removed from epoll and marked Closed; its
  // socket stays open until the destructor runs.
  void Read(TViewerState& v, std::vector<char>& chunk) {
    for (;;) {
      const ssize_t n = ::recv(v.Socket, chunk.data(), chunk.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        if (!FRun.Stop.load()) {
          FRun.Fail("viewer of " + DeviceOf(v).Name + (v.Phase == TViewerState::TPhase::Header ? ": no answer to GetStream" : ": the service closed the stream"));
        }
        ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, v.Socket, nullptr);
        v.Phase = TViewerState::TPhase::Closed;
        return;
      }
      // Until the blank line arrives, bytes are only collected; whatever follows it in the same
      // read is the start of the multipart body and goes to Consume.
      if (v.Phase == TViewerState::TPhase::Header) {
        v.Buffer.append(chunk.data(), static_cast<size_t>(n));
        const size_t end = v.Buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
          // Limits the bytes buffered while waiting for a header that never ends.
          if (v.Buffer.size() > MaxHeaderBytes) return FRun.Fail("viewer of " + DeviceOf(v).Name + ": no answer to GetStream");
          continue;
        }
        const std::string status = v.Buffer.substr(0, v.Buffer.find("\r\n"));
        if (status.find(" 200") == std::string::npos)
          return FRun.Fail("viewer of " + DeviceOf(v).Name + ": GetStream answered \"" + status + "\"");
        std::string rest = v.Buffer.substr(end + 4);
        v.Buffer.clear();
        v.Phase = TViewerState::TPhase::Streaming;
        // Frees a connecting slot so that the Run loop can start another viewer, and counts this
        // viewer towards Ready.
        --FConnecting;
        ++FRun.Ready;
        Consume(v, rest.data(), rest.size());
        continue;
      }
      Consume(v, chunk.data(), static_cast<size_t>(n));
    }
  }

  // Only frames stamped inside the window count. The latency runs from the stamp to this moment in
  // milliseconds, e.g. sent at 1 000 000 000 ns and finished at 1 004 500 000 ns gives 4.5.
  void FrameDone(TViewerState& v) {
    if (FRun.InWindow(v.SentNs)) {
      FRun.DeliveredOfWindow.fetch_add(1, std::memory_order_relaxed);
      FLatencies.push_back(static_cast<double>(MonotonicNs() - v.SentNs) / 1e6);
    }
    v.SentNs = 0;
  }

  // Parts: boundary line, header lines, blank line, Content-Length bytes. Of a frame only the first
  // bytes are kept (its send stamp); the rest is skipped where it lies, uncopied. Its latency is
  // taken when its last byte has come.
  void Consume(TViewerState& v, const char* data, size_t n) {
    static const std::string Boundary(TBaseHTTPApiServer::DefaultBoundary);
    constexpr size_t StampEnd = SendStampOffset + SendStampBytes;
    // Appends at most 512 bytes at a time, so a large frame's body after a short header is not
    // copied into Buffer, only the piece that holds the header.
    constexpr size_t HeaderPiece = 512;
    size_t p = 0;
    while (p < n) {
      if (v.Skip > 0) {
        const size_t take = std::min(v.Skip, n - p);
        p += take;
        v.Skip -= take;
        if (v.Skip == 0) FrameDone(v);
        continue;
      }
      if (!v.InPart) {
        // The part's header, up to its blank line, looked for a piece at a time.
        const size_t before = v.Buffer.size();
        const size_t take = std::min(n - p, HeaderPiece);
        v.Buffer.append(data + p, take);
        const size_t start = v.Buffer.find(Boundary);
        const size_t end = start == std::string::npos ? std::string::npos : v.Buffer.find("\r\n\r\n", start);
        if (end == std::string::npos) {
          p += take;
          if (v.Buffer.size() > MaxHeaderBytes) return FRun.Fail("viewer of " + DeviceOf(v).Name + ": the answer is not a multipart stream");
          continue;
        }
        // Advances past the header bytes this call supplied, not the whole piece. For example,
        // with 10 bytes already buffered and the blank line ending at offset 44 of Buffer, p moves
        // 34, and the frame bytes that were appended are discarded by the clear below.
        p += end + 4 - before;
        // A missing or unparsable Content-Length gives 0, which is then treated as an empty
        // non-frame part.
        v.PartLen = std::strtoull(FieldValue(v.Buffer.substr(start, end + 4 - start), "Content-Length").c_str(), nullptr, 10);
        v.Buffer.clear();
        // Parts are recognised as frames by length alone: a part whose length equals one of the
        // sent frames' sizes is counted as a frame, and anything else, such as waiting pictures,
        // is skipped whole.
        if (v.PartLen > 0 && FFrameSizes.count(v.PartLen) != 0) {
          FRun.FramesDelivered.fetch_add(1, std::memory_order_relaxed);
          FRun.BytesDelivered.fetch_add(v.PartLen, std::memory_order_relaxed);
          v.InPart = true;
        } else {
          FRun.OtherParts.fetch_add(1, std::memory_order_relaxed);
          v.SentNs = 0;
          v.Skip = v.PartLen;
        }
        continue;
      }
      // A frame: its first bytes hold the send stamp.
      const size_t stampLen = std::min(v.PartLen, StampEnd);
      const size_t take = std::min(stampLen - v.Buffer.size(), n - p);
      v.Buffer.append(data + p, take);
      p += take;
      if (v.Buffer.size() < stampLen) continue;
      // A frame without a readable stamp is still counted as delivered, but with SentNs 0 it
      // yields no latency.
      if (!ReadSendStamp(reinterpret_cast<const uint8_t*>(v.Buffer.data()), v.Buffer.size(), v.SentNs)) v.SentNs = 0;
      v.Buffer.clear();
      v.InPart = false;
      v.Skip = v.PartLen - stampLen;
      // Covers a frame no longer than the stamp area, which has no remaining bytes to skip.
      if (v.Skip == 0) FrameDone(v);
    }
  }
};

// A logged-in device: its socket and its prepared packets.
struct TDeviceState {
  int Socket = -1;
  // One prepared media packet per settings frame, built once at login and reused; its stamp bytes
  // are rewritten in place before each send.
  std::vector<TBytes> Packets;
  size_t Sent = 0;
  // The next send deadline, advanced by exactly one period after each send.
  TClock::time_point Next;
};

// Logs the device in; -1 (with the run failed) when refused.
int LoginDevice(TRun& run, const TFanoutTarget& target, const TBenchDevice& device) {
  std::string error;
  const int s = ConnectTcp(target.Host, target.StreamPort, error);
  if (s < 0) {
    run.Fail("device: cannot connect to " + target.Host + ":" + std::to_string(target.StreamPort) + ": " + error);
    return -1;
  }
  run.Track(s);
  const TMobileDeviceLoginDigest digest = TMobileDevicePasswordManager::MakeLoginDigest(device.Password);
  uint8_t raw[StreamPasswordSize];
  std::copy(digest.begin(), digest.end(), raw);
  const TBytes auth = BuildStreamAuthPacket(device.Name, raw);
  uint8_t result[StreamPacketHeaderSize + 2];
  size_t got = 0;
  bool sent = SendAll(s, auth.data(), auth.size());
  while (sent && got < sizeof(result)) {
    const ssize_t n = ::recv(s, result + got, sizeof(result) - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Acceptance requires the whole packet, with byte 9 equal to sptResult and byte 11 equal to
  // Accepted; the code is reported only when the full packet came.
  if (got < sizeof(result) || result[9] != sptResult || result[11] != StreamResults::Accepted) {
    run.Fail("device " + device.Name + ": login refused" +
             (got == sizeof(result) ? " (result code " + std::to_string(result[11]) + ")" : ""));
    return -1;
  }
  return s;
}

// Sends the frames of its share of the devices in turn, each device at the set rate, the devices
// spread evenly over the period, until the run stops.
void DeviceSender(TRun& run, const TFanoutTarget& target, const TFanoutLoadSettings& settings, size_t first, size_t step) {
  std::vector<TDeviceState> devices;
  for (size_t d = first; d < settings.Devices.size(); d += step) {
    TDeviceState state;
    state.Socket = LoginDevice(run, target, settings.Devices[d]);
    if (state.Socket < 0) return;
    for (const TBytes& frame : settings.Frames)
      state.Packets.push_back(
          BuildStreamMediaPacket(settings.Devices[d].Name, smtVideo, StreamFormats::VideoJPEG, frame.data(), frame.size()));
    devices.push_back(std::move(state));
    ++run.Ready;
  }
  // For example, 15 frames per second gives a period of about 66.7 ms, in clock ticks.
  const auto period = std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(1.0 / settings.FramesPerSecond));
  const auto start = TClock::now();
  const size_t total = settings.Devices.size();
  // Device d first sends at start + period·d/total, e.g. with 10 devices device 5 starts half a
  // period (about 33.3 ms) in. The multiplication is done before the integer division so that the
  // offsets keep their precision.
  for (size_t i = 0; i < devices.size(); ++i) devices[i].Next = start + period * static_cast<int64_t>(first + i * step) / static_cast<int64_t>(total);
  while (!run.Stop.load() && !devices.empty()) {
    // Picks the device with the earliest deadline by a linear scan; each device's deadline then
    // moves forward by one period.
    auto next = std::min_element(devices.begin(), devices.end(), [](const TDeviceState& a, const TDeviceState& b) { return a.Next < b.Next; });
    std::this_thread::sleep_until(next->Next);
    if (run.Stop.load()) break;
    // Cycles through the device's frames, e.g. with 3 frames it sends 0, 1, 2, 0, 1, and so on.
    TBytes& packet = next->Packets[next->Sent++ % next->Packets.size()];
    uint8_t* frame = packet.data() + StreamPacketHeaderSize + StreamMediaHeaderSize;
    uint64_t sentNs = 0;
    // Only a frame that carries the stamp segment is restamped. Otherwise sentNs stays 0, so the
    // frame is neither counted in SentInWindow nor timed.
    if (ReadSendStamp(frame, packet.size() - StreamPacketHeaderSize - StreamMediaHeaderSize, sentNs)) {
      sentNs = MonotonicNs();
      PutSendStamp(frame, sentNs);
    }
    if (!SendAll(next->Socket, packet.data(), packet.size())) {
      if (!run.Stop.load()) run.Fail("a device: the service closed the stream connection");
      break;
    }
    if (run.InWindow(sentNs)) ++run.SentInWindow;
    // Adding to the previous deadline rather than to the current time keeps the pace from
    // drifting; a late sender's next sleep_until returns at once until it catches up.
    next->Next += period;
  }
}

}  // namespace

TFanoutResult RunFanoutLoad(const TFanoutTarget& Target, const TFanoutLoadSettings& Settings) {
  TFanoutResult result;
  TRun run;
  std::unordered_set<size_t> frameSizes;
  // Sizes are unchanged by restamping, since the stamp is overwritten in place, so these sizes are
  // what viewers see as Content-Length.
  for (const TBytes& frame : Settings.Frames) frameSizes.insert(frame.size());

  const int viewers = static_cast<int>(Settings.Devices.size()) * Settings.ViewersPerDevice;
  const size_t loadThreads = static_cast<size_t>(std::clamp(Settings.LoadThreads, 1, 64));
  std::vector<std::unique_ptr<TViewerThread>> viewerThreads;
  for (size_t t = 0; t < loadThreads; ++t) viewerThreads.push_back(std::make_unique<TViewerThread>(run, Target, Settings, frameSizes));
  // Viewers of a device are spread over the threads, as the viewers of a real installation come.
  for (int v = 0; v < Settings.ViewersPerDevice; ++v)
    for (size_t d = 0; d < Settings.Devices.size(); ++d)
      viewerThreads[(v * Settings.Devices.size() + d) % loadThreads]->Add(d);

  std::vector<std::thread> threads;
  // Returns false when a failure has been recorded or when count has not been reached by the
  // deadline, recording a timeout failure in the latter case.
  auto waitReady = [&](int count) {
    // Ten thousand viewers take a while to connect.
    const auto deadline = TClock::now() + SetupTimeout + std::chrono::milliseconds(3 * viewers);
    while (run.Ready.load() < count && !run.Failed() && TClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (run.Ready.load() < count && !run.Failed())
      run.Fail(std::to_string(run.Ready.load()) + " of " + std::to_string(count) + " connections were set up in time");
    return !run.Failed();
  };
  for (auto& t : viewerThreads) threads.emplace_back([&t] { t->Run(); });
  // Viewers connect before any device logs in, so no frame is sent before every viewer is
  // streaming.
  if (waitReady(viewers)) {
    const size_t senders = std::min<size_t>(Settings.Devices.size(), DeviceSenderThreads);
    for (size_t t = 0; t < senders; ++t) threads.emplace_back([&, t] { DeviceSender(run, Target, Settings, t, senders); });
    if (waitReady(viewers + static_cast<int>(Settings.Devices.size()))) {
      std::this_thread::sleep_for(std::chrono::duration<double>(Settings.WarmupSeconds));
      // Counters are read after the warm-up, and the result holds only their increase over the
      // window.
      const uint64_t delivered0 = run.FramesDelivered.load(),
                     bytes0 = run.BytesDelivered.load(), other0 = run.OtherParts.load();
      const double cpu0 = ProcessCpuSeconds(Target.Pid);
      const auto start = TClock::now();
      // Opened after the counters have been read; until WindowEndNs is stored below, every newly
      // stamped send falls inside the window.
      run.WindowStartNs = MonotonicNs();
      std::this_thread::sleep_for(std::chrono::duration<double>(Settings.MeasureSeconds));
      run.WindowEndNs = MonotonicNs();
      result.WindowSeconds = std::chrono::duration<double>(TClock::now() - start).count();
      const double cpu1 = ProcessCpuSeconds(Target.Pid);
      result.FramesDelivered = run.FramesDelivered.load() - delivered0;
      result.BytesDelivered = run.BytesDelivered.load() - bytes0;
      result.OtherParts = run.OtherParts.load() - other0;
      // -1 when either reading of the target's CPU time failed, since those readings are negative
      // on failure.
      result.CpuSeconds = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
      result.PeakMemoryKB = ProcessPeakMemoryKB(Target.Pid);
      result.Threads = ProcessThreadCount(Target.Pid);
      // Frames of the window still on their way: wait until a whole second brings none of them.
      const auto drainEnd = TClock::now() + std::chrono::seconds(15);
      uint64_t seen = run.DeliveredOfWindow.load();
      auto quietSince = TClock::now();
      while (TClock::now() < drainEnd && TClock::now() - quietSince < std::chrono::seconds(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (const uint64_t now = run.DeliveredOfWindow.load(); now != seen) {
          seen = now;
          quietSince = TClock::now();
        }
      }
      // Read after the drain, so late arrivals of window frames are included even though they came
      // after the window closed.
      result.FramesSent = run.SentInWindow.load();
      result.FramesDeliveredOfSent = run.DeliveredOfWindow.load();
    }
  }
  // The order matters: shut down to wake blocked calls, join every thread, and only then close the
  // tracked descriptors.
  run.ShutdownAll();
  for (std::thread& t : threads) t.join();
  run.CloseAll();
  std::vector<double>& latencies = run.LatenciesMs;
  // Merged after the joins, so the per-thread lists are no longer being written.
  for (auto& t : viewerThreads) latencies.insert(latencies.end(), t->Latencies().begin(), t->Latencies().end());
  viewerThreads.clear();
  result.LatencySamples = latencies.size();
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    // Takes the sample at index floor(share·n), capped at the last one. For example, with 200
    // sorted samples p50 is index 100 and p99 is index 198.
    auto at = [&](double share) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(share * latencies.size()))]; };
    result.LatencyP50Ms = at(0.50);
    result.LatencyP99Ms = at(0.99);
  }
  std::lock_guard<std::mutex> g(run.ErrorLock);
  // Error is set only when no window was measured; a failure recorded after the window opened
  // leaves the measured result without an error.
  if (result.WindowSeconds == 0) result.Error = run.Error.empty() ? "the run did not start" : run.Error;
  return result;
}

namespace {

// An idle client: asks for the stream or the events and reads whatever comes, counting the bytes.
void IdleClient(TRun& run, const TFanoutTarget& target, const TIdleLoadSettings& settings,
                std::atomic<uint64_t>& received) {
  std::string error;
  const int s = ConnectTcp(target.Host, target.HttpPort, error);
  if (s < 0) {
    run.Fail("client: cannot connect to " + target.Host + ":" + std::to_string(target.HttpPort) + ": " + error);
    return;
  }
  run.Track(s);
  const TBenchDevice& device = settings.Device;
  std::string request = "GET " + std::string(settings.Events ? MonitorEventsPath : GetStreamPath) + "?" + DeviceNameParam +
                        "=" + QueryEscape(device.Name) + "&" + PasswordParam + "=" +
                        TMobileDevicePasswordManager::MakePasswordHash(device.Password);
  if (!settings.Events) request += std::string("&") + MediaParam + "=" + VideoMedia;
  request += " HTTP/1.1\r\nHost: " + target.Host + "\r\n\r\n";
  std::string header, rest;
  // Bytes that arrive with the header are not counted.
  if (!SendAll(s, request.data(), request.size()) || !ReadHttpHeader(s, header, rest)) {
    run.Fail("client of " + device.Name + ": no answer");
    return;
  }
  const std::string status = header.substr(0, header.find("\r\n"));
  if (status.find(" 200") == std::string::npos) {
    run.Fail("client of " + device.Name + ": answered \"" + status + "\"");
    return;
  }
  ++run.Ready;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const ssize_t n = ::recv(s, chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    // Counts only bytes received while the window is open; the warm-up and shutdown bytes are
    // ignored.
    if (run.Measuring.load()) received += static_cast<uint64_t>(n);
  }
}

}  // namespace

TIdleResult RunIdleLoad(const TFanoutTarget& Target, const TIdleLoadSettings& Settings) {
  TIdleResult result;
  TRun run;
  std::atomic<uint64_t> received{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < Settings.Clients; ++c) threads.emplace_back([&] { IdleClient(run, Target, Settings, received); });
  // Allows 20 ms per client on top of SetupTimeout, since each client uses its own thread and
  // blocking connect.
  const auto deadline = TClock::now() + SetupTimeout + std::chrono::milliseconds(20 * Settings.Clients);
  while (run.Ready.load() < Settings.Clients && !run.Failed() && TClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (run.Ready.load() < Settings.Clients && !run.Failed()) run.Fail("the clients were not all set up in time");
  if (!run.Failed()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(Settings.WarmupSeconds));
    // Reads both CPU measures before and after the window; each gives -1 when either of its
    // readings is negative.
    const double scheduled0 = ProcessScheduledSeconds(Target.Pid);
    const double cpu0 = ProcessCpuSeconds(Target.Pid);
    const auto start = TClock::now();
    run.Measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(Settings.MeasureSeconds));
    run.Measuring = false;
    result.WindowSeconds = std::chrono::duration<double>(TClock::now() - start).count();
    const double scheduled1 = ProcessScheduledSeconds(Target.Pid);
    const double cpu1 = ProcessCpuSeconds(Target.Pid);
    result.ScheduledSeconds = scheduled0 >= 0 && scheduled1 >= 0 ? scheduled1 - scheduled0 : -1;
    result.CpuSeconds = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
    result.Threads = ProcessThreadCount(Target.Pid);
    result.ResidentKB = ProcessResidentKB(Target.Pid);
    result.PeakMemoryKB = ProcessPeakMemoryKB(Target.Pid);
    result.BytesReceived = received.load();
  }
  run.ShutdownAll();
  for (std::thread& t : threads) t.join();
  run.CloseAll();
  std::lock_guard<std::mutex> g(run.ErrorLock);
  if (result.WindowSeconds == 0) result.Error = run.Error.empty() ? "the run did not start" : run.Error;
  return result;
}

}  // namespace roamlens
