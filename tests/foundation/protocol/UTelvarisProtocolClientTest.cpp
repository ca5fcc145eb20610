#include "UTelvarisProtocolClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "UCommParams.h"
#include "UTelvarisProtocolServer.h"
#include "UThreads.h"

namespace roamlens {
namespace {

constexpr uint32_t ReplyWaitMs = 10000;

// The command the server sends in these tests: one text.
class TTestClientEcho : public TCommCommand {
  ROAMLENS_COMMAND(TTestClientEcho, TCommCommand, Text)
  std::string Text;
};

// A command whose reading raises, as a broken class would.
class TTestClientBroken : public TCommCommand {
  ROAMLENS_COMMAND(TTestClientBroken, TCommCommand)
  bool LoadParams(TCommParams&) override { throw std::runtime_error("cannot read"); }
};

void EnsureClientCommandsRegistered() {
  if (CommandMapping().LocateCommandClass(TTestClientEcho::ClassName)) return;
  RegisterCommandClass<TTestClientEcho>();
  RegisterCommandClass<TTestClientBroken>();
}

TBytes ClientEchoFrame(const std::string& text) {
  TTestClientEcho echo;
  echo.Text = text;
  return EncodeCommandFrame(echo.CommandName(), &echo.GetParams());
}

// Everything the client reports, in order, as texts; shared between the client's thread and the test.
class TEventLog {
public:
  void Add(std::string line) {
    std::lock_guard g(FLock);
    FLines.push_back(std::move(line));
  }
  std::vector<std::string> Lines() const {
    std::lock_guard g(FLock);
    return FLines;
  }
  size_t CountOf(const std::string& line) const {
    std::lock_guard g(FLock);
    return static_cast<size_t>(std::count(FLines.begin(), FLines.end(), line));
  }
  bool Contains(const std::string& line) const { return CountOf(line) > 0; }
  void Clear() {
    std::lock_guard g(FLock);
    FLines.clear();
  }

private:
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};

// Logs its handlers with the number of cut frames still waiting; raises for the text "raise".
class TTestClient : public TCustomTelvarisProtocolClient {
public:
  explicit TTestClient(TEventLog& log) : FLog(log) {}

protected:
  bool HandleCommand(const std::string& Command, TCommParams&) override {
    FLog.Add("handle " + Command);
    return false;
  }
  bool HandleCommCommand(TCommCommand& Command) override {
    const std::string text = dynamic_cast<TTestClientEcho&>(Command).Text;
    FLog.Add("handle " + text + " waiting " + std::to_string(PendingCommandCount()));
    if (text == "raise") throw std::runtime_error("handler failed");
    return false;
  }

private:
  TEventLog& FLog;
};

// The project's protocol server on this thread (127.0.0.1, a port the system picks) and a client on a
// message-loop thread of its own.
class ProtocolClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureClientCommandsRegistered();
    loop = &TMessageLoop::Current();
    server = std::make_unique<TCustomTelvarisProtocolServer>();
    server->BindAddressV4 = "127.0.0.1";
    server->BindAddressV6 = "";
    server->SetActive(true);
    ASSERT_NE(server->ListeningPort(), 0);
    clientThread.StartLoop();
    OnClient([this] {
      client = std::make_unique<TTestClient>(log);
      client->Host = "127.0.0.1";
      client->Port = server->ListeningPort();
      client->OnConnecting = [this](auto* c) {
        log.Add("connecting");
        sendWhileConnecting = c->SendCommand("TTestClientEcho", nullptr);
      };
      client->OnConnected = [this](auto*) { log.Add("connected"); };
      client->OnDisconnected = [this](auto*) { log.Add("disconnected"); };
      client->OnError = [this](auto*, int32_t, const std::string&) { log.Add("error"); };
      client->OnCommand = [this](auto*, const std::string& name, TCommParams& params) {
        log.Add("command " + name + " " + params.ReadStringParam("Text", true));
      };
      client->OnCommCommand = [this](auto*, TCommCommand& command) {
        log.Add("commcommand " + dynamic_cast<TTestClientEcho&>(command).Text);
      };
      node = std::make_unique<TCommandDispatcherNode>(&client->Dispatcher());
      node->OnCommand = [this](auto*, const std::string& name, TCommParams&) { log.Add("node " + name); };
    });
  }

  void TearDown() override {
    OnClient([this] {
      node.reset();
      client.reset();
    });
    clientThread.Stop();
    server.reset();
    loop->ProcessPending();
  }

  // Runs on the client's thread and returns once it has run (behind every step posted before it).
  void OnClient(std::function<void()> proc) { clientThread.Loop().Send(std::move(proc)); }
  template <class T>
  T FromClient(std::function<T()> read) {
    T value{};
    OnClient([&] { value = read(); });
    return value;
  }
  bool Pump(const std::function<bool()>& pred) { return loop->RunUntil(pred, ReplyWaitMs); }

  void ConnectClient() {
    OnClient([this] { client->Connect(); });
    ASSERT_TRUE(Pump([&] { return log.Contains("connected") && server->GetConnectionCount() == 1; }));
  }

  void ServerSends(const TBytes& bytes) {
    server->LockConnections();
    auto* connection = server->GetConnection(0);
    ASSERT_NE(connection, nullptr);
    connection->SendData(bytes.data(), static_cast<int32_t>(bytes.size()));
    server->UnlockConnections();
  }

  // The client's steps and events up to now have all run.
  void SettleClient() {
    loop->ProcessPending();
    OnClient([] {});
    OnClient([] {});
  }

  TMessageLoop* loop = nullptr;
  std::unique_ptr<TCustomTelvarisProtocolServer> server;
  TMessageLoopThread clientThread{"Protocol Client"};
  TEventLog log;
  std::unique_ptr<TTestClient> client;
  std::unique_ptr<TCommandDispatcherNode> node;
  bool sendWhileConnecting = true;
};

TEST_F(ProtocolClientTest, FramesOfOneWriteAreHandledInOrderAfterTheDataEvent) {
  ConnectClient();
  TBytes three = ClientEchoFrame("one");
  for (const char* text : {"raise", "two"}) {
    const TBytes frame = ClientEchoFrame(text);
    three.insert(three.end(), frame.begin(), frame.end());
  }
  ServerSends(three);
  ASSERT_TRUE(Pump([&] { return log.Contains("commcommand two"); }));
  // Each handler sees the frames behind it already cut: the data event had cut them all before the
  // first handling ran. A handler that raises costs its own command only, and its entry is freed.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"connecting", "connected", "handle one waiting 2", "commcommand one",
                                                   "handle raise waiting 1", "handle two waiting 0",
                                                   "commcommand two"}));
  EXPECT_EQ(FromClient<int32_t>([&] { return client->PendingCommandCount(); }), 0);
}

TEST_F(ProtocolClientTest, AnUnregisteredNameGoesToHandleCommandTheDispatcherAndOnCommand) {
  ConnectClient();
  TCommParams params;
  params.CreateStringParam("Text", "payload");
  ServerSends(EncodeCommandFrame("TTestClientNobodyKnowsThis", &params));
  ASSERT_TRUE(Pump([&] { return log.Contains("command TTestClientNobodyKnowsThis payload"); }));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"connecting", "connected", "handle TTestClientNobodyKnowsThis",
                                                   "node TTestClientNobodyKnowsThis",
                                                   "command TTestClientNobodyKnowsThis payload"}));
}

TEST_F(ProtocolClientTest, AnUndecodableStreamEmptiesTheBufferAndTheConnectionStays) {
  ConnectClient();
  struct TCase {
    const char* name;
    TBytes bytes;  // at least 10: the decoder refuses them once they are all there
  };
  const TCase cases[] = {
      {"wrong magic", TBytes{'G', 'A', 'R', 'B', 'A', 'G', 'E', '!', '!', '!', '!'}},
      // A frame declared beyond the cap is refused at its header, before its bytes are waited for.
      {"declared above the cap", TBytes{0xD1, 0x51, 0xF0, 0x27, 0xFF, 0xFF, 0xFF, 0xF0, 0x01, 0x04}},
  };
  int handled = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // First a part the decoder waits on, so the refusal below is seen on its own.
    ServerSends(TBytes(c.bytes.begin(), c.bytes.begin() + 5));
    ASSERT_TRUE(Pump([&] { return FromClient<int32_t>([&] { return client->ReceiveBufferSize(); }) == 5; }));
    ServerSends(TBytes(c.bytes.begin() + 5, c.bytes.end()));
    ASSERT_TRUE(Pump([&] { return FromClient<int32_t>([&] { return client->ReceiveBufferSize(); }) == 0; }));
    EXPECT_TRUE(FromClient<bool>([&] { return client->IsConnected(); }));
    ServerSends(ClientEchoFrame("after"));
    ++handled;
    ASSERT_TRUE(Pump([&] { return log.CountOf("commcommand after") == static_cast<size_t>(handled); }));
  }
  EXPECT_FALSE(log.Contains("disconnected"));
  EXPECT_FALSE(log.Contains("error"));
}

TEST_F(ProtocolClientTest, ExceptionsOnTheSocketPathAreReportedAndTheConnectionStays) {
  OnClient([this] {
    client->OnConnected = [this](auto*) {
      log.Add("connected");
      throw std::runtime_error("connected handler failed");
    };
    client->OnError = [this](auto*, int32_t, const std::string& message) { log.Add("error " + message); };
  });
  ConnectClient();
  // A command that cannot be built costs its own frame: the one behind it in the same write is cut
  // and handled at once.
  TBytes both = EncodeCommandFrame(TTestClientBroken::ClassName, nullptr);
  const TBytes after = ClientEchoFrame("after");
  both.insert(both.end(), after.begin(), after.end());
  ServerSends(both);
  ASSERT_TRUE(Pump([&] { return log.Contains("commcommand after"); }));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"connecting", "connected", "error connected handler failed",
                                                   "error cannot read", "handle after waiting 0",
                                                   "commcommand after"}));
  EXPECT_TRUE(FromClient<bool>([&] { return client->IsConnected(); }));
}

TEST_F(ProtocolClientTest, ConnectWhileConnectedReportsTheDisconnectionFirst) {
  ConnectClient();
  log.Clear();
  OnClient([this] { client->Connect(); });
  ASSERT_TRUE(Pump([&] { return log.Contains("connected") && server->GetConnectionCount() == 1; }));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"disconnected", "connecting", "connected"}));
}

TEST_F(ProtocolClientTest, APeerCloseIsReportedOnceAndALaterDisconnectReportsNothing) {
  ConnectClient();
  server->LockConnections();
  server->GetConnection(0)->Close();
  server->UnlockConnections();
  ASSERT_TRUE(Pump([&] { return log.Contains("disconnected"); }));
  OnClient([this] { client->Disconnect(); });
  SettleClient();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"connecting", "connected", "disconnected"}));
  EXPECT_FALSE(FromClient<bool>([&] { return client->IsConnected(); }));
}

TEST_F(ProtocolClientTest, AFailedConnectReportsTheErrorAndThenOneDisconnection) {
  struct TCase {
    const char* name;
    std::string host;
    bool useSSL;
    bool refused;
    int32_t port;  // 0: the server's
  };
  const TCase cases[] = {
      {"refused port", "127.0.0.1", false, true, 0},
      {"TLS to a plain listener", "127.0.0.1", true, false, 0},
      // Nothing to resolve: the lookup fails without asking any name server.
      {"no host", "", false, false, 0},
      // Refused by the socket before any connect starts.
      {"port out of range", "127.0.0.1", false, false, 70000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    int32_t port = c.port ? c.port : server->ListeningPort();
    std::unique_ptr<TCustomTelvarisProtocolServer> closed;
    if (c.refused) {
      // A port that was just given out and is no longer listened on.
      closed = std::make_unique<TCustomTelvarisProtocolServer>();
      closed->BindAddressV4 = "127.0.0.1";
      closed->BindAddressV6 = "";
      closed->SetActive(true);
      port = closed->ListeningPort();
      closed->SetActive(false);
    }
    OnClient([&] {
      client->Host = c.host;
      client->Port = port;
      client->UseSSL = c.useSSL;
      client->Connect();
    });
    ASSERT_TRUE(Pump([&] { return log.Contains("disconnected"); }));
    SettleClient();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"connecting", "error", "disconnected"}));
  }
}

TEST_F(ProtocolClientTest, SendsBeforeTheConnectionIsUpAnswerFalse) {
  EXPECT_FALSE(FromClient<bool>([&] { return client->SendCommand("TTestClientEcho", nullptr); }));
  ConnectClient();
  EXPECT_FALSE(sendWhileConnecting);
  TTestClientEcho echo;
  echo.Text = "up";
  EXPECT_TRUE(FromClient<bool>([&] { return client->SendCommCommand(echo); }));
}

TEST_F(ProtocolClientTest, FreeingTheClientDropsItsPostedStepsAndFiresNothing) {
  OnClient([this] {
    client->Connect();
    node.reset();
    client.reset();
  });
  SettleClient();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(server->GetConnectionCount(), 0);
}

}  // namespace
}  // namespace roamlens
