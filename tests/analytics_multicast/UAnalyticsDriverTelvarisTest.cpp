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
#include "UTAnalyticsEngineTelvaris.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using namespace testkit;

const char* const InputName = "TCommCommandAnalyticsSessionInputData";

// The built-in driver, telling on which thread it is freed.
class TProbeTelvarisDriver : public TAnalyticsDriverTelvaris1 {
public:
  TProbeTelvarisDriver(const TAnalyticsDriverTelvarisData& Data, TSharedTimerEngine* Engine,
                       std::atomic<std::thread::id>& AFreedOn)
      : TAnalyticsDriverTelvaris1(Data, Engine), FreedOn(AFreedOn) {}
  ~TProbeTelvarisDriver() override { FreedOn = std::this_thread::get_id(); }
  std::atomic<std::thread::id>& FreedOn;
};

// Builds the built-in driver on its thread with the test's timer engine.
class TTestTelvarisFactory : public TObjectThreadedFactory<TAnalyticsDriver, TAnalyticsDriverTelvarisData> {
public:
  TTestTelvarisFactory(TSharedTimerEngine* AEngine, std::atomic<std::thread::id>& AFreedOn)
      : TObjectThreadedFactory("Test Analytics Driver Factory"), Engine(AEngine), FreedOn(AFreedOn) {}
  ~TTestTelvarisFactory() override { Stop(); }
  std::unique_ptr<TAnalyticsDriver> CreateObject(const TAnalyticsDriverTelvarisData& Data) override {
    return std::make_unique<TProbeTelvarisDriver>(Data, Engine, FreedOn);
  }
  TSharedTimerEngine* Engine;
  std::atomic<std::thread::id>& FreedOn;
};

using TDriverFactory = TObjectMultiThreadedFactory<TAnalyticsDriver, TAnalyticsDriverTelvarisData>;

class AnalyticsDriverTelvaris : public AnalyticsClientStackTest {
protected:
  void SetUp() override {
    if (!InPrivateNamespace()) GTEST_SKIP() << "needs a private network namespace (run through ctest as root)";
    AnalyticsClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    std::vector<std::unique_ptr<TDriverFactory::TFactory>> threads;
    threads.push_back(std::make_unique<TTestTelvarisFactory>(engine.get(), freedOn));
    factory = std::make_unique<TDriverFactory>(std::move(threads));
  }
  void TearDown() override {
    if (!InPrivateNamespace()) return;
    if (driver) factory->ReleaseObject(driver);
    factory.reset();
    AnalyticsClientStackTest::TearDown();
  }

  void Make() {
    TAnalyticsDriverTelvarisData data;
    data.Data.Name = "cam-1";
    data.Data.ServerData.Engine = TAnalyticsEngineType::atTelvaris;
    data.Data.ServerData.Network = "IP:127.0.0.1:" + std::to_string(server->Port());
    data.EngineData = std::make_shared<TAnalyticsEngineConfigurationDataTelvaris>();
    TAnalyticsDriver* made = factory->CreateObject(data);
    ASSERT_NE(made, nullptr);
    driver = dynamic_cast<TAnalyticsDriverTelvaris1*>(made);
    ASSERT_NE(driver, nullptr);
    driver->OnStatusChanged = [this](TAnalyticsDriver*) { ++statusChanges; };
  }
  TObjectThreadedFactory<TAnalyticsDriver, TAnalyticsDriverTelvarisData>& Thread() { return *factory->FactoryOf(driver); }
  // Runs on the driver's thread behind everything queued there so far.
  void Barrier() { Thread().Send([] {}); }
  void PushFrame(uint8_t Mark) {
    const uint8_t payload[3] = {0xAB, Mark, 0xCD};
    TVideoFrame frame;
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.Timestamp = TDateTime(45000.5);
    frame.FrameType = VideoFrameTypes::MPEG4InitI;
    driver->InputVideoFrame(frame);  // the payload is gone when this returns
  }

  std::atomic<std::thread::id> freedOn{};
  std::unique_ptr<TDriverFactory> factory;
  TAnalyticsDriverTelvaris1* driver = nullptr;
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
  driver->OnAnalyticsObjectsList = [&](TAnalyticsDriver* Sender, const TAnalyticsObjectsList& List) {
    EXPECT_TRUE(Thread().IsFactoryThread());
    EXPECT_EQ(Sender, driver);
    reported.Notify([&] {
      objects = List.Count();
      firstID = List.Count() > 0 ? List.Item(0)->ID : "";
    });
  };

  driver->Start();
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
  for (int i = 0; i < frames; ++i) {
    PushFrame(static_cast<uint8_t>(i));
    ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == i + 1; })) << "frame " << i;
  }
  std::vector<int> order;
  const TFakeConnectionLog& log = server->Log(0);
  for (size_t i = 0; i < log.Commands.size(); ++i) {
    if (log.Commands[i] != InputName) continue;
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(log.Blocks[i]));
    TCommCommandAnalyticsSessionInputData input;
    ASSERT_TRUE(input.LoadParams(params));
    ASSERT_EQ(input.FrameData.size(), 3u);
    order.push_back(input.FrameData[1]);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(driver->GetLostFramesCount(), 0);

  auto pushed = std::make_unique<TCommCommandAnalyticsObjectsList>();
  pushed->Name = "cam-1";
  pushed->List.Add(SampleAnalyticsObject("p-7"));
  ASSERT_TRUE(server->Send(0, std::move(pushed)));
  ASSERT_TRUE(Pump([&] { return reported.Locked([&] { return objects == 1; }); }));
  EXPECT_EQ(reported.Locked([&] { return firstID; }), "p-7");

  driver->Stop();
  EXPECT_EQ(driver->State(), AnalyticsDriverState::Stopped);
  EXPECT_EQ(driver->StatusType(), 0);
  EXPECT_EQ(driver->StatusText(), "");
  EXPECT_FALSE(driver->Started());
  EXPECT_FALSE(driver->TimedOut());
  Barrier();
  EXPECT_EQ(driver->GetOperationStatus().Address, "");
}

TEST_F(AnalyticsDriverTelvaris, StartAndStopFromAnotherThreadReachTheClientOnlyOnTheDriversThread) {
  Make();
  // The driver's thread is held: Start from here changes state and status at once, but the client
  // (and so the connection to the server) waits for the driver's thread.
  std::latch held(1), release(1);
  ASSERT_TRUE(Thread().Post([&] {
    held.count_down();
    release.wait();
  }));
  held.wait();
  driver->Start();
  EXPECT_EQ(driver->State(), AnalyticsDriverState::SearchingServer);
  EXPECT_TRUE(driver->TimedOut());
  Settle();
  EXPECT_EQ(server->Connections(), 0);
  release.count_down();
  ASSERT_TRUE(Pump([&] { return driver->State() == AnalyticsDriverState::Processing; }));
  EXPECT_EQ(server->Connections(), 1);

  // A server change queued before Stop, and handled after it, leaves the driver stopped.
  std::latch held2(1), release2(1);
  ASSERT_TRUE(Thread().Post([&] {
    held2.count_down();
    release2.wait();
  }));
  held2.wait();
  ASSERT_TRUE(Thread().Post([this] { driver->Client().OnServerChanged(&driver->Client()); }));
  const int changesBefore = statusChanges;
  driver->Stop();
  release2.count_down();
  Barrier();
  EXPECT_EQ(driver->State(), AnalyticsDriverState::Stopped);
  EXPECT_EQ(driver->StatusText(), "");
  EXPECT_FALSE(driver->TimedOut());
  EXPECT_EQ(statusChanges - changesBefore, 1);  // Stop's own
  Thread().Send([this] { EXPECT_FALSE(driver->Client().Active()); });
}

TEST_F(AnalyticsDriverTelvaris, ReleasedFromAnotherThreadItIsFreedOnItsOwn) {
  Make();
  driver->Start();
  ASSERT_TRUE(Pump([&] { return driver->State() == AnalyticsDriverState::Processing; }));
  const std::thread::id home = Thread().Loop().OwnerThread();
  ASSERT_NE(home, std::this_thread::get_id());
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
  EXPECT_EQ(freedOn.load(), factory->Factory(0)->Loop().OwnerThread());
  // The client goes once the handlers have returned: its connection closes.
  ASSERT_TRUE(Pump([&] { return server->Log(0).Closed; }));
}

}  // namespace
}  // namespace roamlens
