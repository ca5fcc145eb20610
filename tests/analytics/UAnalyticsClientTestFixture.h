#pragma once
// What the analytics client-stack suites share: a private registry holding the login separator,
// the manual clock with a hand-driven timer engine, the fake analytics server on loopback, and the
// loop pumped until something happens, never slept on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "UCommandTestKit.h"
#include "UFakeAnalyticsServer.h"
#include "UMessageLoop.h"
#include "URegistryTestSupport.h"
#include "UTConfig.h"
#include "UTicks.h"
#include "UTimers.h"

namespace roamlens::testkit {

class AnalyticsClientStackTest : public testing_support::RegistryTest {
protected:
  static constexpr uint32_t WaitMs = 10000;
  static constexpr const char* TestSeparator = "#!";

  void SetUp() override {
    RegistryTest::SetUp();
    EnsureRegistered(RegisterAnalyticsNetworkCommands, TCommCommandAnalyticsEvent::ClassName);
    TickSource::UseManual(200000);
    loop = &TMessageLoop::Current();
    engine = std::make_unique<TSharedTimerEngine>(false);
    server = MakeServer();
  }
  // The suite frees its clients first (in its own TearDown), then this runs.
  void TearDown() override {
    server.reset();
    loop->ProcessPending();
    engine.reset();
    TickSource::UseSystem();
    RegistryTest::TearDown();
  }

  // Logins carry no key: the empty one is the key that logs in.
  static std::unique_ptr<TFakeAnalyticsServer> MakeServer() {
    auto made = std::make_unique<TFakeAnalyticsServer>();
    made->Options.Separator = TestSeparator;
    made->Options.APIKeys = {""};
    return made;
  }

  void ConfigureSeparator(const std::string& Value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(AnalyticsLoginSeparatorKey, true));
    config.WriteString(AnalyticsLoginSeparatorValue, Value);
    config.Close();
  }

  bool Pump(const std::function<bool()>& Pred) { return loop->RunUntil(Pred, WaitMs); }
  // Lets the loop run a moment for traffic that must not come.
  void Settle() { loop->RunUntil([] { return false; }, 60); }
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

  TMessageLoop* loop = nullptr;
  std::unique_ptr<TSharedTimerEngine> engine;
  std::unique_ptr<TFakeAnalyticsServer> server;
};

}  // namespace roamlens::testkit
