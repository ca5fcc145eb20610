#include "USocketThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ULibrary.h"
#include "UMessageLoop.h"
#include "UScriptedServer.h"
#include "USocketPool.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using looptest::TScriptedServer;
using looptest::TServerConnection;
using testkit::TWaitCount;
using testkit::TWaitSignal;
using testkit::WaitDeadline;
using testkit::WaitUntil;

// Records a socket thread's events in order: C<code>, D<code>, A (data), E (error); each one wakes
// the test waiting for it.
struct TEventLog {
  TWaitSignal Logged;
  std::vector<std::string> Events;  // guarded by Logged

  void Add(std::string Event) {
    Logged.Notify([&] { Events.push_back(std::move(Event)); });
  }
  std::string Joined() {
    return Logged.Locked([&] {
      std::string out;
      for (const auto& e : Events) out += (out.empty() ? "" : " ") + e;
      return out;
    });
  }
  size_t Count(const std::string& Prefix) {
    return Logged.Locked([&] { return CountLocked(Prefix); });
  }
  // Sleeps until Prefix has been logged Times times (or more: Joined tells).
  bool Reach(const std::string& Prefix, size_t Times, std::string_view Message,
             const std::source_location Where = std::source_location::current()) {
    return WaitUntil(Logged, [&] { return CountLocked(Prefix) >= Times; }, WaitDeadline, Message, Where);
  }
  size_t CountLocked(const std::string& Prefix) const {
    size_t n = 0;
    for (const auto& e : Events) n += e.rfind(Prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  void Hook(TTCPSocketThread& T, bool LogData = true) {
    T.OnConnect = [this](TTCPSocketThread*, uint16_t e) { Add("C" + std::to_string(e)); };
    T.OnDisconnect = [this](TTCPSocketThread*, uint16_t e) { Add("D" + std::to_string(e)); };
    if (LogData) T.OnDataAvailable = [this](TTCPSocketThread*, uint16_t) { Add("A"); };
    T.OnError = [this](TTCPSocketThread*) { Add("E"); };
  }
};

class SocketThreadTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!SocketThreadScheduler()) InitializeSocketPools();
  }
  static int32_t PoolSockets() { return TCPSocketPool()->Worker(0).SocketCount(); }
  static void Aim(TTCPSocketThread& T, const TScriptedServer& Server) {
    T.SetAddress("127.0.0.1");
    T.SetPort(Server.Port());
  }
};

TEST_F(SocketThreadTest, ConnectingTwiceMakesOneSocketAndAPeerCloseDisconnectsOnce) {
  TScriptedServer server;
  server.Serve(1, [](int, TServerConnection& c) { (void)c.ReadSome(); });  // closes after the first bytes
  const int32_t before = PoolSockets();
  TEventLog log;
  TTCPSocketThread t;
  log.Hook(t);
  Aim(t, server);
  t.Connect();
  t.Connect();
  ASSERT_TRUE(log.Reach("C", 1, "the connect event"));
  EXPECT_TRUE(t.IsConnected());
  EXPECT_EQ(PoolSockets(), before + 1);
  EXPECT_EQ(t.SendStr("bye"), 3);
  // The close queues "closed" and then "disconnect"; only the first reaches the owner.
  ASSERT_TRUE(log.Reach("D", 1, "the disconnect event"));
  // The "disconnect" behind it reaches no one by design: only the queue and the pool show it ran.
  ASSERT_TRUE(WaitUntil([&] { return t.PendingEvents() == 0 && PoolSockets() == before; }, WaitDeadline,
                        "no queued event and the socket back in the pool"));
  EXPECT_EQ(log.Joined(), "C0 D0");
  EXPECT_FALSE(t.IsConnected());
  EXPECT_EQ(t.SendStr("late"), 0);
  EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(SocketThreadTest, ReconnectDisconnectsThenConnectsANewSocket) {
  TScriptedServer server;
  // The server's side tells when it has taken each connection on and when the client closed it.
  TWaitCount accepted, closed;
  server.Serve(2, [&](int, TServerConnection& c) {
    accepted.Add();
    c.WaitClose();
    closed.Add();
  });
  TEventLog log;
  TTCPSocketThread t;
  log.Hook(t);
  Aim(t, server);
  t.Connect();
  ASSERT_TRUE(log.Reach("C", 1, "the first connect"));
  t.Reconnect();
  ASSERT_TRUE(log.Reach("C", 2, "the reconnect's connect"));
  ASSERT_TRUE(accepted.Reach(2, "a second accept"));
  EXPECT_EQ(closed.Value(), 1);
  EXPECT_EQ(log.Joined(), "C0 D0 C0");
  t.Disconnect();
  ASSERT_TRUE(log.Reach("D", 2, "the second disconnect"));
  // The socket is let go before it is closed: once the server sees the close it is gone.
  ASSERT_TRUE(closed.Reach(2, "the second connection closed"));
  EXPECT_FALSE(t.IsConnected());
  EXPECT_EQ(log.Joined(), "C0 D0 C0 D0");
}

TEST_F(SocketThreadTest, BufferedModeHandsOutWhatArrivedPiecewise) {
  TScriptedServer server;
  server.Serve(1, [](int, TServerConnection& c) {
    c.Write("0123456789abcdefghijklmno");  // 25 bytes
    c.WaitClose();
  });
  TEventLog log;
  TTCPSocketThread t;
  log.Hook(t);
  t.SetBufferedMode(true);
  Aim(t, server);
  t.Connect();
  TBuffer all;
  char first[10];
  ASSERT_TRUE(log.Reach("A", 1, "the first data event"));
  ASSERT_EQ(t.Receive(first, 10), 10);
  EXPECT_EQ(std::string(first, 10), "0123456789");
  // What arrives is buffered before its data event: after each event the buffer holds all so far.
  ASSERT_TRUE(WaitUntil(log.Logged, [&] {
    t.Receive(all);
    return all.Size() >= 15;
  }, WaitDeadline, "the other 15 buffered bytes"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all.Data()), all.Size()), "abcdefghijklmno");
  EXPECT_EQ(t.Receive(first, 10), 0);
}

TEST_F(SocketThreadTest, AnUnbufferedReceiveReadsOnTheSocketsOwnThread) {
  TScriptedServer server;
  server.Serve(1, [](int, TServerConnection& c) {
    const std::string got = c.ReadSome();
    c.Write("echo:" + got);
    c.WaitClose();
  });
  TEventLog log;
  TWaitSignal arrived;
  std::string received;  // guarded by arrived
  TTCPSocketThread t;
  log.Hook(t, false);
  t.OnConnect = [&](TTCPSocketThread* s, uint16_t) { s->SendStr("ping"); };
  // The handler runs on a scheduler thread; the read itself is carried to the pool worker.
  t.OnDataAvailable = [&](TTCPSocketThread* s, uint16_t) {
    TBuffer b;
    s->Receive(b);
    arrived.Notify([&] { received.append(reinterpret_cast<const char*>(b.Data()), b.Size()); });
  };
  Aim(t, server);
  t.Connect();
  ASSERT_TRUE(WaitUntil(arrived, [&] { return received == "echo:ping"; }, WaitDeadline,
                        "the echo read on the socket's thread"));
}

// Mended: without a socket from the pool the connect was dropped and the owner never heard back.
TEST_F(SocketThreadTest, AConnectWithoutAPoolSocketIsReportedAsAFailedConnect) {
  // A worker whose loop has ended can make no socket.
  ASSERT_EQ(TCPSocketPool()->WorkerCount(), 1u);
  TWaitCount quit;
  TCPSocketPool()->Worker(0).Loop().Post([&quit] {
    TMessageLoop::Current().Quit();
    quit.Add();
  });
  ASSERT_TRUE(quit.Reach(1, "the pool worker's loop told to end"));
  ASSERT_EQ(TCPSocketPool()->GetSocket(), nullptr);
  {
    TEventLog log;
    TTCPSocketThread t;
    log.Hook(t);
    t.SetAddress("127.0.0.1");
    t.SetPort(9);
    t.Connect();
    ASSERT_TRUE(log.Reach("C", 1, "the failed connect reported"));
    t.Connect();
    ASSERT_TRUE(log.Reach("C", 2, "the second failed connect reported"));
    EXPECT_EQ(log.Joined(), "C10055 C10055");
    EXPECT_FALSE(t.IsConnected());
  }
  // Fresh pools for whatever runs next in this process.
  FinalizeSocketPools();
  InitializeSocketPools();
}

TEST_F(SocketThreadTest, DestroyingWhileEventsFlowIsClean) {
  std::atomic<bool> stop{false};
  TScriptedServer server;
  server.Serve(2, [&](int, TServerConnection& c) {
    const std::string piece(1024, 'x');
    while (!stop && c.Write(piece)) {
    }
  });
  const int32_t before = PoolSockets();
  {
    // Freed from another thread while its handler reads (on the socket's thread) what keeps arriving.
    TWaitSignal arrived;
    int events = 0;  // guarded by arrived
    auto t = std::make_unique<TTCPSocketThread>();
    t->OnDataAvailable = [&](TTCPSocketThread* s, uint16_t) {
      // As much as one read of the socket brings, so the flow neither stalls nor piles up.
      std::vector<uint8_t> piece(TTCPSocketThread::ReceiveChunk);
      s->Receive(piece.data(), static_cast<int32_t>(piece.size()));
      arrived.Notify([&] { ++events; });
    };
    Aim(*t, server);
    t->Connect();
    ASSERT_TRUE(WaitUntil(arrived, [&] { return events > 20; }, WaitDeadline, "more than 20 data events"));
    t.reset();  // with events queued and arriving; no handler runs once this returns
    EXPECT_EQ(PoolSockets(), before);
  }
  // Freed from its own handler: its socket goes at once, and no step of it runs afterwards.
  struct TOwnRelease {
    TWaitSignal Done;
    int Calls = 0;             // guarded by Done
    bool Freed = false;        // guarded by Done
    int32_t SocketsAfter = 0;  // guarded by Done
    std::unique_ptr<TTCPSocketThread> Own;
  } state;
  state.Own = std::make_unique<TTCPSocketThread>();
  TTCPSocketThread* const own = state.Own.get();
  own->SetBufferedMode(true);
  own->OnDataAvailable = [&state, own](TTCPSocketThread* s, uint16_t) {
    // The closure goes with the facade: what follows the release uses only this frame.
    TOwnRelease& st = state;
    std::unique_ptr<TTCPSocketThread> doomed;
    st.Done.Locked([&] {
      if (++st.Calls == 1) doomed = std::move(st.Own);
    });
    if (!doomed) return;
    EXPECT_EQ(s, own);
    doomed.reset();
    const int32_t sockets = PoolSockets();
    st.Done.Notify([&] {
      st.Freed = true;
      st.SocketsAfter = sockets;
    });
  };
  Aim(*own, server);
  own->Connect();
  ASSERT_TRUE(WaitUntil(state.Done, [&] { return state.Freed; }, WaitDeadline,
                        "the socket thread freed from its own handler"));
  state.Done.Locked([&] {
    EXPECT_EQ(state.SocketsAfter, before);
    EXPECT_EQ(state.Calls, 1);
  });
  stop = true;
}

TEST_F(SocketThreadTest, TheUDPStepHandsOverEveryWaitingDatagram) {
  TWaitSignal arrived;  // outlives the socket thread, whose last step may still report
  std::vector<std::string> got;  // guarded by arrived
  TUDPSocketThread t;
  // Set before the socket listens: a datagram may ask for a step at once.
  t.OnDataReceived = [&](TUDPSocketThread*, const uint8_t* d, int32_t n) {
    arrived.Notify([&] { got.emplace_back(reinterpret_cast<const char*>(d), static_cast<size_t>(n)); });
  };
  t.Socket = UDPSocketPool()->GetSocket();
  ASSERT_NE(t.Socket, nullptr);
  t.Socket->Proto = "udp";
  t.Socket->Addr = "127.0.0.1";
  t.Socket->Port = "0";
  // What arrives asks for a step; the step reads on the socket's thread.
  t.Socket->OnDataAvailable = [&t](TRawSocket*, uint16_t) { t.Work(); };
  UDPSocketPool()->ListenSocket(t.Socket, true);
  uint16_t port = 0;
  t.Socket->Worker->Run(t.Socket, [&](TRawSocket& s) { port = s.LocalPortNumber(); }, true);
  ASSERT_NE(port, 0);
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  for (const char* d : {"one", "two"}) ::sendto(fd, d, strlen(d), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  ::close(fd);
  ASSERT_TRUE(WaitUntil(arrived, [&] { return got.size() == 2; }, WaitDeadline, "both datagrams handed over"));
  arrived.Locked([&] { EXPECT_EQ(got, (std::vector<std::string>{"one", "two"})); });
}

TEST(PortListTest, RangesAndRefusals) {
  struct TRow {
    int32_t Initial, Final;
    int32_t Count;  // -1: refused
  };
  const TRow rows[] = {{3000, 5000, 2001}, {0, 1, 2}, {5000, 5000, -1}, {5001, 5000, -1}, {-2, 2, 5}};
  for (const TRow& row : rows) {
    if (row.Count < 0) {
      try {
        TPortList list(row.Initial, row.Final);
        ADD_FAILURE() << row.Initial << ".." << row.Final << " accepted";
      } catch (const EPortList& e) {
        EXPECT_STREQ(e.what(), "Final port must be higher than initial");
      }
      continue;
    }
    TPortList list(row.Initial, row.Final);
    EXPECT_EQ(list.Count(), row.Count);
    EXPECT_EQ(list.FreeCount(), row.Count);
    EXPECT_EQ(list.Initial(), row.Initial);
    EXPECT_EQ(list.Final(), row.Final);
    EXPECT_FALSE(list.InUse(row.Initial));
    EXPECT_FALSE(list.InUse(row.Final + 1));
  }
}

TEST(PortListTest, ThePoolsCoverTheConfiguredRangesUDPFirst) {
  ResetLibraryListsForTests();
  RegisterPortPoolsStartup();
  EXPECT_EQ(LibraryInitializationList(), std::vector<TLibraryProcedure>{InitializePortPools});
  EXPECT_EQ(LibraryFinalizationList(), std::vector<TLibraryProcedure>{FinalizePortPools});
  EXPECT_EQ(UDPPortPool(), nullptr);
  CallLibraryInitializationProcedures();
  ASSERT_NE(UDPPortPool(), nullptr);
  ASSERT_NE(TCPPortPool(), nullptr);
  for (TPortPool* pool : {static_cast<TPortPool*>(UDPPortPool()), static_cast<TPortPool*>(TCPPortPool())}) {
    EXPECT_EQ(pool->InitialPort(), 3000);
    EXPECT_EQ(pool->FinalPort(), 5000);
    EXPECT_EQ(pool->NextPort(), 3000);
    EXPECT_EQ(pool->FreeCount(), 2001);
  }
  FinalizePortPools();
  EXPECT_EQ(UDPPortPool(), nullptr);
  EXPECT_EQ(TCPPortPool(), nullptr);
  ResetLibraryListsForTests();
}

}  // namespace
}  // namespace roamlens
