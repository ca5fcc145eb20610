#pragma once
// What the processing-server client suites share: a private registry for their settings, the
// manual clock with a hand-driven timer engine, a fake processing server on loopback, and the loop
// pumped until something happens, never slept on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "UMessageLoop.h"
#include "URegistryTestSupport.h"
#include "UTConfig.h"
#include "UTicks.h"
#include "UTimers.h"

namespace roamlens::testkit {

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

  // Writes a String value of the machine settings, as an administrator would.
  static void WriteSetting(const char* Key, const char* Name, const std::string& Value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(Key, true));
    config.WriteString(Name, Value);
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
  std::unique_ptr<TServer> server;
};

}  // namespace roamlens::testkit
