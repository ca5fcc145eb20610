#pragma once
// The LPR client-stack suites: the LPR family (its client, session, commands and fake server, the
// login separator in its setting) and the shared client-stack fixture over it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeLPRServer.h"
#include "UTLPRClientsManager.h"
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

  // The clients manager, serving session "cam-1"; its servers log in with "key-1".
  using Manager = TLPRClientsManager;
  using EngineData = TLPRConfigurationEngineData;
  static std::unique_ptr<Manager> MakeManager(const EngineData& Data, TSharedTimerEngine* Engine,
                                              TIntervalSource Interval) {
    return std::make_unique<Manager>("cam-1", TLPREngineType::lprCarmen, Data, Engine, std::move(Interval));
  }
  static void AddHost(Manager& Target, const std::string& Address, int32_t Port, bool SSL) {
    Target.AddHost(Address, Port, SSL, "key-1");
  }
  static void InputVideoFrame(Manager& Target, const TVideoFrame& Frame) { Target.LPRInputVideoFrame(Frame); }
  static void RefuseCreation(Server& Target) {
    Target.Options.CreateCode = TLPRCreateSessionResponseCode::crcErrorInitializingSession;
  }
  // The manager's results are plates: each one passed on adds the session name it came with.
  static void CollectResults(Manager& Target, std::vector<std::string>& Names) {
    Target.FOnLicensePlateData = [&Names](auto*, const std::string& Name, const TLPRLicensePlateData&) {
      Names.push_back(Name);
    };
  }
  static bool PushResult(Server& Target, int32_t Index) {
    return PushPlate(Target, Index, "server-side", TLPRLicensePlateData());
  }
};

using LPRClientStackTest = FamilyClientStackTest<TLPRClientFamily>;

}  // namespace roamlens::testkit
