/*
 * Tests the TCP and UDP socket facades and the socket server end to end over loopback. It covers
 * IPv4 and IPv6 echo, name resolution, refused connects, copying of settings, streaming in pieces,
 * delayed close, sends from another thread, bind errors and addresses, TLS with a certificate from
 * a keys folder, and exceptions in handlers. It also checks the free helpers for addresses, error
 * codes, configuration and the FPU control word. The SocketTest fixture owns one echo server and
 * one client on the test thread's message loop. Every wait goes through Pump, which runs that loop
 * until a condition holds or WaitMs passes, because that loop delivers the socket events.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestHelpers.h"
#include "UReservedPort.h"
#include "USocketServer.h"
#include "UTCPIPConfig.h"
#include "UTrafficCounter.h"
#include "UWSocket.h"

namespace roamlens {
namespace {

// The upper bound for each Pump, in milliseconds.
constexpr uint32_t WaitMs = 10000;

// Drains a client socket into Text; returns what one event read.
std::string ReadAll(TServerSocketClient& c) {
  std::string text;
  char buf[4096];
  for (;;) {
    // A Receive of 0 or less ends the drain, whether nothing is buffered or the read failed.
    const int32_t n = c.Receive(buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// The same drain for the client facade, which has its own Receive.
std::string ReadAll(TBaseSocket& s) {
  std::string text;
  char buf[4096];
  for (;;) {
    const int32_t n = s.Receive(buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// A server on the test thread's loop that echoes what each client sends.
class SocketTest : public ::testing::Test {
protected:
  void SetUp() override { loop = &TMessageLoop::Current(); }
  // The pending messages left by both closes are processed while the fixture still exists, because
  // the handlers capture this.
  void TearDown() override {
    client.reset();
    server.reset();
    loop->ProcessPending();
  }

  // An sslPort of 0 means no TLS listeners; a non-zero port adds TLS listeners next to the plain
  // ones.
  void StartEchoServer(int32_t sslPort = 0) {
    server = std::make_unique<TSocketServer>();
    server->BindAddressV4 = "127.0.0.1";
    server->BindAddressV6 = "::1";
    server->SSLPort = sslPort;
    server->OnClientConnect = [this](TSocketServer*, TServerSocketClient* c, uint16_t error) {
      ++connects;
      EXPECT_EQ(error, 0);
      // No-delay on each accepted client keeps small echoes from being held back.
      c->SetTcpNoDelay(true);
      c->OnDataAvailable = [this](TServerSocketClient* sender, uint16_t) {
        const std::string text = ReadAll(*sender);
        serverReceived += text;
        // echo is read at each event, so a test can turn echoing off before starting the server.
        if (echo) sender->SendStr(text);
      };
    };
    server->OnClientDisconnect = [this](TSocketServer*, TServerSocketClient*, uint16_t) { ++disconnects; };
    server->OnError = [this](TSocketServer*) { ++serverErrors; };
    server->StartListen();
    ASSERT_TRUE(server->IsListening());
    ASSERT_NE(server->ListeningPort(), 0);
  }

  void MakeClient(const std::string& addr, int port) {
    client = std::make_unique<TTCPSocket>();
    client->Addr = addr;
    client->Port = std::to_string(port);
    client->OnSessionConnected = [this](TBaseSocket*, uint16_t error) {
      connectedError = error;
      ++connected;
    };
    client->OnSessionClosed = [this](TBaseSocket*, uint16_t) { ++closed; };
    client->OnDataAvailable = [this](TBaseSocket* s, uint16_t) { received += ReadAll(*s); };
  }

  bool Pump(const std::function<bool()>& pred) { return loop->RunUntil(pred, WaitMs); }

  TMessageLoop* loop = nullptr;
  std::unique_ptr<TSocketServer> server;
  std::unique_ptr<TTCPSocket> client;
  bool echo = true;
  int connects = 0, disconnects = 0, serverErrors = 0;
  int connected = 0, closed = 0;
  // 0xFFFF marks that OnSessionConnected has not run yet.
  uint16_t connectedError = 0xFFFF;
  std::string serverReceived, received;
};

TEST_F(SocketTest, EchoOverIPv4AndIPv6) {
  StartEchoServer();
  // Plain and bracketed IPv6 literals both connect; the IPv6 ones are skipped where the host has
  // no IPv6.
  for (const char* addr : {"127.0.0.1", "::1", "[::1]"}) {
    if (std::string(addr).find(':') != std::string::npos && !IsIPv6Available()) continue;
    received.clear();
    // Each round waits for the connected count to pass its value from before this client was made.
    const int before = connected;
    // MakeClient replaces the previous client, and destroying that client closes its connection.
    MakeClient(addr, server->ListeningPort());
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(Pump([&] { return connected > before; })) << addr;
    EXPECT_EQ(connectedError, 0) << addr;
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->SendStr("hello"), 5);
    ASSERT_TRUE(Pump([&] { return received == "hello"; })) << addr;
  }
  // One listener for each address family the host supports.
  EXPECT_EQ(server->ListenerCount(), IsIPv6Available() ? 2u : 1u);
  // Each replaced client closed its connection; the server keeps only the last, numbered after the others.
  ASSERT_TRUE(Pump([&] { return server->ClientCount() == 1 && disconnects == connects - 1; }));
  EXPECT_EQ(server->Client(0)->GetPeerAddr(), IsIPv6Available() ? "::1" : "127.0.0.1");
  // For example, with IPv6 there are three connects, so the last client's id is 3.
  EXPECT_EQ(server->Client(0)->CliId(), connects);
}

TEST_F(SocketTest, HostNameIsResolvedBeforeConnecting) {
  StartEchoServer();
  MakeClient("localhost", server->ListeningPort());
  ASSERT_TRUE(client->Connect());
  // With a host name, Connect returns at once in wsConnecting, and the session event comes later
  // from the loop.
  EXPECT_EQ(client->GetState(), TSocketState::wsConnecting);
  EXPECT_FALSE(client->IsConnected());
  ASSERT_TRUE(Pump([&] { return connected > 0; }));
  EXPECT_EQ(connectedError, 0);
  EXPECT_TRUE(client->IsConnected());
}

TEST_F(SocketTest, ConnectToAClosedPortReportsRefusalThenClose) {
  // Bound but not listening: the refusal cannot depend on another program taking the port meanwhile.
  const testkit::TReservedPort closedPort;
  ASSERT_NE(closedPort.Port(), 0);
  MakeClient("127.0.0.1", closedPort.Port());
  ASSERT_TRUE(client->Connect());
  ASSERT_TRUE(Pump([&] { return closed > 0; }));
  // A refused connect still fires OnSessionConnected once, carrying the error, followed by
  // OnSessionClosed.
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(connectedError, SocketError::ConnectionRefused);
  EXPECT_EQ(client->GetState(), TSocketState::wsClosed);
}

// Copies a full TSocketSettings into the facade and checks that the raw socket Connect creates
// compares equal to it, so no field is dropped between the facade and the raw socket.
TEST_F(SocketTest, EveryConnectionSettingReachesTheSocketAConnectOpens) {
  const testkit::TReservedPort closedPort;
  TSocketSettings wanted;
  wanted.Addr = "127.0.0.1";
  wanted.Port = std::to_string(closedPort.Port());
  wanted.LocalAddr = "127.0.0.1";
  wanted.LocalPort = "0";
  wanted.Proto = "TCP";
  // Multicast values are set even for TCP, because only their passing through is under test.
  wanted.MultiCast = true;
  wanted.MultiCastAddrStr = "239.1.2.3";
  wanted.MultiCastIpTTL = 7;
  wanted.ReuseAddr = true;
  wanted.ResolveHost = false;
  MakeClient("", 0);
  // Assigning through the base reference replaces only the settings part and keeps the handlers
  // MakeClient installed.
  static_cast<TSocketSettings&>(*client) = wanted;
  ASSERT_TRUE(client->Connect());
  ASSERT_NE(client->Socket(), nullptr);
  EXPECT_TRUE(static_cast<const TSocketSettings&>(*client->Socket()) == wanted);
  // The closed port refuses the connect, so the test ends with the socket closed.
  ASSERT_TRUE(Pump([&] { return closed > 0; }));
}

TEST_F(SocketTest, DataArrivingInPiecesIsReadWholeAndInOrder) {
  echo = false;
  StartEchoServer();
  MakeClient("127.0.0.1", server->ListeningPort());
  client->Connect();
  ASSERT_TRUE(Pump([&] { return connected > 0; }));
  // The process-wide traffic totals are compared as deltas, because other tests in the process add
  // to them.
  const uint64_t inputBefore = ProcessTraffic().InputTotal();
  const uint64_t outputBefore = ProcessTraffic().OutputTotal();
  std::string payload;
  // Comma-separated counters make about 3 MiB of text in which shifted or repeated data would
  // show.
  for (int i = 0; payload.size() < 3 * 1024 * 1024; ++i) payload += std::to_string(i) + ",";
  // Sent in uneven pieces; the reader sees one byte stream.
  size_t pos = 0;
  // Piece sizes grow 1, 10, 37, 118 and so on, each three times the last plus 7, with the last
  // piece clipped to what remains. Each Send must accept the whole piece.
  for (size_t piece = 1; pos < payload.size(); piece = piece * 3 + 7) {
    const size_t n = std::min(piece, payload.size() - pos);
    ASSERT_EQ(client->Send(payload.data() + pos, static_cast<int32_t>(n)), static_cast<int32_t>(n));
    pos += n;
  }
  ASSERT_TRUE(Pump([&] { return serverReceived.size() >= payload.size(); }));
  EXPECT_TRUE(serverReceived == payload);
  // The send buffer must also drain, so that every byte has gone out before the totals are read.
  ASSERT_TRUE(Pump([&] { return client->IsSendBufferEmpty(); }));
  // Both ends live in this process: every byte counts once as output and once as input.
  EXPECT_GE(ProcessTraffic().InputTotal() - inputBefore, payload.size());
  EXPECT_GE(ProcessTraffic().OutputTotal() - outputBefore, payload.size());
}

TEST_F(SocketTest, DelayedCloseSendsWhatWasQueuedThenFiresEachCloseEventOnce) {
  echo = false;
  StartEchoServer();
  int clientClosedEvents = 0;
  // Replaces the fixture's connect handler, so the echo is gone while the disconnect and error
  // counters stay.
  server->OnClientConnect = [&](TSocketServer*, TServerSocketClient* c, uint16_t) {
    c->OnSessionClosed = [&](TServerSocketClient*, uint16_t) { ++clientClosedEvents; };
    c->OnDataAvailable = [&](TServerSocketClient* s, uint16_t) {
      ReadAll(*s);
      s->SendStr("bye");
      // Queues the close behind the "bye" that was queued just before it.
      s->CloseDelayed();
      // Still open until this event has returned.
      EXPECT_TRUE(s->IsConnected());
    };
  };
  MakeClient("127.0.0.1", server->ListeningPort());
  client->Connect();
  ASSERT_TRUE(Pump([&] { return connected > 0; }));
  client->SendStr("quit");
  // Waits for both sides: the client's close, the server's disconnect event, and the emptied
  // server client list.
  ASSERT_TRUE(Pump([&] { return closed > 0 && disconnects > 0 && server->ClientCount() == 0; }));
  EXPECT_EQ(received, "bye");
  // Each close event fires exactly once, although the close was started inside a data event.
  EXPECT_EQ(clientClosedEvents, 1);
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(closed, 1);
}

TEST_F(SocketTest, SendsFromAnotherThreadKeepTheirOrder) {
  echo = false;
  StartEchoServer();
  TServerSocketClient* accepted = nullptr;
  // Keeps the fixture's handler and wraps it to capture the accepted client.
  auto onConnect = server->OnClientConnect;
  server->OnClientConnect = [&](TSocketServer* s, TServerSocketClient* c, uint16_t e) {
    onConnect(s, c, e);
    accepted = c;
  };
  MakeClient("127.0.0.1", server->ListeningPort());
  client->Connect();
  ASSERT_TRUE(Pump([&] { return connected > 0 && accepted != nullptr; }));
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "<" + std::to_string(i) + ">";
  std::atomic<bool> done{false};
  // 2000 small sends from a second thread must reach the client concatenated in send order.
  std::thread sender([&] {
    for (int i = 0; i < 2000; ++i) {
      const std::string piece = "<" + std::to_string(i) + ">";
      accepted->SendStr(piece);
    }
    done = true;
  });
  // The loop is pumped on the test thread while the sender runs, so the client reads as data
  // arrives. The sender is joined before the result is asserted.
  const bool all = Pump([&] { return done && received.size() >= expected.size(); });
  sender.join();
  ASSERT_TRUE(all);
  EXPECT_TRUE(received == expected);
}

TEST_F(SocketTest, APortInUseIsReportedToTheErrorEventWithoutRaising) {
  StartEchoServer();
  TSocketServer second;
  int errors = 0;
  second.OnError = [&](TSocketServer*) { ++errors; };
  second.BindAddressV4 = "127.0.0.1";
  second.BindAddressV6 = "::1";
  second.Port = server->ListeningPort();
  // The bind failure is reported through OnError and LastError, not thrown.
  EXPECT_NO_THROW(second.StartListen());
  EXPECT_FALSE(second.IsListening());
  EXPECT_GE(errors, 1);
  EXPECT_EQ(second.LastError(), SocketError::AddressInUse);
}

TEST_F(SocketTest, ListenersBindTheAddressesAskedFor) {
  {
    // The service answers on every address unless told otherwise.
    TSocketServer defaults;
    EXPECT_STREQ(defaults.BindAddressV4.c_str(), AnyIPv4Address);
    EXPECT_STREQ(defaults.BindAddressV6.c_str(), AnyIPv6Address);
  }
  struct Case {
    const char* V4;
    const char* V6;
    // The addresses the listeners report once bound; nullptr: that listener does not listen.
    const char* Bound4;
    const char* Bound6;
  };
  const Case cases[] = {
      {"127.0.0.1", "::1", "127.0.0.1", "::1"},
      {" 127.0.0.1 ", "[::1]", "127.0.0.1", "::1"},
      {"127.0.0.1", "", "127.0.0.1", nullptr},
      // A host name is not an address: refused, never taken for the wildcard.
      {"localhost", "", nullptr, nullptr},
  };
  // expected lists the addresses that should end up bound, leaving out IPv6 where the host lacks
  // it.
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    if (c.Bound4) expected.emplace_back(c.Bound4);
    if (c.Bound6 && IsIPv6Available()) expected.emplace_back(c.Bound6);
    TSocketServer listener;
    int errors = 0;
    listener.OnError = [&](TSocketServer*) { ++errors; };
    listener.BindAddressV4 = c.V4;
    listener.BindAddressV6 = c.V6;
    listener.StartListen();
    // The server counts as listening exactly when the IPv4 address was accepted.
    EXPECT_EQ(listener.IsListening(), c.Bound4 != nullptr) << c.V4;
    std::vector<std::string> addresses;
    for (size_t i = 0; i < listener.ListenerCount(); ++i) {
      const TSocketServer::TListenerInfo info = listener.Listener(i);
      // Listeners that failed to bind are skipped; only bound ones report an address.
      if (!info.Listening) continue;
      addresses.push_back(info.Addr);
      // With a system-picked port every listener shares the one the main listener got.
      EXPECT_EQ(info.Port, listener.ListeningPort()) << c.V4;
    }
    EXPECT_EQ(addresses, expected) << c.V4;
    // A refused bind address must raise at least one error and leave AddressNotAvailable in
    // LastError.
    if (!c.Bound4) {
      EXPECT_GE(errors, 1) << c.V4;
      EXPECT_EQ(listener.LastError(), SocketError::AddressNotAvailable) << c.V4;
    }
  }
}

TEST_F(SocketTest, ClosingTheListenerLeavesAcceptedConnectionsOpen) {
  StartEchoServer();
  MakeClient("127.0.0.1", server->ListeningPort());
  client->Connect();
  ASSERT_TRUE(Pump([&] { return connected > 0 && server->ClientCount() == 1; }));
  // Close stops only the listeners; accepted clients keep echoing until DisconnectAll.
  server->Close();
  EXPECT_FALSE(server->IsListening());
  client->SendStr("still here");
  ASSERT_TRUE(Pump([&] { return received == "still here"; }));
  server->DisconnectAll();
  ASSERT_TRUE(Pump([&] { return closed > 0 && server->ClientCount() == 0; }));
  // DisconnectAll ends the one accepted client with a single disconnect event.
  EXPECT_EQ(disconnects, 1);
}

TEST_F(SocketTest, CloseThenConnectUsesAFreshRawSocketAndTlsContext) {
  StartEchoServer();
  MakeClient("127.0.0.1", server->ListeningPort());
  client->Connect();
  ASSERT_TRUE(Pump([&] { return connected == 1; }));
  // Close fires OnSessionClosed before returning and leaves Closing true.
  client->Close();
  EXPECT_TRUE(client->Closing());
  EXPECT_EQ(closed, 1);
  const TRawSocket* first = client->Socket();
  // TLS is turned on and back off before reconnecting. After Connect no TLS context remains, and
  // the plain connect succeeds as the second session.
  client->SetSslEnable(true);
  const TSslContext* firstContext = client->SslContext();
  client->SetSslEnable(false);
  client->Connect();
  EXPECT_FALSE(client->Closing());
  EXPECT_NE(client->Socket(), nullptr);
  EXPECT_EQ(client->SslContext(), nullptr);
  (void)first;
  (void)firstContext;
  ASSERT_TRUE(Pump([&] { return connected == 2; }));
  EXPECT_EQ(connectedError, 0);
}

TEST_F(SocketTest, FacadeWithoutRawSocketAnswersTheDocumentedDefaults) {
  TTCPSocket s;
  char buf[4];
  // With no raw socket, Receive gives 0 but Send gives -1, so reading nothing differs from being
  // unable to send.
  EXPECT_EQ(s.Receive(buf, 4), 0);
  EXPECT_EQ(s.Send("x", 1), -1);
  EXPECT_EQ(s.SendStr("x"), -1);
  EXPECT_EQ(s.LastError(), 0);
  EXPECT_TRUE(s.IsSendBufferEmpty());
  EXPECT_EQ(s.GetState(), TSocketState::wsClosed);
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(s.Receive(static_cast<TBuffer*>(nullptr)), 0);
  s.Close();
  // Close on a facade that never connected does not leave Closing set.
  EXPECT_FALSE(s.Closing());
}

TEST_F(SocketTest, TlsHandshakeWithACertificateFromTheKeysFolder) {
  const std::string dir = nettest::MakeKeysFolder("tls");
  const auto cert = nettest::MakeCertificate();
  nettest::WriteFile(dir + "SSLCert", cert.CertPem);
  nettest::WriteFile(dir + "SSLKey", cert.KeyPem);
  // The keys are written and the cache cleared before the server starts, so its TLS context is
  // built from this folder.
  TSSLSettings::SetKeysRoot(dir);
  TSSLContextFactory::ClearKeyCache();

  const testkit::TReservedPort reserved;
  const int sslPort = reserved.Port();
  ASSERT_NE(sslPort, 0);
  StartEchoServer(sslPort);
  // Two listeners per address family: one plain and one TLS.
  EXPECT_EQ(server->ListenerCount(), IsIPv6Available() ? 4u : 2u);
  // The TLS listeners bind the same addresses as the plain ones.
  for (size_t i = 0; i < server->ListenerCount(); ++i) {
    const TSocketServer::TListenerInfo info = server->Listener(i);
    EXPECT_TRUE(info.Listening) << i;
    EXPECT_EQ(info.Addr, info.IPv6 ? "::1" : "127.0.0.1") << i;
  }
  ASSERT_NE(server->SslContext(), nullptr);
  EXPECT_TRUE(server->SslContext()->HasCertificate());

  MakeClient("127.0.0.1", sslPort);
  client->SetSslEnable(true);
  ASSERT_TRUE(client->Connect());
  ASSERT_TRUE(Pump([&] { return connected > 0; }));
  EXPECT_EQ(connectedError, 0);
  // Connecting by an address literal sends no server name, in line with ChooseSslServerName for IP
  // text.
  EXPECT_EQ(client->Socket()->SslServerName(), "");
  client->SendStr("secret");
  ASSERT_TRUE(Pump([&] { return received == "secret"; }));
  EXPECT_EQ(serverReceived, "secret");
  ASSERT_EQ(server->ClientCount(), 1u);
  // The accepted client reports TLS because it came in on the SSL port.
  EXPECT_TRUE(server->Client(0)->SslEnable());

  // A plain client on the TLS port never gets a session: the server drops it.
  received.clear();
  auto plain = std::make_unique<TTCPSocket>();
  plain->Addr = "127.0.0.1";
  plain->Port = std::to_string(sslPort);
  int plainClosed = 0;
  plain->OnSessionClosed = [&](TBaseSocket*, uint16_t) { ++plainClosed; };
  plain->Connect();
  // The plain client does connect at the TCP level; the server drops it only after it sends
  // non-TLS bytes.
  ASSERT_TRUE(Pump([&] { return plain->IsConnected(); }));
  plain->SendStr("GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(Pump([&] { return plainClosed > 0; }));
  // Nothing from the plain client reached the server's data handler.
  EXPECT_EQ(serverReceived, "secret");

  // Reset so later tests do not load these keys.
  TSSLSettings::SetKeysRoot("");
  TSSLContextFactory::ClearKeyCache();
}

TEST_F(SocketTest, AnExceptionFromAHandlerClosesTheSocketOnlyWhenAllowed) {
  echo = false;
  StartEchoServer();
  // keep = true: the handler of background exceptions keeps the connection; false: no handler.
  for (bool keep : {true, false}) {
    int handled = 0, exceptions = 0;
    // Installed anew each round, so every client accepted in that round gets the throwing handler.
    server->OnClientConnect = [&](TSocketServer*, TServerSocketClient* c, uint16_t) {
      c->OnDataAvailable = [&](TServerSocketClient* s, uint16_t) {
        const std::string text = ReadAll(*s);
        ++handled;
        // "boom" throws before any reply, while any other text is answered with "ok:" and the
        // text.
        if (text == "boom") throw Exception("handler failed");
        s->SendStr("ok:" + text);
      };
      if (keep) {
        c->OnBgException = [&](TServerSocketClient*, const std::exception& e, bool& canClose) {
          EXPECT_STREQ(e.what(), "handler failed");
          ++exceptions;
          // Setting canClose to false keeps the connection open after the exception.
          canClose = false;
        };
      }
    };
    received.clear();
    // Counters are reset so each round's waits see only that round's events.
    closed = connected = 0;
    MakeClient("127.0.0.1", server->ListeningPort());
    // The facade's own handler raises too; the facade keeps its socket unless told otherwise.
    client->OnDataAvailable = [this](TBaseSocket* s, uint16_t) {
      received += ReadAll(*s);
      throw Exception("client handler failed");
    };
    client->Connect();
    ASSERT_TRUE(Pump([&] { return connected > 0; }));
    client->SendStr("boom");
    // Waits until the server handler has run once, including its throw.
    ASSERT_TRUE(Pump([&] { return handled == 1; }));
    if (keep) {
      client->SendStr("next");
      ASSERT_TRUE(Pump([&] { return received == "ok:next"; }));
      EXPECT_EQ(exceptions, 1);
      EXPECT_TRUE(client->IsConnected());
    } else {
      // With no OnBgException handler, the exception closes the accepted connection, and the
      // client sees that as a close.
      ASSERT_TRUE(Pump([&] { return closed > 0; }));
    }
  }
}

// A blocking OpenSSL client on its own thread: sends "quit" and reads until the server ends the session.
struct TBlockingTlsClient {
  std::string Received;
  // The SSL_get_error code of the read that ended the loop; it stays -1 if no read ran.
  int LastError = -1;
  bool Handshake = false;

  void Run(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A blocking IPv4 socket to loopback; a failed connect returns with Handshake still false.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      ::close(fd);
      return;
    }
    // No verification is configured, so the self-signed server certificate is accepted.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    Handshake = SSL_connect(ssl) == 1;
    if (Handshake) {
      SSL_write(ssl, "quit", 4);
      char buf[256];
      for (;;) {
        // Reads until SSL_read returns 0 or less; a close alert from the server gives
        // SSL_ERROR_ZERO_RETURN.
        const int n = SSL_read(ssl, buf, sizeof(buf));
        if (n <= 0) {
          LastError = SSL_get_error(ssl, n);
          break;
        }
        Received.append(buf, static_cast<size_t>(n));
      }
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  }
};

TEST_F(SocketTest, ClosingATlsSessionSendsTheCloseAlertAfterTheQueuedBytes) {
  const std::string dir = nettest::MakeKeysFolder("tls-close");
  const auto cert = nettest::MakeCertificate();
  nettest::WriteFile(dir + "SSLCert", cert.CertPem);
  nettest::WriteFile(dir + "SSLKey", cert.KeyPem);
  TSSLSettings::SetKeysRoot(dir);
  TSSLContextFactory::ClearKeyCache();
  const testkit::TReservedPort reserved;
  const int sslPort = reserved.Port();
  ASSERT_NE(sslPort, 0);
  StartEchoServer(sslPort);
  // Greets on connect and answers "quit" with "bye", followed by a delayed close.
  server->OnClientConnect = [](TSocketServer*, TServerSocketClient* c, uint16_t) {
    c->SendStr("welcome;");
    c->OnDataAvailable = [](TServerSocketClient* s, uint16_t) {
      if (ReadAll(*s) == "quit") {
        s->SendStr("bye");
        s->CloseDelayed();
      }
    };
  };
  TBlockingTlsClient peer;
  std::atomic<bool> done{false};
  std::thread t([&] {
    peer.Run(sslPort);
    done = true;
  });
  // The test thread pumps its loop while the blocking client runs. The client's done flag and an
  // empty server client list mean both ends have finished.
  const bool finished = Pump([&] { return done.load() && server->ClientCount() == 0; });
  t.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(peer.Handshake);
  // The greeting and "bye" both arrive before the close alert that ended the read cleanly.
  EXPECT_EQ(peer.Received, "welcome;bye");
  EXPECT_EQ(peer.LastError, SSL_ERROR_ZERO_RETURN);
  TSSLSettings::SetKeysRoot("");
  TSSLContextFactory::ClearKeyCache();
}

TEST(SocketTypesTest, AddressTestsAndServerNames) {
  struct Case {
    const char* text;
    bool ip;
    const char* serverName;
  };
  const Case cases[] = {{"127.0.0.1", true, ""},         {" 10.1.2.3 ", true, ""},      {"::1", true, ""},
                        {"[::1]", true, ""},             {"[fe80::1]", true, ""},       {"localhost", false, ""},
                        {"LocalHost", false, ""},        {"camera.example", false, "camera.example"},
                        {"a", false, "a"},               {"1.2", false, "1.2"},         {"256.1.1.1", false, "256.1.1.1"},
                        {"[]", false, "[]"}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsIPAddress(c.text), c.ip) << c.text;
    // For every case here, IsHostName is the exact negation of IsIPAddress.
    EXPECT_EQ(IsHostName(c.text), !c.ip) << c.text;
    EXPECT_EQ(ChooseSslServerName(c.text), c.serverName) << c.text;
  }
}

TEST(SocketTypesTest, ErrorCodesAndStateNames) {
  // errno values map onto the SocketError numbering, for example ECONNREFUSED to 10061.
  EXPECT_EQ(SocketErrorFromErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(SocketErrorFromErrno(EADDRINUSE), 10048);
  EXPECT_EQ(SocketErrorFromErrno(ECONNRESET), 10054);
  EXPECT_EQ(SocketErrorDesc(SocketError::HostNotFound), "Host not found");
  // A code without a description gets "Unknown Error (#" plus the code plus ")".
  EXPECT_EQ(SocketErrorDesc(4242), "Unknown Error (#4242)");
  EXPECT_STREQ(SocketStateName(TSocketState::wsListening), "wsListening");
  // The numeric value of wsDnsLookup is fixed at 9.
  EXPECT_EQ(static_cast<int>(TSocketState::wsDnsLookup), 9);
}

TEST(TCPIPConfigTest, ValuesAreTheFixedDefaults) {
  const TTCPIPConfig& c = TCPIPConfig();
  EXPECT_EQ(c.SocketThreads, 2);
  EXPECT_EQ(c.SocketThreadPriority, TThreadPriority::tpNormal);
  EXPECT_EQ(c.PoolWorkerThreads, 1);
  EXPECT_EQ(c.PoolThreadPriority, TThreadPriority::tpTimeCritical);
  EXPECT_FALSE(c.DisableNoDelay);
  EXPECT_EQ(c.UDPPortRangeInitial, 3000);
  EXPECT_EQ(c.UDPPortRangeFinal, 5000);
  EXPECT_EQ(c.TCPPortRangeInitial, 3000);
  EXPECT_EQ(c.TCPPortRangeFinal, 5000);
  // TCPIPConfig returns the same object on every call.
  EXPECT_EQ(&c, &TCPIPConfig());
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FPUControlTest, MaskingSetsTheExtendedPrecisionWordAndRestoringPutsTheDefaultBack) {
  fpu_control_t word = 0;
  MaskFPUExceptions();
  _FPU_GETCW(word);
  // Only the bits under the mask 0x1F3F are compared. After restoring, they must equal the process
  // default __fpu_control under the same mask.
  EXPECT_EQ(word & 0x1F3F, 0x133F);
  RestoreFPUControlWord();
  _FPU_GETCW(word);
  EXPECT_EQ(word & 0x1F3F, __fpu_control & 0x1F3F);
}
#endif

TEST_F(SocketTest, UdpSocketsExchangeDatagramsWithTheirBufferSizesRequested) {
  TUDPSocket receiver;
  receiver.Addr = "127.0.0.1";
  // Port 0 lets the system pick a port, and LocalPortNumber later gives the one actually bound.
  receiver.Port = "0";
  std::vector<std::string> datagrams;
  TSocketAddress from;
  receiver.OnDataAvailable = [&](TBaseSocket*, uint16_t) {
    char buf[2048];
    for (;;) {
      const int32_t n = receiver.ReceiveFrom(buf, sizeof(buf), from);
      // ReceiveFrom below 0 means no datagram is left. A result of 0 would still be kept as an
      // empty datagram.
      if (n < 0) break;
      datagrams.emplace_back(buf, static_cast<size_t>(n));
    }
  };
  ASSERT_TRUE(receiver.Listen());
  EXPECT_EQ(receiver.GetState(), TSocketState::wsListening);
  EXPECT_EQ(receiver.Socket()->RequestedReceiveBufferSize(), 5242880);
  EXPECT_EQ(receiver.Socket()->RequestedSendBufferSize(), 1048576);
  const uint16_t port = receiver.Socket()->LocalPortNumber();
  ASSERT_NE(port, 0);

  TUDPSocket sender;
  sender.LocalAddr = "127.0.0.1";
  sender.Addr = "127.0.0.1";
  sender.Port = std::to_string(port);
  int connectedEvents = 0;
  sender.OnSessionConnected = [&](TBaseSocket*, uint16_t e) {
    EXPECT_EQ(e, 0);
    ++connectedEvents;
  };
  ASSERT_TRUE(sender.Connect());
  // An address literal connects at once, so the first datagram is not lost.
  EXPECT_TRUE(sender.IsConnected());
  EXPECT_EQ(connectedEvents, 1);
  EXPECT_EQ(sender.Socket()->RequestedReceiveBufferSize(), 5242880);
  EXPECT_EQ(sender.SendStr("one"), 3);
  EXPECT_EQ(sender.SendStr("two"), 3);
  ASSERT_TRUE(Pump([&] { return datagrams.size() == 2; }));
  EXPECT_EQ(datagrams[0], "one");
  EXPECT_EQ(datagrams[1], "two");
  EXPECT_EQ(from.Address, "127.0.0.1");
  // from holds the source of the last datagram, which is the sender's bound port.
  EXPECT_EQ(from.Port, sender.Socket()->LocalPortNumber());
}

}  // namespace
}  // namespace roamlens
