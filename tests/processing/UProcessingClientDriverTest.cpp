// The built-in driver core that both families share, over a client that needs no network: its
// capped frame queue and its status reads when the driver's thread does not answer. The families'
// drivers against their fake servers are tested in their own suites.

#include "UProcessingClientDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ULPRDriver.h"
#include "UMessageLoop.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using testkit::WaitDeadline;

// Reports what the test sets and keeps the mark (the first four payload bytes) of every frame given.
class TDriverCoreClient {
public:
  std::function<void(TDriverCoreClient*)> OnServerChanged;
  std::function<void(TDriverCoreClient*)> OnConnectionStatusChanged;

  TLPRServerStatus GetOperationStatus() const {
    std::lock_guard guard(FLock);
    TLPRServerStatus status;
    status.Address = FAddress;
    return status;
  }
  int32_t GetLostFramesCount() const {
    std::lock_guard guard(FLock);
    return FLostFrames;
  }
  const std::string& ConnectionStatus() const { return FConnectionStatus; }
  void SetActive(bool) {}

  // Any thread.
  void Report(std::string Address, int32_t LostFrames) {
    std::lock_guard guard(FLock);
    FAddress = std::move(Address);
    FLostFrames = LostFrames;
  }
  void Receive(const TVideoFrame& Frame) {
    int32_t mark = -1;
    if (Frame.Len >= static_cast<int32_t>(sizeof(mark))) std::memcpy(&mark, Frame.Data, sizeof(mark));
    std::lock_guard guard(FLock);
    FMarks.push_back(mark);
  }
  std::vector<int32_t> Marks() const {
    std::lock_guard guard(FLock);
    return FMarks;
  }

private:
  mutable std::mutex FLock;
  std::string FAddress;
  int32_t FLostFrames = 0;
  std::vector<int32_t> FMarks;
  const std::string FConnectionStatus;
};

struct TDriverCoreTraits {
  using TBase = TLPRDriver;
  using TClient = TDriverCoreClient;
  static void InputFrame(TDriverCoreClient& Client, const TVideoFrame& Frame) { Client.Receive(Frame); }
};

class TDriverCoreDriver : public TProcessingClientDriver<TDriverCoreTraits> {
public:
  TDriverCoreDriver() : TProcessingClientDriver(TLPRConnectionData{}) {
    AttachClient(std::make_unique<TDriverCoreClient>());
  }
  using TProcessingClientDriver::SetReadTimeout;
};

// The driver, made on a thread of its own that runs its loop until the test ends it; the thread then
// stays until the test is over, and frees the driver.
class ProcessingClientDriverCore : public ::testing::Test {
protected:
  void SetUp() override {
    std::promise<void> made;
    std::future<void> madeFuture = made.get_future();
    loopEnded = loopEndedSignal.get_future();
    thread = std::thread([this, &made] {
      TMessageLoop& own = TMessageLoop::Current();
      loop = &own;
      driver = std::make_unique<TDriverCoreDriver>();
      made.set_value();
      own.Run();
      loopEndedSignal.set_value();
      finish.wait();
      driver.reset();
    });
    ASSERT_EQ(madeFuture.wait_for(WaitDeadline), std::future_status::ready);
  }
  void TearDown() override {
    if (holding) release.count_down();
    loop->Quit();
    finish.count_down();
    thread.join();
  }

  TDriverCoreClient& Client() { return driver->Client(); }
  // Ends the driver's loop; its thread and the driver stay.
  void EndLoop() {
    loop->Quit();
    ASSERT_EQ(loopEnded.wait_for(WaitDeadline), std::future_status::ready);
  }
  // Runs Proc on the driver's thread and waits (bounded) until it has run.
  bool RunOnDriverThread(std::function<void()> Proc) {
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    if (!loop->Post([Proc = std::move(Proc), ran] {
          Proc();
          ran->set_value();
        }))
      return false;
    return done.wait_for(WaitDeadline) == std::future_status::ready;
  }
  // Holds the driver's thread until Release.
  void Hold() {
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> started = held->get_future();
    ASSERT_TRUE(loop->Post([this, held] {
      held->set_value();
      release.wait();
    }));
    holding = true;
    ASSERT_EQ(started.wait_for(WaitDeadline), std::future_status::ready);
  }
  void Release() {
    holding = false;
    release.count_down();
  }
  void PushFrame(int32_t Mark, TVideoFrameType Type) {
    TVideoFrame frame;
    frame.Data = &Mark;
    frame.Len = sizeof(Mark);
    frame.FrameType = Type;
    driver->InputVideoFrame(frame);
  }
  // Both reads from another thread, bounded: true when they answered in time.
  using TReads = std::pair<std::string, int32_t>;
  bool ReadFromElsewhere(TReads& Reads) {
    std::future<TReads> reads = std::async(std::launch::async, [this] {
      return TReads(driver->GetOperationStatus().Address, driver->GetLostFramesCount());
    });
    if (reads.wait_for(WaitDeadline) != std::future_status::ready) {
      // Frees the driver, dropping the read that waits, so that the failure ends the test (the
      // driver's thread frees nothing more).
      driver.reset();
      return false;
    }
    Reads = reads.get();
    return true;
  }

  std::thread thread;
  TMessageLoop* loop = nullptr;
  std::unique_ptr<TDriverCoreDriver> driver;
  std::promise<void> loopEndedSignal;
  std::future<void> loopEnded;
  std::latch finish{1};
  std::latch release{1};
  bool holding = false;
};

TEST_F(ProcessingClientDriverCore, StatusReadsAnswerTheLastValueReadOnceTheDriversLoopHasEnded) {
  Client().Report("10.0.0.1", 3);
  EXPECT_EQ(driver->GetOperationStatus().Address, "10.0.0.1");
  EXPECT_EQ(driver->GetLostFramesCount(), 3);

  Client().Report("10.0.0.2", 8);
  ASSERT_NO_FATAL_FAILURE(EndLoop());
  driver->SetReadTimeout(20);
  TReads reads;
  ASSERT_TRUE(ReadFromElsewhere(reads)) << "a status read waits for ever on a driver whose loop has ended";
  EXPECT_EQ(reads, TReads("10.0.0.1", 3));
}

TEST_F(ProcessingClientDriverCore, AStatusReadTheDriversThreadDropsAnswersTheLastValueWithoutRaising) {
  Client().Report("10.0.0.1", 3);
  ASSERT_EQ(driver->GetOperationStatus().Address, "10.0.0.1");
  ASSERT_EQ(driver->GetLostFramesCount(), 3);

  Client().Report("10.0.0.2", 8);
  // The executor is closed on the driver's thread before the reads can run there: they are dropped.
  Hold();
  ASSERT_TRUE(loop->Post([this] { driver->Executor().Release(); }));
  std::future<TReads> reads = std::async(std::launch::async, [this] {
    return TReads(driver->GetOperationStatus().Address, driver->GetLostFramesCount());
  });
  // The first read has queued its run behind the closing (a closing executor may not meet a post).
  ASSERT_TRUE(testkit::WaitUntil([&] { return loop->PendingCount() == 2; }, WaitDeadline, "the read queued"));
  Release();
  ASSERT_EQ(reads.wait_for(WaitDeadline), std::future_status::ready);
  TReads answered;
  ASSERT_NO_THROW(answered = reads.get());
  EXPECT_EQ(answered, TReads("10.0.0.1", 3));
}

TEST_F(ProcessingClientDriverCore, ReadsOnTheDriversThreadRunAtOnce) {
  Client().Report("10.0.0.3", 5);
  TReads reads;
  ASSERT_TRUE(RunOnDriverThread([&] { reads = {driver->GetOperationStatus().Address, driver->GetLostFramesCount()}; }));
  EXPECT_EQ(reads, TReads("10.0.0.3", 5));
}

TEST_F(ProcessingClientDriverCore, AFullInputQueueDropsWhatWaitsAndRefusesFramesUntilASequenceStarts) {
  using namespace VideoFrameTypes;
  Hold();
  PushFrame(0, H264I);
  for (int32_t i = 1; i < DriverFrameQueueMaxFrames; ++i) PushFrame(i, H264P);
  EXPECT_EQ(driver->DroppedInputFrames(), 0u);
  PushFrame(1000, H264P);  // one too many: everything waiting goes, and this frame with it
  PushFrame(1001, H264B);
  EXPECT_EQ(driver->DroppedInputFrames(), static_cast<uint64_t>(DriverFrameQueueMaxFrames) + 2);
  PushFrame(1002, H264I);
  PushFrame(1003, H264P);
  Release();
  ASSERT_TRUE(RunOnDriverThread([] {}));
  EXPECT_EQ(Client().Marks(), (std::vector<int32_t>{1002, 1003}));
  EXPECT_EQ(driver->DroppedInputFrames(), static_cast<uint64_t>(DriverFrameQueueMaxFrames) + 2);
  EXPECT_EQ(driver->GetLostFramesCount(), 0);  // the client's own count is another
}

TEST(ProcessingDriverFrameQueue, TheCapsDropWhatWaitsAndOnlyASequenceStartIsTakenAfterwards) {
  using namespace VideoFrameTypes;
  constexpr int32_t half = DriverFrameQueueMaxBytes / 2;
  struct TPush {
    TVideoFrameType type;
    int32_t len;
    bool taken;
  };
  const struct {
    const char* name;
    std::vector<TPush> pushes;
    uint64_t dropped;
    std::vector<int32_t> drained;  // lengths, in order
  } cases[] = {
      {"bytes up to the cap are held", {{H265I, half, true}, {H265P, half, true}}, 0, {half, half}},
      {"a byte beyond the cap",
       {{H265I, half, true}, {H265P, half, true}, {H265P, 1, false}, {H265B, 2, false}, {H265I, 3, true}},
       4,
       {3}},
      {"a lone frame beyond the cap", {{JPEG, DriverFrameQueueMaxBytes + 1, true}}, 0, {DriverFrameQueueMaxBytes + 1}},
      {"a sequence start that overflows is kept",
       {{MPEG4InitI, half, true}, {MPEG4P, half, true}, {MxPEGKey, 5, true}, {MxPEGDelta, 6, true}},
       2,
       {5, 6}},
      {"a bad descriptor is refused without dropping", {{H264I, 1, true}, {H264P, -1, false}}, 0, {1}},
  };
  std::vector<uint8_t> payload(static_cast<size_t>(DriverFrameQueueMaxBytes) + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDriverFrameQueue queue;
    for (size_t i = 0; i < c.pushes.size(); ++i) {
      TVideoFrame frame;
      frame.Data = payload.data();
      frame.Len = c.pushes[i].len;
      frame.FrameType = c.pushes[i].type;
      EXPECT_EQ(queue.Push(frame), c.pushes[i].taken) << "push " << i;
    }
    EXPECT_EQ(queue.DroppedFrames(), c.dropped);
    std::vector<int32_t> drained;
    queue.Drain([&](const TVideoFrame& Frame) { drained.push_back(Frame.Len); });
    EXPECT_EQ(drained, c.drained);
  }
}

}  // namespace
}  // namespace roamlens
