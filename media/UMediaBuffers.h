#pragma once
// Frame queues between media producers and consumers: a locked frame queue whose payloads share one
// byte buffer, and send buffers that gate, drop and hand on frames one at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "UTBuffer.h"
#include "UTypes.h"

namespace roamlens {

class TDeferredExecute;

using TMediaFrameList = std::vector<TMediaFrame>;

// A locked queue of frames that keeps every payload, oldest first, in one contiguous byte buffer and
// counts the runs of neighbouring frames that fall into the same second.
class TMediaFrameBuffer {
public:
  TMediaFrameBuffer() = default;
  TMediaFrameBuffer(const TMediaFrameBuffer&) = delete;
  TMediaFrameBuffer& operator=(const TMediaFrameBuffer&) = delete;

  // Bracket several operations that must see one state (the lock is re-entrant).
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // Copies the frame's payload in. False, holding nothing new, for a descriptor that cannot be
  // honoured: a negative length, or a payload length without payload.
  bool AddFrame(const TMediaFrame& MediaFrame);
  // The oldest frame, which stays held. With a Buffer, its payload is copied there (appended, or
  // replacing the buffer's content unless AppendBuffer) and Data points at that copy; without one,
  // Data points into this queue and is valid only while the caller holds the lock. False when empty.
  bool GetFrame(TMediaFrame& MediaFrame, TBuffer* Buffer, bool AppendBuffer);
  // Copies of every held descriptor, oldest first, each pointing at its payload inside this queue
  // (valid while the caller holds the lock).
  void GetFrames(TMediaFrameList& MediaFrames);
  void DeleteOneFrame();
  void DeleteAllFrames();
  // Replaces this queue's content with a copy of Buffer's. Locks this queue before the source.
  void Assign(TMediaFrameBuffer& Buffer);

  int32_t GetCount();
  // Kind, type and timestamp of the frame at Index (Data nil, Len 0); a cleared frame out of range.
  TMediaFrame GetFrameInfo(int32_t Index);
  int32_t SecondsCount();
  // Bytes of payload held.
  int32_t PayloadSize();

private:
  TBuffer FPayload;
  TMediaFrameList FFrames;
  int32_t FSecondsCount = 0;
  std::recursive_mutex FLock;
};

// Hands frames from one producer to one consumer, latest wins: video is refused until a frame a
// decoder can start from, and what is held is dropped when it spans two distinct seconds and a new
// starting point (an init picture, or any audio or metadata frame) arrives. Frames leave one at a
// time, pushed to OnSendFrame by DispatchOneFrame or pulled by GetMediaFrame; a consumer uses one way.
class TMediaSendBuffer {
public:
  // Asked after every accepted frame; leave CanSend True to have a frame dispatched.
  using TCanSendEvent = std::function<void(TMediaSendBuffer* Sender, bool& CanSend)>;
  using TSendFrameEvent = std::function<void(TMediaSendBuffer* Sender, const TMediaFrame& MediaFrame)>;

  // Held payload bytes beyond which everything held is dropped, as at the depth, so that a consumer
  // that stops taking frames from a stream without new starting points cannot exhaust memory.
  static constexpr int32_t MaxHeldBytes = 64 * 1024 * 1024;

  TMediaSendBuffer() = default;
  virtual ~TMediaSendBuffer() = default;
  TMediaSendBuffer(const TMediaSendBuffer&) = delete;
  TMediaSendBuffer& operator=(const TMediaSendBuffer&) = delete;

  void AddMediaFrame(const TMediaFrame& MediaFrame);
  // Hands at most one frame to OnSendFrame. Returns at once while another dispatch runs, on any
  // thread; an exception from the handler reaches the caller once the dispatch has been released.
  virtual void DispatchOneFrame();
  // Takes the oldest frame (pull). Its payload stays valid until the next GetMediaFrame or dispatch.
  bool GetMediaFrame(TMediaFrame& MediaFrame);

  // Set the handlers before frames flow; they run outside the lock on the thread that dispatches.
  TCanSendEvent OnCanSend;
  TSendFrameEvent OnSendFrame;

  TMediaFrameBuffer& FrameBuffer() { return FFrameBuffer; }
  bool Started();
  int32_t Depth() const { return FDepth; }

private:
  // Takes the oldest frame into FOutBuffer and removes it from the queue; Frame stays cleared when empty.
  void TakeOldest(TMediaFrame& Frame);

  const int32_t FDepth = 2;
  TMediaFrameBuffer FFrameBuffer;
  TBuffer FOutBuffer;
  std::atomic<int64_t> FBusy{0};
  bool FStarted = false;  // under the frame buffer's lock
};

// A send buffer that never dispatches on the producer's thread: each dispatch is posted to the thread
// that created the buffer and runs when that thread's message loop processes its posted work. Create,
// use and free it on a thread that runs a message loop; freeing it drops the dispatches still posted.
class TMediaDeferredSendBuffer : public TMediaSendBuffer {
public:
  TMediaDeferredSendBuffer();
  ~TMediaDeferredSendBuffer() override;

  void DispatchOneFrame() override;

private:
  std::unique_ptr<TDeferredExecute> FDeferredExecute;
};

}  // namespace roamlens
