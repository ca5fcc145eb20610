#pragma once
// Streamed answers that wait for work without a thread of their own: a handler parks its stream
// (THTTPServerContext::Park) and one of a few loop threads runs its steps whenever the work signal
// is set, its due time comes or the client has taken what was written, with non-blocking writes.
// Hundreds of mostly idle viewers then cost a handful of threads instead of one thread each.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "UHTTPServerTypes.h"
#include "UHTTPTransport.h"
#include "UWakeSignal.h"

namespace roamlens {

// What bounds a parked stream.
struct THTTPStreamLimits {
  // The client is cut off once it has taken nothing for this long while bytes wait for it.
  uint32_t SendTimeoutMs = 60000;
  // Bytes waiting for the client beyond this end the stream at once.
  size_t MaxUnsentBytes = 16 * 1024 * 1024;
  // Once a step has written this many bytes the stream sees WriteWouldBlock, and its next step
  // follows on the loop's next pass, after the other streams' turn.
  size_t StepBudgetBytes = 256 * 1024;
};

// A parked connection: its socket (non-blocking from now on), transport, work signal and stream.
// Bytes the client cannot take at once wait in a buffer of its own; the stream is stepped again
// only once they have gone, so that buffer holds about what one step wrote (never more than
// MaxUnsentBytes).
class THTTPParkedStream : public THTTPServerContext {
public:
  THTTPParkedStream(int socket, std::unique_ptr<THTTPTransport> transport, std::shared_ptr<TWorkSignal> workSignal,
                    std::unique_ptr<THTTPStreamPump> pump, std::string peerAddress, uint16_t localPort, bool tls,
                    const THTTPStreamLimits& limits);
  ~THTTPParkedStream() override;
  THTTPParkedStream(const THTTPParkedStream&) = delete;
  THTTPParkedStream& operator=(const THTTPParkedStream&) = delete;

  bool Connected() override { return !FBroken; }
  void WriteRaw(const void* data, size_t len) override;
  void WriteRawGather(const iovec* pieces, size_t count) override;
  // A step never waits: this says only whether the client is gone.
  THTTPWaitResult WaitForWork(uint32_t TimeoutMs) override;
  // Bytes wait for the client, or this step has used up its budget.
  bool WriteWouldBlock() override { return Waiting() || BudgetSpent(); }
  std::string PeerAddress() const override { return FPeerAddress; }
  uint16_t LocalPort() const override { return FLocalPort; }
  bool IsTLS() const override { return FTLS; }
  bool ReadBody(uint64_t, TBytes& body) override {
    body.clear();
    return false;
  }

  int Socket() const { return FSocket; }
  // Runs one step of the stream; nullopt when the stream is over (or a write failed).
  std::optional<uint32_t> Step();
  // Sends what waits; false when the connection failed.
  bool Flush();
  bool Broken() const { return FBroken; }
  bool WantsRead() const { return FTransport->WantsRead(); }
  // Bytes written that wait for the client to take them.
  bool Waiting() const { return FOffset < FUnsent.size(); }
  size_t UnsentBytes() const { return FUnsent.size() - FOffset; }
  // The last step stopped at its byte budget.
  bool BudgetSpent() const { return FStepBytes >= FLimits.StepBudgetBytes; }
  uint32_t SendTimeoutMs() const { return FLimits.SendTimeoutMs; }

private:
  int FSocket;
  std::unique_ptr<THTTPTransport> FTransport;
  std::unique_ptr<THTTPStreamPump> FPump;
  std::string FPeerAddress;
  uint16_t FLocalPort;
  bool FTLS;
  THTTPStreamLimits FLimits;
  bool FBroken = false;
  std::string FUnsent;
  size_t FOffset = 0;
  size_t FStepBytes = 0;

  void Keep(const iovec* pieces, size_t count, size_t skip);
  [[noreturn]] void Fail();
};

// One event-loop thread with its parked streams. The work signals of its streams are redirected to
// the loop: a feeder that sets one queues the stream and wakes the loop only when nothing was
// queued yet, so one wake-up serves every stream that has new work.
class THTTPStreamLoop : public TWakeTarget {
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
  // A stream's work signal was set (from any thread).
  void Wake(uint64_t cookie) override;

private:
  struct TEntry {
    std::unique_ptr<THTTPParkedStream> Stream;
    int64_t Due = 0;             // on the loop's tick line; valid while Timed
    bool Timed = false;
    uint32_t SocketEvents = 0;   // what the socket is watched for now
    int64_t SendDeadline = 0;    // on the tick line, as filed in FSendDeadlines; 0: none
    bool Ending = false;         // the stream is over: the connection closes once its bytes have gone
  };

  int FEpoll = -1;
  TWakeSignal FWake;
  std::thread FThread;
  std::mutex FLock;
  // Under FLock: what the loop's wake-up brings.
  bool FStopping = false;
  bool FWoken = false;
  std::vector<std::unique_ptr<THTTPParkedStream>> FIncoming;
  std::vector<uint64_t> FSignalled;
  std::atomic<size_t> FCount{0};

  // Loop thread only.
  uint64_t FNextID = 1;
  std::unordered_map<uint64_t, TEntry> FEntries;
  std::set<std::pair<int64_t, uint64_t>> FDues;
  std::set<std::pair<int64_t, uint64_t>> FSendDeadlines;
  // Streams that stopped at their step's byte budget: stepped again on the next pass.
  std::vector<uint64_t> FAgain;
  int64_t FTickLine = 0;
  uint32_t FLastTick = 0;

  void Run();
  void TakeWake(std::vector<uint64_t>& signalled, bool& stopping);
  void TakeIncoming(std::vector<std::unique_ptr<THTTPParkedStream>>& incoming);
  void StepEntry(uint64_t id, TEntry& entry);
  void AfterWrite(uint64_t id, TEntry& entry, bool progressed);
  void Schedule(uint64_t id, TEntry& entry, std::optional<uint32_t> dueIn);
  void Drop(uint64_t id);
  void OnSocket(uint64_t id, uint32_t events);
  void OnSignal(uint64_t id);
  void RunAgain();
  void RunDue();
  int NextTimeout();
  int64_t AdvanceTickLine();
  void Watch(uint64_t id, TEntry& entry, uint32_t socketEvents);
};

}  // namespace roamlens
