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
  std::atomic<uint64_t> FramesSent{0};
  std::atomic<uint64_t> FramesDelivered{0};
  std::atomic<uint64_t> BytesDelivered{0};
  std::atomic<uint64_t> OtherParts{0};
  std::atomic<int> Ready{0};
  std::mutex ErrorLock;
  std::string Error;
  std::mutex SocketsLock;
  std::vector<int> Sockets;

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
  // Parts: boundary line, header lines, blank line, Content-Length bytes; the payload is skipped unread.
  size_t skip = 0;
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    while (skip == 0) {
      const size_t start = buffer.find(Boundary);
      if (start == std::string::npos) break;
      const size_t end = buffer.find("\r\n\r\n", start);
      if (end == std::string::npos) break;
      const std::string partHeader = buffer.substr(start, end + 4 - start);
      buffer.erase(0, end + 4);
      const size_t len = std::strtoull(FieldValue(partHeader, "Content-Length").c_str(), nullptr, 10);
      if (len > 0 && frameSizes.count(len)) {
        ++run.FramesDelivered;
        run.BytesDelivered += len;
      } else {
        ++run.OtherParts;
      }
      const size_t inBuffer = std::min(len, buffer.size());
      buffer.erase(0, inBuffer);
      skip = len - inBuffer;
    }
    const ssize_t n = ::recv(s, chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    size_t offset = 0;
    if (skip > 0) {
      offset = std::min(skip, static_cast<size_t>(n));
      skip -= offset;
    }
    buffer.append(chunk.data() + offset, static_cast<size_t>(n) - offset);
    if (buffer.size() > MaxHeaderBytes && buffer.find("\r\n\r\n") == std::string::npos) {
      if (!run.Stop.load()) run.Fail("viewer of " + device.Name + ": the answer is not a multipart stream");
      break;
    }
  }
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
    const TBytes& packet = packets[i % packets.size()];
    if (!SendAll(s, packet.data(), packet.size())) {
      if (!run.Stop.load()) run.Fail("device " + device.Name + ": the service closed the stream connection");
      break;
    }
    ++run.FramesSent;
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
      const uint64_t sent0 = run.FramesSent.load(), delivered0 = run.FramesDelivered.load(),
                     bytes0 = run.BytesDelivered.load(), other0 = run.OtherParts.load();
      const double cpu0 = ProcessCpuSeconds(Target.Pid);
      const auto start = TClock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(Settings.MeasureSeconds));
      result.WindowSeconds = std::chrono::duration<double>(TClock::now() - start).count();
      const double cpu1 = ProcessCpuSeconds(Target.Pid);
      result.FramesSent = run.FramesSent.load() - sent0;
      result.FramesDelivered = run.FramesDelivered.load() - delivered0;
      result.BytesDelivered = run.BytesDelivered.load() - bytes0;
      result.OtherParts = run.OtherParts.load() - other0;
      result.CpuSeconds = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
      result.PeakMemoryKB = ProcessPeakMemoryKB(Target.Pid);
    }
  }
  run.ShutdownAll();
  for (std::thread& t : threads) t.join();
  run.CloseAll();
  std::lock_guard<std::mutex> g(run.ErrorLock);
  if (result.WindowSeconds == 0) result.Error = run.Error.empty() ? "the run did not start" : run.Error;
  return result;
}

}  // namespace roamlens
