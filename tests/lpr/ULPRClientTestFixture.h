#pragma once
// The LPR client-stack suites: the shared client-stack fixture with the LPR commands registered,
// the login separator in its setting and the fake LPR server.

#include <cstdlib>
#include <memory>
#include <string>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeLPRServer.h"

namespace roamlens::testkit {

// Suites whose clients join the announcement group run only inside their private network namespace.
inline bool InPrivateNamespace() {
  const char* inside = std::getenv("ROAMLENS_IN_NETNS");
  return inside && std::string(inside) == "1" && std::getenv("ROAMLENS_NO_NETNS") == nullptr;
}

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
