#pragma once
// The LPR client-stack suites: the shared client-stack fixture with the LPR commands registered,
// the login separator in its setting and the fake LPR server.

#include <memory>
#include <string>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeLPRServer.h"

namespace roamlens::testkit {

class LPRClientStackTest : public ClientStackTest<TFakeLPRServer> {
protected:
  static constexpr const char* TestSeparator = "=+";

  void SetUp() override {
    ClientStackTest::SetUp();
    EnsureRegistered(RegisterLPRNetworkCommands, TCommCommandLPRProcessSingleFrameResponse::ClassName);
    server = std::make_unique<TFakeLPRServer>();
    server->Options.Separator = TestSeparator;
    server->Options.APIKeys = {"key-1"};
  }

  static void ConfigureSeparator(const std::string& Value) {
    WriteSetting(LPRLoginSeparatorKey, LPRLoginSeparatorValue, Value);
  }
};

}  // namespace roamlens::testkit
