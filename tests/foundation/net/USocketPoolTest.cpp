/*
 * Tests the threaded socket pool. It covers how many workers the pool starts and how they are
 * named, how GetSocket spreads sockets to the least loaded worker, and how stale or workerless
 * sockets are ignored. It also checks that a pooled facade's events run on its worker, that
 * freeing a facade waits for a handler in progress, and that the start-up hooks create and destroy
 * the scheduler and both pools. The network tests use StartPoolEchoPeer, a loopback server on the
 * test thread's loop, and pump that loop with RunUntil so the peer can answer.
 */
#include "USocketPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ULibrary.h"
#include "USocketServer.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

// A loopback peer on this thread's loop: it greets each client with GreetingBytes of its own, then
// sends back whatever it gets.
void StartPoolEchoPeer(TSocketServer& Server, size_t GreetingBytes = 0) {
  // Loopback only, on both families.
  Server.BindAddressV4 = "127.0.0.1";
  Server.BindAddressV6 = "::1";
  Server.OnClientConnect = [GreetingBytes](TSocketServer*, TServerSocketClient* c, uint16_t) {
    c->OnDataAvailable = [](TServerSocketClient* s, uint16_t) {
      char buf[4096];
      // Reads until Receive returns 0 or less and echoes each chunk, so one event drains
      // everything buffered.
      int32_t n;
      while ((n = s->Receive(buf, sizeof(buf))) > 0) s->Send(buf, n);
    };
    // The greeting is sent on connect, before the client has sent anything.
    if (GreetingBytes > 0) c->SendStr(std::string(GreetingBytes, 'x'));
  };
  Server.StartListen();
  // A failed ASSERT here only returns from this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test.
  ASSERT_TRUE(Server.IsListening());
}

TEST(SocketPoolTest, WorkerCountIsAtLeastOneAndWorkersAreNumberedFromOne) {
  // Zero and negative requests are both raised to one worker. Names append " #" and a one-based
  // index.
  for (int32_t requested : {0, -3}) {
    TThreadedSocketPool pool(requested, "Socket Pool Test", TThreadPriority::tpNormal);
    ASSERT_EQ(pool.WorkerCount(), 1u);
    EXPECT_EQ(pool.Worker(0).DebugName(), "Socket Pool Test #1");
  }
  TThreadedSocketPool pool(3, "P", TThreadPriority::tpNormal);
  ASSERT_EQ(pool.WorkerCount(), 3u);
  EXPECT_EQ(pool.Worker(2).DebugName(), "P #3");
}

TEST(SocketPoolTest, LeastLoadedChoiceTakesTheEarliestOfTheSmallest) {
  // Empty input gives -1, and ties go to the lowest index: {2,1,1} gives 1, and {0,0} gives 0.
  EXPECT_EQ(LeastLoadedIndex({}), -1);
  EXPECT_EQ(LeastLoadedIndex({2, 1, 1}), 1);
  EXPECT_EQ(LeastLoadedIndex({0, 0}), 0);
  EXPECT_EQ(LeastLoadedIndex({3, 2, 0}), 2);

  TThreadedSocketPool pool(2, "P", TThreadPriority::tpNormal);
  // With two empty workers, a goes to worker 0. b then goes to worker 1, since worker 0 holds one
  // socket. c goes to worker 0 again, as the earliest of two workers with one socket each.
  TRawSocket* a = pool.GetSocket();
  TRawSocket* b = pool.GetSocket();
  TRawSocket* c = pool.GetSocket();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Worker, &pool.Worker(0));
  EXPECT_EQ(b->Worker, &pool.Worker(1));
  EXPECT_EQ(c->Worker, &pool.Worker(0));
  EXPECT_EQ(pool.Worker(0).SocketCount(), 2);
  // DestroySocket takes the pointer by reference, nulls it, and lowers the worker's count.
  pool.DestroySocket(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(pool.Worker(0).SocketCount(), 1);
  pool.DestroySocket(b);
  pool.DestroySocket(c);
}

TEST(SocketPoolTest, AStaleSocketIsIgnoredAndLeavesTheCountAlone) {
  TThreadedSocketPool pool(1, "P", TThreadPriority::tpNormal);
  TRawSocket* socket = pool.GetSocket();
  // A copy kept only to pass the freed address back into the pool; the test never dereferences it.
  TRawSocket* stale = socket;
  pool.DestroySocket(socket);
  EXPECT_EQ(pool.Worker(0).SocketCount(), 0);
  EXPECT_FALSE(pool.Worker(0).IsLive(stale));
  // Neither call touches the freed socket, and the destroy returns.
  pool.ConnectSocket(stale);
  pool.DisconnectSocket(stale, true);
  TRawSocket* again = stale;
  pool.Worker(0).DestroySocket(again);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(pool.Worker(0).SocketCount(), 0);

  // A socket without a worker is ignored by every pool operation.
  TRawSocket privateSocket(TMessageLoop::Current());
  TRawSocket* p = &privateSocket;
  pool.ConnectSocket(p);
  pool.DestroySocket(p);
  EXPECT_EQ(p, &privateSocket);
}

TEST(SocketPoolTest, APooledSocketFiresItsEventsOnItsWorkerThread) {
  TMessageLoop& loop = TMessageLoop::Current();
  TSocketServer server;
  ASSERT_NO_FATAL_FAILURE(StartPoolEchoPeer(server));

  TThreadedSocketPool pool(1, "P", TThreadPriority::tpNormal);
  std::thread::id workerThread;
  // Send runs the lambda on the worker's loop and waits, so workerThread is set before the socket
  // connects.
  pool.Worker(0).Loop().Send([&] { workerThread = std::this_thread::get_id(); });
  {
    // Scoped so that its destruction, before the final check, removes its raw socket from the
    // worker.
    TTCPSocket socket(&pool);
    socket.Addr = "127.0.0.1";
    socket.Port = std::to_string(server.ListeningPort());
    std::atomic<bool> connected{false};
    std::atomic<bool> echoed{false};
    std::atomic<bool> onWorker{true};
    socket.OnSessionConnected = [&](TBaseSocket* s, uint16_t e) {
      // onWorker stays true only if every event ran on the worker thread.
      onWorker = onWorker && std::this_thread::get_id() == workerThread;
      if (e == 0) s->SendStr("ping");
      connected = true;
    };
    socket.OnDataAvailable = [&](TBaseSocket* s, uint16_t) {
      onWorker = onWorker && std::this_thread::get_id() == workerThread;
      char buf[16];
      if (s->Receive(buf, sizeof(buf)) == 4 && std::memcmp(buf, "ping", 4) == 0) echoed = true;
    };
    ASSERT_TRUE(socket.Connect());
    EXPECT_EQ(pool.Worker(0).SocketCount(), 1);
    // The test thread's loop must be pumped so that the echo peer, which lives there, can accept
    // and answer.
    ASSERT_TRUE(loop.RunUntil([&] { return echoed.load(); }, 10000));
    EXPECT_TRUE(onWorker);
  }
  EXPECT_EQ(pool.Worker(0).SocketCount(), 0);
}

// The facade's handlers run on the worker and use the facade: freeing it waits for a handler that is
// running, and the socket stays the facade's until then.
TEST(SocketPoolTest, FreeingAPooledSocketWhileItsEventsFlowWaitsForTheRunningHandler) {
  TMessageLoop& loop = TMessageLoop::Current();
  TSocketServer server;
  // The peer keeps the socket busy: a greeting large enough to arrive in many pieces, and back comes
  // everything the socket sends.
  ASSERT_NO_FATAL_FAILURE(StartPoolEchoPeer(server, 1 << 20));

  TThreadedSocketPool pool(1, "P", TThreadPriority::tpNormal);
  testkit::TWaitSignal signal;
  bool inHandler = false;  // guarded by signal
  bool freeing = false;    // guarded by signal
  std::atomic<bool> socketGoneInHandler{false};
  auto socket = std::make_unique<TTCPSocket>(&pool);
  socket->Addr = "127.0.0.1";
  socket->Port = std::to_string(server.ListeningPort());
  socket->OnDataAvailable = [&](TBaseSocket* s, uint16_t) {
    // Only the first call blocks. It sets inHandler and then waits for freeing, so the owner
    // begins freeing the facade while this handler is mid-run.
    const bool first = signal.Locked([&] { return !inHandler; });
    if (first) {
      signal.Notify([&] { inHandler = true; });
      // Held until the owner has started to free the facade.
      EXPECT_TRUE(testkit::WaitUntil(signal, [&] { return freeing; }, testkit::WaitDeadline, "the facade being freed"));
    }
    // Socket() would be null here if the facade had dropped its raw socket before this handler
    // returned.
    if (s->Socket() == nullptr) socketGoneInHandler = true;
    char buf[4096];
    int32_t n;
    while ((n = s->Receive(buf, sizeof(buf))) > 0) s->Send(buf, n);
  };
  ASSERT_TRUE(socket->Connect());
  // Waits until the handler is running on the worker before freeing starts.
  ASSERT_TRUE(loop.RunUntil([&] { return signal.Locked([&] { return inHandler; }); }, 10000));
  // freeing is set just before reset, so the handler resumes while the destructor begins, and it
  // goes on using s through Receive and Send.
  signal.Notify([&] { freeing = true; });
  socket.reset();
  // The handler's flag is only final once reset has returned, because the destructor waits for the
  // handler.
  EXPECT_FALSE(socketGoneInHandler) << "a running handler lost the facade's socket under it";
  EXPECT_EQ(pool.Worker(0).SocketCount(), 0);
}

TEST(SocketPoolTest, StartUpCreatesTheSchedulerAndBothPools) {
  // Clears the global initialization and finalization lists, so the single entry in each comes
  // from RegisterSocketStartup alone.
  ResetLibraryListsForTests();
  RegisterSocketStartup();
  ASSERT_EQ(LibraryInitializationList().size(), 1u);
  ASSERT_EQ(LibraryFinalizationList().size(), 1u);
  InitializeSocketPools();
  ASSERT_NE(SocketThreadScheduler(), nullptr);
  EXPECT_EQ(SocketThreadScheduler()->ThreadCount(), 2);
  EXPECT_EQ(SocketThreadScheduler()->ThreadDebugName(), "Socket Thread");
  // Creating the scheduler starts none of its threads.
  EXPECT_EQ(SocketThreadScheduler()->StartedThreads(), 0u);
  ASSERT_NE(TCPSocketPool(), nullptr);
  ASSERT_NE(UDPSocketPool(), nullptr);
  EXPECT_EQ(TCPSocketPool()->Worker(0).DebugName(), "Socket Pool TCP #1");
  EXPECT_EQ(UDPSocketPool()->Worker(0).DebugName(), "Socket Pool UDP #1");
  // This matches the PoolThreadPriority default checked in TCPIPConfigTest.
  EXPECT_EQ(TCPSocketPool()->Worker(0).Priority(), TThreadPriority::tpTimeCritical);
  // Finalizing nulls all three globals. The lists are reset again so later tests start from empty
  // lists.
  FinalizeSocketPools();
  EXPECT_EQ(SocketThreadScheduler(), nullptr);
  EXPECT_EQ(TCPSocketPool(), nullptr);
  EXPECT_EQ(UDPSocketPool(), nullptr);
  ResetLibraryListsForTests();
}

}  // namespace
}  // namespace roamlens
