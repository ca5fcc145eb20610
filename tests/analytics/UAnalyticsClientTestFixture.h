#pragma once
// The analytics client-stack suites: the analytics family (its client, session, commands and fake
// server, the login separator in its own setting) and the shared client-stack fixture over it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UClientStackTest.h"
#include "UCommandTestKit.h"
#include "UFakeAnalyticsServer.h"
#include "UTAnalyticsClientsManager.h"
#include "UTAnalyticsEngineTelvaris.h"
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

  // The clients manager, serving session "cam-1" with the built-in engine.
  using Manager = TAnalyticsClientsManager;
  using EngineData = TAnalyticsEngineConfigurationDataTelvaris;
  static std::unique_ptr<Manager> MakeManager(const EngineData& Data, TSharedTimerEngine* Engine,
                                              TIntervalSource Interval) {
    return std::make_unique<Manager>(TAnalyticsEngineType::atTelvaris, "cam-1", Data, Engine, std::move(Interval));
  }
  static void AddHost(Manager& Target, const std::string& Address, int32_t Port, bool SSL) {
    Target.AddHost(Address, Port, SSL);
  }
  static void InputVideoFrame(Manager& Target, const TVideoFrame& Frame) { Target.AnalyticsInputVideoFrame(Frame); }
  static void RefuseCreation(Server& Target) { Target.Options.CreateError = TAnalyticsSessionError::seLibraryError; }
  // The manager's results taken here are counter lists: each one passed on adds the session name
  // it came with.
  static void CollectResults(Manager& Target, std::vector<std::string>& Names) {
    Target.FOnCounterList = [&Names](auto*, const std::string& Name, const TAnalyticsCounterList&) {
      Names.push_back(Name);
    };
  }
  static bool PushResult(Server& Target, int32_t Index) {
    auto counters = std::make_unique<TCommCommandAnalyticsCounterList>();
    counters->Name = "server-side";
    return Target.Send(Index, std::move(counters));
  }
};

using AnalyticsClientStackTest = FamilyClientStackTest<TAnalyticsClientFamily>;

}  // namespace roamlens::testkit
