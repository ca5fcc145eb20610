#pragma once
// The fan-out of device media to the HTTP streaming requests that watch a device, and each
// request's consumer with its waiting picture for a silent device.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UBaseTypes.h"
#include "UMediaBuffers.h"
#include "USimpleLists.h"
#include "UTypes.h"
#include "UWakeSignal.h"

namespace roamlens {

// One HTTP streaming request's queue of a device's frames. The fan-out queues frames from the
// stream server thread; the request's own thread pulls them (GetMediaFrame) and switches the waiting
// picture (SetWaitingMessage): those two belong to that one thread.
class TStreamInput {
public:
  // A consumer without a frame for longer than this serves waiting pictures instead.
  static constexpr uint32_t FrameTimeout = 5000;
  // Waiting pictures are handed out at most this often.
  static constexpr uint32_t WaitingFrameInterval = 900;
  static constexpr int32_t WaitingPictureWidth = 640;
  static constexpr int32_t WaitingPictureHeight = 480;
  static constexpr int32_t WaitingPictureQuality = 70;
  static constexpr int32_t WaitingTextTop = 180;
  static constexpr const char* WaitingTextID = "IDS_119000";

  explicit TStreamInput(std::string_view ADeviceName);
  ~TStreamInput();
  TStreamInput(const TStreamInput&) = delete;
  TStreamInput& operator=(const TStreamInput&) = delete;

  const std::string& DeviceName() const { return FDeviceName; }

  // Switches the waiting picture on (rendering it now, on the calling thread) or off.
  void SetWaitingMessage(bool Value);
  // Records the arrival and queues a copy of the frame (the fan-out calls it under its lock).
  void QueueFrame(const TMediaFrame& MediaFrame);
  // True while no frame has arrived yet, or none for more than FrameTimeout ms.
  bool IsTimedOut();
  // The next frame to send: a queued frame while frames arrive, else a waiting picture when it is
  // on and due. Its data stays valid until the next call on this consumer.
  bool GetMediaFrame(TMediaFrame& MediaFrame);
  // Set (by the fan-out's thread) when a frame is queued after GetMediaFrame came back empty; null:
  // none. The consumer's thread sets it before it first waits; the consumer holds it from then on.
  void SetWakeUp(std::shared_ptr<TWorkSignal> Signal);
  // Milliseconds from now until GetMediaFrame can have something without a new frame arriving (the
  // moment the consumer times out, or the next waiting picture); InfiniteWait when only a frame can
  // bring something. Consumer's thread.
  uint32_t NextDueIn();

private:
  void RenderWaitingFrame();
  bool GetWaitingFrame(TMediaFrame& MediaFrame);

  const std::string FDeviceName;
  TMediaSendBuffer FSendBuffer;
  // Under FSendBuffer's frame-buffer lock: written on the stream server thread, read on the consumer's.
  uint32_t FLastFrameTick = 0;
  bool FFrameReceived = false;
  std::shared_ptr<TWorkSignal> FWakeUp;
  // GetMediaFrame came back empty: the next queued frame sets the wake-up.
  bool FWaitsForFrame = false;
  // The consumer's own thread only.
  uint32_t FLastWaitingTick = 0;
  bool FWaitingSent = false;
  // Shared by the consumers whose picture shows the same text (see RenderWaitingFrame); null: none.
  std::shared_ptr<const TBytes> FWaitingFrame;
  bool FWaitingMessage = false;
};

using TStreamInputList = TSimpleObjectOwnerList<TStreamInput>;

// The single fan-out point: every frame a device sends is copied to each consumer of that device.
class TStreamerInput {
public:
  TStreamerInput() = default;
  ~TStreamerInput();
  TStreamerInput(const TStreamerInput&) = delete;
  TStreamerInput& operator=(const TStreamerInput&) = delete;

  // Called on the stream server thread for every received frame; the frame's bytes are copied and
  // not used after the call. Device names match ignoring case.
  void InputMediaFrame(std::string_view DeviceName, const TMediaFrame& MediaFrame);
  // A new consumer of the device, owned by this fan-out until DeleteMediaStreamer.
  TStreamInput* GetNewMediaStreamer(std::string_view DeviceName);
  // Removes and frees the consumer; one not in the list is ignored.
  void DeleteMediaStreamer(TStreamInput* Streamer);
  int32_t ConsumerCount();

private:
  TStreamInputList FConsumers;
  // The consumers by their device name upper-cased, so that a frame meets only the consumers of its
  // device (names that fold alike are still compared as AnsiSameText compares them).
  std::unordered_map<std::string, std::vector<TStreamInput*>> FByDevice;
  std::recursive_mutex FLock;
};

}  // namespace roamlens
