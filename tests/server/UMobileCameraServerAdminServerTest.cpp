/*
 * Runs the administration server end to end over loopback TCP on the test thread's message loop,
 * with a manual tick source in place of the system clock. The fixture builds the configuration,
 * the device store and the server, and links them with ConnectAdministration. Each test opens
 * TTestAdminClient sockets, which decode incoming frames into command objects. Timed behaviour is
 * driven by Advance, which moves the clock and ticks the timer engine: delayed failed-login
 * answers, per-address back-off and ping sweeps. Pump waits for a condition that should become
 * true, and Settle drains all traffic before a check that something did not happen.
 */
#include "UMobileCameraServerAdminServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "URegistryTestSupport.h"
#include "UCommParams.h"
#include "UCommandTestKit.h"
#include "UFuncoesCrypt.h"
#include "UMobileCameraServerConfig.h"
#include "UMobileDevicePasswordManager.h"
#include "UMobileDevicesManager.h"
#include "UReservedPort.h"
#include "UText.h"
#include "UTicks.h"
#include "UVersion.h"
#include "UWSocket.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using testing_support::RegistryTest;

// Real milliseconds that Pump and Settle may run the loop; a condition still false after this
// counts as a failure.
constexpr uint32_t WaitMs = 10000;

// An administration client on the test thread's loop that turns what it receives into commands.
class TTestAdminClient {
public:
  // The handlers capture this, so a client must not move once built; the fixture holds each one
  // through a unique_ptr.
  explicit TTestAdminClient(uint16_t port, const std::string& address = "127.0.0.1") {
    FSocket.Addr = address;
    FSocket.Port = std::to_string(port);
    FSocket.OnSessionClosed = [this](TBaseSocket*, uint16_t) { Closed = true; };
    FSocket.OnDataAvailable = [this](TBaseSocket* s, uint16_t) {
      char buf[65536];
      // Reads until Receive reports nothing more (n <= 0), so one data event takes everything
      // already buffered.
      for (;;) {
        const int32_t n = s->Receive(buf, sizeof(buf));
        if (n <= 0) break;
        FBytes.insert(FBytes.end(), buf, buf + n);
      }
      // DecodeCommandFrame returns the bytes one whole frame used; zero or less means the frame is
      // incomplete, and the tail stays in FBytes for the next data event.
      for (;;) {
        std::string name;
        TCommParams params;
        const int32_t used = DecodeCommandFrame(FBytes.data(), FBytes.size(), name, params);
        if (used <= 0) break;
        FBytes.erase(FBytes.begin(), FBytes.begin() + used);
        // A decoded frame whose name creates no command is still consumed, but it is not recorded.
        if (auto command = CreateCommandFromFrame(name, params)) Received.push_back(std::move(command));
      }
    };
    FSocket.Connect();
  }

  void Send(TCommCommand& command) {
    // Frames are built from the command's name and its current parameters, the same way the server
    // decodes them.
    const TBytes frame = EncodeCommandFrame(command.CommandName(), &command.GetParams());
    SendBytes(frame);
  }
  // Lets a test put hand-built or damaged frames on the wire, bypassing the command classes.
  void SendBytes(const TBytes& bytes) { FSocket.Send(bytes.data(), static_cast<int32_t>(bytes.size())); }
  bool IsConnected() const { return FSocket.IsConnected(); }
  // Nothing of this client's is left to go out.
  bool WroteAll() const { return FSocket.IsSendBufferEmpty(); }

  // Filters Received by dynamic_cast in arrival order; Count and Last build on it, so Last is the
  // newest command of type T, or null if none has come.
  template <class T>
  std::vector<T*> All() const {
    std::vector<T*> found;
    for (const auto& c : Received)
      if (auto* typed = dynamic_cast<T*>(c.get())) found.push_back(typed);
    return found;
  }
  template <class T>
  size_t Count() const {
    return All<T>().size();
  }
  template <class T>
  T* Last() const {
    auto all = All<T>();
    return all.empty() ? nullptr : all.back();
  }

  // Holds each decoded command through a unique_ptr, so pointers returned by All and Last stay
  // valid while later commands are appended.
  std::vector<std::unique_ptr<TCommCommand>> Received;
  // Set by OnSessionClosed; tests that expect the server to drop or refuse a connection pump until
  // this turns true.
  bool Closed = false;

private:
  TTCPSocket FSocket;
  std::vector<uint8_t> FBytes;
};

// Gives every test a running server listening on loopback, one message loop shared by server and
// clients, and a clock that moves only through Advance.
class AdminServerTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Registers the MCS commands only if the login command's class is not yet known, because a
    // second RegisterMCSCommands throws.
    testkit::EnsureRegistered(RegisterMCSCommands, TCommCommandMCSLogin::ClassName);
    // The manual clock starts at 100000 and is installed before the engine is built, so every
    // timer the server arms uses the injected time.
    TickSource::UseManual(100000);
    loop = &TMessageLoop::Current();
    engine = std::make_unique<TSharedTimerEngine>(false);
    config = std::make_unique<TMobileCameraServerConfig>();
    config->Load();
    devices = std::make_unique<TMobileDevicesManager>();
    devices->Initialize();
    server = std::make_unique<TMobileCameraServerAdminServer>(engine.get());
    // Each status request calls this, so a test changes what the server reports simply by editing
    // streamConnections.
    ConnectAdministration(
        *server, [this](TMobileCameraServerDeviceConnectionInfoList& list) {
          for (const auto& info : streamConnections) list.Add(info);
        },
        *config, *devices);
    server->BindAddressV4 = "127.0.0.1";
    server->BindAddressV6 = "::1";
    server->SetActive(true);
    // A listening port of zero would mean the server is not accepting connections, so the test
    // stops here.
    ASSERT_NE(server->ListeningPort(), 0);
  }
  void TearDown() override {
    // Clients go first, then the server; pending loop work is processed while the engine still
    // exists, and the system clock is restored for the tests that follow.
    clients.clear();
    server.reset();
    loop->ProcessPending();
    engine.reset();
    TickSource::UseSystem();
    RegistryTest::TearDown();
  }

  // True once pred holds, false if WaitMs passes first; callers wrap it in EXPECT or ASSERT.
  bool Pump(const std::function<bool()>& pred) { return loop->RunUntil(pred, WaitMs); }
  // Runs the loop until the server and every client have written all they were given and nothing
  // is left to read: traffic that has not come by then is not coming. Negative checks follow this.
  void Settle() {
    // testkit::SettleLoop fails with the given message if the server and clients have not come to
    // rest within WaitMs.
    testkit::SettleLoop(
        *loop, [&] { return ServerWroteAll() && ClientsWroteAll(); }, std::chrono::milliseconds(WaitMs),
        "the administration server and its clients to come to rest");
  }
  bool ServerWroteAll() const {
    bool wroteAll = true;
    // The connection list is read under the server's lock; the scan stops at the first connection
    // that still has output queued.
    server->LockConnections();
    for (int32_t i = 0; i < server->GetConnectionCount() && wroteAll; ++i)
      wroteAll = server->GetConnection(i)->ClientSocket()->IsSendBufferEmpty();
    server->UnlockConnections();
    return wroteAll;
  }
  bool ClientsWroteAll() const {
    for (const auto& client : clients)
      if (!client->WroteAll()) return false;
    return true;
  }

  // Moves the injected clock; the engine checks its timers and their handlers run.
  void Advance(uint32_t ms) {
    TickSource::Advance(ms);
    engine->Tick();
    engine->Tick();
    loop->ProcessPending();
    // Settle lets any replies sent by the timer handlers arrive before the caller checks counts.
    Settle();
  }

  // Port 0 means the server's current listening port. The server sends LoginRequired as soon as a
  // connection opens, so exactly one must arrive; EXPECT rather than ASSERT still returns the
  // client when it does not.
  TTestAdminClient& Connect(uint16_t port = 0) {
    clients.push_back(std::make_unique<TTestAdminClient>(port ? port : server->ListeningPort()));
    TTestAdminClient& client = *clients.back();
    EXPECT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginRequired>() == 1 && client.IsConnected(); }));
    return client;
  }

  void SendLogin(TTestAdminClient& client, const std::string& password, const std::string& version = GetVersionBanner()) {
    // The digest is bound to the nonce of this connection's LoginRequired, so a login sent on
    // another connection would not match.
    const TCommCommandMCSLoginRequired* required = client.Last<TCommCommandMCSLoginRequired>();
    ASSERT_NE(required, nullptr);
    TCommCommandMCSLogin login;
    login.Username = "ignored";
    login.CNOnce = "client-nonce";
    // MakeLoginDigest combines the server nonce, the client nonce and the password; the Username
    // field does not appear in it.
    login.Auth = TAdminServerConnection::MakeLoginDigest(required->NOnce, login.CNOnce, password);
    login.Version = version;
    client.Send(login);
  }

  // The default empty password matches a fresh configuration, as
  // AnEmptyAdministratorPasswordStillNeedsTheDigestOfIt shows.
  TTestAdminClient& LoggedIn(const std::string& password = "") {
    TTestAdminClient& client = Connect();
    SendLogin(client, password);
    EXPECT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 1; }));
    EXPECT_TRUE(client.Last<TCommCommandMCSLoginResponse>()->OK);
    return client;
  }

  template <class Reply>
  Reply* Ask(TTestAdminClient& client, TCommCommand& request) {
    const size_t before = client.Count<Reply>();
    client.Send(request);
    EXPECT_TRUE(Pump([&] { return client.Count<Reply>() > before; }));
    return client.Last<Reply>();
  }

  void SetPassword(const std::string& password) {
    // Edits a copy of the current data and applies it whole; SaveAdminPassword is set along with
    // the password.
    TMobileCameraServerConfigData data = config->Data();
    data.General.AdminPassword = password;
    data.General.SaveAdminPassword = true;
    config->Apply(data);
  }

  TMessageLoop* loop = nullptr;
  std::unique_ptr<TSharedTimerEngine> engine;
  std::unique_ptr<TMobileCameraServerConfig> config;
  std::unique_ptr<TMobileDevicesManager> devices;
  std::unique_ptr<TMobileCameraServerAdminServer> server;
  // The rows the status callback installed in SetUp copies into each reply.
  std::vector<TMobileCameraServerDeviceConnectionInfo> streamConnections;
  std::vector<std::unique_ptr<TTestAdminClient>> clients;
};

// Two connections each get a 32-character uppercase hex nonce and the server's banner, and their
// nonces differ.
TEST_F(AdminServerTest, TheServerAsksForALoginAtOnceWithANonceOfItsOwnPerConnection) {
  TTestAdminClient& a = Connect();
  TTestAdminClient& b = Connect();
  const auto* ra = a.Last<TCommCommandMCSLoginRequired>();
  const auto* rb = b.Last<TCommCommandMCSLoginRequired>();
  EXPECT_EQ(ra->Version, GetVersionBanner());
  ASSERT_EQ(ra->NOnce.size(), 32u);
  EXPECT_EQ(ra->NOnce.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(ra->NOnce, rb->NOnce);
}

TEST_F(AdminServerTest, TheBannerDecidesBeforeTheDigest) {
  SetPassword("pw");
  std::string lower = GetVersionBanner();
  // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    std::string version;
    bool loggedIn;
  };
  // A correct password is not enough: a lowercased banner is still accepted, but a banner of
  // another version or an empty one closes the connection without any login response.
  const Case cases[] = {{GetVersionBanner(), true}, {lower, true}, {"TELVARIS 7.4.1 Final", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TTestAdminClient& client = Connect();
    SendLogin(client, "pw", c.version);
    if (c.loggedIn) {
      ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 1; }));
      EXPECT_TRUE(client.Last<TCommCommandMCSLoginResponse>()->OK);
    } else {
      ASSERT_TRUE(Pump([&] { return client.Closed; }));
      EXPECT_EQ(client.Count<TCommCommandMCSLoginResponse>(), 0u);
    }
  }
}

TEST_F(AdminServerTest, AnEmptyAdministratorPasswordStillNeedsTheDigestOfIt) {
  TTestAdminClient& client = Connect();
  const std::string nonce = client.Last<TCommCommandMCSLoginRequired>()->NOnce;
  TCommCommandMCSLogin login;
  login.CNOnce = "c";
  // Builds the digest by hand for an empty password, Hash("admin::" + Hash(nonce + cnonce)); the
  // equality pins the formula MakeLoginDigest must keep.
  login.Auth = TCrypt::Hash("admin::" + TCrypt::Hash(nonce + "c"));
  login.Version = GetVersionBanner();
  EXPECT_EQ(login.Auth, TAdminServerConnection::MakeLoginDigest(nonce, "c", ""));
  client.Send(login);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 1; }));
  EXPECT_TRUE(client.Last<TCommCommandMCSLoginResponse>()->OK);
}

TEST_F(AdminServerTest, FailedLoginsAreAnsweredOnce3000MsAfterTheLastAndACorrectOneAtOnce) {
  SetPassword("right");
  TTestAdminClient& client = Connect();
  SendLogin(client, "wrong1");
  // Settle makes sure the login has reached the server before the clock moves, so the delay is
  // timed from its arrival.
  Settle();
  Advance(1000);
  SendLogin(client, "wrong2");
  Settle();
  // Trace: wrong2 arrives at +1000, so after 2999 more ms its 3000 ms delay has not run out and
  // nothing has been answered, not even the answer for wrong1.
  Advance(2999);
  EXPECT_EQ(client.Count<TCommCommandMCSLoginResponse>(), 0u);
  Advance(1);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 1; }));
  EXPECT_FALSE(client.Last<TCommCommandMCSLoginResponse>()->OK);
  // The two failures produce a single false answer, and nothing more follows even 6000 ms later.
  Advance(6000);
  EXPECT_EQ(client.Count<TCommCommandMCSLoginResponse>(), 1u);

  // A failure followed within the delay by the right password: one answer, at once, true.
  TTestAdminClient& second = Connect();
  SendLogin(second, "wrong");
  Settle();
  Advance(1500);
  // Sent 1500 ms after a failure, within its delay; the correct login is answered at once, and the
  // pending failure is never answered.
  SendLogin(second, "right");
  ASSERT_TRUE(Pump([&] { return second.Count<TCommCommandMCSLoginResponse>() == 1; }));
  EXPECT_TRUE(second.Last<TCommCommandMCSLoginResponse>()->OK);
  Advance(3000);
  EXPECT_EQ(second.Count<TCommCommandMCSLoginResponse>(), 1u);
}

TEST_F(AdminServerTest, TheFifthFailedLoginClosesTheConnectionAfterItsDelayedAnswer) {
  SetPassword("right");
  TTestAdminClient& client = Connect();
  // Four pipelined failures neither close the connection nor get an immediate answer.
  for (int i = 0; i < 4; ++i) SendLogin(client, "guess" + std::to_string(i));
  Settle();
  EXPECT_FALSE(client.Closed);
  SendLogin(client, "guess4");
  // Not checked any more: the connection ends with the fifth failure's answer.
  SendLogin(client, "right");
  Settle();
  EXPECT_FALSE(client.Closed);
  EXPECT_EQ(client.Count<TCommCommandMCSLoginResponse>(), 0u);
  // Only after the failure delay does the one false answer go out, and the connection closes with
  // it.
  Advance(TAdminServerConnection::FailedLoginAnswerDelay);
  ASSERT_TRUE(Pump([&] { return client.Closed; }));
  ASSERT_EQ(client.Count<TCommCommandMCSLoginResponse>(), 1u);
  EXPECT_FALSE(client.Last<TCommCommandMCSLoginResponse>()->OK);
}

TEST_F(AdminServerTest, GuessingIsLimitedPerAddressWhateverTheConnections) {
  SetPassword("right");
  // Five guesses pipelined on each of three connections: the budget of ten runs out on the third.
  for (int c = 0; c < 3; ++c) {
    TTestAdminClient& client = Connect();
    for (int i = 0; i < 4; ++i) SendLogin(client, "guess");
    SendLogin(client, c == 2 ? "right" : "guess");
  }
  Settle();
  Advance(TAdminServerConnection::FailedLoginAnswerDelay);
  for (size_t c = 0; c < 3; ++c) {
    ASSERT_TRUE(Pump([&] { return clients[c]->Closed; })) << c;
    // The right password came after the budget was spent: it failed unchecked.
    EXPECT_FALSE(clients[c]->Last<TCommCommandMCSLoginResponse>()->OK) << c;
  }
  // The blocked address gets no new connection.
  clients.push_back(std::make_unique<TTestAdminClient>(server->ListeningPort()));
  TTestAdminClient& refused = *clients.back();
  // Once the address is blocked, a new connection from it is closed before it receives a
  // LoginRequired.
  ASSERT_TRUE(Pump([&] { return refused.Closed; }));
  EXPECT_EQ(refused.Count<TCommCommandMCSLoginRequired>(), 0u);

  // Another address logs in at once.
  if (server->BindAddressV6.empty()) return;
  // ::1 is a different address with its own budget; the test skips if the IPv6 loopback never
  // answers.
  clients.push_back(std::make_unique<TTestAdminClient>(server->ListeningPort(), "::1"));
  TTestAdminClient& other = *clients.back();
  if (!Pump([&] { return other.Count<TCommCommandMCSLoginRequired>() == 1; })) GTEST_SKIP() << "no IPv6 loopback";
  SendLogin(other, "right");
  ASSERT_TRUE(Pump([&] { return other.Count<TCommCommandMCSLoginResponse>() == 1; }));
  EXPECT_TRUE(other.Last<TCommCommandMCSLoginResponse>()->OK);

  // The guesses after the budget ran out made the back-off grow; once it has run out the address
  // may try again.
  Advance(TAdminLoginGuard::TSettings().FirstBackoff);
  clients.push_back(std::make_unique<TTestAdminClient>(server->ListeningPort()));
  TTestAdminClient& stillRefused = *clients.back();
  ASSERT_TRUE(Pump([&] { return stillRefused.Closed; }));
  Advance(TAdminLoginGuard::TSettings().MaxBackoff);
  TTestAdminClient& again = Connect();
  SendLogin(again, "right");
  ASSERT_TRUE(Pump([&] { return again.Count<TCommCommandMCSLoginResponse>() == 1; }));
  EXPECT_TRUE(again.Last<TCommCommandMCSLoginResponse>()->OK);
}

TEST_F(AdminServerTest, ConnectionsWithoutALoginAreCappedPerAddress) {
  // With a cap of two, a third connection still waiting for its login is closed without a
  // LoginRequired.
  server->MaxPreLoginConnectionsPerAddress = 2;
  Connect();
  TTestAdminClient& second = Connect();
  clients.push_back(std::make_unique<TTestAdminClient>(server->ListeningPort()));
  TTestAdminClient& third = *clients.back();
  ASSERT_TRUE(Pump([&] { return third.Closed; }));
  EXPECT_EQ(third.Count<TCommCommandMCSLoginRequired>(), 0u);
  // A connection that has logged in no longer counts.
  SendLogin(second, "");
  ASSERT_TRUE(Pump([&] { return second.Count<TCommCommandMCSLoginResponse>() == 1; }));
  Connect();
}

// Tests the guard alone on the manual clock, with no server involved.
TEST(AdminLoginGuard, TheBackOffGrowsWhileFailuresGoOn) {
  TickSource::UseManual(5000);
  TAdminLoginGuard::TSettings settings;
  settings.MaxFailures = 2;
  settings.Window = 1000;
  settings.FirstBackoff = 10000;
  settings.MaxBackoff = 30000;
  TAdminLoginGuard guard(settings);
  // Failures spread over windows never block.
  for (int i = 0; i < 6; ++i) {
    guard.Failed("a");
    TickSource::Advance(600);
  }
  EXPECT_FALSE(guard.Blocked("a"));
  TickSource::Advance(1000);
  // Three failures at the same instant exceed MaxFailures of two and block "a" for FirstBackoff,
  // 10000 ms; "b" keeps its own count.
  for (int i = 0; i < 3; ++i) guard.Failed("a");
  EXPECT_TRUE(guard.Blocked("a"));
  EXPECT_FALSE(guard.Blocked("b"));
  TickSource::Advance(9999);
  EXPECT_TRUE(guard.Blocked("a"));
  // A failure while blocked doubles the back-off from now, up to the longest.
  guard.Failed("a");
  // Trace: the first failure while blocked gives 2 × 10000 = 20000 ms from then; the next would
  // give 40000 but is capped at MaxBackoff, 30000, which ends exactly one millisecond after 29999.
  TickSource::Advance(19999);
  EXPECT_TRUE(guard.Blocked("a"));
  guard.Failed("a");
  TickSource::Advance(29999);
  EXPECT_TRUE(guard.Blocked("a"));
  TickSource::Advance(1);
  EXPECT_FALSE(guard.Blocked("a"));
  TickSource::UseSystem();
}

TEST_F(AdminServerTest, NothingButTheLoginAndKeepAliveIsServedBeforeALogin) {
  SetPassword("right");
  TTestAdminClient& client = Connect();
  TCommCommandMCSGetStatus status;
  TCommCommandMCSGetConfig getConfig;
  TCommCommandMCSResetAdminPassword reset;
  // Status, configuration and password-reset requests sent before a login get no answer, and the
  // reset leaves the password unchanged.
  client.Send(status);
  client.Send(getConfig);
  client.Send(reset);
  SendLogin(client, "wrong");
  Settle();
  Advance(3000);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 1; }));
  // The client received only the login request and the delayed refusal.
  EXPECT_EQ(client.Received.size(), 2u);  // the login request and the refusal
  EXPECT_EQ(config->Data().General.AdminPassword, "right");

  SendLogin(client, "right");
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 2; }));
  // The same status request is answered once the login has succeeded.
  ASSERT_NE(Ask<TCommCommandMCSStatus>(client, status), nullptr);
}

TEST_F(AdminServerTest, OnlySmallFramesAreTakenBeforeTheLogin) {
  TCommCommandMCSSetMobileDevice big;
  big.Data.General.Name = "Big";
  // A description of 70000 bytes makes the frame too large to be accepted before a login, so the
  // server closes the connection.
  big.Data.General.Description = std::string(70000, 'd');

  TTestAdminClient& early = Connect();
  early.Send(big);
  ASSERT_TRUE(Pump([&] { return early.Closed; }));

  TTestAdminClient& client = LoggedIn();
  // After a login the same large frame is accepted and the device is added.
  auto* reply = Ask<TCommCommandMCSMobileDeviceResponse>(client, big);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->RegistrationError, reNone);
}

// Neither client has logged in; the ping sweep applies to connections that are waiting for a login
// too.
TEST_F(AdminServerTest, ThePingSweepKeepsAnsweringClientsAndClosesSilentOnes) {
  TTestAdminClient& silent = Connect();
  TTestAdminClient& alive = Connect();
  TCommCommandMCSPong pong;
  // Each 5000 ms sweep sends one ping; alive answers each with a pong, which keeps its idle time
  // short.
  for (int sweep = 1; sweep <= 6; ++sweep) {
    Advance(5000);
    ASSERT_TRUE(Pump([&] { return alive.Count<TCommCommandMCSPing>() == static_cast<size_t>(sweep); }));
    alive.Send(pong);
    Settle();
  }
  // Idle for exactly 30000 ms: still pinged.
  EXPECT_EQ(silent.Count<TCommCommandMCSPing>(), 6u);
  EXPECT_FALSE(silent.Closed);
  // At 35000 ms idle the next sweep closes silent instead of pinging it a seventh time.
  Advance(5000);
  ASSERT_TRUE(Pump([&] { return silent.Closed; }));
  EXPECT_EQ(silent.Count<TCommCommandMCSPing>(), 6u);
  for (int sweep = 0; sweep < 10; ++sweep) {
    alive.Send(pong);
    Settle();
    Advance(5000);
  }
  EXPECT_FALSE(alive.Closed);
  // alive has kept answering for ten more sweeps, so only its connection remains.
  EXPECT_EQ(server->GetConnectionCount(), 1);
}

TEST_F(AdminServerTest, StatusListsTheStreamConnections) {
  TTestAdminClient& client = LoggedIn();
  TCommCommandMCSGetStatus request;
  auto* empty = Ask<TCommCommandMCSStatus>(client, request);
  ASSERT_NE(empty, nullptr);
  // With no stream connections, both counters are zero and the list is empty.
  EXPECT_EQ(empty->Status.DeviceConnections, 0);
  EXPECT_EQ(empty->Status.DeviceTraffic, 0);
  EXPECT_EQ(empty->DeviceConnections.Count(), 0);

  TMobileCameraServerDeviceConnectionInfo info;
  info.Device = "Phone1";
  info.Traffic = 1000;
  streamConnections.push_back(info);
  // The first row keeps the default ID; the second takes ID 1 and no device name.
  info.ID = 1;
  info.Device = "";
  info.Traffic = 24;
  streamConnections.push_back(info);
  auto* two = Ask<TCommCommandMCSStatus>(client, request);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Status.DeviceConnections, 2);
  // The traffic totals 1000 + 24 = 1024, and the rows keep the order of the callback list.
  EXPECT_EQ(two->Status.DeviceTraffic, 1024);
  ASSERT_EQ(two->DeviceConnections.Count(), 2);
  EXPECT_EQ(two->DeviceConnections[0].Device, "Phone1");
}

TEST_F(AdminServerTest, ConfigurationIsReadSetRefusedAndItsPasswordReset) {
  SetPassword("old");
  TTestAdminClient& client = LoggedIn("old");
  TCommCommandMCSGetConfig get;
  auto* current = Ask<TCommCommandMCSConfig>(client, get);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Config.General.AdminPassword, "old");
  // Data from GetConfig includes the administrator password, and 8651 is the HTTP port of a fresh
  // configuration.
  EXPECT_EQ(current->Config.Network.HTTPPort, 8651);

  TCommCommandMCSSetConfig set;
  set.Config = current->Config;
  set.Config.Network.HTTPPort = 9651;
  // SetConfig never changes the password: "ignored" and SaveAdminPassword false are dropped, and
  // the password stays "old" while the port change is applied.
  set.Config.General.AdminPassword = "ignored";
  set.Config.General.SaveAdminPassword = false;
  auto* ok = Ask<TCommCommandMCSSetConfigResponse>(client, set);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->OK);
  EXPECT_EQ(config->Data().Network.HTTPPort, 9651);
  EXPECT_EQ(config->Data().General.AdminPassword, "old");

  TCommCommandMCSSetConfig invalid;
  invalid.Config = config->Data();
  // One out-of-range port makes the whole set fail, and nothing is applied; the stream port keeps
  // its default of 8652.
  invalid.Config.Network.StreamPort = 65536;
  auto* refused = Ask<TCommCommandMCSSetConfigResponse>(client, invalid);
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->OK);
  EXPECT_EQ(config->Data().Network.StreamPort, 8652);

  // A "Config" that cannot be read is refused, not applied as the defaults it left behind.
  TCommParams damaged;
  damaged.CreateBytesParam("Config", TBytes{0xDE, 0xAD});
  const size_t before = client.Count<TCommCommandMCSSetConfigResponse>();
  client.SendBytes(EncodeCommandFrame(TCommCommandMCSSetConfig::ClassName, &damaged));
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSSetConfigResponse>() > before; }));
  EXPECT_FALSE(client.Last<TCommCommandMCSSetConfigResponse>()->OK);
  EXPECT_EQ(config->Data().Network.HTTPPort, 9651);

  TCommCommandMCSResetAdminPassword reset;
  // The reset clears only the password; the HTTP port set earlier stays.
  auto* resetReply = Ask<TCommCommandMCSResetAdminPasswordResponse>(client, reset);
  ASSERT_NE(resetReply, nullptr);
  EXPECT_TRUE(resetReply->OK);
  EXPECT_EQ(config->Data().General.AdminPassword, "");
  EXPECT_EQ(config->Data().Network.HTTPPort, 9651);
}

TEST_F(AdminServerTest, ASetConfigThatMovesTheAdministrationPortIsAnsweredOnTheOpenConnection) {
  // Restarts the server on the new administration port whenever the configuration changes, as part
  // of applying the set.
  config->OnChange = [this](TMobileCameraServerConfig* sender) {
    server->SetActive(false);
    server->Port = sender->Data().Network.AdminPort;
    server->SetActive(true);
  };
  TTestAdminClient& client = LoggedIn();
  TCommCommandMCSSetConfig set;
  set.Config = config->Data();
  // testkit::TReservedPort supplies the port number the server is moved to.
  const testkit::TReservedPort reserved;
  ASSERT_NE(reserved.Port(), 0);
  set.Config.Network.AdminPort = reserved.Port();
  auto* reply = Ask<TCommCommandMCSSetConfigResponse>(client, set);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(reply->OK);
  // The reply still arrives on the old connection after the listener has moved, and the new port
  // accepts connections.
  EXPECT_EQ(server->ListeningPort(), set.Config.Network.AdminPort);
  TTestAdminClient& moved = Connect(static_cast<uint16_t>(set.Config.Network.AdminPort));
  EXPECT_EQ(moved.Count<TCommCommandMCSLoginRequired>(), 1u);
}

TEST_F(AdminServerTest, DevicesAreListedReadAddedSwitchedAndDeleted) {
  TTestAdminClient& client = LoggedIn();
  auto setDevice = [&](const std::string& name, const std::string& description) {
    TCommCommandMCSSetMobileDevice set;
    set.Data.General.Name = name;
    set.Data.General.Description = description;
    // The device password is sent encrypted under the device name; a missing reply is reported as
    // reNoRights so the comparison still fails.
    set.Data.General.Password =
        TMobileDevicePasswordManager::CryptPassword(TMobileDevicePasswordManagerOperation::dpEncrypt, name, "pw");
    auto* reply = Ask<TCommCommandMCSMobileDeviceResponse>(client, set);
    return reply ? reply->RegistrationError : reNoRights;
  };
  EXPECT_EQ(setDevice("a", "first"), reNone);
  EXPECT_EQ(setDevice("b", ""), reNone);
  // Names match regardless of case, so "A" updates "a" rather than adding a device; a name made
  // only of blanks is refused.
  EXPECT_EQ(setDevice("A", "changed"), reNone);
  EXPECT_EQ(setDevice("   ", ""), reErrorAddingObject);

  TCommCommandMCSGetMobileDeviceList list;
  auto* listed = Ask<TCommCommandMCSMobileDeviceList>(client, list);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->List.Count(), 2);
  EXPECT_TRUE(SameTextNoLocale(listed->List[0].Name, "a"));
  EXPECT_EQ(listed->List[0].Description, "changed");

  TCommCommandMCSGetMobileDevice get;
  get.Name = "B";
  // Lookup ignores case, but the reply keeps the stored spelling "b", and its password decrypts
  // under that name.
  auto* found = Ask<TCommCommandMCSMobileDevice>(client, get);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->RegistrationError, reNone);
  EXPECT_EQ(found->Data.General.Name, "b");
  EXPECT_EQ(TMobileDevicePasswordManager::CryptPassword(TMobileDevicePasswordManagerOperation::dpDecrypt, "b",
                                                        found->Data.General.Password),
            "pw");
  TCommCommandMCSGetMobileDevice getMissing;
  getMissing.Name = "ghost";
  auto* missing = Ask<TCommCommandMCSMobileDevice>(client, getMissing);
  ASSERT_NE(missing, nullptr);
  // An unknown name is answered with reObjectNotFound and default data carrying the requested
  // name, including Active true.
  EXPECT_EQ(missing->RegistrationError, reObjectNotFound);
  EXPECT_EQ(missing->Data.General.Name, "ghost");
  EXPECT_TRUE(missing->Data.General.Active);

  TCommCommandMCSSetMobileDeviceActive off;
  off.Active = false;
  // A comma-separated list whose names are trimmed; the unknown "x" is skipped and the request
  // still succeeds.
  off.Devices = "a, b ,x";
  auto* switched = Ask<TCommCommandMCSMobileDeviceResponse>(client, off);
  ASSERT_NE(switched, nullptr);
  EXPECT_EQ(switched->RegistrationError, reNone);
  {
    // The devices manager stays locked while the pointers returned by Locate are used.
    std::lock_guard guard(*devices);
    EXPECT_FALSE(devices->Locate("a")->Data().General.Active);
    EXPECT_FALSE(devices->Locate("b")->Data().General.Active);
    EXPECT_EQ(devices->Locate("x"), nullptr);
  }

  TCommCommandMCSDelMobileDevice del;
  del.Name = "A";
  auto* deleted = Ask<TCommCommandMCSMobileDeviceResponse>(client, del);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->RegistrationError, reNone);
  // Deleting the same name a second time fails with reErrorDeletingObject.
  auto* again = Ask<TCommCommandMCSMobileDeviceResponse>(client, del);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->RegistrationError, reErrorDeletingObject);
  EXPECT_EQ(devices->Count(), 1);
}

TEST_F(AdminServerTest, ADeleteTheStoreRefusesIsAnsweredAsAFailure) {
  TTestAdminClient& client = LoggedIn();
  TMobileDeviceData data;
  data.SetDefaults();
  data.General.Name = "kept";
  ASSERT_TRUE(devices->AddOrUpdate(data));
  // The store is moved back before any ASSERT, so a failed check cannot leave it unwritable for
  // the tests that follow.
  MoveStoreToUnwritablePlace();
  TCommCommandMCSDelMobileDevice del;
  del.Name = "kept";
  auto* reply = Ask<TCommCommandMCSMobileDeviceResponse>(client, del);
  MoveStoreBack();
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->RegistrationError, reErrorDeletingObject);
}

TEST_F(AdminServerTest, WithoutAPasswordSourceNoLoginSucceeds) {
  // Without a password source even the empty password is refused, after the usual failure delay.
  server->OnGetAdminPassword = nullptr;
  TTestAdminClient& client = Connect();
  SendLogin(client, "");
  Settle();
  Advance(3000);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandMCSLoginResponse>() == 1; }));
  EXPECT_FALSE(client.Last<TCommCommandMCSLoginResponse>()->OK);
}

}  // namespace
}  // namespace roamlens
