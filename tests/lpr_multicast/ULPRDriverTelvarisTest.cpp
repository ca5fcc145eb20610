/*
 * Tests the Telvaris LPR driver through the client-driver fixture. Each driver is built from
 * configuration that points at the local fake server, then it is started, stopped and fed frames,
 * and the tests check its state, status type and text, timeouts and single-frame answers.
 * Single-frame answers come in through a callback, so they are stored under a mutex and waited for
 * with a condition variable. One test holds the driver's thread to control the order between a
 * queued server change and Stop.
 */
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
#include "UClientDriverTest.h"

namespace roamlens {
namespace {

using namespace testkit;

class LPRDriverTelvaris
    : public ClientDriverTest<LPRClientStackTest, TLPRDriver, TLPRConfigurationData, TLPRDriverTelvaris1> {
protected:
  void SetUp() override {
    // The factory builds each driver from the configuration data, using the fixture's engine.
    StartStack(TestSeparator, [this](const TLPRConfigurationData& Data) -> std::unique_ptr<TLPRDriver> {
      return std::make_unique<TLPRDriverTelvaris1>(Data, engine.get());
    });
  }

  void Make() {
    TLPRConfigurationData config;
    config.Name = "cam-1";
    config.ServerData.Engine = TLPREngineType::lprCarmen;
    // An "IP:host:port" network text sends the driver straight to the fake server's port, without
    // any discovery.
    config.ServerData.Network = "IP:127.0.0.1:" + std::to_string(server->Port());
    config.ServerData.APIKey = "key-1";
    // The engine data is the serialized form of a freshly created Carmen engine configuration.
    config.EngineData = TLPRConfigurationEngineData::Create(TLPREngineType::lprCarmen)->Serialize();
    MakeDriver(config);
    // Handlers are attached only when MakeDriver actually produced a driver.
    if (!driver) return;
    driver->OnStatusChanged = [this](TLPRDriver*) { ++statusChanges; };
    driver->OnLPRProcessSingleFrameResponse = [this](TLPRDriver*, const TTUID& RequestID, TLPRSessionError Error,
                                                     const TLPRLicensePlateDataList*) {
      {
        // The lock is released before notify_all, so a woken waiter can take it at once.
        std::lock_guard guard(answersLock);
        answers.push_back({RequestID, Error});
      }
      answered.notify_all();
    };
  }
  bool WaitForAnswers(size_t Count) {
    std::unique_lock lock(answersLock);
    // The predicate re-checks the count, so answers stored before the wait began still count.
    // Returns false if fewer than Count answers arrive within WaitMs.
    return answered.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return answers.size() >= Count; });
  }

  // Atomic so that the test thread can read the count while the callback updates it.
  std::atomic<int> statusChanges{0};
  std::mutex answersLock;
  std::condition_variable answered;
  std::vector<std::pair<TTUID, TLPRSessionError>> answers;
};

TEST_F(LPRDriverTelvaris, SearchesWhenStartedAndProcessesOnceASessionIsReady) {
  Make();
  // A new driver starts stopped and is not yet timed out.
  EXPECT_EQ(driver->State(), LPRDriverState::Stopped);
  EXPECT_FALSE(driver->TimedOut());
  SettleDriver();
  // After settling there are still no connections, which shows the driver stays idle until Start.
  EXPECT_EQ(server->Connections(), 0);  // inactive until started

  driver->Start();
  // Right after Start, the status is type 1 with the search text. It counts as timed out, with a
  // timed-out time of 0.
  EXPECT_EQ(driver->StatusType(), 1);
  EXPECT_EQ(driver->StatusText(), "Conexão: Procurando servidor de LPR...");
  EXPECT_TRUE(driver->TimedOut());
  EXPECT_EQ(driver->TimedOutTime(), 0u);

  ASSERT_TRUE(Pump([&] { return driver->State() == LPRDriverState::Processing; }));
  // Once a session is ready, the status becomes type 2 with the processing text and the timeout
  // clears.
  EXPECT_EQ(driver->StatusType(), 2);
  EXPECT_EQ(driver->StatusText(), "Dados: Processando...");
  EXPECT_FALSE(driver->TimedOut());
  EXPECT_EQ(driver->GetOperationStatus().Address, "127.0.0.1");

  driver->Stop();
  EXPECT_EQ(driver->State(), LPRDriverState::Stopped);
  EXPECT_EQ(driver->StatusText(), "");
  // Barrier waits for the work Stop left on the driver's thread. Only after that is the reported
  // address empty.
  Barrier();
  EXPECT_EQ(driver->GetOperationStatus().Address, "");
}

TEST_F(LPRDriverTelvaris, AMissingSeparatorIsTheConnectionStatusUntilOneIsSet) {
  ConfigureSeparator("=");  // not two characters: not configured
  Make();
  driver->Start();
  // The separator message becomes the connection status text, still of type 1 and timed out.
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
  // A separate thread pushes twelve frames, each marked with its index. It is joined before
  // pumping, so every frame has been handed over before the wait begins.
  std::thread camera([&] {
    for (int i = 0; i < frames; ++i) PushFrame(static_cast<uint8_t>(i));
  });
  camera.join();
  ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == frames; }));
  // Reads back the marks of the input commands received on connection 0, in arrival order.
  const std::vector<int> order = FrameMarks<TCommCommandLPRSessionInputData>(0, InputName);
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
  // The driver was never started, yet the request must still get an answer.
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
  const std::shared_ptr<std::latch> release = Hold();
  // Post only queues the call, so Stop runs first on this thread.
  ASSERT_TRUE(Thread().Post([this] { driver->Client().OnServerChanged(&driver->Client()); }));
  driver->Stop();
  release->count_down();
  Barrier();
  // And one handled after Stop's own work on that thread.
  Thread().Send([this] { driver->Client().OnServerChanged(&driver->Client()); });

  ExpectStopped();
  EXPECT_EQ(statusChanges - changesBefore, 1);  // Stop's own
}

}  // namespace
}  // namespace roamlens
