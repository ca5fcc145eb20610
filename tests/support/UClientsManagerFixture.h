#pragma once
// The clients manager of a processing-server family (see FamilyClientStackTest) against three fake
// servers, with its server changes recorded: the fixture of the typed suite both families share and
// of each family's own manager cases. Besides what FamilyClientStackTest asks, the family struct
// names
//
//   using Manager = ...;     // the family's clients manager
//   using EngineData = ...;  // the engine data it is built with
//   static std::unique_ptr<Manager> MakeManager(const EngineData&, TSharedTimerEngine*, TIntervalSource);
//   static void AddHost(Manager&, const std::string& Address, int32_t Port, bool SSL);
//   static void InputVideoFrame(Manager&, const TVideoFrame&);
//   static void RefuseCreation(Server&);  // session creations are refused by a code of the family
//   static void CollectResults(Manager&, std::vector<std::string>& Names);  // one result event
//   static bool PushResult(Server&, int32_t Connection);                     // sends such a result
//
// The manager serves session "cam-1".

#include <memory>
#include <string>
#include <vector>

#include "UClientStackTest.h"

namespace roamlens::testkit {

template <class Family>
class ClientsManagerTest : public FamilyClientStackTest<Family> {
protected:
  using TManager = typename Family::Manager;
  using TSession = typename Family::Session;
  using TServer = typename Family::Server;
  using Commands = typename Family::Commands;

  void SetUp() override {
    FamilyClientStackTest<Family>::SetUp();
    Family::ConfigureSeparator(Family::TestSeparator);
    for (int i = 0; i < 2; ++i) others.push_back(Family::MakeServer());
  }
  void TearDown() override {
    manager.reset();
    others.clear();
    FamilyClientStackTest<Family>::TearDown();
  }

  // The periodic re-evaluation is kept out of the way unless a test wants it.
  void Make(int32_t Interval = 1000000) {
    manager = Family::MakeManager(engineData, this->engine.get(), [Interval] { return Interval; });
    manager->FOnServerChanged = [this](auto*) {
      ++changed;
      currents.push_back(manager->CurrentServer());
    };
    Family::CollectResults(*manager, results);
  }
  TServer& Fake(int Index) { return Index == 0 ? *this->server : *others[static_cast<size_t>(Index - 1)]; }
  void Add(int Index) { Family::AddHost(*manager, "127.0.0.1", Fake(Index).Port(), false); }
  void Remove(int Index) { manager->RemoveHost("127.0.0.1", Fake(Index).Port()); }
  // The session of server Index; nullptr when the manager does not list it.
  TSession* Session(int Index) {
    const int32_t at = manager->Clients().Locate("127.0.0.1", Fake(Index).Port());
    return at < 0 ? nullptr : manager->Clients().Object(at);
  }
  // Server is listed by the manager, or is none.
  bool Listed(const TSession* Server) { return !Server || manager->Clients().IndexOf(Server) >= 0; }
  TVideoFrame MakeFrame() {
    TVideoFrame frame;
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.FrameType = VideoFrameTypes::MPEG4InitI;
    return frame;
  }
  void Frame() { Family::InputVideoFrame(*manager, MakeFrame()); }
  // Makes server 0 current.
  void First() {
    Add(0);
    ASSERT_TRUE(this->Pump([&] { return manager->CurrentServer() != nullptr; }));
  }
  // Adds server Index and waits for its login.
  void Join(int Index) {
    Add(Index);
    ASSERT_TRUE(this->Pump([&] { return Session(Index) && Session(Index)->Initialized(); }));
  }

  typename Family::EngineData engineData;
  std::vector<std::unique_ptr<TServer>> others;
  std::unique_ptr<TManager> manager;
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  int changed = 0;
  // The current server at each change.
  std::vector<TSession*> currents;
  std::vector<std::string> results;
};

}  // namespace roamlens::testkit
