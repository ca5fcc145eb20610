#include "ULPRDriversTelvaris.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../lpr/ULPRClientTestFixture.h"

namespace roamlens {
namespace {

using namespace testkit;

const char* const InputName = "TCommCommandLPRSessionInputData";

// Builds the built-in driver on its thread with the test's timer engine.
class TTestTelvarisFactory : public TObjectThreadedFactory<TLPRDriver, TLPRConfigurationData> {
public:
  TTestTelvarisFactory(TSharedTimerEngine* AEngine)
      : TObjectThreadedFactory("Test LPR Driver Factory"), Engine(AEngine) {}
  ~TTestTelvarisFactory() override { Stop(); }
  std::unique_ptr<TLPRDriver> CreateObject(const TLPRConfigurationData& Data) override {
    return std::make_unique<TLPRDriverTelvaris1>(Data, Engine);
  }
  TSharedTimerEngine* Engine;
};

using TDriverFactory = TObjectMultiThreadedFactory<TLPRDriver, TLPRConfigurationData>;

class LPRDriverTelvaris : public LPRClientStackTest {
protected:
  void SetUp() override {
    if (!InPrivateNamespace()) GTEST_SKIP() << "needs a private network namespace (run through ctest as root)";
    LPRClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    std::vector<std::unique_ptr<TDriverFactory::TFactory>> threads;
    threads.push_back(std::make_unique<TTestTelvarisFactory>(engine.get()));
    factory = std::make_unique<TDriverFactory>(std::move(threads));
  }
  void TearDown() override {
    if (!InPrivateNamespace()) return;
    if (driver) factory->ReleaseObject(driver);
    factory.reset();
    LPRClientStackTest::TearDown();
  }

  void Make() {
    TLPRConfigurationData config;
    config.Name = "cam-1";
    config.ServerData.Engine = TLPREngineType::lprCarmen;
    config.ServerData.Network = "IP:127.0.0.1:" + std::to_string(server->Port());
    config.ServerData.APIKey = "key-1";
    config.EngineData = TLPRConfigurationEngineData::Create(TLPREngineType::lprCarmen)->Serialize();
    TLPRDriver* made = factory->CreateObject(config);
    ASSERT_NE(made, nullptr);
    driver = dynamic_cast<TLPRDriverTelvaris1*>(made);
    ASSERT_NE(driver, nullptr);
    driver->OnStatusChanged = [this](TLPRDriver*) { ++statusChanges; };
    driver->OnLPRProcessSingleFrameResponse = [this](TLPRDriver*, const TTUID& RequestID, TLPRSessionError Error,
                                                     const TLPRLicensePlateDataList*) {
      {
        std::lock_guard guard(answersLock);
        answers.push_back({RequestID, Error});
      }
      answered.notify_all();
    };
  }
  TObjectThreadedFactory<TLPRDriver, TLPRConfigurationData>& Thread() { return *factory->FactoryOf(driver); }
  // Returns once the driver's thread has handled everything queued there so far (bounded).
  void Barrier() { CrossThreadBarrier(PostToDriver()); }
  // Settles both the driver's thread and this side, for negative checks on what the server saw.
  void SettleDriver() { SettleAcross(PostToDriver()); }
  TPostProc PostToDriver() {
    return [this](std::function<void()> Proc) { return Thread().Post(std::move(Proc)); };
  }
  bool WaitForAnswers(size_t Count) {
    std::unique_lock lock(answersLock);
    return answered.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return answers.size() >= Count; });
  }
  void StartAndWaitForProcessing() {
    driver->Start();
    ASSERT_TRUE(Pump([&] { return driver->State() == LPRDriverState::Processing; }));
  }

  std::unique_ptr<TDriverFactory> factory;
  TLPRDriverTelvaris1* driver = nullptr;
  std::atomic<int> statusChanges{0};
  std::mutex answersLock;
  std::condition_variable answered;
  std::vector<std::pair<TTUID, TLPRSessionError>> answers;
};

TEST_F(LPRDriverTelvaris, SearchesWhenStartedAndProcessesOnceASessionIsReady) {
  Make();
  EXPECT_EQ(driver->State(), LPRDriverState::Stopped);
  EXPECT_FALSE(driver->TimedOut());
  SettleDriver();
  EXPECT_EQ(server->Connections(), 0);  // inactive until started

  driver->Start();
  EXPECT_EQ(driver->StatusType(), 1);
  EXPECT_EQ(driver->StatusText(), "Conexão: Procurando servidor de LPR...");
  EXPECT_TRUE(driver->TimedOut());
  EXPECT_EQ(driver->TimedOutTime(), 0u);

  ASSERT_TRUE(Pump([&] { return driver->State() == LPRDriverState::Processing; }));
  EXPECT_EQ(driver->StatusType(), 2);
  EXPECT_EQ(driver->StatusText(), "Dados: Processando...");
  EXPECT_FALSE(driver->TimedOut());
  EXPECT_EQ(driver->GetOperationStatus().Address, "127.0.0.1");

  driver->Stop();
  EXPECT_EQ(driver->State(), LPRDriverState::Stopped);
  EXPECT_EQ(driver->StatusText(), "");
  Barrier();
  EXPECT_EQ(driver->GetOperationStatus().Address, "");
}

TEST_F(LPRDriverTelvaris, AMissingSeparatorIsTheConnectionStatusUntilOneIsSet) {
  ConfigureSeparator("=");  // not two characters: not configured
  Make();
  driver->Start();
  ASSERT_TRUE(Pump([&] { return driver->StatusText() == "Conexão: Login separator not configured"; }));
  EXPECT_EQ(driver->StatusType(), 1);
  EXPECT_TRUE(driver->TimedOut());
  SettleDriver();
  EXPECT_EQ(server->Connections(), 0);

  // Not an error status: the next status replaces it, and the retry finds the separator now set.
  ConfigureSeparator(TestSeparator);
  // The client lives on the driver's thread: once the retry is due, its connection is waited for.
  Advance(ProcessingReconnectDelay + 1000);
  ASSERT_TRUE(Pump([&] { return driver->State() == LPRDriverState::Processing; }));
  EXPECT_EQ(driver->StatusText(), "Dados: Processando...");
}

TEST_F(LPRDriverTelvaris, FramesFromAnotherThreadArriveInOrder) {
  Make();
  StartAndWaitForProcessing();
  constexpr int frames = 12;
  std::thread camera([&] {
    for (int i = 0; i < frames; ++i) {
      const uint8_t payload[3] = {0xAB, static_cast<uint8_t>(i), 0xCD};
      TVideoFrame frame;
      frame.Data = payload;
      frame.Len = sizeof(payload);
      frame.Timestamp = TDateTime(45000.5);
      frame.FrameType = VideoFrameTypes::MPEG4InitI;
      driver->InputVideoFrame(frame);  // the payload is gone when this returns
    }
  });
  camera.join();
  ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == frames; }));
  std::vector<int> order;
  const TFakeConnectionLog& log = server->Log(0);
  for (size_t i = 0; i < log.Commands.size(); ++i) {
    if (log.Commands[i] != InputName) continue;
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(log.Blocks[i]));
    TCommCommandLPRSessionInputData input;
    ASSERT_TRUE(input.LoadParams(params));
    ASSERT_EQ(input.FrameData.size(), 3u);
    EXPECT_EQ(input.FrameData[0], 0xAB);
    order.push_back(input.FrameData[1]);
  }
  ASSERT_EQ(order.size(), static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(driver->GetLostFramesCount(), 0);
}

TEST_F(LPRDriverTelvaris, ASingleFrameBeforeAnyServerIsAnsweredNotInitialized) {
  Make();
  const TTUID id = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000007");
  const uint8_t payload[2] = {1, 2};
  TVideoFrame frame;
  frame.Data = payload;
  frame.Len = sizeof(payload);
  frame.FrameType = VideoFrameTypes::MPEG4InitI;
  driver->LPRProcessSingleFrame(id, frame);
  ASSERT_TRUE(WaitForAnswers(1));
  std::lock_guard guard(answersLock);
  EXPECT_EQ(answers[0].first, id);
  EXPECT_EQ(answers[0].second, TLPRSessionError::lsNotInitialized);
}

TEST_F(LPRDriverTelvaris, AServerChangeHandledAfterStopLeavesTheDriverStopped) {
  Make();
  StartAndWaitForProcessing();
  const int changesBefore = statusChanges;

  // The driver's thread is held while a server change queued before Stop waits behind it.
  std::latch held(1), release(1);
  ASSERT_TRUE(Thread().Post([&] {
    held.count_down();
    release.wait();
  }));
  held.wait();
  ASSERT_TRUE(Thread().Post([this] { driver->Client().OnServerChanged(&driver->Client()); }));
  driver->Stop();
  release.count_down();
  Barrier();
  // And one handled after Stop's own work on that thread.
  Thread().Send([this] { driver->Client().OnServerChanged(&driver->Client()); });

  EXPECT_EQ(driver->State(), LPRDriverState::Stopped);
  EXPECT_EQ(driver->StatusType(), 0);
  EXPECT_EQ(driver->StatusText(), "");
  EXPECT_FALSE(driver->Started());
  EXPECT_FALSE(driver->TimedOut());
  EXPECT_EQ(statusChanges - changesBefore, 1);  // Stop's own
}

}  // namespace
}  // namespace roamlens
