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
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  FLastFrameTick = GetTickCount();
  FFrameReceived = true;
  FSendBuffer.AddMediaFrame(MediaFrame);
}

bool TStreamInput::IsTimedOut() {
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  return !FFrameReceived || GetTicksElapsed(FLastFrameTick) > FrameTimeout;
}

bool TStreamInput::GetMediaFrame(TMediaFrame& MediaFrame) {
  if (!IsTimedOut()) return FSendBuffer.GetMediaFrame(MediaFrame);
  if (FWaitingMessage) return GetWaitingFrame(MediaFrame);
  return false;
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
