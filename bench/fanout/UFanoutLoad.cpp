#include "UFanoutLoad.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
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
constexpr auto SetupTimeout = std::chrono::seconds(10);

// The shared state of one run.
struct TRun {
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> FramesDelivered{0};
  std::atomic<uint64_t> BytesDelivered{0};
  std::atomic<uint64_t> OtherParts{0};
  std::atomic<int> Ready{0};
  // The measured window on the shared monotonic clock: frames sent within it are followed to their
  // viewers, also when they arrive after it has closed.
  std::atomic<uint64_t> WindowStartNs{UINT64_MAX};
  std::atomic<uint64_t> WindowEndNs{UINT64_MAX};
  std::atomic<uint64_t> SentInWindow{0};
  std::atomic<uint64_t> DeliveredOfWindow{0};
  // Idle clients count bytes only while the window is open.
  std::atomic<bool> Measuring{false};
  std::mutex LatencyLock;
  std::vector<double> LatenciesMs;
  std::mutex ErrorLock;
  std::string Error;
  std::mutex SocketsLock;
  std::vector<int> Sockets;

  bool InWindow(uint64_t ns) const { return ns != 0 && ns >= WindowStartNs.load() && ns < WindowEndNs.load(); }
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
    if (Stop.load()) ::shutdown(s, SHUT_RDWR);
  }
  // Ends every blocking read and write of the run.
  void ShutdownAll() {
    std::lock_guard<std::mutex> g(SocketsLock);
    Stop = true;
    for (int s : Sockets) ::shutdown(s, SHUT_RDWR);
  }
  void CloseAll() {
    std::lock_guard<std::mutex> g(SocketsLock);
    for (int s : Sockets) ::close(s);
    Sockets.clear();
  }
};

std::string FieldValue(const std::string& header, std::string_view name) {
  size_t at = 0;
  while ((at = header.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const size_t colon = header.find(':', at);
    const size_t end = header.find("\r\n", at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
    const std::string_view line(header);
    if (SameTextNoLocale(Trim(line.substr(at, colon - at)), name)) return std::string(Trim(line.substr(colon + 1, end - colon - 1)));
  }
  return "";
}

// Reads multipart parts and counts those that carry one of the frames sent.
void Viewer(TRun& run, const TFanoutTarget& target, const TBenchDevice& device,
            const std::unordered_set<size_t>& frameSizes) {
  std::string error;
  const int s = ConnectTcp(target.Host, target.HttpPort, error);
  if (s < 0) {
    run.Fail("viewer: cannot connect to " + target.Host + ":" + std::to_string(target.HttpPort) + ": " + error);
    return;
  }
  run.Track(s);
  const std::string request = "GET " + std::string(GetStreamPath) + "?" + DeviceNameParam + "=" + QueryEscape(device.Name) +
                              "&" + PasswordParam + "=" + TMobileDevicePasswordManager::MakePasswordHash(device.Password) +
                              "&" + MediaParam + "=" + VideoMedia + " HTTP/1.1\r\nHost: " + target.Host + "\r\n\r\n";
  std::string header, buffer;
  if (!SendAll(s, request.data(), request.size()) || !ReadHttpHeader(s, header, buffer)) {
    run.Fail("viewer of " + device.Name + ": no answer to GetStream");
    return;
  }
  const std::string status = header.substr(0, header.find("\r\n"));
  if (status.find(" 200") == std::string::npos) {
    run.Fail("viewer of " + device.Name + ": GetStream answered \"" + status + "\"");
    return;
  }
  ++run.Ready;

  const std::string Boundary(TBaseHTTPApiServer::DefaultBoundary);
  // Parts: boundary line, header lines, blank line, Content-Length bytes. Of a frame only the first
  // bytes are looked at (its send stamp); the rest is skipped unread. Its latency is taken when its
  // last byte has come.
  constexpr size_t StampEnd = SendStampOffset + SendStampBytes;
  std::vector<double> latencies;
  size_t skip = 0;
  bool inPart = false;
  size_t partLen = 0;
  uint64_t sentNs = 0;  // of the frame being read; 0: none
  auto frameDone = [&] {
    if (run.InWindow(sentNs)) {
      ++run.DeliveredOfWindow;
      latencies.push_back(static_cast<double>(MonotonicNs() - sentNs) / 1e6);
    }
    sentNs = 0;
  };
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    while (skip == 0) {
      if (!inPart) {
        const size_t start = buffer.find(Boundary);
        if (start == std::string::npos) break;
        const size_t end = buffer.find("\r\n\r\n", start);
        if (end == std::string::npos) break;
        const std::string partHeader = buffer.substr(start, end + 4 - start);
        buffer.erase(0, end + 4);
        partLen = std::strtoull(FieldValue(partHeader, "Content-Length").c_str(), nullptr, 10);
        inPart = true;
      }
      const bool frame = partLen > 0 && frameSizes.count(partLen) != 0;
      if (frame && buffer.size() < std::min(partLen, StampEnd)) break;
      inPart = false;
      if (frame) {
        ++run.FramesDelivered;
        run.BytesDelivered += partLen;
        if (!ReadSendStamp(reinterpret_cast<const uint8_t*>(buffer.data()), std::min(partLen, buffer.size()), sentNs))
          sentNs = 0;
      } else {
        ++run.OtherParts;
      }
      const size_t inBuffer = std::min(partLen, buffer.size());
      buffer.erase(0, inBuffer);
      skip = partLen - inBuffer;
      if (skip == 0) frameDone();
    }
    const ssize_t n = ::recv(s, chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    size_t offset = 0;
    if (skip > 0) {
      offset = std::min(skip, static_cast<size_t>(n));
      skip -= offset;
      if (skip == 0) frameDone();
    }
    buffer.append(chunk.data() + offset, static_cast<size_t>(n) - offset);
    if (buffer.size() > MaxHeaderBytes && buffer.find("\r\n\r\n") == std::string::npos) {
      if (!run.Stop.load()) run.Fail("viewer of " + device.Name + ": the answer is not a multipart stream");
      break;
    }
  }
  std::lock_guard<std::mutex> g(run.LatencyLock);
  run.LatenciesMs.insert(run.LatenciesMs.end(), latencies.begin(), latencies.end());
}

// Logs in and sends the frames in turn at the set rate until the run stops.
void Device(TRun& run, const TFanoutTarget& target, const TBenchDevice& device, const TFanoutLoadSettings& settings) {
  std::string error;
  const int s = ConnectTcp(target.Host, target.StreamPort, error);
  if (s < 0) {
    run.Fail("device: cannot connect to " + target.Host + ":" + std::to_string(target.StreamPort) + ": " + error);
    return;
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
  if (got < sizeof(result) || result[9] != sptResult || result[11] != StreamResults::Accepted) {
    run.Fail("device " + device.Name + ": login refused" +
             (got == sizeof(result) ? " (result code " + std::to_string(result[11]) + ")" : ""));
    return;
  }
  std::vector<TBytes> packets;
  for (const TBytes& frame : settings.Frames)
    packets.push_back(BuildStreamMediaPacket(device.Name, smtVideo, StreamFormats::VideoJPEG, frame.data(), frame.size()));
  ++run.Ready;

  const auto period = std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(1.0 / settings.FramesPerSecond));
  auto next = TClock::now();
  for (size_t i = 0; !run.Stop.load(); ++i) {
    TBytes& packet = packets[i % packets.size()];
    uint8_t* frame = packet.data() + StreamPacketHeaderSize + StreamMediaHeaderSize;
    uint64_t sentNs = 0;
    if (ReadSendStamp(frame, packet.size() - StreamPacketHeaderSize - StreamMediaHeaderSize, sentNs)) {
      sentNs = MonotonicNs();
      PutSendStamp(frame, sentNs);
    }
    if (!SendAll(s, packet.data(), packet.size())) {
      if (!run.Stop.load()) run.Fail("device " + device.Name + ": the service closed the stream connection");
      break;
    }
    if (run.InWindow(sentNs)) ++run.SentInWindow;
    next += period;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

TFanoutResult RunFanoutLoad(const TFanoutTarget& Target, const TFanoutLoadSettings& Settings) {
  TFanoutResult result;
  TRun run;
  std::unordered_set<size_t> frameSizes;
  for (const TBytes& frame : Settings.Frames) frameSizes.insert(frame.size());

  std::vector<std::thread> threads;
  auto waitReady = [&](int count) {
    const auto deadline = TClock::now() + SetupTimeout;
    while (run.Ready.load() < count && !run.Failed() && TClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (run.Ready.load() < count && !run.Failed()) run.Fail("the connections were not all set up within 10 s");
    return !run.Failed();
  };
  const int viewers = static_cast<int>(Settings.Devices.size()) * Settings.ViewersPerDevice;
  for (const TBenchDevice& device : Settings.Devices)
    for (int v = 0; v < Settings.ViewersPerDevice; ++v)
      threads.emplace_back([&, &device = device] { Viewer(run, Target, device, frameSizes); });
  if (waitReady(viewers)) {
    for (const TBenchDevice& device : Settings.Devices)
      threads.emplace_back([&, &device = device] { Device(run, Target, device, Settings); });
    if (waitReady(viewers + static_cast<int>(Settings.Devices.size()))) {
      std::this_thread::sleep_for(std::chrono::duration<double>(Settings.WarmupSeconds));
      const uint64_t delivered0 = run.FramesDelivered.load(),
                     bytes0 = run.BytesDelivered.load(), other0 = run.OtherParts.load();
      const double cpu0 = ProcessCpuSeconds(Target.Pid);
      const auto start = TClock::now();
      run.WindowStartNs = MonotonicNs();
      std::this_thread::sleep_for(std::chrono::duration<double>(Settings.MeasureSeconds));
      run.WindowEndNs = MonotonicNs();
      result.WindowSeconds = std::chrono::duration<double>(TClock::now() - start).count();
      const double cpu1 = ProcessCpuSeconds(Target.Pid);
      result.FramesDelivered = run.FramesDelivered.load() - delivered0;
      result.BytesDelivered = run.BytesDelivered.load() - bytes0;
      result.OtherParts = run.OtherParts.load() - other0;
      result.CpuSeconds = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
      result.PeakMemoryKB = ProcessPeakMemoryKB(Target.Pid);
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
      result.FramesSent = run.SentInWindow.load();
      result.FramesDeliveredOfSent = run.DeliveredOfWindow.load();
    }
  }
  run.ShutdownAll();
  for (std::thread& t : threads) t.join();
  run.CloseAll();
  std::vector<double>& latencies = run.LatenciesMs;
  result.LatencySamples = latencies.size();
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double share) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(share * latencies.size()))]; };
    result.LatencyP50Ms = at(0.50);
    result.LatencyP99Ms = at(0.99);
  }
  std::lock_guard<std::mutex> g(run.ErrorLock);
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
  const auto deadline = TClock::now() + SetupTimeout + std::chrono::milliseconds(20 * Settings.Clients);
  while (run.Ready.load() < Settings.Clients && !run.Failed() && TClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (run.Ready.load() < Settings.Clients && !run.Failed()) run.Fail("the clients were not all set up in time");
  if (!run.Failed()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(Settings.WarmupSeconds));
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
