#pragma once
// What the built-in driver suites of both processing-server families share: a client-stack suite
// (TStackTest) with one factory thread that builds the family's driver, the driver made on it, and
// ways to run on, wait for and hold that thread. Such suites join the announcement group, so they
// run only inside their private network namespace.

#include <latch>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UClientStackTest.h"
#include "UFakeProcessingServer.h"
#include "UObjectFactory.h"
#include "UProcessingClientDriver.h"
#include "UTypes.h"

namespace roamlens::testkit {

template <class TStackTest, class TDriverBase, class TData, class TDriver>
class ClientDriverTest : public TStackTest {
protected:
  using TFactoryThread = TObjectThreadedFactory<TDriverBase, TData>;
  using TFactory = TObjectMultiThreadedFactory<TDriverBase, TData>;

  // Builds drivers with Make on a thread of its own, with the suite's timer engine.
  class TTestFactoryThread : public TFactoryThread {
  public:
    using TMake = std::function<std::unique_ptr<TDriverBase>(const TData&)>;
    explicit TTestFactoryThread(TMake AMake) : TFactoryThread("Test Driver Factory"), FMake(std::move(AMake)) {}
    ~TTestFactoryThread() override { this->Stop(); }
    std::unique_ptr<TDriverBase> CreateObject(const TData& Data) override { return FMake(Data); }

  private:
    TMake FMake;
  };

  // For the family's SetUp; skips the suite outside its namespace.
  void StartStack(const std::string& Separator, typename TTestFactoryThread::TMake Make) {
    if (!InPrivateNamespace()) GTEST_SKIP() << "needs a private network namespace (run through ctest as root)";
    TStackTest::SetUp();
    TStackTest::ConfigureSeparator(Separator);
    std::vector<std::unique_ptr<TFactoryThread>> threads;
    threads.push_back(std::make_unique<TTestFactoryThread>(std::move(Make)));
    factory = std::make_unique<TFactory>(std::move(threads));
  }
  void TearDown() override {
    if (!InPrivateNamespace()) return;
    if (driver) factory->ReleaseObject(driver);
    factory.reset();
    TStackTest::TearDown();
  }

  // The driver for Data, made on the factory thread.
  void MakeDriver(const TData& Data) {
    TDriverBase* made = factory->CreateObject(Data);
    ASSERT_NE(made, nullptr);
    driver = dynamic_cast<TDriver*>(made);
    ASSERT_NE(driver, nullptr);
  }
  TFactoryThread& Thread() { return *factory->FactoryOf(driver); }
  // Returns once the driver's thread has handled everything queued there so far (bounded; this
  // side's loop is pumped meanwhile).
  void Barrier() { this->CrossThreadBarrier(PostToDriver()); }
  // Settles both the driver's thread and this side, for negative checks on what the server saw.
  void SettleDriver() { this->SettleAcross(PostToDriver()); }
  typename TStackTest::TPostProc PostToDriver() {
    return [this](std::function<void()> Proc) { return Thread().Post(std::move(Proc)); };
  }
  // Holds the driver's thread until the returned latch is counted down.
  std::shared_ptr<std::latch> Hold() {
    auto held = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    EXPECT_TRUE(Thread().Post([held, release] {
      held->count_down();
      release->wait();
    }));
    held->wait();
    return release;
  }
  void StartAndWaitForProcessing() {
    driver->Start();
    ASSERT_TRUE(this->Pump([&] { return driver->State() == ProcessingDriverState::Processing; }));
  }
  // The frames a server connection received, by their second payload byte, in arrival order.
  template <class TInput>
  std::vector<int> FrameMarks(int32_t Connection, const std::string& InputName) {
    std::vector<int> marks;
    const TFakeConnectionLog& log = this->server->Log(Connection);
    for (size_t i = 0; i < log.Commands.size(); ++i) {
      if (log.Commands[i] != InputName) continue;
      TCommParams params;
      TInput input;
      EXPECT_TRUE(params.Deserialize(log.Blocks[i]) && input.LoadParams(params));
      EXPECT_EQ(input.FrameData.size(), 3u);
      if (input.FrameData.size() != 3) continue;
      EXPECT_EQ(input.FrameData[0], 0xAB);
      marks.push_back(input.FrameData[1]);
    }
    return marks;
  }
  // A three-byte frame whose middle byte is Mark; the payload is gone once the driver returns.
  void PushFrame(uint8_t Mark) {
    const uint8_t payload[3] = {0xAB, Mark, 0xCD};
    TVideoFrame frame;
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.Timestamp = TDateTime(45000.5);
    frame.FrameType = VideoFrameTypes::MPEG4InitI;
    driver->InputVideoFrame(frame);
  }
  // Stop leaves an idle, stopped driver with an empty text that does not time out.
  void ExpectStopped() {
    EXPECT_EQ(driver->State(), ProcessingDriverState::Stopped);
    EXPECT_EQ(driver->StatusType(), 0);
    EXPECT_EQ(driver->StatusText(), "");
    EXPECT_FALSE(driver->Started());
    EXPECT_FALSE(driver->TimedOut());
  }

  std::unique_ptr<TFactory> factory;
  TDriver* driver = nullptr;
};

}  // namespace roamlens::testkit
