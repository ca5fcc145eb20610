/*
 * These tests run a TCustomTelvarisProtocolServer over loopback TCP against a real TTCPSocket
 * client. Each wait pumps the current TMessageLoop until a predicate holds or WaitMs passes. The
 * fixture's connection factory makes TTestConnection objects, which write every dispatched text
 * into the shared log and echo it back. The client appends every byte it reads to received, and
 * Echoes decodes those bytes frame by frame. Server and client callbacks bump the counters
 * connected, disconnected and clientClosed, and the tests read lifecycle events from them.
 * Standalone tests cover the frame decoder, building commands from frames, and the connection
 * constructor.
 */
#include "UTelvarisProtocolServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UCommParams.h"
#include "UWSocket.h"

namespace roamlens {
namespace {

// The upper bound in milliseconds for each Pump. A predicate that never holds fails the assertion
// after ten seconds instead of hanging the run.
constexpr uint32_t WaitMs = 10000;

// A command of the tests: one text, echoed back by the test connection.
class TTestProtocolEcho : public TCommCommand {
  // Text is carried as the string parameter named "Text". EchoFrame, Echoes and the
  // CreateCommandFromFrame test all rely on that name.
  ROAMLENS_COMMAND(TTestProtocolEcho, TCommCommand, Text)
  std::string Text;
};

// A command whose reading raises, as a broken class would.
class TTestProtocolBroken : public TCommCommand {
  ROAMLENS_COMMAND(TTestProtocolBroken, TCommCommand)
  bool LoadParams(TCommParams&) override { throw std::runtime_error("cannot read"); }
};

// Registration is process-wide and shared by the fixture and the standalone frame test. Checking
// for the echo class makes each later call, one per SetUp, a no-op. Both classes are always
// registered together.
void EnsureTestCommandsRegistered() {
  if (CommandMapping().LocateCommandClass(TTestProtocolEcho::ClassName)) return;
  RegisterCommandClass<TTestProtocolEcho>();
  RegisterCommandClass<TTestProtocolBroken>();
}

// Builds a complete wire frame from the command name and the echo's parameters, the way a peer
// would send it.
TBytes EchoFrame(const std::string& text) {
  TTestProtocolEcho echo;
  echo.Text = text;
  return EncodeCommandFrame(echo.CommandName(), &echo.GetParams());
}

// Records what it is handed; echoes texts, raises for the text "raise".
class TTestConnection : public TCustomTelvarisProtocolServerClientConnection {
public:
  // The log is held by reference, so the fixture's vector must outlive every connection. TearDown
  // destroys the server, and with it the connections, before the fixture's members go.
  TTestConnection(TServerSocketClient* socket, std::vector<std::string>& log, uint32_t maxFrame)
      : TCustomTelvarisProtocolServerClientConnection(socket), FLog(log), FMaxFrame(maxFrame) {}
  // The factory passes maxFrame at accept time. A change to the fixture's maxFrame therefore only
  // affects connections made afterwards.
  uint32_t MaxFrameLength() const override { return FMaxFrame; }

protected:
  void DoCommCommand(TCommCommand& Command) override {
    // Only echo commands are expected here. Any other class makes the reference cast throw
    // std::bad_cast.
    auto& echo = dynamic_cast<TTestProtocolEcho&>(Command);
    FLog.push_back(echo.Text);
    // The text is logged before the throw, so a test can see that the handler ran. No echo is sent
    // for "raise".
    if (echo.Text == "raise") throw std::runtime_error("handler failed");
    SendCommCommand(echo);
  }
  void DoUnknownCommand(const std::string& Command, TCommParams& Params) override {
    // The log line has the form "unknown <name> <Text>", which the failure test matches exactly,
    // for example "unknown TNoSuchCommand t".
    FLog.push_back("unknown " + Command + " " + Params.ReadStringParam("Text", true));
  }

private:
  std::vector<std::string>& FLog;
  uint32_t FMaxFrame;
};

class ProtocolServerTest : public ::testing::Test {
protected:
  // Port is left unset. The tests connect to whatever ListeningPort reports, so it must be nonzero
  // here or Connect has nowhere to go.
  void SetUp() override {
    EnsureTestCommandsRegistered();
    loop = &TMessageLoop::Current();
    server = std::make_unique<TCustomTelvarisProtocolServer>();
    server->BindAddressV4 = "127.0.0.1";
    server->BindAddressV6 = "::1";
    // The lambda captures this. Every accepted socket gets a connection bound to this fixture's
    // log and to the current maxFrame.
    server->SetConnectionClass([this](TServerSocketClient* socket) {
      return std::make_unique<TTestConnection>(socket, log, maxFrame);
    });
    server->OnClientConnected = [this](auto*, auto*) { ++connected; };
    server->OnClientDisconnected = [this](auto*, auto*) { ++disconnected; };
    server->SetActive(true);
    ASSERT_NE(server->ListeningPort(), 0);
  }
  // The client goes first, then the server. ProcessPending then runs any queued loop work, so
  // nothing posted during this test runs in the next one.
  void TearDown() override {
    client.reset();
    server.reset();
    loop->ProcessPending();
  }

  // Connect replaces any previous client. It returns when the server has counted the connection
  // and the client reports connected, or when the client was closed. A refused client therefore
  // also returns, and the caller decides which outcome it expected.
  void Connect() {
    client = std::make_unique<TTCPSocket>();
    client->Addr = "127.0.0.1";
    client->Port = std::to_string(server->ListeningPort());
    client->OnSessionClosed = [this](TBaseSocket*, uint16_t) { ++clientClosed; };
    client->OnDataAvailable = [this](TBaseSocket* s, uint16_t) {
      char buf[4096];
      // One notification can cover more than 4096 bytes, so the loop drains until Receive returns
      // zero or an error.
      for (;;) {
        const int32_t n = s->Receive(buf, sizeof(buf));
        if (n <= 0) break;
        received.insert(received.end(), buf, buf + n);
      }
    };
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(Pump([&] { return (connected > 0 && client->IsConnected()) || clientClosed > 0; }));
  }

  void Send(const TBytes& bytes) { client->Send(bytes.data(), static_cast<int32_t>(bytes.size())); }
  // RunUntil returns false on timeout. The tests turn that into ASSERT failures.
  bool Pump(const std::function<bool()>& pred) { return loop->RunUntil(pred, WaitMs); }

  // Texts of the echo frames received so far.
  std::vector<std::string> Echoes() {
    std::vector<std::string> texts;
    size_t pos = 0;
    // Decoding restarts from the beginning of received on every call and advances pos by the bytes
    // each frame consumed. For example, with two frames of 20 and 25 bytes, pos moves to 20, then
    // 45, and the third call finds no bytes and stops. A trailing frame that is not yet complete
    // gives n <= 0, so it is only counted once all of it has arrived.
    for (;;) {
      std::string name;
      TCommParams params;
      const int32_t n = DecodeCommandFrame(received.data() + pos, received.size() - pos, name, params);
      if (n <= 0) break;
      texts.push_back(params.ReadStringParam("Text", true));
      pos += static_cast<size_t>(n);
    }
    return texts;
  }

  TMessageLoop* loop = nullptr;
  std::unique_ptr<TCustomTelvarisProtocolServer> server;
  std::unique_ptr<TTCPSocket> client;
  std::vector<std::string> log;
  // The default is the library's fixed frame maximum. The stream-rejection test lowers it to 256
  // for one case.
  uint32_t maxFrame = MaxCommandFrameLength;
  int connected = 0, disconnected = 0, clientClosed = 0;
  std::vector<uint8_t> received;
};

// First, two frames travel in one send. Then one frame is split after 11 bytes, and the test
// checks that the partial frame is held, not dispatched.
TEST_F(ProtocolServerTest, FramesInOneReadAndFramesSplitAcrossReadsAreDispatchedInOrder) {
  Connect();
  TBytes two = EchoFrame("one");
  const TBytes second = EchoFrame("two");
  two.insert(two.end(), second.begin(), second.end());
  Send(two);
  ASSERT_TRUE(Pump([&] { return Echoes().size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"one", "two"}));

  const TBytes split = EchoFrame("three");
  Send(TBytes(split.begin(), split.begin() + 11));
  // The test waits until the only connection holds exactly the 11 sent bytes as pending. The
  // connection list is locked around GetConnection because the server owns it.
  ASSERT_TRUE(Pump([&] {
    server->LockConnections();
    const auto* c = server->GetConnection(0);
    const bool arrived = c && c->PendingBytes() == 11;
    server->UnlockConnections();
    return arrived;
  }));
  // The log still holds two entries: the buffered half-frame did not dispatch anything.
  EXPECT_EQ(log.size(), 2u);
  Send(TBytes(split.begin() + 11, split.end()));
  ASSERT_TRUE(Pump([&] { return Echoes().size() == 3; }));
  EXPECT_EQ(log.back(), "three");
}

// The handler that throws, the unknown name and the later echo all arrive in one read. All three
// are logged in order, so neither failure stops the frames that follow it in the same buffer.
TEST_F(ProtocolServerTest, FailingHandlersUnknownNamesAndUnreadableCommandsCostOnlyTheirFrame) {
  Connect();
  TBytes burst = EchoFrame("raise");
  TCommParams unknownParams;
  unknownParams.CreateStringParam("Text", "t");
  const TBytes unknown = EncodeCommandFrame("TNoSuchCommand", &unknownParams);
  const TBytes after = EchoFrame("after");
  burst.insert(burst.end(), unknown.begin(), unknown.end());
  burst.insert(burst.end(), after.begin(), after.end());
  Send(burst);
  ASSERT_TRUE(Pump([&] { return log.size() == 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"raise", "unknown TNoSuchCommand t", "after"}));

  // A class whose reading raises: the frame is gone, the connection stays, later frames are served.
  Send(EncodeCommandFrame(TTestProtocolBroken::ClassName, nullptr));
  Send(EchoFrame("still here"));
  ASSERT_TRUE(Pump([&] { return log.size() == 4; }));
  EXPECT_EQ(log.back(), "still here");
  // None of the four failures, including the class whose reading throws, closed the connection.
  EXPECT_EQ(disconnected, 0);
}

// Every case gets fresh counters, empty received bytes and a new connection. Connect's reset of
// client drops the previous case's socket.
TEST_F(ProtocolServerTest, StreamsThatCannotBeFramesCloseWithoutAReply) {
  struct Case {
    const char* what;
    uint32_t maxFrame;
    TBytes bytes;
  };
  TBytes oversized = {0xD1, 0x51, 0xF0, 0x27, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00};  // declares 64 MiB
  // Only the first 10 bytes of this 300-character frame are sent. The server must therefore refuse
  // it from what those bytes declare, against the 256-byte cap, without waiting for the body.
  TBytes overCap = EchoFrame(std::string(300, 'x'));                               // above a 256-byte cap
  const Case cases[] = {
      {"wrong magic", MaxCommandFrameLength, TBytes{0xD1, 0x51, 0xF0, 0x28, 0, 0, 0, 4, 1, 0}},
      {"declared beyond the fixed maximum", MaxCommandFrameLength, oversized},
      {"beyond the connection's own cap", 256, TBytes(overCap.begin(), overCap.begin() + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This is set before Connect because the factory reads maxFrame when the connection is made.
    maxFrame = c.maxFrame;
    connected = disconnected = clientClosed = 0;
    received.clear();
    Connect();
    Send(c.bytes);
    // Both sides must see the close: the client through its session-closed callback, the server
    // through OnClientDisconnected.
    ASSERT_TRUE(Pump([&] { return clientClosed > 0 && disconnected > 0; }));
    EXPECT_TRUE(received.empty());
    // The log is never cleared between cases. It stays empty only because no case dispatches
    // anything.
    EXPECT_TRUE(log.empty());
  }
}

// DecodeCommandFrame's optional last argument is a cap. With the default cap the frame is refused
// with -1. With the cap raised to 0xFFFFFFFF the same bytes give 0, the result callers treat as
// waiting for more data.
TEST(ProtocolFrames, AFrameWhoseBlockWouldPassTheCapIsRefusedBeforeItsBytesAreAwaited) {
  // Declared length small, block length huge: waiting for it would buffer without end.
  const TBytes frame = {0xD1, 0x51, 0xF0, 0x27, 0, 0, 0, 6, 1, 0, 0xFF, 0xFF, 0xFF, 0xF0};
  std::string name;
  TCommParams params;
  EXPECT_EQ(DecodeCommandFrame(frame.data(), frame.size(), name, params), -1);
  EXPECT_EQ(DecodeCommandFrame(frame.data(), frame.size(), name, params, 0xFFFFFFFFu), 0);
}

TEST(ProtocolFrames, CommandsAreMadeFromFramesByTheirRegisteredNameInAnyCase) {
  EnsureTestCommandsRegistered();
  TCommParams params;
  params.CreateStringParam("Text", "hello");
  // The mixed-case name still finds the registered class. The registered name is matched without
  // regard to case.
  const std::unique_ptr<TCommCommand> command = CreateCommandFromFrame("ttestprotocolECHO", params);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(dynamic_cast<TTestProtocolEcho&>(*command).Text, "hello");
  // A field that cannot be read keeps its default; the object still comes back.
  TCommParams wrongKind;
  wrongKind.CreateIntegerParam("Text", 5);
  // A Text parameter of integer type does not make creation fail; the field keeps its default. An
  // unregistered name gives nullptr, and an exception from LoadParams propagates out of
  // CreateCommandFromFrame.
  EXPECT_NE(CreateCommandFromFrame("TTestProtocolEcho", wrongKind), nullptr);
  EXPECT_EQ(CreateCommandFromFrame("TTestProtocolNothing", params), nullptr);
  EXPECT_THROW(CreateCommandFromFrame("TTestProtocolBroken", params), std::runtime_error);
}

TEST_F(ProtocolServerTest, RefusedClientsAreDroppedAtOnceWithoutAConnection) {
  // Vetoing in OnAcceptConnection closes the client's session without OnClientConnected and
  // without adding a connection. Connect still returns, because its predicate accepts
  // clientClosed.
  server->OnAcceptConnection = [](auto*, auto*, bool& accept) { accept = false; };
  Connect();
  ASSERT_TRUE(Pump([&] { return clientClosed > 0; }));
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(server->GetConnectionCount(), 0);
}

TEST_F(ProtocolServerTest, ActivationRulesAndConnectionLookups) {
  const size_t listeners = server->ServerSocket().ListenerCount();
  // Activating again while already active adds no listeners.
  server->SetActive(true);
  EXPECT_EQ(server->ServerSocket().ListenerCount(), listeners);

  // A port another listener holds: active, silent, not listening.
  TCustomTelvarisProtocolServer second;
  second.BindAddressV4 = "127.0.0.1";
  second.BindAddressV6 = "::1";
  // Taking the first server's port makes binding fail. SetActive still does not throw and reports
  // active, and only ListeningPort, at 0, shows that nothing listens.
  second.Port = server->ListeningPort();
  EXPECT_NO_THROW(second.SetActive(true));
  EXPECT_TRUE(second.Active());
  EXPECT_EQ(second.ListeningPort(), 0);

  Connect();
  EXPECT_EQ(server->GetConnectionCount(), 1);
  // Indexes outside 0..count-1 give nullptr on both sides instead of throwing.
  EXPECT_EQ(server->GetConnection(-1), nullptr);
  EXPECT_EQ(server->GetConnection(1), nullptr);
  EXPECT_NE(server->GetConnection(0), nullptr);

  // Deactivating closes the listeners only: the open connection is still served.
  server->SetActive(false);
  EXPECT_FALSE(server->Active());
  EXPECT_EQ(server->ListeningPort(), 0);
  // The listeners are closed, but the accepted connection still dispatches and echoes.
  Send(EchoFrame("after deactivation"));
  ASSERT_TRUE(Pump([&] { return Echoes().size() == 1; }));
  EXPECT_EQ(Echoes()[0], "after deactivation");
  EXPECT_EQ(disconnected, 0);

  client->Close();
  // A client-side close is the path to OnClientDisconnected and to the connection's removal from
  // the server's list.
  ASSERT_TRUE(Pump([&] { return disconnected == 1; }));
  EXPECT_EQ(server->GetConnectionCount(), 0);
}

TEST_F(ProtocolServerTest, ListenersBindTheAddressesOfTheLastActivation) {
  // Collects only the listeners that are actually listening, so a family that failed to bind does
  // not appear.
  auto bound = [&] {
    std::vector<std::string> addresses;
    for (size_t i = 0; i < server->ServerSocket().ListenerCount(); ++i) {
      const TSocketServer::TListenerInfo info = server->ServerSocket().Listener(i);
      if (info.Listening) addresses.push_back(info.Addr);
    }
    return addresses;
  };
  const std::vector<std::string> ipv4Only{"127.0.0.1"};
  std::vector<std::string> both = ipv4Only;
  // ::1 is expected only when the host supports IPv6; otherwise the IPv4 listener is the only one.
  if (IsIPv6Available()) both.emplace_back("::1");
  EXPECT_EQ(bound(), both);

  // An empty IPv6 address means no IPv6 listener. It takes effect only at the next activation,
  // hence the switch off and on.
  server->BindAddressV6 = "";
  server->SetActive(false);
  server->SetActive(true);
  EXPECT_EQ(bound(), ipv4Only);
  Connect();
  EXPECT_EQ(server->GetConnectionCount(), 1);
}

TEST(ProtocolConnection, ANullSocketIsRefused) {
  try {
    // The constructor throws the library's Exception with this exact message when the socket is
    // null. FAIL is reached only if it does not throw.
    TCustomTelvarisProtocolServerClientConnection connection(nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Client socket not provided");
  }
}

}  // namespace
}  // namespace roamlens
