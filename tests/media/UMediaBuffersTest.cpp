/*
 * Exercises the media frame buffers through their public calls only. TMediaFrameBuffer keeps
 * frames oldest first, together with their payload size and a count of runs of same-second frames.
 * TMediaSendBuffer admits frames only after a starting video frame, trims what it holds on a new
 * starting point or a memory cap, then either pushes one frame per accepted add to OnSendFrame or,
 * when OnCanSend refuses, holds frames for GetMediaFrame pulls. TMediaDeferredSendBuffer runs that
 * push from its creating thread's TMessageLoop. Frames point into strings kept by TFrameFactory,
 * so each factory must outlive the frames it makes, and every payload is a label that names its
 * frame.
 */
#include "UMediaBuffers.h"

#include <gtest/gtest.h>

#include "UMessageLoop.h"
#include "UWaitUntil.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace roamlens {
namespace {

constexpr double Day = 45000.0;  // an arbitrary date

// Turns a clock time into a day fraction on Day: 12:00:00.100 is ((12·60+0)·60+0)·1000+100 =
// 43,200,100 ms, which is divided by MSecsPerDay and added to Day.
TDateTime At(int hour, int minute, int second, int millisecond) {
  return TDateTime(Day + (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / TDateTime::MSecsPerDay);
}

// Frames whose payload is their own label, so that every read can tell which frame it got.
struct TFrameFactory {
  std::vector<std::string> Payloads;

  // Stores the payload first and then points Data and Len at the stored copy, so the frame stays
  // readable for as long as the factory lives.
  TMediaFrame Make(TMediaKind kind, uint16_t type, TDateTime time, std::string payload) {
    Payloads.push_back(std::move(payload));
    TMediaFrame frame;
    frame.Data = Payloads.back().data();
    frame.Len = static_cast<int32_t>(Payloads.back().size());
    frame.Timestamp = time;
    frame.MediaKind = kind;
    frame.SetLowFrameType(type);
    return frame;
  }
  TMediaFrame Video(uint16_t type, TDateTime time, std::string payload) {
    return Make(TMediaKind::mkVideo, type, time, std::move(payload));
  }
  TMediaFrame Audio(TDateTime time, std::string payload) {
    return Make(TMediaKind::mkAudio, AudioFrameTypes::AAC, time, std::move(payload));
  }
  TMediaFrame Metadata(TDateTime time, std::string payload) {
    return Make(TMediaKind::mkMetadata, 1, time, std::move(payload));
  }

  TFrameFactory() { Payloads.reserve(4096); }  // frames point into the strings: never reallocate
};

// Copies exactly Len bytes from Data, so payloads are compared by content and need no terminating
// zero.
std::string PayloadOf(const TMediaFrame& frame) {
  return std::string(static_cast<const char*>(frame.Data), static_cast<size_t>(frame.Len));
}

// What a buffer holds, oldest first, as payload labels.
std::vector<std::string> Held(TMediaFrameBuffer& buffer) {
  // Holds the buffer's own lock while the frame list is taken, the same way the tests below lock
  // around GetFrame.
  std::lock_guard guard(buffer);
  TMediaFrameList frames;
  buffer.GetFrames(frames);
  std::vector<std::string> labels;
  for (const TMediaFrame& f : frames) labels.push_back(PayloadOf(f));
  return labels;
}

using Labels = std::vector<std::string>;

TEST(MediaFrameBuffer, CountsRunsOfSameSecondFramesWhileAddingAndDeleting) {
  TFrameFactory make;
  TMediaFrameBuffer buffer;
  EXPECT_EQ(buffer.SecondsCount(), 0);
  // Frames at 12:00:00.100 and 12:00:00.900 share one whole second, so the count stays 1 until the
  // frame at 12:00:01.000 opens a second run; the payload total is 1+2+3 = 6 bytes.
  EXPECT_TRUE(buffer.AddFrame(make.Video(300, At(12, 0, 0, 100), "a")));
  EXPECT_EQ(buffer.SecondsCount(), 1);
  EXPECT_TRUE(buffer.AddFrame(make.Video(301, At(12, 0, 0, 900), "bb")));
  EXPECT_EQ(buffer.SecondsCount(), 1);
  EXPECT_TRUE(buffer.AddFrame(make.Video(301, At(12, 0, 1, 0), "ccc")));
  EXPECT_EQ(buffer.SecondsCount(), 2);
  EXPECT_EQ(buffer.PayloadSize(), 6);

  // Deletion takes the oldest frame first: removing "a" leaves "bb" and "ccc" over two seconds,
  // removing "bb" leaves one, and removing "ccc" leaves none.
  for (int expected : {2, 1, 0}) {
    buffer.DeleteOneFrame();
    EXPECT_EQ(buffer.SecondsCount(), expected);
  }
  EXPECT_EQ(buffer.GetCount(), 0);
  EXPECT_EQ(buffer.PayloadSize(), 0);
  buffer.DeleteOneFrame();  // nothing held: nothing happens
  EXPECT_EQ(buffer.SecondsCount(), 0);
}

TEST(MediaFrameBuffer, ReadsTheOldestFrameWithOrWithoutACopy) {
  TFrameFactory make;
  TMediaFrameBuffer buffer;
  TMediaFrame frame;
  // An empty buffer reports failure instead of handing back a frame.
  EXPECT_FALSE(buffer.GetFrame(frame, nullptr, false));

  buffer.AddFrame(make.Video(300, At(12, 0, 0, 0), "first"));
  buffer.AddFrame(make.Audio(At(12, 0, 0, 10), "second"));
  EXPECT_EQ(Held(buffer), (Labels{"first", "second"}));

  {
    std::lock_guard guard(buffer);
    ASSERT_TRUE(buffer.GetFrame(frame, nullptr, false));
    EXPECT_EQ(PayloadOf(frame), "first");
    EXPECT_EQ(frame.VideoFrameType(), 300);
  }

  TBuffer copy;
  copy.AppendBuffer("old", 3);
  // With true the payload is appended to what the TBuffer already holds ("old" + "first"), and
  // with false, on the next call, it replaces that content.
  ASSERT_TRUE(buffer.GetFrame(frame, &copy, true));
  EXPECT_EQ(PayloadOf(frame), "first");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Data()), copy.Size()), "oldfirst");
  ASSERT_TRUE(buffer.GetFrame(frame, &copy, false));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Data()), copy.Size()), "first");
  EXPECT_EQ(buffer.GetCount(), 2);  // reading keeps the frame

  buffer.DeleteOneFrame();
  EXPECT_EQ(Held(buffer), (Labels{"second"}));
  ASSERT_TRUE(buffer.GetFrame(frame, &copy, false));
  EXPECT_EQ(PayloadOf(frame), "second");
  EXPECT_EQ(frame.MediaKind, TMediaKind::mkAudio);
}

TEST(MediaFrameBuffer, FrameInfoCarriesNoPayloadAndIsClearedOutOfRange) {
  TFrameFactory make;
  TMediaFrameBuffer buffer;
  buffer.AddFrame(make.Video(300, At(12, 0, 0, 0), "x"));
  // The descriptor carries the stored type and timestamp but no Data or Len, so the caller gets a
  // frame's facts without touching its payload.
  const TMediaFrame info = buffer.GetFrameInfo(0);
  EXPECT_EQ(info.Data, nullptr);
  EXPECT_EQ(info.Len, 0);
  EXPECT_EQ(info.VideoFrameType(), 300);
  EXPECT_EQ(info.Timestamp, At(12, 0, 0, 0));
  // Both an index below zero and one equal to the count fall outside the single held frame, and
  // each returns a cleared descriptor whose timestamp is -1.
  for (int32_t index : {-1, 1}) {
    const TMediaFrame out = buffer.GetFrameInfo(index);
    EXPECT_EQ(out.Data, nullptr);
    EXPECT_EQ(out.Len, 0);
    EXPECT_EQ(out.Timestamp.Value(), -1.0);
    EXPECT_EQ(out.MediaKind, TMediaKind::mkVideo);
  }
}

TEST(MediaFrameBuffer, AssignCopiesPayloadsDescriptorsAndSeconds) {
  TFrameFactory make;
  TMediaFrameBuffer source, target;
  source.AddFrame(make.Video(300, At(12, 0, 0, 0), "one"));
  source.AddFrame(make.Video(301, At(12, 0, 1, 0), "two"));
  target.AddFrame(make.Audio(At(11, 0, 0, 0), "stale"));
  // The frame already in the target is replaced, not kept: only the source's two frames and its
  // two seconds remain.
  target.Assign(source);
  EXPECT_EQ(Held(target), (Labels{"one", "two"}));
  EXPECT_EQ(target.SecondsCount(), 2);
  // Clearing the source leaves the target intact, so the target holds payloads of its own.
  source.DeleteAllFrames();
  EXPECT_EQ(Held(target), (Labels{"one", "two"}));
  target.Assign(source);  // an empty source empties the target
  EXPECT_EQ(target.GetCount(), 0);
  EXPECT_EQ(target.PayloadSize(), 0);
  // Self-assignment is run only to see that it completes; nothing is checked afterwards.
  target.Assign(target);
}

TEST(MediaFrameBuffer, RefusesDescriptorsWithoutTheirPayload) {
  TMediaFrameBuffer buffer;
  TMediaFrame negative;
  negative.Data = "abc";
  negative.Len = -1;
  TMediaFrame missing;
  missing.Len = 10;
  // A negative length, or a positive length with no data, is refused without changing the count or
  // the seconds.
  EXPECT_FALSE(buffer.AddFrame(negative));
  EXPECT_FALSE(buffer.AddFrame(missing));
  EXPECT_EQ(buffer.GetCount(), 0);
  EXPECT_EQ(buffer.SecondsCount(), 0);
}

// A send buffer that dispatches nothing, as a consumer that only pulls has.
class PullingSendBuffer : public ::testing::Test {
protected:
  void SetUp() override {
    // Refusing every send keeps accepted frames in the buffer, so each fixture test can read them
    // back with Held or pull them.
    FBuffer.OnCanSend = [](TMediaSendBuffer*, bool& canSend) { canSend = false; };
  }
  Labels Held() { return roamlens::Held(FBuffer.FrameBuffer()); }

  TFrameFactory FMake;
  TMediaSendBuffer FBuffer;
};

TEST_F(PullingSendBuffer, RefusesVideoBeforeAnInitFrame) {
  struct TStep {
    uint16_t Type;
    Labels HeldAfter;
  };
  // Each step lists what the buffer holds after that frame: the two leading 301 frames are
  // refused, 300 is accepted as a start, and the 301 after it is kept.
  const TStep steps[] = {
      {301, {}}, {301, {}}, {300, {"3"}}, {301, {"3", "4"}},
  };
  int n = 1;
  for (const TStep& step : steps) {
    // The timestamps grow by 10 ms inside one second, so no second-boundary trimming plays a part
    // here.
    FBuffer.AddMediaFrame(FMake.Video(step.Type, At(12, 0, 0, n * 10), std::to_string(n)));
    EXPECT_EQ(Held(), step.HeldAfter) << "after frame " << n;
    ++n;
  }
  EXPECT_TRUE(FBuffer.Started());

  // MPEG-4 I-frames as the encoder labels them (101) are no starting point.
  TMediaSendBuffer fresh;
  fresh.OnCanSend = [](TMediaSendBuffer*, bool& canSend) { canSend = false; };
  // A fresh buffer is used so that the started state of FBuffer cannot hide the refusal.
  fresh.AddMediaFrame(FMake.Video(101, At(12, 0, 0, 0), "m"));
  EXPECT_EQ(fresh.FrameBuffer().GetCount(), 0);
  EXPECT_FALSE(fresh.Started());
}

TEST_F(PullingSendBuffer, HoldsAudioWithoutStarting) {
  // Audio is held even though no video start has been seen yet.
  FBuffer.AddMediaFrame(FMake.Audio(At(12, 0, 0, 0), "a1"));
  EXPECT_EQ(Held(), (Labels{"a1"}));
  EXPECT_FALSE(FBuffer.Started());
  FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 0, 10), "p"));  // still refused, and drops the audio
  EXPECT_EQ(Held(), Labels{});
  FBuffer.AddMediaFrame(FMake.Audio(At(12, 0, 0, 20), "a2"));
  // A type-1 video frame counts as a starting point, so the audio that came before it stays held.
  FBuffer.AddMediaFrame(FMake.Video(1, At(12, 0, 0, 30), "jpeg"));
  EXPECT_TRUE(FBuffer.Started());
  EXPECT_EQ(Held(), (Labels{"a2", "jpeg"}));
}

TEST_F(PullingSendBuffer, DropsAtTwoDistinctSecondsOnANewStartingPoint) {
  // Leaves exactly one starting frame and one other frame across two distinct seconds, the state
  // in which a new starting point trims.
  const auto fill = [&] {
    FBuffer.FrameBuffer().DeleteAllFrames();
    FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 500), "i"));
    FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 1, 0), "p"));
    ASSERT_EQ(FBuffer.FrameBuffer().SecondsCount(), 2);
  };

  fill();
  // A frame that is not a starting point adds to what is held, even with two seconds in the
  // buffer.
  FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 1, 100), "p2"));
  EXPECT_EQ(Held(), (Labels{"i", "p", "p2"}));

  fill();
  // A new starting frame drops everything older and becomes the only frame held, and the buffer
  // stays started.
  FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 1, 100), "i2"));
  EXPECT_EQ(Held(), (Labels{"i2"}));
  EXPECT_TRUE(FBuffer.Started());

  for (bool metadata : {false, true}) {
    fill();
    const TDateTime t = At(12, 0, 1, 100);
    // Audio or metadata at that point also drops the held frames, but it clears the started state,
    // so the video stream has to start over.
    FBuffer.AddMediaFrame(metadata ? FMake.Metadata(t, "x") : FMake.Audio(t, "x"));
    EXPECT_EQ(Held(), (Labels{"x"}));
    EXPECT_FALSE(FBuffer.Started());
    FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 1, 200), "p3"));  // refused until the next init frame
    EXPECT_EQ(Held(), Labels{});
    FBuffer.AddMediaFrame(FMake.Audio(At(12, 0, 1, 300), "a"));  // audio keeps flowing
    FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 1, 400), "i3"));
    EXPECT_EQ(Held(), (Labels{"a", "i3"}));
  }

  // Within one second nothing is dropped, whatever arrives.
  FBuffer.FrameBuffer().DeleteAllFrames();
  // One second holds two starting frames and an audio frame without any of them being dropped.
  FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 5, 0), "i"));
  FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 5, 100), "i"));
  FBuffer.AddMediaFrame(FMake.Audio(At(12, 0, 5, 200), "a"));
  EXPECT_EQ(Held(), (Labels{"i", "i", "a"}));
}

TEST_F(PullingSendBuffer, PullsOldestFirstAndEmptiesCleanly) {
  TMediaFrame frame;
  frame.RawFrameType = 77;
  frame.Data = "junk";
  // A failed pull still clears the descriptor it was given, so stale Data from the caller never
  // looks like a frame.
  EXPECT_FALSE(FBuffer.GetMediaFrame(frame));
  EXPECT_EQ(frame.Data, nullptr);
  EXPECT_EQ(frame.Len, 0);
  EXPECT_EQ(frame.Timestamp.Value(), -1.0);

  FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 0), "i"));
  FBuffer.AddMediaFrame(FMake.Audio(At(12, 0, 0, 10), "aa"));
  FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 0, 20), "ppp"));
  const struct {
    const char* Payload;
    TMediaKind Kind;
    uint16_t Type;
  } expected[] = {{"i", TMediaKind::mkVideo, 300}, {"aa", TMediaKind::mkAudio, 801}, {"ppp", TMediaKind::mkVideo, 301}};
  for (const auto& e : expected) {
    ASSERT_TRUE(FBuffer.GetMediaFrame(frame));
    EXPECT_EQ(PayloadOf(frame), e.Payload);
    EXPECT_EQ(frame.MediaKind, e.Kind);
    EXPECT_EQ(frame.LowFrameType(), e.Type);
  }
  EXPECT_FALSE(FBuffer.GetMediaFrame(frame));
  EXPECT_EQ(FBuffer.FrameBuffer().PayloadSize(), 0);
  EXPECT_EQ(FBuffer.FrameBuffer().SecondsCount(), 0);
}

TEST_F(PullingSendBuffer, DropsEverythingHeldBeyondTheMemoryCap) {
  // Each payload is one byte over a third of the cap, so two fit, but a third makes 3 × (cap/3 +
  // 1), which is more than the cap.
  const std::string big(TMediaSendBuffer::MaxHeldBytes / 3 + 1, 'x');
  FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 0), big));
  FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 0, 1), big));
  EXPECT_EQ(FBuffer.FrameBuffer().GetCount(), 2);
  FBuffer.AddMediaFrame(FMake.Video(301, At(12, 0, 0, 2), big));  // would pass the cap: all dropped
  EXPECT_EQ(FBuffer.FrameBuffer().GetCount(), 0);
  EXPECT_FALSE(FBuffer.Started());
  // After the cap drop only a starting frame is accepted again.
  FBuffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 3), "i"));
  EXPECT_EQ(Held(), (Labels{"i"}));
}

TEST(MediaSendBuffer, PushesOneFrameForEachAcceptedAdd) {
  TFrameFactory make;
  TMediaSendBuffer buffer;
  Labels sent;
  // With no OnCanSend set, each accepted add is pushed to this handler straight away, and sender
  // is the buffer itself.
  buffer.OnSendFrame = [&](TMediaSendBuffer* sender, const TMediaFrame& frame) {
    EXPECT_EQ(sender, &buffer);
    sent.push_back(PayloadOf(frame));
  };
  // A frame refused before the start never reaches the handler.
  buffer.AddMediaFrame(make.Video(301, At(12, 0, 0, 0), "refused"));
  buffer.AddMediaFrame(make.Video(300, At(12, 0, 0, 1), "i"));
  buffer.AddMediaFrame(make.Video(301, At(12, 0, 0, 2), "p"));
  EXPECT_EQ(sent, (Labels{"i", "p"}));
  EXPECT_EQ(buffer.FrameBuffer().GetCount(), 0);
}

TEST(MediaSendBuffer, WithoutAHandlerDispatchDiscardsTheFrame) {
  TFrameFactory make;
  TMediaSendBuffer buffer;
  // With neither handler set, dispatch takes the frame and throws it away, so nothing is left to
  // pull.
  buffer.AddMediaFrame(make.Video(300, At(12, 0, 0, 0), "i"));
  buffer.AddMediaFrame(make.Audio(At(12, 0, 0, 1), "a"));
  EXPECT_EQ(buffer.FrameBuffer().GetCount(), 0);
  TMediaFrame frame;
  EXPECT_FALSE(buffer.GetMediaFrame(frame));
}

TEST(MediaSendBuffer, DispatchIsSingleEntry) {
  TFrameFactory make;
  TMediaSendBuffer buffer;
  Labels sent;
  int nested = 0;
  // On the first call the handler adds a frame and tries a nested dispatch; that dispatch finds
  // the buffer busy and leaves "queued" held.
  buffer.OnSendFrame = [&](TMediaSendBuffer* sender, const TMediaFrame& frame) {
    sent.push_back(PayloadOf(frame));
    if (nested++ == 0) {
      // Frames added while a dispatch runs wait for the next add; a nested dispatch takes nothing.
      sender->AddMediaFrame(make.Video(301, At(12, 0, 0, 5), "queued"));
      sender->DispatchOneFrame();
      EXPECT_EQ(sender->FrameBuffer().GetCount(), 1);
    }
  };
  buffer.AddMediaFrame(make.Video(300, At(12, 0, 0, 0), "i"));
  EXPECT_EQ(sent, (Labels{"i"}));
  // This add dispatches exactly one frame, the oldest, which is "queued", so "p" stays held for
  // the next add.
  buffer.AddMediaFrame(make.Video(301, At(12, 0, 0, 6), "p"));
  EXPECT_EQ(sent, (Labels{"i", "queued"}));
  EXPECT_EQ(Held(buffer.FrameBuffer()), (Labels{"p"}));
}

TEST(MediaSendBuffer, HandlerExceptionReachesTheCallerAndReleasesTheDispatch) {
  TFrameFactory make;
  TMediaSendBuffer buffer;
  bool fail = true;
  Labels sent;
  buffer.OnSendFrame = [&](TMediaSendBuffer*, const TMediaFrame& frame) {
    if (fail) throw std::runtime_error("write failed");
    sent.push_back(PayloadOf(frame));
  };
  // The exception leaves AddMediaFrame, but the frame taken for dispatch is gone and the buffer
  // stays started.
  EXPECT_THROW(buffer.AddMediaFrame(make.Video(300, At(12, 0, 0, 0), "lost")), std::runtime_error);
  fail = false;
  // "p" is a 301 frame, accepted only because the failed "lost" frame had started the buffer; its
  // dispatch proves the busy state was released.
  buffer.AddMediaFrame(make.Video(301, At(12, 0, 0, 1), "p"));
  EXPECT_EQ(sent, (Labels{"p"}));
}

TEST(MediaSendBuffer, ProducerAndPullingConsumerOnTwoThreadsKeepOrder) {
  constexpr int frames = 2000;
  std::vector<std::string> payloads;
  for (int i = 0; i < frames; ++i) payloads.push_back(std::to_string(i));
  TMediaSendBuffer buffer;
  buffer.OnCanSend = [](TMediaSendBuffer*, bool& canSend) { canSend = false; };
  // The payload strings are built before this thread starts and are never changed, so every frame
  // the producer adds points at data that stays valid.
  std::thread producer([&] {
    for (int i = 0; i < frames; ++i) {
      TMediaFrame frame;
      frame.Data = payloads[i].data();
      frame.Len = static_cast<int32_t>(payloads[i].size());
      frame.Timestamp = At(12, 0, 0, 0);  // one second throughout: nothing is dropped
      frame.SetVideoFrameType(i == 0 ? 300 : 301);
      buffer.AddMediaFrame(frame);
    }
  });
  // A frame lost or out of order ends the pulls: what they wait for then never comes.
  for (int next = 0; next < frames; ++next) {
    TMediaFrame frame;
    // Each pull is retried until it succeeds or the deadline passes; a timeout ends the loop
    // instead of hanging the test.
    if (!testkit::WaitUntil([&] { return buffer.GetMediaFrame(frame); }, testkit::WaitDeadline,
                            "frame " + std::to_string(next) + " from the producer"))
      break;
    if (PayloadOf(frame) != payloads[next]) {
      ADD_FAILURE() << "frame " << PayloadOf(frame) << " came where frame " << next << " was due";
      break;
    }
  }
  // The producer is joined even when the loop broke early, so the thread is never left running
  // past the test.
  producer.join();
}

// The deferred buffer dispatches on the thread that created it, from that thread's message loop.
class DeferredSendBuffer : public ::testing::Test {
protected:
  // Frees the message loop that TMessageLoop::Current created for this thread, so the next test
  // starts with a fresh one.
  void TearDown() override { TMessageLoop::ReleaseCurrent(); }
  TFrameFactory FMake;
};

TEST_F(DeferredSendBuffer, DispatchesOnTheCreatingThreadOnly) {
  // The loop has to exist before the buffer is built, because the buffer dispatches on the thread
  // it is created on.
  TMessageLoop& loop = TMessageLoop::Current();
  TMediaDeferredSendBuffer buffer;
  Labels sent;
  std::vector<std::thread::id> threads;
  buffer.OnSendFrame = [&](TMediaSendBuffer*, const TMediaFrame& frame) {
    sent.push_back(PayloadOf(frame));
    threads.push_back(std::this_thread::get_id());
  };
  std::thread producer([&] {
    buffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 0), "i"));
    buffer.AddMediaFrame(FMake.Video(301, At(12, 0, 0, 1), "p"));
  });
  // Joining first makes sure both adds happened on the producer's thread before anything runs
  // here.
  producer.join();
  EXPECT_TRUE(sent.empty());  // nothing ran on the producer's thread
  EXPECT_EQ(buffer.FrameBuffer().GetCount(), 2);
  // Dispatch happens only while this thread runs its loop; the frames still come out in the order
  // they were added.
  EXPECT_TRUE(loop.RunUntil([&] { return sent.size() == 2; }, 5000));
  EXPECT_EQ(sent, (Labels{"i", "p"}));
  for (std::thread::id id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(DeferredSendBuffer, WithoutLoopWorkFramesAreOnlyPulledAndFreeingDropsThePosts) {
  // Creates the loop so that adds can post, but nothing here runs it before the buffer is
  // destroyed.
  TMessageLoop::Current();
  int dispatched = 0;
  {
    TMediaDeferredSendBuffer buffer;
    buffer.OnSendFrame = [&](TMediaSendBuffer*, const TMediaFrame&) { ++dispatched; };
    buffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 0), "i"));
    buffer.AddMediaFrame(FMake.Audio(At(12, 0, 0, 1), "a"));
    TMediaFrame frame;
    ASSERT_TRUE(buffer.GetMediaFrame(frame));
    EXPECT_EQ(PayloadOf(frame), "i");
    EXPECT_EQ(Held(buffer.FrameBuffer()), (Labels{"a"}));
  }
  TMessageLoop::Current().ProcessPending();  // the posted dispatches died with their buffer
  EXPECT_EQ(dispatched, 0);
}

TEST_F(DeferredSendBuffer, ConsumerThatOnlyPullsPostsNothing) {
  TMessageLoop& loop = TMessageLoop::Current();
  TMediaDeferredSendBuffer buffer;
  // With sending refused, an add posts no dispatch at all, and the frame simply stays held.
  buffer.OnCanSend = [](TMediaSendBuffer*, bool& canSend) { canSend = false; };
  buffer.AddMediaFrame(FMake.Video(300, At(12, 0, 0, 0), "i"));
  EXPECT_EQ(loop.PendingCount(), 0u);
  EXPECT_EQ(buffer.FrameBuffer().GetCount(), 1);
}

}  // namespace
}  // namespace roamlens
