/*
 * Tests the Telvaris analytics driver made by the ClientDriverTest factory. The driver lives on
 * the factory's own thread, while the test thread calls Start, Stop and release on it.
 * TProbeTelvarisDriver is the driver the factory builds, and its destructor records the thread it
 * ran on in the fixture's freedOn. The tests check that state and status change at once on the
 * calling thread, while the client and its connection are touched only on the driver's thread.
 * Hold keeps that thread busy until its latch is counted down, and Barrier waits for it to catch
 * up.
 */
#include "UAnalyticsDriversTelvaris.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../analytics/UAnalyticsClientTestFixture.h"
#include "../analytics/UAnalyticsSamples.h"
#include "UClientDriverTest.h"
#include "UTAnalyticsEngineTelvaris.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using namespace testkit;

const char* const InputName = "TCommCommandAnalyticsSessionInputData";

// The built-in driver, telling on which thread it is freed.
class TProbeTelvarisDriver : public TAnalyticsDriverTelvaris1 {
public:
  // FreedOn refers to the fixture's atomic, which outlives every driver the fixture makes.
  TProbeTelvarisDriver(const TAnalyticsDriverTelvarisData& Data, TSharedTimerEngine* Engine,
                       std::atomic<std::thread::id>& AFreedOn)
      : TAnalyticsDriverTelvaris1(Data, Engine), FreedOn(AFreedOn) {}
  ~TProbeTelvarisDriver() override { FreedOn = std::this_thread::get_id(); }
  std::atomic<std::thread::id>& FreedOn;
};

class AnalyticsDriverTelvaris : public ClientDriverTest<AnalyticsClientStackTest, TAnalyticsDriver,
                                                        TAnalyticsDriverTelvarisData, TAnalyticsDriverTelvaris1> {
protected:
  void SetUp() override {
    // Every driver the stack's factory builds is a probe tied to this fixture's freedOn.
    StartStack(TestSeparator, [this](const TAnalyticsDriverTelvarisData& Data) -> std::unique_ptr<TAnalyticsDriver> {
      return std::make_unique<TProbeTelvarisDriver>(Data, engine.get(), freedOn);
    });
  }

  void Make() {
    TAnalyticsDriverTelvarisData data;
    data.Data.Name = "cam-1";
    data.Data.ServerData.Engine = TAnalyticsEngineType::atTelvaris;
    // An "IP:host:port" network text aims the driver straight at the fake server, so no discovery
    // is involved.
    data.Data.ServerData.Network = "IP:127.0.0.1:" + std::to_string(server->Port());
    data.EngineData = std::make_shared<TAnalyticsEngineConfigurationDataTelvaris>();
    MakeDriver(data);
    if (driver) driver->OnStatusChanged = [this](TAnalyticsDriver*) { ++statusChanges; };
  }

  // Both fields are atomic because they are written on the driver's thread and read on the test
  // thread.
  std::atomic<std::thread::id> freedOn{};
  std::atomic<int> statusChanges{0};
};

TEST_F(AnalyticsDriverTelvaris, StartedFromAnotherThreadItProcessesFramesAndReportsObjects) {
  Make();
  EXPECT_EQ(driver->State(), AnalyticsDriverState::Stopped);
  EXPECT_FALSE(driver->TimedOut());
  Settle();
  EXPECT_EQ(server->Connections(), 0);  // inactive until started

  TWaitSignal reported;
  int objects = 0;
  std::string firstID;
  // The list arrives on the factory thread. Notify writes under the signal's lock, and the test
  // thread reads the same fields through Locked.
  driver->OnAnalyticsObjectsList = [&](TAnalyticsDriver* Sender, const TAnalyticsObjectsList& List) {
    EXPECT_TRUE(Thread().IsFactoryThread());
    EXPECT_EQ(Sender, driver);
    reported.Notify([&] {
      objects = List.Count();
      firstID = List.Count() > 0 ? List.Item(0)->ID : "";
    });
  };

  driver->Start();
  // Right after Start, before any connection, the status is type 1 (searching), and TimedOut is
  // true while TimedOutTime is still 0.
  EXPECT_EQ(driver->StatusType(), 1);
  EXPECT_EQ(driver->StatusText(), "Conexão: Procurando servidor de analítico...");
  EXPECT_TRUE(driver->TimedOut());
  EXPECT_EQ(driver->TimedOutTime(), 0u);

  ASSERT_TRUE(Pump([&] { return driver->State() == AnalyticsDriverState::Processing; }));
  EXPECT_EQ(driver->StatusType(), 2);
  EXPECT_EQ(driver->StatusText(), "Dados: Processando...");
  EXPECT_FALSE(driver->TimedOut());
  EXPECT_EQ(driver->GetOperationStatus().Address, "127.0.0.1");

  // Frames from this thread reach the server, one in flight at a time, in order.
  constexpr int frames = 5;
  // Each push waits for its input on the server before the next, so the marks read back as 0 to 4
  // in order.
  for (int i = 0; i < frames; ++i) {
    PushFrame(static_cast<uint8_t>(i));
    ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == i + 1; })) << "frame " << i;
  }
  const std::vector<int> order = FrameMarks<TCommCommandAnalyticsSessionInputData>(0, InputName);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(driver->GetLostFramesCount(), 0);

  auto pushed = std::make_unique<TCommCommandAnalyticsObjectsList>();
  pushed->Name = "cam-1";
  pushed->List.Add(SampleAnalyticsObject("p-7"));
  ASSERT_TRUE(server->Send(0, std::move(pushed)));
  ASSERT_TRUE(Pump([&] { return reported.Locked([&] { return objects == 1; }); }));
  EXPECT_EQ(reported.Locked([&] { return firstID; }), "p-7");

  driver->Stop();
  ExpectStopped();
  // Barrier lets the driver's thread finish stopping before the address is checked, which Stop
  // leaves empty.
  Barrier();
  EXPECT_EQ(driver->GetOperationStatus().Address, "");
}

TEST_F(AnalyticsDriverTelvaris, StartAndStopFromAnotherThreadReachTheClientOnlyOnTheDriversThread) {
  Make();
  // The driver's thread is held: Start from here changes state and status at once, but the client
  // (and so the connection to the server) waits for the driver's thread.
  const std::shared_ptr<std::latch> release = Hold();
  // Start returns with the state already SearchingServer, but the connection waits: the server
  // still has none until the latch is released.
  driver->Start();
  EXPECT_EQ(driver->State(), AnalyticsDriverState::SearchingServer);
  EXPECT_TRUE(driver->TimedOut());
  Settle();
  EXPECT_EQ(server->Connections(), 0);
  release->count_down();
  ASSERT_TRUE(Pump([&] { return driver->State() == AnalyticsDriverState::Processing; }));
  EXPECT_EQ(server->Connections(), 1);

  // A server change queued before Stop, and handled after it, leaves the driver stopped.
  const std::shared_ptr<std::latch> release2 = Hold();
  // The posted change is queued behind the hold, so it runs only after Stop. It must leave the
  // driver stopped and raise no status change of its own.
  ASSERT_TRUE(Thread().Post([this] { driver->Client().OnServerChanged(&driver->Client()); }));
  const int changesBefore = statusChanges;
  driver->Stop();
  release2->count_down();
  Barrier();
  ExpectStopped();
  EXPECT_EQ(statusChanges - changesBefore, 1);  // Stop's own
  // Send runs the check on the driver's thread, the only thread that touches the client.
  Thread().Send([this] { EXPECT_FALSE(driver->Client().Active()); });
}

TEST_F(AnalyticsDriverTelvaris, ReleasedFromAnotherThreadItIsFreedOnItsOwn) {
  Make();
  driver->Start();
  ASSERT_TRUE(Pump([&] { return driver->State() == AnalyticsDriverState::Processing; }));
  const std::thread::id home = Thread().Loop().OwnerThread();
  ASSERT_NE(home, std::this_thread::get_id());
  // The destructor's thread id is read right after ReleaseObject returns, so the release has
  // finished the free on the loop's owner thread by then.
  EXPECT_TRUE(factory->ReleaseObject(driver));
  driver = nullptr;
  EXPECT_EQ(freedOn.load(), home);
  ASSERT_TRUE(Pump([&] { return server->Log(0).Closed; }));
}

TEST_F(AnalyticsDriverTelvaris, ADriverFreedFromItsOwnStatusEventLeavesItsClientToTheLoop) {
  Make();
  TWaitSignal freed;
  bool done = false;
  driver->OnStatusChanged = [&](TAnalyticsDriver* Sender) {
    // Raised by the client from inside its manager's session handlers.
    if (Sender->StatusType() != 2) return;
    factory->ReleaseObject(driver);
    freed.Notify([&] { done = true; });
  };
  driver->Start();
  ASSERT_TRUE(Pump([&] { return freed.Locked([&] { return done; }); }));
  driver = nullptr;
  // Even when released from inside its own event, the driver is freed on factory 0's loop thread.
  // The connection's closing shows that the client itself was destroyed later, after the handlers
  // returned.
  EXPECT_EQ(freedOn.load(), factory->Factory(0)->Loop().OwnerThread());
  // The client goes once the handlers have returned: its connection closes.
  ASSERT_TRUE(Pump([&] { return server->Log(0).Closed; }));
}

}  // namespace
}  // namespace roamlens
