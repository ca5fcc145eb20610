#include "UStreamerInput.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <semaphore>
#include <thread>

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

// Encoded waiting pictures by their text, while some consumer holds one. Every viewer of a device
// shows the same picture: hundreds of viewers that connect at once share one encoding instead of
// each drawing and encoding a bitmap of its own at the same moment (which held close to a megabyte
// per viewer at the peak). A picture is made once while others wait for it; pictures of different
// texts (devices) are made side by side, as many at once as the machine has processors, so that the
// viewers of a hundred devices that connect together do not queue behind one another's drawing.
class TWaitingPictureCache {
public:
  template <typename TRender>
  std::shared_ptr<const TBytes> Get(const std::string& Text, TRender Render) {
    std::shared_ptr<TEntry> entry;
    {
      std::lock_guard<std::mutex> guard(FLock);
      auto& slot = FEntries[Text];
      if (!slot) slot = std::make_shared<TEntry>();
      entry = slot;
    }
    std::lock_guard<std::mutex> making(entry->Lock);
    if (auto picture = entry->Picture.lock()) return picture;
    std::shared_ptr<const TBytes> picture;
    {
      FRenders.acquire();
      struct TRelease {
        std::counting_semaphore<>& Renders;
        ~TRelease() { Renders.release(); }
      } release{FRenders};
      picture = std::make_shared<const TBytes>(Render());
    }
    // A failed encoding (no codec library yet) is not kept: the next consumer tries again.
    if (picture->empty()) return picture;
    entry->Picture = picture;
    std::lock_guard<std::mutex> guard(FLock);
    // Entries of pictures nobody holds any more go as new ones come (never one still being made).
    std::erase_if(FEntries, [&](const auto& other) {
      return other.second != entry && other.second.use_count() == 1 && other.second->Picture.expired();
    });
    return picture;
  }

private:
  struct TEntry {
    std::mutex Lock;  // held while the picture is made
    std::weak_ptr<const TBytes> Picture;
  };
  std::mutex FLock;
  std::map<std::string, std::shared_ptr<TEntry>> FEntries;
  std::counting_semaphore<> FRenders{static_cast<std::ptrdiff_t>(std::max(1u, std::thread::hardware_concurrency()))};
};

TWaitingPictureCache& WaitingPictures() {
  static TWaitingPictureCache cache;
  return cache;
}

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
    FWaitingFrame.reset();
  }
}

void TStreamInput::RenderWaitingFrame() {
  const std::string text = GetTranslatedText(WaitingTextID) + LineBreak + LineBreak + FDeviceName;
  FWaitingFrame = WaitingPictures().Get(text, [&text] {
    TFastDIB bitmap(WaitingPictureWidth, WaitingPictureHeight, 24);
    bitmap.OpaqueText = true;
    bitmap.BackgroundColor = WaitingBackgroundColor;
    bitmap.TextColor = WaitingTextColor;
    bitmap.Clear(WaitingBackgroundColor);
    SetBitmapFont(bitmap, WaitingFontName, WaitingFontSize, TBitmapFont::QualityAntialiased, FontStyleBits::Bold, 0);
    // The vertical centring flag has no effect on text of several lines: the text starts at the top.
    DrawText(bitmap, text, Rect(0, WaitingTextTop, bitmap.Width(), bitmap.AbsHeight()),
             DrawTextFlags::dtCenter | DrawTextFlags::dtVCenter);
    // A failed encoding leaves the picture empty.
    TBytes encoded;
    EncodeBitmapToBytes(bitmap, encoded, -1, -1, false, WaitingPictureQuality);
    return encoded;
  });
}

void TStreamInput::QueueFrame(const TMediaFrame& MediaFrame) {
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  FLastFrameTick = GetTickCount();
  FFrameReceived = true;
  FSendBuffer.AddMediaFrame(MediaFrame);
  // Only a consumer that found nothing is woken: one that is still sending takes the frame anyway.
  if (FWaitsForFrame) {
    FWaitsForFrame = false;
    if (FWakeUp) FWakeUp->Signal();
  }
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

void TStreamInput::SetWakeUp(std::shared_ptr<TWorkSignal> Signal) {
  std::lock_guard guard(FSendBuffer.FrameBuffer());
  FWakeUp = std::move(Signal);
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
  const bool empty = !FWaitingFrame || FWaitingFrame->empty();
  MediaFrame.Data = empty ? nullptr : FWaitingFrame->data();
  MediaFrame.Len = empty ? 0 : static_cast<int32_t>(FWaitingFrame->size());
  MediaFrame.Timestamp = TDateTime::Now();
  MediaFrame.MediaKind = TMediaKind::mkVideo;
  MediaFrame.RawFrameType = VideoFrameTypes::JPEG;
  return true;
}

// ---- TStreamerInput ----------------------------------------------------------------------------

TStreamerInput::~TStreamerInput() {
  std::lock_guard guard(FLock);
  FByDevice.clear();
  FConsumers.Clear();
}

void TStreamerInput::InputMediaFrame(std::string_view DeviceName, const TMediaFrame& MediaFrame) {
  const std::string key = AnsiUpperCase(DeviceName);
  std::lock_guard guard(FLock);
  const auto found = FByDevice.find(key);
  if (found == FByDevice.end()) return;
  // In the order the consumers came, as the full list has them.
  for (TStreamInput* consumer : found->second) {
    if (AnsiSameText(consumer->DeviceName(), DeviceName)) consumer->QueueFrame(MediaFrame);
  }
}

TStreamInput* TStreamerInput::GetNewMediaStreamer(std::string_view DeviceName) {
  auto consumer = std::make_unique<TStreamInput>(DeviceName);
  TStreamInput* result = consumer.get();
  std::string key = AnsiUpperCase(DeviceName);
  std::lock_guard guard(FLock);
  std::vector<TStreamInput*>& ofDevice = FByDevice[std::move(key)];
  ofDevice.push_back(result);
  try {
    FConsumers.Add(std::move(consumer));
  } catch (...) {
    ofDevice.pop_back();
    throw;
  }
  return result;
}

void TStreamerInput::DeleteMediaStreamer(TStreamInput* Streamer) {
  std::lock_guard guard(FLock);
  if (Streamer == nullptr || FConsumers.IndexOf(Streamer) < 0) return;
  const auto found = FByDevice.find(AnsiUpperCase(Streamer->DeviceName()));
  if (found != FByDevice.end()) {
    std::erase(found->second, Streamer);
    if (found->second.empty()) FByDevice.erase(found);
  }
  FConsumers.Remove(Streamer);
}

int32_t TStreamerInput::ConsumerCount() {
  std::lock_guard guard(FLock);
  return FConsumers.Count();
}

}  // namespace roamlens
