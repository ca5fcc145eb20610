#pragma once
// The analytics client-stack suites: the analytics family (its client, session, commands and fake
// server, the login separator in its own setting) and the shared client-stack fixture over it.

#include <memory>
#include <string>
#include <utility>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeAnalyticsServer.h"
#include "UTAnalyticsNetworkClient.h"
#include "UTAnalyticsNetworkSession.h"

namespace roamlens::testkit {

// A creation reply of session "cam-1" written with the code names given, known or not.
class TNamedCodesCreateReply : public TNamedCodesReply<TCommCommandAnalyticsCreateSessionResponse> {
public:
  TNamedCodesCreateReply(std::string AResponseCode, std::string ASessionErrorCode)
      : TNamedCodesReply("cam-1", std::move(AResponseCode), std::move(ASessionErrorCode)) {}
};

struct TAnalyticsClientFamily {
  using Client = TCustomAnalyticsNetworkClient;
  using Session = TAnalyticsNetworkSession;
  using Server = TFakeAnalyticsServer;
  using Commands = TFakeAnalyticsServerTraits;
  static constexpr const char* Name = "Analytics";
  static constexpr const char* TestSeparator = "#!";
  static constexpr bool UsesAPIKey = false;

  static void Register() { EnsureRegistered(RegisterAnalyticsNetworkCommands, TCommCommandAnalyticsEvent::ClassName); }
  // Logins carry no key: the empty one is the key that logs in.
  static std::unique_ptr<Server> MakeServer() {
    auto made = std::make_unique<Server>();
    made->Options.Separator = TestSeparator;
    made->Options.APIKeys = {""};
    return made;
  }
  static void ConfigureSeparator(const std::string& Value) {
    WriteMachineSetting(AnalyticsLoginSeparatorKey, AnalyticsLoginSeparatorValue, Value);
  }
  static std::unique_ptr<Client> MakeClient(TSharedTimerEngine* Engine, const std::string&) {
    return std::make_unique<Client>(Engine);
  }
};

using AnalyticsClientStackTest = FamilyClientStackTest<TAnalyticsClientFamily>;

}  // namespace roamlens::testkit
