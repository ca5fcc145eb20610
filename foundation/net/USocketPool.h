#pragma once
// Threaded socket pools: worker threads, each with its own message loop, on which pooled sockets are
// created, connected, closed, made to listen and destroyed, so that all their events arrive there.
// Also the socket start-up procedures that create the process-wide pools and "Socket Thread".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "UThreads.h"
#include "UWSocket.h"

namespace roamlens {

// One pool thread. It owns every socket it created; an operation on a socket it no longer holds
// (already destroyed) is ignored.
class TThreadedSocketPoolWorker {
public:
  TThreadedSocketPoolWorker(std::string DebugName, TThreadPriority Priority);
  ~TThreadedSocketPoolWorker();
  TThreadedSocketPoolWorker(const TThreadedSocketPoolWorker&) = delete;
  TThreadedSocketPoolWorker& operator=(const TThreadedSocketPoolWorker&) = delete;

  const std::string& DebugName() const { return FDebugName; }
  TThreadPriority Priority() const { return FPriority; }
  // Live sockets created on this worker.
  int32_t SocketCount() const { return FSocketCount.load(std::memory_order_relaxed); }
  TMessageLoopRef Loop() const;

  // A new socket living on this worker; nullptr when it cannot be made.
  TRawSocket* GetSocket();
  void ConnectSocket(TRawSocket* Socket);
  void DisconnectSocket(TRawSocket* Socket, bool Wait);
  void ListenSocket(TRawSocket* Socket, bool Wait);
  // Frees the socket on the worker thread and waits for it; Socket becomes nullptr.
  void DestroySocket(TRawSocket*& Socket);
  // Whether Socket is one of this worker's live sockets.
  bool IsLive(const TRawSocket* Socket) const;
  // Runs Operation on the worker thread when Socket is still live there; Wait blocks until it ran.
  void Run(TRawSocket* Socket, std::function<void(TRawSocket&)> Operation, bool Wait);

private:
  const std::string FDebugName;
  const TThreadPriority FPriority;
  std::unique_ptr<TMessageLoopThread> FThread;
  std::atomic<int32_t> FSocketCount{0};
  mutable std::mutex FLock;
  std::unordered_map<const TRawSocket*, std::unique_ptr<TRawSocket>> FSockets;
};

// Index of the first of the smallest counts; -1 for an empty list.
int32_t LeastLoadedIndex(const std::vector<int32_t>& Counts);

// A pool of socket workers; new sockets go to the least loaded one.
class TThreadedSocketPool {
public:
  // At least one worker, named DebugName + " #" + its number from 1.
  TThreadedSocketPool(int32_t WorkerThreads, const std::string& DebugName, TThreadPriority Priority);
  ~TThreadedSocketPool();
  TThreadedSocketPool(const TThreadedSocketPool&) = delete;
  TThreadedSocketPool& operator=(const TThreadedSocketPool&) = delete;

  size_t WorkerCount() const { return FWorkers.size(); }
  TThreadedSocketPoolWorker& Worker(size_t Index) const { return *FWorkers[Index]; }

  TRawSocket* GetSocket();
  // These forward to the worker that holds the socket; a socket no worker holds (private, or
  // already destroyed) is ignored and DestroySocket leaves the variable as it is.
  void ConnectSocket(TRawSocket* Socket);
  void DisconnectSocket(TRawSocket* Socket, bool Wait);
  void ListenSocket(TRawSocket* Socket, bool Wait);
  void DestroySocket(TRawSocket*& Socket);

private:
  TThreadedSocketPoolWorker* WorkerOf(const TRawSocket* Socket) const;

  std::vector<std::unique_ptr<TThreadedSocketPoolWorker>> FWorkers;
};

extern const char* const SocketThreadSchedulerName;
extern const char* const TCPSocketPoolName;
extern const char* const UDPSocketPoolName;

// The process-wide objects of the socket start-up; nullptr before InitializeSocketPools.
TWorkerThreadsScheduler* SocketThreadScheduler();
TThreadedSocketPool* TCPSocketPool();
TThreadedSocketPool* UDPSocketPool();

// Creates "Socket Thread", "Socket Pool TCP" and "Socket Pool UDP" from the TCP/IP settings.
void InitializeSocketPools();
// Frees the scheduler, then the UDP pool, then the TCP pool.
void FinalizeSocketPools();
// Puts both procedures on the library start-up lists.
void RegisterSocketStartup();

}  // namespace roamlens
