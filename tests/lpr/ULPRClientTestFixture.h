#pragma once
// The LPR client-stack suites: the LPR family (its client, session, commands and fake server, the
// login separator in its setting) and the shared client-stack fixture over it.

#include <memory>
#include <string>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeLPRServer.h"
#include "UTLPRNetworkClient.h"
#include "UTLPRNetworkSession.h"

namespace roamlens::testkit {

// The command a session's frame travels in, as the fake server logs it.
inline constexpr const char* InputName = "TCommCommandLPRSessionInputData";

struct TLPRClientFamily {
  using Client = TCustomLPRNetworkClient;
  using Session = TLPRNetworkSession;
  using Server = TFakeLPRServer;
  using Commands = TFakeLPRServerTraits;
  static constexpr const char* Name = "LPR";
  static constexpr const char* TestSeparator = "=+";
  static constexpr bool UsesAPIKey = true;

  static void Register() {
    EnsureRegistered(RegisterLPRNetworkCommands, TCommCommandLPRProcessSingleFrameResponse::ClassName);
  }
  // Logs in the key "key-1".
  static std::unique_ptr<Server> MakeServer() {
    auto made = std::make_unique<Server>();
    made->Options.Separator = TestSeparator;
    made->Options.APIKeys = {"key-1"};
    return made;
  }
  static void ConfigureSeparator(const std::string& Value) {
    WriteMachineSetting(LPRLoginSeparatorKey, LPRLoginSeparatorValue, Value);
  }
  static std::unique_ptr<Client> MakeClient(TSharedTimerEngine* Engine, const std::string& APIKey) {
    auto made = std::make_unique<Client>(Engine);
    made->APIKey = APIKey;
    return made;
  }
};

using LPRClientStackTest = FamilyClientStackTest<TLPRClientFamily>;

}  // namespace roamlens::testkit
