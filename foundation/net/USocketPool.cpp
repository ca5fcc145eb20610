/*
 * Keeps pooled sockets on worker threads so that each socket is created, operated on and freed on
 * the thread of its own message loop. Each worker owns a mutex-guarded registry that maps a raw
 * pointer to the socket it created. Every operation first checks that registry, so a pointer that
 * was already destroyed is ignored instead of being dereferenced. The pool gives a new socket to
 * the worker with the fewest live sockets, and finds a socket's worker by asking each registry.
 * Start-up creates the process-wide scheduler and the two pools from the TCP/IP settings, and
 * finalization frees them.
 */
#include "USocketPool.h"

#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UTCPIPConfig.h"

namespace roamlens {

const char* const SocketThreadSchedulerName = "Socket Thread";
const char* const TCPSocketPoolName = "Socket Pool TCP";
const char* const UDPSocketPoolName = "Socket Pool UDP";

// ---- Worker -------------------------------------------------------------------------------------

TThreadedSocketPoolWorker::TThreadedSocketPoolWorker(std::string DebugName, TThreadPriority Priority)
    : FDebugName(std::move(DebugName)), FPriority(Priority),
      FThread(std::make_unique<TMessageLoopThread>(FDebugName, Priority)) {
  // The loop is started here because GetSocket, Run and DestroySocket hand their work to it with
  // Send or Post.
  FThread->StartLoop();
}

TThreadedSocketPoolWorker::~TThreadedSocketPoolWorker() {
  // Sockets are freed on the thread whose loop they live on, before that loop goes away.
  try {
    // Send returns only after the lambda has run on the worker thread, so every socket is
    // destroyed there before FThread.reset ends the loop.
    FThread->Loop().Send([this] {
      std::unordered_map<const TRawSocket*, std::unique_ptr<TRawSocket>> sockets;
      {
        std::lock_guard<std::mutex> g(FLock);
        // The registry is swapped out under the lock and cleared after the lock is released, so
        // socket destructors run without FLock held.
        sockets.swap(FSockets);
      }
      sockets.clear();
    });
  } catch (const EMessageLoop&) {
    // The loop has already ended and took its sockets' I/O with it.
  }
  // The thread is released last, so its loop ends only after the sockets are gone.
  FThread.reset();
}

TMessageLoopRef TThreadedSocketPoolWorker::Loop() const { return FThread->Loop(); }

TRawSocket* TThreadedSocketPoolWorker::GetSocket() {
  TRawSocket* result = nullptr;
  try {
    FThread->Loop().Send([this, &result] {
      // The socket is built inside the posted work, so TMessageLoop::Current() is the worker's
      // loop and the socket's events arrive on this thread.
      auto socket = std::make_unique<TRawSocket>(TMessageLoop::Current());
      socket->Worker = this;
      // result is written on the worker thread and read after Send returns. If Send throws,
      // nullptr is returned and the count is left unchanged.
      result = socket.get();
      std::lock_guard<std::mutex> g(FLock);
      FSockets.emplace(result, std::move(socket));
    });
  } catch (...) {
    return nullptr;
  }
  // The relaxed count only guides the pool's choice of worker; it is not used to synchronize
  // anything.
  if (result) FSocketCount.fetch_add(1, std::memory_order_relaxed);
  return result;
}

bool TThreadedSocketPoolWorker::IsLive(const TRawSocket* Socket) const {
  std::lock_guard<std::mutex> g(FLock);
  return Socket && FSockets.count(Socket) != 0;
}

void TThreadedSocketPoolWorker::Run(TRawSocket* Socket, std::function<void(TRawSocket&)> Operation, bool Wait) {
  // Socket is captured as a raw pointer and is dereferenced only after IsLive has confirmed it on
  // the worker thread itself.
  auto step = [this, Socket, op = std::move(Operation)] {
    // Only a socket this worker still holds is touched; a stale pointer is ignored.
    if (!IsLive(Socket)) return;
    try {
      op(*Socket);
    } catch (...) {
      // The worker carries on; the socket reports its own failures through its events.
    }
  };
  try {
    if (Wait) {
      // With Wait the caller blocks until the step has run; otherwise the step is queued and Run
      // returns at once. ConnectSocket always queues.
      FThread->Loop().Send(std::move(step));
    } else {
      FThread->Loop().Post(std::move(step));
    }
  } catch (const EMessageLoop&) {
    // A worker that has ended runs nothing more.
  }
}

void TThreadedSocketPoolWorker::ConnectSocket(TRawSocket* Socket) {
  Run(Socket, [](TRawSocket& s) { s.Connect(); }, false);
}

void TThreadedSocketPoolWorker::DisconnectSocket(TRawSocket* Socket, bool Wait) {
  Run(Socket, [](TRawSocket& s) { s.Close(); }, Wait);
}

void TThreadedSocketPoolWorker::ListenSocket(TRawSocket* Socket, bool Wait) {
  Run(Socket, [](TRawSocket& s) { s.Listen(); }, Wait);
}

void TThreadedSocketPoolWorker::DestroySocket(TRawSocket*& Socket) {
  const TRawSocket* target = Socket;
  if (target) {
    try {
      FThread->Loop().Send([this, target] {
        std::unique_ptr<TRawSocket> doomed;
        {
          std::lock_guard<std::mutex> g(FLock);
          auto it = FSockets.find(target);
          // A pointer that is not registered (for example, one destroyed twice) is a no-op, and
          // the count is not decremented for it.
          if (it == FSockets.end()) return;
          doomed = std::move(it->second);
          FSockets.erase(it);
        }
        doomed->DetachEvents();
        // The socket is freed after FLock has been released.
        doomed.reset();
        FSocketCount.fetch_sub(1, std::memory_order_relaxed);
      });
    } catch (const EMessageLoop&) {
      // The worker's loop is gone; its sockets went with it.
    }
  }
  // The caller's variable is cleared in every case, even when the loop had ended or the pointer
  // was unknown.
  Socket = nullptr;
}

// ---- Pool ---------------------------------------------------------------------------------------

int32_t LeastLoadedIndex(const std::vector<int32_t>& Counts) {
  // The strict < keeps the earliest index on ties: for counts {2, 1, 1} the result is 1.
  if (Counts.empty()) return -1;
  size_t best = 0;
  for (size_t i = 1; i < Counts.size(); ++i) {
    if (Counts[i] < Counts[best]) best = i;
  }
  return static_cast<int32_t>(best);
}

TThreadedSocketPool::TThreadedSocketPool(int32_t WorkerThreads, const std::string& DebugName, TThreadPriority Priority) {
  // A request of zero or a negative count still makes one worker; a request of 3 makes "Name #1",
  // "Name #2" and "Name #3".
  const int32_t count = WorkerThreads < 1 ? 1 : WorkerThreads;
  for (int32_t i = 1; i <= count; ++i) {
    FWorkers.push_back(std::make_unique<TThreadedSocketPoolWorker>(DebugName + " #" + std::to_string(i), Priority));
  }
}

TThreadedSocketPool::~TThreadedSocketPool() = default;

TRawSocket* TThreadedSocketPool::GetSocket() {
  std::vector<int32_t> counts;
  counts.reserve(FWorkers.size());
  for (const auto& w : FWorkers) counts.push_back(w->SocketCount());
  const int32_t index = LeastLoadedIndex(counts);
  // The counts are a snapshot, so two callers at the same moment can pick the same worker.
  return index < 0 ? nullptr : FWorkers[static_cast<size_t>(index)]->GetSocket();
}

// The socket's worker is found in the workers' registries, never read from the socket, which may
// already be freed.
TThreadedSocketPoolWorker* TThreadedSocketPool::WorkerOf(const TRawSocket* Socket) const {
  if (!Socket) return nullptr;
  for (const auto& w : FWorkers) {
    // Each IsLive call takes that worker's lock, so the search costs one lock per worker until a
    // match is found.
    if (w->IsLive(Socket)) return w.get();
  }
  return nullptr;
}

void TThreadedSocketPool::ConnectSocket(TRawSocket* Socket) {
  if (auto* w = WorkerOf(Socket)) w->ConnectSocket(Socket);
}

void TThreadedSocketPool::DisconnectSocket(TRawSocket* Socket, bool Wait) {
  if (auto* w = WorkerOf(Socket)) w->DisconnectSocket(Socket, Wait);
}

void TThreadedSocketPool::ListenSocket(TRawSocket* Socket, bool Wait) {
  if (auto* w = WorkerOf(Socket)) w->ListenSocket(Socket, Wait);
}

void TThreadedSocketPool::DestroySocket(TRawSocket*& Socket) {
  if (auto* w = WorkerOf(Socket)) w->DestroySocket(Socket);
}

// ---- Process-wide objects -----------------------------------------------------------------------

namespace {

TStartupSingleton<TWorkerThreadsScheduler> GSocketThreadScheduler;
TStartupSingleton<TThreadedSocketPool> GTCPSocketPool;
TStartupSingleton<TThreadedSocketPool> GUDPSocketPool;

}  // namespace

TWorkerThreadsScheduler* SocketThreadScheduler() { return GSocketThreadScheduler.Get(); }
TThreadedSocketPool* TCPSocketPool() { return GTCPSocketPool.Get(); }
TThreadedSocketPool* UDPSocketPool() { return GUDPSocketPool.Get(); }

void InitializeSocketPools() {
  // The settings are read once, and all three objects are built from this single read.
  const TTCPIPConfig& config = TCPIPConfig();
  // A second start-up replaces (and frees) what the first one made.
  GSocketThreadScheduler.Replace(std::make_unique<TWorkerThreadsScheduler>(
      config.SocketThreads, config.SocketThreadPriority, SocketThreadSchedulerName));
  GTCPSocketPool.Replace(
      std::make_unique<TThreadedSocketPool>(config.PoolWorkerThreads, TCPSocketPoolName, config.PoolThreadPriority));
  GUDPSocketPool.Replace(
      std::make_unique<TThreadedSocketPool>(config.PoolWorkerThreads, UDPSocketPoolName, config.PoolThreadPriority));
}

void FinalizeSocketPools() {
  GSocketThreadScheduler.Free();
  GUDPSocketPool.Free();
  GTCPSocketPool.Free();
}

void RegisterSocketStartup() {
  AddLibraryInitialization(InitializeSocketPools);
  AddLibraryFinalization(FinalizeSocketPools);
}

}  // namespace roamlens
