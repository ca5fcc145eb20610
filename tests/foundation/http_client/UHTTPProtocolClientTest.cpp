/*
 * Exercises the HTTP protocol client against scripted loopback servers, once for each socket type.
 * Each test builds a client on the fixture's timer engine, points it at a TScriptedServer, sends
 * requests and pumps the current message loop until the OnResponse handler has recorded enough
 * deliveries. It then checks both what was delivered and the raw requests the server kept. The
 * tests cover keep-alive reuse, a Digest retry, dropping credentials on a redirect, the scheme
 * setting after a redirect, the request timer under a manual tick source, and refused connects.
 */
#include "UHTTPProtocolClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UMessageLoop.h"
#include "UScriptedServer.h"
#include "USocketPool.h"
#include "UTicks.h"
#include "UTraducao.h"

namespace roamlens {
namespace {

using looptest::TScriptedServer;
using looptest::TServerConnection;

// One recorded OnResponse call, in the order the client delivered it.
struct TDelivery {
  int32_t Status;
  uint8_t Kind;
  std::string Text;  // the data, or the reason of a made-up failure
};

class HTTPProtocolClientTest : public ::testing::TestWithParam<THTTPSocketType> {
protected:
  // Socket pools are set up only when no socket thread scheduler exists yet, so a later suite in
  // the same process reuses the running ones.
  static void SetUpTestSuite() {
    if (!SocketThreadScheduler()) InitializeSocketPools();
  }

  void MakeClient() {
    Client = std::make_unique<THTTPProtocol>(GetParam(), &Engine);
    // From status 498 upward the handler records StatusText instead of the body, because those
    // deliveries carry a failure reason rather than data; a null Data gives an empty text.
    Client->OnResponse = [this](THTTPProtocol*, const THTTPMessage& h, const THTTPResponseData& d, uint8_t kind) {
      std::string text = h.StatusNumber >= 498 ? h.StatusText
                                                : std::string(reinterpret_cast<const char*>(d.Data), d.Data ? d.Len : 0);
      Deliveries.push_back({h.StatusNumber, kind, text});
    };
    Client->OnDisconnected = [this](THTTPProtocol*, uint16_t) { ++Disconnects; };
  }

  static THTTPRequestData Get(std::string Path) {
    THTTPRequestData r;
    r.Method = THTTPRequestMethod::rmGet;
    r.Path = std::move(Path);
    return r;
  }

  // Runs the current thread's loop until Pred holds, with RunUntil's limit of 10000; a false
  // result means the limit ran out, and ASSERT_TRUE turns that into a failure.
  bool Pump(const std::function<bool()>& Pred) { return TMessageLoop::Current().RunUntil(Pred, 10000); }

  // Deliveries is declared after Client and so is destroyed before it; resetting the client here
  // keeps its handlers, which write to Deliveries, from outliving that vector. The tick source
  // then goes back to system time for the next test.
  void TearDown() override {
    Client.reset();
    TickSource::UseSystem();
  }

  // The request-timer test drives this engine by hand with Tick.
  TSharedTimerEngine Engine{false};
  std::unique_ptr<THTTPProtocol> Client;
  std::vector<TDelivery> Deliveries;
  int Disconnects = 0;
};

TEST_P(HTTPProtocolClientTest, AKeepAliveConnectionCarriesTheSecondRequest) {
  TScriptedServer server;
  server.Serve(1, [&](int, TServerConnection& c) {
    // Both answers go out on the same accepted connection, each with a 3-byte body; the server
    // then waits for the client to close.
    for (const char* body : {"one", "two"}) {
      server.Keep(c.ReadRequest());
      c.Write(std::string("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\n") + body);
    }
    c.WaitClose();
  });
  MakeClient();
  Client->ConnectionMode = 1;
  Client->SetHost("127.0.0.1");
  Client->SetPort(server.Port());
  Client->Request(Get("/1"));
  ASSERT_TRUE(Pump([&] { return Deliveries.size() == 1; }));
  Client->Request(Get("/2"));
  ASSERT_TRUE(Pump([&] { return Deliveries.size() == 2; }));
  EXPECT_EQ(Deliveries[0].Text, "one");
  EXPECT_EQ(Deliveries[1].Text, "two");
  EXPECT_EQ(Deliveries[1].Kind, HTTPDelivery::CompleteBody);
  // A single accept shows that the second request reused the first connection.
  EXPECT_EQ(server.Accepted(), 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first 16 characters are "GET /2 HTTP/1.1" plus the carriage return.
  EXPECT_EQ(requests[1].substr(0, 16), "GET /2 HTTP/1.1\r");
  EXPECT_NE(requests[1].find("Connection: Keep-Alive\r\n"), std::string::npos);
}

TEST_P(HTTPProtocolClientTest, ADigestChallengeIsAnsweredOnANewConnection) {
  TScriptedServer server;
  // Connection 0 gets the 401 challenge and connection 1 the success, so the retry has to open a
  // new connection.
  server.Serve(2, [&](int index, TServerConnection& c) {
    server.Keep(c.ReadRequest());
    if (index == 0) {
      c.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cams\", nonce=\"n1\", qop=\"auth\"\r\n"
              "Content-Length: 0\r\n\r\n");
    } else {
      c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  MakeClient();
  Client->SetHost("127.0.0.1");
  Client->SetPort(server.Port());
  Client->SetUsername("user");
  Client->SetPassword("secret");
  Client->Request(Get("/cam"));
  ASSERT_TRUE(Pump([&] { return !Deliveries.empty(); }));
  // The 401 itself is not delivered: the handler sees only the final answer.
  ASSERT_EQ(Deliveries.size(), 1u);
  EXPECT_EQ(Deliveries[0].Status, 200);
  EXPECT_EQ(Deliveries[0].Text, "ok");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
  EXPECT_NE(requests[1].find("Authorization: Digest username=\"user\", realm=\"cams\", nonce=\"n1\", uri=\"/cam\""),
            std::string::npos);
  // The password must not appear in the retried request, only the Digest answer derived from it.
  EXPECT_EQ(requests[1].find("secret"), std::string::npos);
}

TEST_P(HTTPProtocolClientTest, ARedirectToAnotherOriginCarriesNoCredentials) {
  TScriptedServer other(true);
  if (!other.Bound()) GTEST_SKIP() << "no IPv6 loopback";
  other.Serve(1, [&](int, TServerConnection& c) {
    other.Keep(c.ReadRequest());
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthere");
  });
  TScriptedServer first;
  first.Serve(1, [&](int, TServerConnection& c) {
    first.Keep(c.ReadRequest());
    c.Write("HTTP/1.1 302 Found\r\nLocation: http://[::1]:" + std::to_string(other.Port()) + "/next\r\n\r\n");
  });
  MakeClient();
  // With Basic set, the first request already carries credentials, which the test checks before
  // checking that the redirected one carries none.
  Client->AuthenticationType = THTTPAuthenticationType::atBasic;
  Client->SetHost("127.0.0.1");
  Client->SetPort(first.Port());
  Client->SetUsername("user");
  Client->SetPassword("secret");
  Client->Request(Get("/start"));
  ASSERT_TRUE(Pump([&] { return !Deliveries.empty(); }));
  EXPECT_EQ(Deliveries[0].Status, 200);
  EXPECT_EQ(Deliveries[0].Text, "there");
  ASSERT_EQ(first.Requests().size(), 1u);
  EXPECT_NE(first.Requests()[0].find("Authorization: Basic "), std::string::npos);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].substr(0, 19), "GET /next HTTP/1.1\r");
  // The Host header of the redirected request names the bracketed address with no port after it.
  EXPECT_NE(other.Requests()[0].find("Host: [::1]\r\n"), std::string::npos);
  EXPECT_EQ(other.Requests()[0].find("Authorization"), std::string::npos);
}

// Mended: the owner's setting was compared with the scheme a redirect had switched to, so setting
// https after a redirect to https changed nothing and the credentials stayed free to go to plain http.
TEST_P(HTTPProtocolClientTest, SetUseSSLChangesTheOwnersSchemeAfterARedirect) {
  // The server is bound and then destroyed, so nothing listens on its port and the https redirect
  // fails to connect, giving a 499 delivery.
  int closedPort = 0;
  {
    TScriptedServer closed;
    closedPort = closed.Port();
  }
  TScriptedServer first;
  first.Serve(1, [&](int, TServerConnection& c) {
    first.Keep(c.ReadRequest());
    c.Write("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:" + std::to_string(closedPort) + "/next\r\n\r\n");
  });
  MakeClient();
  Client->SetHost("127.0.0.1");
  Client->SetPort(first.Port());
  Client->Request(Get("/start"));
  ASSERT_TRUE(Pump([&] { return !Deliveries.empty(); }));
  EXPECT_EQ(Deliveries[0].Status, 499);
  // After the redirect, the client's current scheme is https while the owner's setting is still
  // plain; SetUseSSL must then change both.
  ASSERT_TRUE(Client->UseSSL());
  ASSERT_FALSE(Client->Core().OwnerUseSSL());

  Client->SetUseSSL(true);
  EXPECT_TRUE(Client->Core().OwnerUseSSL());
  EXPECT_TRUE(Client->UseSSL());
  Client->SetUseSSL(false);
  EXPECT_FALSE(Client->Core().OwnerUseSSL());
  EXPECT_FALSE(Client->UseSSL());
}

TEST_P(HTTPProtocolClientTest, TheRequestTimerEndsARequestWithoutAnswer) {
  // Manual ticks start at 1000, so only Advance moves time from here on.
  TickSource::UseManual(1000);
  std::atomic<bool> asked{false};
  TScriptedServer server;
  server.Serve(1, [&](int, TServerConnection& c) {
    server.Keep(c.ReadRequest());
    asked = true;
    c.WaitClose();
  });
  MakeClient();
  Client->SetHost("127.0.0.1");
  Client->SetPort(server.Port());
  Client->Request(Get("/slow"));
  ASSERT_TRUE(Pump([&] { return asked.load(); }));
  Engine.Tick();
  // 29999 ticks after the first Tick the request is still open; ProcessPending flushes anything
  // queued so the empty check is meaningful. One more tick, reaching 30000, makes the timer end
  // it.
  TickSource::Advance(29999);
  Engine.Tick();
  TMessageLoop::Current().ProcessPending();
  EXPECT_TRUE(Deliveries.empty());
  TickSource::Advance(1);
  Engine.Tick();
  ASSERT_TRUE(Pump([&] { return !Deliveries.empty() && Disconnects == 1; }));
  EXPECT_EQ(Deliveries[0].Status, 499);
  // The timeout arrives as a header-only delivery whose text is the translated reason.
  EXPECT_EQ(Deliveries[0].Kind, HTTPDelivery::HeaderOnly);
  EXPECT_EQ(Deliveries[0].Text, GetTranslatedText("IDS_42004"));
}

TEST_P(HTTPProtocolClientTest, ARefusedConnectIsAConnectionError) {
  int port = 0;
  {
    TScriptedServer closed;  // bound, then closed: nobody listens on its port any more
    port = closed.Port();
  }
  MakeClient();
  Client->SetHost("127.0.0.1");
  Client->SetPort(port);
  Client->Request(Get("/x"));
  ASSERT_TRUE(Pump([&] { return !Deliveries.empty() && Disconnects == 1; }));
  EXPECT_EQ(Deliveries[0].Status, 499);
  // After the refused connect the client is back in the Disconnected state, with one disconnect
  // counted.
  EXPECT_EQ(Client->State(), HTTPClientState::Disconnected);
}

// Runs every test for both socket types, named Normal and Threaded in the test names.
INSTANTIATE_TEST_SUITE_P(SocketTypes, HTTPProtocolClientTest,
                         ::testing::Values(THTTPSocketType::hsNormal, THTTPSocketType::hsThreaded),
                         [](const auto& info) { return info.param == THTTPSocketType::hsNormal ? "Normal" : "Threaded"; });

}  // namespace
}  // namespace roamlens
