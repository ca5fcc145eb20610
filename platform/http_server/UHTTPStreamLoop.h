#pragma once
// Streamed answers that wait for work without a thread of their own: a handler parks its stream
// (THTTPServerContext::Park) and one of a few loop threads runs its steps whenever the work signal
// is set, its due time comes or the client has taken what was written, with non-blocking writes.
// Hundreds of mostly idle viewers then cost a handful of threads instead of one thread each.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "UHTTPServerTypes.h"
#include "UHTTPTransport.h"

namespace roamlens {

// A parked connection: its socket (non-blocking from now on), transport, work signal and stream.
// Bytes the client cannot take at once wait in a buffer of its own; the stream is stepped again
// only once they have gone, so that buffer holds at most what one step wrote.
class THTTPParkedStream : public THTTPServerContext {
public:
  THTTPParkedStream(int socket, std::unique_ptr<THTTPTransport> transport, std::unique_ptr<TWakeSignal> workSignal,
                    std::unique_ptr<THTTPStreamPump> pump, std::string peerAddress, uint16_t localPort, bool tls,
                    uint32_t sendTimeoutMs);
  ~THTTPParkedStream() override;
  THTTPParkedStream(const THTTPParkedStream&) = delete;
  THTTPParkedStream& operator=(const THTTPParkedStream&) = delete;

  bool Connected() override { return !FBroken; }
  void WriteRaw(const void* data, size_t len) override;
  void WriteRawGather(const iovec* pieces, size_t count) override;
  // A step never waits: this says only whether the client is gone.
  THTTPWaitResult WaitForWork(uint32_t TimeoutMs) override;
  bool WriteWouldBlock() override { return FOffset < FUnsent.size(); }
  std::string PeerAddress() const override { return FPeerAddress; }
  uint16_t LocalPort() const override { return FLocalPort; }
  bool IsTLS() const override { return FTLS; }
  bool ReadBody(uint64_t, TBytes& body) override {
    body.clear();
    return false;
  }

  int Socket() const { return FSocket; }
  int SignalDescriptor() { return WorkSignal().Descriptor(); }
  // Runs one step of the stream; nullopt when the stream is over (or a write failed).
  std::optional<uint32_t> Step();
  // Sends what waits; false when the connection failed.
  bool Flush();
  bool Broken() const { return FBroken; }
  bool WantsRead() const { return FTransport->WantsRead(); }
  // While bytes wait: the steady-clock moment (THTTPConnection::DeadlineClockMs) the client is cut
  // off unless it takes some; 0 otherwise.
  int64_t SendDeadline() const { return FSendDeadline; }

private:
  int FSocket;
  std::unique_ptr<THTTPTransport> FTransport;
  std::unique_ptr<THTTPStreamPump> FPump;
  std::string FPeerAddress;
  uint16_t FLocalPort;
  bool FTLS;
  uint32_t FSendTimeoutMs;
  bool FBroken = false;
  std::string FUnsent;
  size_t FOffset = 0;
  int64_t FSendDeadline = 0;

  void Keep(const iovec* pieces, size_t count, size_t skip);
  [[noreturn]] void Fail();
};

// One event-loop thread with its parked streams.
class THTTPStreamLoop {
public:
  // Starts the thread; raises Exception when the system has no descriptor or thread for it.
  THTTPStreamLoop();
  ~THTTPStreamLoop();
  THTTPStreamLoop(const THTTPStreamLoop&) = delete;
  THTTPStreamLoop& operator=(const THTTPStreamLoop&) = delete;

  // Takes the stream over and steps it at once; false (the stream left with the caller) once the
  // loop is stopping.
  bool Adopt(std::unique_ptr<THTTPParkedStream>& stream);
  // Ends every stream (their pumps are freed on the loop's thread) and the thread.
  void Stop();
  // Streams held, those on their way in included.
  size_t Count() const { return FCount.load(); }

private:
  struct TEntry {
    std::unique_ptr<THTTPParkedStream> Stream;
    int64_t Due = 0;             // on the loop's tick line; valid while Timed
    bool Timed = false;
    uint32_t SocketEvents = 0;   // what the socket is watched for now
    int64_t SendDeadline = 0;    // as filed in FSendDeadlines; 0: none
    bool Ending = false;         // the stream is over: the connection closes once its bytes have gone
  };

  int FEpoll = -1;
  TWakeSignal FWake;
  std::thread FThread;
  std::mutex FLock;
  bool FStopping = false;
  std::vector<std::unique_ptr<THTTPParkedStream>> FIncoming;
  std::atomic<size_t> FCount{0};

  // Loop thread only.
  uint64_t FNextID = 1;
  std::map<uint64_t, TEntry> FEntries;
  std::set<std::pair<int64_t, uint64_t>> FDues;
  std::set<std::pair<int64_t, uint64_t>> FSendDeadlines;
  int64_t FTickLine = 0;
  uint32_t FLastTick = 0;

  void Run();
  void TakeIncoming();
  void StepEntry(uint64_t id, TEntry& entry);
  void AfterWrite(uint64_t id, TEntry& entry);
  void Schedule(uint64_t id, TEntry& entry, std::optional<uint32_t> dueIn);
  void Drop(uint64_t id);
  void OnSocket(uint64_t id, uint32_t events);
  void OnSignal(uint64_t id);
  void RunDue();
  int NextTimeout();
  int64_t AdvanceTickLine();
  void Watch(uint64_t id, TEntry& entry, uint32_t socketEvents);
};

}  // namespace roamlens
