#pragma once
// The analytics client-stack suites: the shared client-stack fixture with the analytics commands
// registered, the login separator in its own setting and the fake analytics server.

#include <memory>
#include <string>
#include <utility>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeAnalyticsServer.h"

namespace roamlens::testkit {

// A creation reply of session "cam-1" written with the code names given, known or not.
class TNamedCodesCreateReply : public TNamedCodesReply<TCommCommandAnalyticsCreateSessionResponse> {
public:
  TNamedCodesCreateReply(std::string AResponseCode, std::string ASessionErrorCode)
      : TNamedCodesReply("cam-1", std::move(AResponseCode), std::move(ASessionErrorCode)) {}
};

class AnalyticsClientStackTest : public ClientStackTest<TFakeAnalyticsServer> {
protected:
  static constexpr const char* TestSeparator = "#!";

  void SetUp() override {
    ClientStackTest::SetUp();
    EnsureRegistered(RegisterAnalyticsNetworkCommands, TCommCommandAnalyticsEvent::ClassName);
    server = MakeServer();
  }

  // Logins carry no key: the empty one is the key that logs in.
  static std::unique_ptr<TFakeAnalyticsServer> MakeServer() {
    auto made = std::make_unique<TFakeAnalyticsServer>();
    made->Options.Separator = TestSeparator;
    made->Options.APIKeys = {""};
    return made;
  }

  static void ConfigureSeparator(const std::string& Value) {
    WriteSetting(AnalyticsLoginSeparatorKey, AnalyticsLoginSeparatorValue, Value);
  }
};

}  // namespace roamlens::testkit
