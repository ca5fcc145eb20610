#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "UCodecLibraryAPI.h"
#include "UNativeLibraries.h"
#include "UStreamerInput.h"
#include "UTicks.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

constexpr uint32_t StartTick = 1000000;

// A device's JPEG frame carrying a sequence number; the bytes live in the frame object.
struct TDeviceFrame {
  uint32_t Number;
  TMediaFrame Frame;

  explicit TDeviceFrame(uint32_t number) : Number(number) {
    Frame.Data = &Number;
    Frame.Len = sizeof(Number);
    // One second for every frame: the send buffer then never drops what a slow puller left.
    Frame.Timestamp = TDateTime(46000.5);
    Frame.MediaKind = TMediaKind::mkVideo;
    Frame.RawFrameType = VideoFrameTypes::JPEG;
  }
};

uint32_t NumberOf(const TMediaFrame& frame) {
  uint32_t number = 0;
  EXPECT_EQ(frame.Len, static_cast<int32_t>(sizeof(number)));
  if (frame.Len == sizeof(number)) std::memcpy(&number, frame.Data, sizeof(number));
  return number;
}

// A waiting picture is a JPEG frame of another size than the device's 4-byte frames.
bool IsWaitingPicture(const TMediaFrame& frame) {
  return frame.MediaKind == TMediaKind::mkVideo && frame.RawFrameType == VideoFrameTypes::JPEG &&
         frame.Len != static_cast<int32_t>(sizeof(uint32_t));
}

class StreamerInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    TickSource::UseManual(StartTick);
    ASSERT_TRUE(NativeLibrary(TNativeLibraryId::CodecJPEG).Load());
  }
  void TearDown() override {
    NativeLibrary(TNativeLibraryId::CodecJPEG).Unload();
    TickSource::UseSystem();
  }

  void Send(std::string_view device, uint32_t number) {
    TDeviceFrame frame(number);
    FStreamer.InputMediaFrame(device, frame.Frame);
  }

  TStreamerInput FStreamer;
};

TEST_F(StreamerInputTest, RealFramesWhileTheDeviceSendsThenWaitingPicturesAtTheirPace) {
  TStreamInput* consumer = FStreamer.GetNewMediaStreamer("Phone");
  consumer->SetWaitingMessage(true);
  TMediaFrame frame;
  // No frame yet: the first pull gives a waiting picture, the next ones wait their 900 ms.
  ASSERT_TRUE(consumer->GetMediaFrame(frame));
  EXPECT_TRUE(IsWaitingPicture(frame));
  EXPECT_GT(frame.Len, 0);
  EXPECT_FALSE(consumer->GetMediaFrame(frame));

  // The device sends every 100 ms; the consumer pulls every 20 ms and gets exactly its frames.
  std::vector<uint32_t> received;
  uint32_t lastFrame = 0;
  for (uint32_t n = 1; n <= 80; ++n) {
    Send("Phone", n);
    lastFrame = GetTickCount();
    for (int pull = 0; pull < 5; ++pull) {
      while (consumer->GetMediaFrame(frame)) {
        ASSERT_FALSE(IsWaitingPicture(frame));
        received.push_back(NumberOf(frame));
      }
      TickSource::Advance(20);
    }
  }
  ASSERT_EQ(received.size(), 80u);
  for (uint32_t n = 1; n <= 80; ++n) EXPECT_EQ(received[n - 1], n);

  // The device falls silent: waiting pictures come after more than 5000 ms, then about every 900 ms.
  std::vector<uint32_t> waitingTicks;
  for (uint32_t elapsed = 0; elapsed < 9000; elapsed += 10) {
    if (consumer->GetMediaFrame(frame)) {
      EXPECT_TRUE(IsWaitingPicture(frame));
      waitingTicks.push_back(GetTickCount() - lastFrame);
    }
    TickSource::Advance(10);
  }
  ASSERT_EQ(waitingTicks.size(), 5u);
  EXPECT_EQ(waitingTicks[0], 5010u);
  for (size_t i = 1; i < waitingTicks.size(); ++i) EXPECT_EQ(waitingTicks[i] - waitingTicks[i - 1], 900u);
}

TEST_F(StreamerInputTest, EveryConsumerOfADeviceGetsEveryFrameWhateverTheCase) {
  TStreamInput* first = FStreamer.GetNewMediaStreamer("Phone");
  TStreamInput* second = FStreamer.GetNewMediaStreamer("PHONE");
  TStreamInput* accented = FStreamer.GetNewMediaStreamer("CÂMERA");
  TStreamInput* other = FStreamer.GetNewMediaStreamer("Tablet");
  for (uint32_t n = 1; n <= 5; ++n) {
    Send("phone", n);
    Send("câmera", 100 + n);
  }
  Send("Unwatched", 999);
  for (TStreamInput* consumer : {first, second}) {
    TMediaFrame frame;
    for (uint32_t n = 1; n <= 5; ++n) {
      ASSERT_TRUE(consumer->GetMediaFrame(frame));
      EXPECT_EQ(NumberOf(frame), n);
    }
    EXPECT_FALSE(consumer->GetMediaFrame(frame));
  }
  TMediaFrame frame;
  for (uint32_t n = 1; n <= 5; ++n) {
    ASSERT_TRUE(accented->GetMediaFrame(frame));
    EXPECT_EQ(NumberOf(frame), 100 + n);
  }
  // Another device's consumer has received nothing: it is still waiting (and its picture is off).
  EXPECT_TRUE(other->IsTimedOut());
  EXPECT_FALSE(other->GetMediaFrame(frame));
}

TEST_F(StreamerInputTest, WithTheWaitingPictureOffASilentDeviceYieldsNothing) {
  TStreamInput* consumer = FStreamer.GetNewMediaStreamer("Phone");
  TMediaFrame frame;
  EXPECT_TRUE(consumer->IsTimedOut());
  EXPECT_FALSE(consumer->GetMediaFrame(frame));
  Send("Phone", 1);
  Send("Phone", 2);
  EXPECT_FALSE(consumer->IsTimedOut());
  TickSource::Advance(5000);
  EXPECT_FALSE(consumer->IsTimedOut());
  TickSource::Advance(1);
  EXPECT_TRUE(consumer->IsTimedOut());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(consumer->GetMediaFrame(frame));
    TickSource::Advance(1000);
  }
  // Frames still queued wait until the device sends again.
  Send("Phone", 3);
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(consumer->GetMediaFrame(frame));
    EXPECT_EQ(NumberOf(frame), n);
  }
  // Switching the picture on and off again takes it away.
  consumer->SetWaitingMessage(true);
  consumer->SetWaitingMessage(false);
  TickSource::Advance(6000);
  EXPECT_FALSE(consumer->GetMediaFrame(frame));
}

TEST_F(StreamerInputTest, WithoutTheJPEGLibraryWaitingFramesAreEmptyButKeepTheirPace) {
  NativeLibrary(TNativeLibraryId::CodecJPEG).Unload();
  TStreamInput* consumer = FStreamer.GetNewMediaStreamer("Phone");
  consumer->SetWaitingMessage(true);
  int32_t count = 0;
  for (int step = 0; step < 200; ++step) {  // 2000 ms
    TMediaFrame frame;
    if (consumer->GetMediaFrame(frame)) {
      ++count;
      EXPECT_EQ(frame.Len, 0);
      EXPECT_EQ(frame.MediaKind, TMediaKind::mkVideo);
      EXPECT_EQ(frame.RawFrameType, VideoFrameTypes::JPEG);
    }
    TickSource::Advance(10);
  }
  EXPECT_EQ(count, 3);  // at 0, 900 and 1800 ms
}

TEST_F(StreamerInputTest, TimeoutsHoldAcrossTheTickCounterWrap) {
  TickSource::Set(0xFFFFFFFFu - 2000);
  TStreamInput* consumer = FStreamer.GetNewMediaStreamer("Phone");
  Send("Phone", 1);
  TickSource::Advance(4000);  // wraps
  EXPECT_FALSE(consumer->IsTimedOut());
  TickSource::Advance(1100);
  EXPECT_TRUE(consumer->IsTimedOut());

  // A consumer created just after the wrap has received nothing, so it waits from the start.
  TickSource::Set(100);
  TStreamInput* late = FStreamer.GetNewMediaStreamer("Tablet");
  late->SetWaitingMessage(true);
  EXPECT_TRUE(late->IsTimedOut());
  TMediaFrame frame;
  EXPECT_TRUE(late->GetMediaFrame(frame));
}

TEST_F(StreamerInputTest, DeletingConsumers) {
  TStreamInput* first = FStreamer.GetNewMediaStreamer("Phone");
  TStreamInput* second = FStreamer.GetNewMediaStreamer("Phone");
  EXPECT_EQ(FStreamer.ConsumerCount(), 2);
  FStreamer.DeleteMediaStreamer(first);
  EXPECT_EQ(FStreamer.ConsumerCount(), 1);
  FStreamer.DeleteMediaStreamer(first);  // no longer listed: ignored
  TStreamInput stranger("Phone");
  FStreamer.DeleteMediaStreamer(&stranger);
  FStreamer.DeleteMediaStreamer(nullptr);
  EXPECT_EQ(FStreamer.ConsumerCount(), 1);
  Send("Phone", 7);
  TMediaFrame frame;
  ASSERT_TRUE(second->GetMediaFrame(frame));
  EXPECT_EQ(NumberOf(frame), 7u);
  // Consumers still listed when the fan-out goes are freed with it (ASan checks).
}

TEST_F(StreamerInputTest, ConsumersPullOnTheirThreadsWhileTheDeviceSends) {
  constexpr uint32_t FrameCount = 3000;
  std::vector<TStreamInput*> consumers = {FStreamer.GetNewMediaStreamer("Phone"),
                                          FStreamer.GetNewMediaStreamer("phone")};
  std::atomic<bool> failed{false};
  std::vector<std::thread> pullers;
  for (TStreamInput* consumer : consumers) {
    pullers.emplace_back([consumer, &failed] {
      // A frame lost or out of order ends this puller: what it waits for then never comes.
      for (uint32_t expected = 1; expected <= FrameCount; ++expected) {
        TMediaFrame frame;
        if (!testkit::WaitUntil([&] { return consumer->GetMediaFrame(frame); }, testkit::WaitDeadline,
                                "the device's next frame")) {
          failed = true;
          return;
        }
        uint32_t number = 0;
        std::memcpy(&number, frame.Data, sizeof(number));
        if (number != expected) {
          ADD_FAILURE() << "frame " << number << " came where frame " << expected << " was due";
          failed = true;
          return;
        }
      }
    });
  }
  // Viewers come and go on their own threads meanwhile.
  std::thread churn([this] {
    for (int i = 0; i < 200; ++i) FStreamer.DeleteMediaStreamer(FStreamer.GetNewMediaStreamer("PHONE"));
  });
  for (uint32_t n = 1; n <= FrameCount; ++n) Send("Phone", n);
  for (std::thread& puller : pullers) puller.join();
  churn.join();
  EXPECT_FALSE(failed);
}

// ---- The waiting picture itself -----------------------------------------------------------------

struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;  // BGR, top-down, rows padded to 4 bytes
  int32_t Luma(int32_t x, int32_t y) const {
    const uint8_t* p = Bits.data() + y * TVXPictureStride(Width) + x * 3;
    return (p[0] + p[1] + p[2]) / 3;
  }
};

bool DecodeJPEG(const TMediaFrame& frame, TPicture& picture) {
  const TNativeLibrary& codec = NativeLibrary(TNativeLibraryId::CodecJPEG);
  const auto create = codec.Get<TJPEGCreateDecoderProc>("JPEGCreateDecoder");
  const auto release = codec.Get<TJPEGFreeDecoderProc>("JPEGFreeDecoder");
  const auto read = codec.Get<TJPEGReadProc>("JPEGRead");
  const auto decode = codec.Get<TJPEGDecodeProc>("JPEGDecode");
  if (create == nullptr || release == nullptr || read == nullptr || decode == nullptr) return false;
  void* decoder = create();
  bool ok = read(decoder, frame.Data, frame.Len, &picture.Width, &picture.Height) != 0;
  if (ok) {
    picture.Bits.resize(static_cast<size_t>(TVXPictureStride(picture.Width) * picture.Height));
    ok = decode(decoder, frame.Data, frame.Len, picture.Bits.data(), static_cast<int32_t>(picture.Bits.size()),
                TVX_PICTURE_BGR24_DIB, &picture.Width, &picture.Height) != 0;
  }
  release(decoder);
  return ok;
}

TEST_F(StreamerInputTest, TheWaitingPictureShowsTheTextBelowTheTopCentredOnBlack) {
  TStreamInput* consumer = FStreamer.GetNewMediaStreamer("Phone of Ana");
  consumer->SetWaitingMessage(true);
  TMediaFrame frame;
  ASSERT_TRUE(consumer->GetMediaFrame(frame));
  ASSERT_GT(frame.Len, 0);

  // Viewers of the same name share one encoding; another name has a picture of its own.
  TStreamInput* same = FStreamer.GetNewMediaStreamer("Phone of Ana");
  TStreamInput* other = FStreamer.GetNewMediaStreamer("PHONE OF ANA");
  same->SetWaitingMessage(true);
  other->SetWaitingMessage(true);
  TMediaFrame sameFrame, otherFrame;
  ASSERT_TRUE(same->GetMediaFrame(sameFrame));
  ASSERT_TRUE(other->GetMediaFrame(otherFrame));
  EXPECT_EQ(sameFrame.Data, frame.Data);
  EXPECT_NE(otherFrame.Data, frame.Data);
  EXPECT_NE(std::string(static_cast<const char*>(otherFrame.Data), otherFrame.Len),
            std::string(static_cast<const char*>(frame.Data), frame.Len));

  std::filesystem::create_directories(ROAMLENS_TEST_OUTPUT_DIR);
  std::ofstream(std::string(ROAMLENS_TEST_OUTPUT_DIR) + "/waiting-picture.jpg", std::ios::binary)
      .write(static_cast<const char*>(frame.Data), frame.Len);

  TPicture picture;
  ASSERT_TRUE(DecodeJPEG(frame, picture));
  ASSERT_EQ(picture.Width, TStreamInput::WaitingPictureWidth);
  ASSERT_EQ(picture.Height, TStreamInput::WaitingPictureHeight);

  constexpr int32_t Light = 64;
  constexpr int32_t Dark = 24;
  // Rows that hold text, and the text's horizontal extent.
  std::vector<bool> textRows(static_cast<size_t>(picture.Height), false);
  int32_t left = picture.Width;
  int32_t right = 0;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x)
      if (picture.Luma(x, y) > Light) {
        textRows[static_cast<size_t>(y)] = true;
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  int32_t top = -1;
  int32_t bottom = -1;
  int32_t bands = 0;
  for (int32_t y = 0; y < picture.Height; ++y) {
    if (!textRows[static_cast<size_t>(y)]) continue;
    if (top < 0) top = y;
    if (y == 0 || !textRows[static_cast<size_t>(y - 1)]) ++bands;
    bottom = y + 1;
  }
  ASSERT_GE(top, 0) << "no text drawn";
  // Nothing above the layout rectangle; the first line starts near its top (the rectangle's
  // vertical centre is not used for text of several lines).
  EXPECT_GE(top, TStreamInput::WaitingTextTop);
  EXPECT_LT(top, TStreamInput::WaitingTextTop + 20);
  // The translated text, a blank line and the device name: two bands of text with a gap.
  EXPECT_GE(bands, 2);
  EXPECT_LT(bottom, TStreamInput::WaitingTextTop + 110);
  // Centred horizontally.
  EXPECT_NEAR(left, picture.Width - right, 4);
  // The text is gray, never white, and everything away from it is black.
  int32_t brightest = 0;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) {
      const bool nearText = y >= top - 8 && y < bottom + 8 && x >= left - 8 && x < right + 8;
      if (!nearText) {
        ASSERT_LT(picture.Luma(x, y), Dark) << x << "," << y;
      }
      brightest = std::max(brightest, picture.Luma(x, y));
    }
  EXPECT_GT(brightest, 100);
  EXPECT_LT(brightest, 180);
}

}  // namespace
}  // namespace roamlens
