#include "UStreamerInput.h"

#include "UBitmapText.h"
#include "UFastDIB.h"
#include "UFuncoes.h"
#include "UText.h"
#include "UTicks.h"
#include "UTraducao.h"
#include "UVideoEncoding.h"

namespace roamlens {

namespace {

constexpr const char* WaitingFontName = "Segoe UI";
constexpr int32_t WaitingFontSize = 20;
constexpr TColorRGB WaitingTextColor{128, 128, 128};
constexpr TColorRGB WaitingBackgroundColor{0, 0, 0};
constexpr const char* LineBreak = "\r\n";

}  // namespace

// ---- TStreamInput ------------------------------------------------------------------------------

TStreamInput::TStreamInput(std::string_view ADeviceName) : FDeviceName(ADeviceName) {
  // Frames leave only by pulling: nothing is ever pushed.
  FSendBuffer.OnCanSend = [](TMediaSendBuffer*, bool& CanSend) { CanSend = false; };
}

TStreamInput::~TStreamInput() = default;

void TStreamInput::SetWaitingMessage(bool Value) {
  if (Value == FWaitingMessage) return;
  FWaitingMessage = Value;
  if (Value) {
    RenderWaitingFrame();
  } else {
    FWaitingFrame.clear();
  }
}

void TStreamInput::RenderWaitingFrame() {
  TFastDIB bitmap(WaitingPictureWidth, WaitingPictureHeight, 24);
  bitmap.OpaqueText = true;
  bitmap.BackgroundColor = WaitingBackgroundColor;
  bitmap.TextColor = WaitingTextColor;
  bitmap.Clear(WaitingBackgroundColor);
  SetBitmapFont(bitmap, WaitingFontName, WaitingFontSize, TBitmapFont::QualityAntialiased, FontStyleBits::Bold, 0);
  const std::string text = GetTranslatedText(WaitingTextID) + LineBreak + LineBreak + FDeviceName;
  // The vertical centring flag has no effect on text of several lines: the text starts at the top.
  DrawText(bitmap, text, Rect(0, WaitingTextTop, bitmap.Width(), bitmap.AbsHeight()),
           DrawTextFlags::dtCenter | DrawTextFlags::dtVCenter);
  EncodeBitmapToBytes(bitmap, FWaitingFrame, -1, -1, false, WaitingPictureQuality);
}

void TStreamInput::QueueFrame(const TMediaFrame& MediaFrame) {
  TWakeSignal* wake = nullptr;
  {
    std::lock_guard guard(FSendBuffer.FrameBuffer());
    FLastFrameTick = GetTickCount();
    FFrameReceived = true;
    FSendBuffer.AddMediaFrame(MediaFrame);
    // Only a consumer that found nothing is woken: one that is still sending takes the frame anyway.
    if (FWaitsForFrame) {
      FWaitsForFrame = false;
      wake = FWakeUp;
    }
  }
  if (wake != nullptr) wake->Signal();
}

bool TStreamInput::IsTimedOut() {
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  return !FFrameReceived || GetTicksElapsed(FLastFrameTick) > FrameTimeout;
}

bool TStreamInput::GetMediaFrame(TMediaFrame& MediaFrame) {
  // One critical section from the look to the flag, so that no frame slips in between unnoticed.
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  bool found = false;
  if (!IsTimedOut()) {
    found = FSendBuffer.GetMediaFrame(MediaFrame);
  } else if (FWaitingMessage) {
    found = GetWaitingFrame(MediaFrame);
  }
  FWaitsForFrame = !found;
  return found;
}

void TStreamInput::SetWakeUp(TWakeSignal* Signal) {
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  FWakeUp = Signal;
}

uint32_t TStreamInput::NextDueIn() {
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  const uint32_t now = GetTickCount();
  if (FFrameReceived) {
    const uint32_t sinceFrame = TicksBetween(FLastFrameTick, now);
    // Not timed out yet: the first waiting picture may be due just after the time-out.
    if (sinceFrame <= FrameTimeout) return FWaitingMessage ? FrameTimeout + 1 - sinceFrame : InfiniteWait;
  }
  if (!FWaitingMessage) return InfiniteWait;
  if (!FWaitingSent) return 0;
  const uint32_t sinceWaiting = TicksBetween(FLastWaitingTick, now);
  return sinceWaiting >= WaitingFrameInterval ? 0 : WaitingFrameInterval - sinceWaiting;
}

bool TStreamInput::GetWaitingFrame(TMediaFrame& MediaFrame) {
  const uint32_t now = GetTickCount();
  if (FWaitingSent && TicksBetween(FLastWaitingTick, now) < WaitingFrameInterval) return false;
  FLastWaitingTick = now;
  FWaitingSent = true;
  MediaFrame.Data = FWaitingFrame.empty() ? nullptr : FWaitingFrame.data();
  MediaFrame.Len = static_cast<int32_t>(FWaitingFrame.size());
  MediaFrame.Timestamp = TDateTime::Now();
  MediaFrame.MediaKind = TMediaKind::mkVideo;
  MediaFrame.RawFrameType = VideoFrameTypes::JPEG;
  return true;
}

// ---- TStreamerInput ----------------------------------------------------------------------------

TStreamerInput::~TStreamerInput() {
  std::lock_guard guard(FLock);
  FConsumers.Clear();
}

void TStreamerInput::InputMediaFrame(std::string_view DeviceName, const TMediaFrame& MediaFrame) {
  std::lock_guard guard(FLock);
  for (int32_t i = 0; i < FConsumers.Count(); ++i) {
    TStreamInput* consumer = FConsumers.Object(i);
    if (AnsiSameText(consumer->DeviceName(), DeviceName)) consumer->QueueFrame(MediaFrame);
  }
}

TStreamInput* TStreamerInput::GetNewMediaStreamer(std::string_view DeviceName) {
  auto consumer = std::make_unique<TStreamInput>(DeviceName);
  TStreamInput* result = consumer.get();
  std::lock_guard guard(FLock);
  FConsumers.Add(std::move(consumer));
  return result;
}

void TStreamerInput::DeleteMediaStreamer(TStreamInput* Streamer) {
  std::lock_guard guard(FLock);
  FConsumers.Remove(Streamer);
}

int32_t TStreamerInput::ConsumerCount() {
  std::lock_guard guard(FLock);
  return FConsumers.Count();
}

}  // namespace roamlens
