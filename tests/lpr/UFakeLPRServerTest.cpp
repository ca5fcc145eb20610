/*
 * Tests the fake LPR server by driving it through raw TCP clients that encode and decode command
 * frames by hand. The fixture registers the LPR commands, switches the tick source to a manual
 * clock, and builds a server with a separator, one API key and a health load. Each test connects
 * clients, which wait for the login-required notice, and logs in with a digest built from the
 * server's nonce. It then sends requests and pumps the message loop until the expected replies
 * arrive. Negative checks call Settle first, so that traffic not seen by then is known not to
 * come.
 */
#include "UFakeLPRServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandFrames.h"
#include "UCommandTestKit.h"
#include "UMessageLoop.h"
#include "UTicks.h"
#include "UWSocket.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using namespace testkit;

// Upper bound, in milliseconds, for each Pump and Settle before they give up.
constexpr uint32_t WaitMs = 10000;
// The same separator goes into the server options and into LPRLoginAuth, so the client and the
// fake build the login digest alike.
const char* const Separator = "%&";

// A bare socket that speaks frames by hand, so that the fake is checked without the client stack
// it is meant to test.
class TRawClient {
public:
  // Connects at once; a failed Connect is recorded as a test failure, but construction still
  // completes.
  explicit TRawClient(uint16_t Port) {
    FSocket.Addr = "127.0.0.1";
    FSocket.Port = std::to_string(Port);
    // Drains the socket until Receive returns zero or less, then cuts out whole frames; a frame
    // split across reads waits in FBytes for the rest.
    FSocket.OnDataAvailable = [this](TBaseSocket* s, uint16_t) {
      char buf[4096];
      for (;;) {
        const int32_t n = s->Receive(buf, sizeof(buf));
        if (n <= 0) break;
        FBytes.insert(FBytes.end(), buf, buf + n);
      }
      Cut();
    };
    // Tests pump on this flag to see the server's close.
    FSocket.OnSessionClosed = [this](TBaseSocket*, uint16_t) { Closed = true; };
    EXPECT_TRUE(FSocket.Connect());
  }

  // Uses the same frame codec the fake decodes, writing straight to the socket.
  void Send(TCommCommand& Command) {
    const TBytes frame = EncodeCommandFrame(Command.CommandName(), &Command.GetParams());
    FSocket.Send(frame.data(), static_cast<int32_t>(frame.size()));
  }
  // Nothing of this client's is left to go out.
  bool WroteAll() const { return FSocket.IsSendBufferEmpty(); }
  // Counts received commands whose dynamic type is T or derives from it.
  template <class T>
  int Count() const {
    int n = 0;
    for (const auto& c : Received) n += dynamic_cast<const T*>(c.get()) ? 1 : 0;
    return n;
  }
  // Scans newest first; returns null when no command of type T has arrived.
  template <class T>
  const T* Last() const {
    for (auto it = Received.rbegin(); it != Received.rend(); ++it)
      if (auto* t = dynamic_cast<const T*>(it->get())) return t;
    return nullptr;
  }

  std::vector<std::unique_ptr<TCommCommand>> Received;
  bool Closed = false;

private:
  // A non-positive decode result means no complete frame is buffered yet, so the bytes stay for
  // the next read. Each decoded frame is erased by its length n before the command is built, so
  // the next pass starts at the following frame.
  void Cut() {
    for (;;) {
      std::string name;
      TCommParams params;
      const int32_t n = DecodeCommandFrame(FBytes.data(), FBytes.size(), name, params);
      if (n <= 0) return;
      FBytes.erase(FBytes.begin(), FBytes.begin() + n);
      std::unique_ptr<TCommCommand> command = CreateCommand(name);
      // In this void function, a failed ASSERT_NE returns from Cut on an unknown name, leaving
      // later frames buffered until more data arrives.
      ASSERT_NE(command, nullptr) << name;
      EXPECT_TRUE(command->LoadParams(params)) << name;
      Received.push_back(std::move(command));
    }
  }

  TTCPSocket FSocket;
  std::vector<uint8_t> FBytes;
};

class FakeLPRServer : public ::testing::Test {
protected:
  // Commands are registered before the server exists. Ticks start at a manual 50000, so delayed
  // readiness moves only when a test advances the clock.
  void SetUp() override {
    EnsureRegistered(RegisterLPRNetworkCommands, TCommCommandLPRProcessSingleFrameResponse::ClassName);
    TickSource::UseManual(50000);
    loop = &TMessageLoop::Current();
    server = std::make_unique<TFakeLPRServer>();
    server->Options.Separator = Separator;
    server->Options.APIKeys = {"key-1"};
    server->Options.HealthLoad = 37.5;
    // A zero port would mean the server is not listening.
    ASSERT_NE(server->Port(), 0);
  }
  // Clients are dropped before the server. The loop's pending work is then run before the system
  // clock is restored.
  void TearDown() override {
    clients.clear();
    server.reset();
    loop->ProcessPending();
    TickSource::UseSystem();
  }

  // Returns false if pred still fails after WaitMs.
  bool Pump(const std::function<bool()>& pred) { return loop->RunUntil(pred, WaitMs); }
  // Runs the loop until the server and every client have written all they were given and nothing
  // is left to read: traffic that has not come by then is not coming. Negative checks follow this.
  void Settle() {
    // At rest means the server reports Idle and every client's send buffer is empty.
    SettleLoop(
        *loop,
        [&] {
          if (!server->Idle()) return false;
          for (const auto& client : clients)
            if (!client->WroteAll()) return false;
          return true;
        },
        std::chrono::milliseconds(WaitMs), "the fake server and its clients to come to rest");
  }

  // The server greets a connection with one login-required notice; waiting for it lets Login read
  // the nonce. The returned reference stays valid because the vector holds unique_ptrs.
  TRawClient& Connect() {
    clients.push_back(std::make_unique<TRawClient>(server->Port()));
    TRawClient& client = *clients.back();
    EXPECT_TRUE(Pump([&] { return client.Count<TCommCommandLPRLoginRequired>() == 1; }));
    return client;
  }
  // The digest combines key, separator, the server's nonce and the fixed client nonce. The
  // response count is taken first, so the wait is for exactly one more response even on a second
  // login.
  void Login(TRawClient& client, const std::string& key) {
    const auto* required = client.Last<TCommCommandLPRLoginRequired>();
    ASSERT_NE(required, nullptr);
    TCommCommandLPRLogin login(false, "", "client-nonce", LPRLoginAuth(key, Separator, required->NOnce, "client-nonce"),
                               GetVersionBanner());
    const int before = client.Count<TCommCommandLPRLoginResponse>();
    client.Send(login);
    ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRLoginResponse>() == before + 1; }));
  }

  TMessageLoop* loop = nullptr;
  std::unique_ptr<TFakeLPRServer> server;
  std::vector<std::unique_ptr<TRawClient>> clients;
};

// The right key gives lalControl and a wrong key lalNone. RefuseLogin rejects even the right key,
// and Version changes the banner for later connections.
TEST_F(FakeLPRServer, SendsTheNonceWithTheBannerAndChecksTheLoginDigest) {
  TRawClient& right = Connect();
  EXPECT_EQ(right.Last<TCommCommandLPRLoginRequired>()->Version, GetVersionBanner());
  EXPECT_FALSE(right.Last<TCommCommandLPRLoginRequired>()->NOnce.empty());
  Login(right, "key-1");
  EXPECT_TRUE(right.Last<TCommCommandLPRLoginResponse>()->OK);
  EXPECT_EQ(right.Last<TCommCommandLPRLoginResponse>()->Level, TLPRServerAuthenticationLevel::lalControl);

  TRawClient& wrong = Connect();
  Login(wrong, "key-2");
  EXPECT_FALSE(wrong.Last<TCommCommandLPRLoginResponse>()->OK);
  EXPECT_EQ(wrong.Last<TCommCommandLPRLoginResponse>()->Level, TLPRServerAuthenticationLevel::lalNone);

  server->Options.RefuseLogin = true;
  TRawClient& refused = Connect();
  Login(refused, "key-1");
  EXPECT_FALSE(refused.Last<TCommCommandLPRLoginResponse>()->OK);

  server->Options.Version = "another banner";
  TRawClient& other = Connect();
  EXPECT_EQ(other.Last<TCommCommandLPRLoginRequired>()->Version, "another banner");
  // Received is per connection: index 0 is the first client, which sent one login.
  EXPECT_EQ(server->Received(0), (std::vector<std::string>{"TCommCommandLPRLogin"}));
}

TEST_F(FakeLPRServer, AnswersEachRequestOnceAndKeepsWithheldAnswersWithheld) {
  TRawClient& client = Connect();
  Login(client, "key-1");

  TCommCommandLPRGetServerHealth health;
  client.Send(health);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRServerHealth>() == 1; }));
  EXPECT_EQ(client.Last<TCommCommandLPRServerHealth>()->ServerHealth.AverageGlobalCPUUsage, 37.5);

  // With the default options, the ready notice arrives without any clock advance.
  TCommCommandLPRCreateSession create("cam-1", TLPREngineType::lprCarmen, TLPRConfigurationEngineData());
  client.Send(create);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRSessionReady>() == 1; }));
  EXPECT_EQ(client.Last<TCommCommandLPRCreateSessionResponse>()->ResponseCode, TLPRCreateSessionResponseCode::crcOK);

  for (int i = 0; i < 3; ++i) {
    TCommCommandLPRSessionInputData input("cam-1", i, 1, TBytes{1, 2, 3});
    client.Send(input);
  }
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRSessionInputDataResponse>() == 3; }));

  // A fixed request ID, so the echo in the response can be compared.
  const TTUID request = TTUID::CreateNew("01234567-89AB-CDEF-0123-456789ABCDEF");
  TCommCommandLPRSessionProcessSingleFrame single("cam-1", request, 1.0, 1, TBytes{9});
  client.Send(single);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRProcessSingleFrameResponse>() == 1; }));
  EXPECT_EQ(client.Last<TCommCommandLPRProcessSingleFrameResponse>()->RequestID, request);

  // From here, input and health requests go unanswered. InputCode is kept for the input replies
  // that follow later.
  server->Options.WithholdInput = true;
  server->Options.StopHealth = true;
  server->Options.InputCode = TLPRSessionInputDataResponseCode::sidErrorFrameDiscarded;
  for (int i = 0; i < 2; ++i) {
    TCommCommandLPRSessionInputData input("cam-1", i, 1, TBytes{4});
    client.Send(input);
  }
  client.Send(health);
  // The last request sent has reached the server, so the earlier inputs on the same connection
  // have too. Settle then proves that no reply is still in flight.
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRGetServerHealth") == 2; }));
  Settle();
  EXPECT_EQ(client.Count<TCommCommandLPRSessionInputDataResponse>(), 3);
  EXPECT_EQ(client.Count<TCommCommandLPRServerHealth>(), 1);
  // Both withheld inputs are counted.
  EXPECT_EQ(server->Log(0).WithheldInputs, 2);

  // Lifting the hold does not release the two held inputs. Only the new input is answered, using
  // the code set earlier, so the count goes from 3 to 4.
  server->Options.WithholdInput = false;
  TCommCommandLPRSessionInputData input("cam-1", 9, 1, TBytes{4});
  client.Send(input);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRSessionInputDataResponse>() == 4; }));
  EXPECT_EQ(client.Last<TCommCommandLPRSessionInputDataResponse>()->ResponseCode,
            TLPRSessionInputDataResponseCode::sidErrorFrameDiscarded);

  TCommCommandLPRDeleteSession del("cam-1");
  client.Send(del);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRDeleteSessionResponse>() == 1; }));
  EXPECT_TRUE(client.Last<TCommCommandLPRDeleteSessionResponse>()->OK);

  // Every request is logged in arrival order, including the withheld and unanswered ones.
  EXPECT_EQ(server->Received(0),
            (std::vector<std::string>{"TCommCommandLPRLogin", "TCommCommandLPRGetServerHealth",
                                      "TCommCommandLPRCreateSession", "TCommCommandLPRSessionInputData",
                                      "TCommCommandLPRSessionInputData", "TCommCommandLPRSessionInputData",
                                      "TCommCommandLPRSessionProcessSingleFrame", "TCommCommandLPRSessionInputData",
                                      "TCommCommandLPRSessionInputData", "TCommCommandLPRGetServerHealth",
                                      "TCommCommandLPRSessionInputData", "TCommCommandLPRDeleteSession"}));
}

TEST_F(FakeLPRServer, SessionReadyFollowsTheManualClockOrNeverComes) {
  server->Options.Ready = TFakeLPRServer::TReadyMode::AfterDelay;
  server->Options.ReadyDelayMs = 500;
  TRawClient& client = Connect();
  TCommCommandLPRCreateSession create("cam-1", TLPREngineType::lprNone, TLPRConfigurationEngineData());
  client.Send(create);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRCreateSessionResponse>() == 1; }));
  // Creation happened at tick 50000, so the notice is due at 50500. After 499 ms, SendDue sends
  // nothing, and Settle proves it. One more millisecond reaches 50500 exactly, and the notice goes
  // out.
  TickSource::Advance(499);
  server->SendDue();
  Settle();
  EXPECT_EQ(client.Count<TCommCommandLPRSessionReady>(), 0);
  TickSource::Advance(1);
  server->SendDue();
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRSessionReady>() == 1; }));

  // A refused creation is followed by no ready notice; Never sends none either.
  server->Options.Ready = TFakeLPRServer::TReadyMode::Never;
  // Under Never, the create response still comes, but no notice follows it.
  client.Send(create);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRCreateSessionResponse>() == 2; }));
  // A refused creation queues no notice even under Immediately. The ready count stays 1 and
  // PendingReady is 0.
  server->Options.CreateCode = TLPRCreateSessionResponseCode::crcErrorAPIKeyNotFound;
  server->Options.Ready = TFakeLPRServer::TReadyMode::Immediately;
  client.Send(create);
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRCreateSessionResponse>() == 3; }));
  Settle();
  EXPECT_EQ(client.Last<TCommCommandLPRCreateSessionResponse>()->ResponseCode,
            TLPRCreateSessionResponseCode::crcErrorAPIKeyNotFound);
  EXPECT_EQ(client.Count<TCommCommandLPRSessionReady>(), 1);
  EXPECT_EQ(server->PendingReady(), 0u);
}

TEST_F(FakeLPRServer, PushesPlatesAndPingsAndClosesOrStaysMute) {
  TRawClient& client = Connect();
  TLPRLicensePlateData plate;
  plate.Bitmap = TFastDIB(4, 4, 24);
  plate.LicensePlate = "ABC1234";
  // The plate is queued before the ping on the same connection, so once the ping arrives the plate
  // has too. Neither needs a login.
  ASSERT_TRUE(PushPlate(*server, 0, "cam-1", plate));
  ASSERT_TRUE(server->SendPing(0));
  ASSERT_TRUE(Pump([&] { return client.Count<TCommCommandLPRPing>() == 1; }));
  ASSERT_NE(client.Last<TCommCommandLPRLicensePlateData>(), nullptr);
  EXPECT_EQ(client.Last<TCommCommandLPRLicensePlateData>()->Data->LicensePlate, "ABC1234");

  // After Close, the client sees the session end, IsLive turns false, and SendPing then reports
  // failure.
  server->Close(0);
  ASSERT_TRUE(Pump([&] { return client.Closed; }));
  ASSERT_TRUE(Pump([&] { return !server->IsLive(0); }));
  EXPECT_FALSE(server->SendPing(0));

  // A mute server logs requests but sends nothing, not even the login-required notice. That is why
  // the client is built directly rather than through Connect. Server index 1 is this second
  // connection.
  server->Options.Mute = true;
  clients.push_back(std::make_unique<TRawClient>(server->Port()));
  TRawClient& mute = *clients.back();
  ASSERT_TRUE(Pump([&] { return server->Connections() == 2; }));
  TCommCommandLPRGetServerHealth health;
  mute.Send(health);
  ASSERT_TRUE(Pump([&] { return server->Count(1, "TCommCommandLPRGetServerHealth") == 1; }));
  Settle();
  EXPECT_TRUE(mute.Received.empty());
}

}  // namespace
}  // namespace roamlens
