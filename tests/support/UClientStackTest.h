#pragma once
// What the processing-server client suites share: a private registry for their settings, the
// manual clock with a hand-driven timer engine, a fake processing server on loopback, and the loop
// pumped until something happens or both sides are at rest, never slept on.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UMessageLoop.h"
#include "UPrivateNamespace.h"
#include "UProcessingServerClient.h"
#include "URegistryTestSupport.h"
#include "UTConfig.h"
#include "UTicks.h"
#include "UTimers.h"
#include "UWaitUntil.h"

namespace roamlens::testkit {

// Writes a String value of the machine settings, as an administrator would.
inline void WriteMachineSetting(const char* Key, const char* Name, const std::string& Value) {
  TConfig config(TConfigType::ctRegistry);
  ASSERT_TRUE(config.Open(Key, true));
  config.WriteString(Name, Value);
  config.Close();
}

template <class TServer>
class ClientStackTest : public testing_support::RegistryTest {
protected:
  static constexpr uint32_t WaitMs = 10000;

  void SetUp() override {
    RegistryTest::SetUp();
    TickSource::UseManual(200000);
    loop = &TMessageLoop::Current();
    engine = std::make_unique<TSharedTimerEngine>(false);
  }
  // The suite frees its clients first (in its own TearDown), then this runs.
  void TearDown() override {
    server.reset();
    loop->ProcessPending();
    engine.reset();
    TickSource::UseSystem();
    RegistryTest::TearDown();
  }

  static void WriteSetting(const char* Key, const char* Name, const std::string& Value) {
    WriteMachineSetting(Key, Name, Value);
  }

  bool Pump(const std::function<bool()>& Pred) { return loop->RunUntil(Pred, WaitMs); }
  // A client at rest: nothing of its own left to send and no received command left to handle.
  template <class TClient>
  static bool ClientIdle(TClient& Client) {
    return !Client.HasPendingSendData() && Client.PendingCommandCount() == 0 && Client.ReceiveBufferSize() == 0;
  }
  // Runs the loop until both sides are at rest: no handler ready, the server with nothing left to
  // write, and the suite's clients idle by clientIdle (when set). What has not happened then is not
  // going to happen without a new cause (a request, a timer): negative checks follow this. Fails
  // the test when the two do not come to rest within WaitMs.
  void Settle() {
    SettleLoop(
        *loop, [&] { return (!server || server->Idle()) && (!clientIdle || clientIdle()); },
        std::chrono::milliseconds(WaitMs), "the client and the server to come to rest");
  }
  // Queues a marker behind everything already queued on another thread's loop (Post hands it over;
  // false when that thread is gone) and pumps this loop until the marker has run, at most WaitMs:
  // that thread has then handled all it was given before. Fails the test otherwise.
  using TPostProc = std::function<bool(std::function<void()>)>;
  void CrossThreadBarrier(const TPostProc& Post) {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    TMessageLoop* home = loop;
    const bool posted = Post([reached, home] {
      reached->store(true);
      home->Post([] {});  // wakes this loop's wait
    });
    ASSERT_TRUE(posted) << "the other thread took no marker";
    EXPECT_TRUE(loop->RunUntil([&] { return reached->load(); }, WaitMs))
        << "the other thread did not reach the marker";
  }
  // Settle for a client that lives on another thread: that thread first handles all it was given
  // (whatever it was to send or connect has gone out), then this side comes to rest. Negative checks
  // on what the server received follow this.
  void SettleAcross(const TPostProc& Post) {
    CrossThreadBarrier(Post);
    Settle();
  }
  // Moves the manual clock; the engine checks its timers and their handlers run.
  void Advance(uint32_t Ms) {
    TickSource::Advance(Ms);
    engine->Tick();
    engine->Tick();
    loop->ProcessPending();
    Settle();
  }
  // Advances in steps of Step until Pred holds; the milliseconds it took, or ~0u after Limit.
  uint32_t AdvanceUntil(const std::function<bool()>& Pred, uint32_t Step, uint32_t Limit) {
    for (uint32_t spent = 0; spent <= Limit; spent += Step) {
      if (Pred()) return spent;
      Advance(Step);
    }
    return ~0u;
  }

  // The login separator is read at each connection attempt. Client (its server set, not yet
  // connected) is built while no separator is configured: every retry 15 s apart finds each value
  // in turn not usable (anything but two characters), says so once, and stays away; once Valid is
  // set, the next retry connects and the status clears.
  template <class TClient>
  void CheckSeparatorReadAtEachAttempt(TClient& Client, const std::function<void(const std::string&)>& Configure,
                                       const std::string& Valid) {
    std::vector<std::string> reported;
    Client.OnStatusChanged = [&](TClient* Sender) { reported.push_back(Sender->ConnectionStatus()); };
    Client.Connect();
    for (const char* value : {"", "=", "=+-"}) {
      Configure(value);
      Advance(ProcessingReconnectDelay + 1000);
      EXPECT_EQ(server->Connections(), 0) << "separator '" << value << "'";
      EXPECT_EQ(Client.ConnectionStatus(), SLoginSeparatorNotConfigured) << "separator '" << value << "'";
      EXPECT_FALSE(Client.LoginSeparatorConfigured()) << "separator '" << value << "'";
    }
    Configure(Valid);
    EXPECT_EQ(server->Connections(), 0);
    Advance(ProcessingReconnectDelay + 1000);
    EXPECT_TRUE(Pump([&] { return server->Connections() == 1 && Client.Initialized(); }));
    EXPECT_EQ(Client.ConnectionStatus(), "");
    EXPECT_EQ(reported, (std::vector<std::string>{SLoginSeparatorNotConfigured, ""}));
    Client.OnStatusChanged = nullptr;
  }

  // Set by a suite: true when its clients are at rest (see ClientIdle).
  std::function<bool()> clientIdle;
  TMessageLoop* loop = nullptr;
  std::unique_ptr<TSharedTimerEngine> engine;
  std::unique_ptr<TServer> server;
};

// The client-stack fixture of one processing-server family, named by a family struct:
//
//   struct TFamily {
//     using Client = ...;           // the family's network client
//     using Session = ...;          // its network session
//     using Server = ...;           // the fake server flavour speaking its commands
//     using Commands = ...;         // the fake server's traits: the command classes and code enums
//     static constexpr const char* Name;           // for test names
//     static constexpr const char* TestSeparator;  // the login separator the suites configure
//     static constexpr bool UsesAPIKey;            // whether logins carry a key
//     static void Register();                      // the family's commands, once per process
//     static std::unique_ptr<Server> MakeServer(); // logs in clients built by MakeClient
//     static void ConfigureSeparator(const std::string&);
//     static std::unique_ptr<Client> MakeClient(TSharedTimerEngine*, const std::string& APIKey);
//   };
template <class Family>
class FamilyClientStackTest : public ClientStackTest<typename Family::Server> {
protected:
  static constexpr const char* TestSeparator = Family::TestSeparator;

  void SetUp() override {
    ClientStackTest<typename Family::Server>::SetUp();
    Family::Register();
    this->server = MakeServer();
  }

  static std::unique_ptr<typename Family::Server> MakeServer() { return Family::MakeServer(); }
  static void ConfigureSeparator(const std::string& Value) { Family::ConfigureSeparator(Value); }
};

}  // namespace roamlens::testkit
