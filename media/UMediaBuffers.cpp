/*
 * Queues media frames between a producer and a consumer. TMediaFrameBuffer keeps descriptors in
 * FFrames and their payloads back to back, oldest first, in FPayload, so a frame's payload starts
 * at the sum of the lengths before it; every method takes the re-entrant lock. TMediaSendBuffer
 * holds that lock while it decides whether to keep, drop or refuse a frame, then, outside it, asks
 * OnCanSend and dispatches. A dispatch copies the oldest payload into FOutBuffer before removing
 * it, FBusy lets only one dispatch run at once, and the deferred variant posts each dispatch to
 * its executor.
 */
#include "UMediaBuffers.h"

#include "UDeferredExecute.h"
#include "UFuncoes.h"

namespace roamlens {

namespace {

bool IsVideo(const TMediaFrame& frame) { return frame.MediaKind == TMediaKind::mkVideo; }

bool IsInitVideo(const TMediaFrame& frame) { return IsVideo(frame) && IsInitFrameType(frame.VideoFrameType()); }

}  // namespace

bool TMediaFrameBuffer::AddFrame(const TMediaFrame& MediaFrame) {
  // Checked before anything is appended, so FPayload never gains bytes without a descriptor that
  // accounts for them.
  if (MediaFrame.Len < 0 || (MediaFrame.Len > 0 && MediaFrame.Data == nullptr)) return false;
  std::lock_guard guard(FLock);
  FPayload.AppendBuffer(MediaFrame.Data, MediaFrame.Len);
  // A frame starts a new run unless it falls in the same second as the newest held frame: two
  // frames in one second and a third in the next give a count of 2.
  if (FFrames.empty())
    FSecondsCount = 1;
  else if (!IsSameSecond(MediaFrame.Timestamp, FFrames.back().Timestamp))
    ++FSecondsCount;
  FFrames.push_back(MediaFrame);
  return true;
}

bool TMediaFrameBuffer::GetFrame(TMediaFrame& MediaFrame, TBuffer* Buffer, bool AppendBuffer) {
  std::lock_guard guard(FLock);
  if (FFrames.empty()) return false;
  MediaFrame = FFrames.front();
  if (Buffer != nullptr) {
    std::lock_guard bufferGuard(*Buffer);
    if (!AppendBuffer) Buffer->ClearBuffer(false);
    // The oldest frame's payload is the first Len bytes of FPayload.
    Buffer->AppendBuffer(FPayload.Data(), MediaFrame.Len);
    const uint8_t* data = Buffer->Data();
    // The copy is the last Len bytes of Buffer: with 100 bytes already kept and Len 40, Size is
    // 140 and Data is the buffer start plus 100.
    MediaFrame.Data = data == nullptr ? nullptr : data + Buffer->Size() - MediaFrame.Len;
  } else {
    MediaFrame.Data = FPayload.Data();
  }
  return true;
}

void TMediaFrameBuffer::GetFrames(TMediaFrameList& MediaFrames) {
  std::lock_guard guard(FLock);
  MediaFrames.clear();
  MediaFrames.reserve(FFrames.size());
  const uint8_t* data = FPayload.Data();
  int64_t offset = 0;
  for (const TMediaFrame& frame : FFrames) {
    TMediaFrame copy = frame;
    // Each payload starts where the previous one ended: lengths 30 and 50 give offsets 0 and 30.
    copy.Data = data == nullptr ? nullptr : data + offset;
    offset += frame.Len;
    MediaFrames.push_back(copy);
  }
}

void TMediaFrameBuffer::DeleteOneFrame() {
  std::lock_guard guard(FLock);
  if (FFrames.empty()) return;
  const TMediaFrame removed = FFrames.front();
  // The removed frame's bytes lead the payload, so dropping them keeps the remaining offsets in
  // step with FFrames.
  FPayload.DeleteBuffer(removed.Len);
  FFrames.erase(FFrames.begin());
  // Mirrors AddFrame: the count falls only when the new oldest frame lies in a different second
  // from the one removed.
  if (FFrames.empty())
    FSecondsCount = 0;
  else if (!IsSameSecond(FFrames.front().Timestamp, removed.Timestamp))
    --FSecondsCount;
}

void TMediaFrameBuffer::DeleteAllFrames() {
  std::lock_guard guard(FLock);
  FPayload.ClearBuffer(false);
  FFrames.clear();
  FSecondsCount = 0;
}

void TMediaFrameBuffer::Assign(TMediaFrameBuffer& Buffer) {
  if (&Buffer == this) return;
  // Both locks at once, so that two buffers assigned from each other cannot deadlock.
  std::scoped_lock guard(FLock, Buffer.FLock);
  FPayload.ClearBuffer(false);
  FPayload.AppendFromBuffer(Buffer.FPayload);
  FFrames = Buffer.FFrames;
  FSecondsCount = Buffer.FSecondsCount;
}

int32_t TMediaFrameBuffer::GetCount() {
  std::lock_guard guard(FLock);
  return static_cast<int32_t>(FFrames.size());
}

TMediaFrame TMediaFrameBuffer::GetFrameInfo(int32_t Index) {
  std::lock_guard guard(FLock);
  TMediaFrame info;
  if (Index < 0 || static_cast<size_t>(Index) >= FFrames.size()) {
    info.Clear();
    return info;
  }
  info = FFrames[static_cast<size_t>(Index)];
  // No payload pointer leaves the lock through this call.
  info.Data = nullptr;
  info.Len = 0;
  return info;
}

int32_t TMediaFrameBuffer::SecondsCount() {
  std::lock_guard guard(FLock);
  return FSecondsCount;
}

int32_t TMediaFrameBuffer::PayloadSize() {
  std::lock_guard guard(FLock);
  return FPayload.Size();
}

void TMediaSendBuffer::AddMediaFrame(const TMediaFrame& MediaFrame) {
  {
    std::lock_guard guard(FFrameBuffer);
    const bool video = IsVideo(MediaFrame);
    // Audio and metadata frames always count as starting points; video counts only when its frame
    // type is an init type.
    const bool startingPoint = !video || IsInitVideo(MediaFrame);
    // Before any start, a non-starting video frame is refused, and anything held is dropped.
    if (!FStarted && !startingPoint) {
      FFrameBuffer.DeleteAllFrames();
      return;
    }
    // Summed in 64 bits so that a large Len cannot overflow. Past MaxHeldBytes the queue is
    // emptied and the stream must start again, so a non-starting frame is refused as well.
    if (static_cast<int64_t>(FFrameBuffer.PayloadSize()) + MediaFrame.Len > MaxHeldBytes) {
      FFrameBuffer.DeleteAllFrames();
      FStarted = false;
      if (!startingPoint) return;
    }
    if (video) FStarted = true;
    // With FDepth 2, a starting point that arrives once the held frames cover two runs of seconds
    // flushes them. An audio start also clears FStarted, so the next video needs an init picture.
    if (FFrameBuffer.SecondsCount() >= FDepth && startingPoint) {
      FFrameBuffer.DeleteAllFrames();
      if (!video) FStarted = false;
    }
    if (!FFrameBuffer.AddFrame(MediaFrame)) return;
  }
  // Without an OnCanSend handler, every accepted frame triggers a dispatch; the handler runs after
  // the lock has been released.
  bool canSend = true;
  if (OnCanSend) OnCanSend(this, canSend);
  if (canSend) DispatchOneFrame();
}

void TMediaSendBuffer::TakeOldest(TMediaFrame& Frame) {
  std::lock_guard guard(FFrameBuffer);
  // The read and the removal happen under one lock, so a producer cannot slip a flush in between
  // them.
  if (FFrameBuffer.GetFrame(Frame, &FOutBuffer, false)) FFrameBuffer.DeleteOneFrame();
}

void TMediaSendBuffer::DispatchOneFrame() {
  int64_t idle = 0;
  // Only the caller that moves FBusy from 0 to 1 dispatches; TRelease puts it back to 0 on every
  // exit, including an exception.
  if (!FBusy.compare_exchange_strong(idle, 1)) return;
  struct TRelease {
    std::atomic<int64_t>& Busy;
    ~TRelease() { Busy.exchange(0); }
  } release{FBusy};
  TMediaFrame frame;
  frame.Clear();
  TakeOldest(frame);
  // A frame left cleared, with no data, means the queue was empty.
  if (frame.Data != nullptr && OnSendFrame) OnSendFrame(this, frame);
}

bool TMediaSendBuffer::GetMediaFrame(TMediaFrame& MediaFrame) {
  MediaFrame.Clear();
  TakeOldest(MediaFrame);
  return MediaFrame.Data != nullptr;
}

bool TMediaSendBuffer::Started() {
  std::lock_guard guard(FFrameBuffer);
  return FStarted;
}

// The executor is created on the constructing thread, which is the thread where posted dispatches
// later run.
TMediaDeferredSendBuffer::TMediaDeferredSendBuffer() : FDeferredExecute(std::make_unique<TDeferredExecute>()) {}

// The executor goes first, so that no posted dispatch can run against a half-destroyed buffer.
TMediaDeferredSendBuffer::~TMediaDeferredSendBuffer() { FDeferredExecute.reset(); }

void TMediaDeferredSendBuffer::DispatchOneFrame() {
  // The lambda captures this, which is why the destructor frees the executor before the rest of
  // the buffer.
  FDeferredExecute->Execute([this] { TMediaSendBuffer::DispatchOneFrame(); }, TExecuteType::etPost);
}

}  // namespace roamlens
