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

// A creation reply written with the code names given, known or not.
class TNamedCodesCreateReply : public TCommCommandAnalyticsCreateSessionResponse {
public:
  TNamedCodesCreateReply(std::string AResponseCode, std::string ASessionErrorCode)
      : FResponseCode(std::move(AResponseCode)), FSessionErrorCode(std::move(ASessionErrorCode)) {}
  bool SaveParams(TCommParams& Params) const override {
    Params.CreateStringParam("Name", "cam-1");
    if (!FResponseCode.empty()) Params.CreateStringParam("ResponseCode", FResponseCode);
    Params.CreateStringParam("SessionErrorCode", FSessionErrorCode);
    return true;
  }

private:
  std::string FResponseCode, FSessionErrorCode;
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
