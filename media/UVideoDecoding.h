#pragma once
// The decoding side of media: the abstract video decoder, the decoder over the codec library
// "TVX32Codecs.dll" that can run on NVIDIA GPUs, the GPU usage query, and the manager that picks a
// GPU for each new hardware decoder and moves load away from busy ones. The service decodes nothing
// itself; these are ready for a decoder subclass to switch decoding on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UCommunicationLibrary.h"
#include "UFastDIB.h"
#include "UNativeLibraries.h"
#include "USimpleLists.h"
#include "UTimers.h"
#include "UTypes.h"

namespace roamlens {

enum class TVideoDecoderType {
  vdNone,
  vdJPEGIJL15,
  vdJPEGIPP,
  vdJPEGNative,
  vdH263IPP,
  vdH263FFMPEG,
  vdH264IPP,
  vdH264FFMPEG,
  vdH264QuickSync,
  vdH264Cuda,
  vdH265FFMPEG,
  vdH265QuickSync,
  vdH265Cuda,
  vdMPEG4IPP,
  vdMPEG4FFMPEG,
  vdMxPEG
};

enum class TDecodeResult { drOK = 0, drNotEnoughData = 1, drFailed = 2 };
enum class TDecodedBitmapOrientation { dbBottomUp = 0, dbTopDown = 1 };

// ---- Frame metadata and post-processing shells ---------------------------------------------------

enum class TVideoFrameMetadataType { fmNone, fmFrameInterlace, fmPelcoOpteraDewarpInfo, fmImageFilters };
enum class TVideoPostProcessingFilter { pfNone, pfFrameInterlace, pfRotate90CW, pfRotate90CCW, pfRotate180 };

class TVideoFrameMetadata {
public:
  virtual ~TVideoFrameMetadata() = default;
  virtual TVideoFrameMetadataType MetadataType() const { return TVideoFrameMetadataType::fmNone; }
  virtual bool TransformsPicture() const { return true; }
  virtual TBytes SaveToBytes() const { return TBytes(); }
};

class TVideoFrameMetadataFrameInterlace : public TVideoFrameMetadata {
public:
  TVideoFrameMetadataType MetadataType() const override { return TVideoFrameMetadataType::fmFrameInterlace; }
};

using TVideoFrameMetadataList = TSimpleObjectOwnerList<TVideoFrameMetadata>;

class TFrameInterlacing {
public:
  TFastDIB& Bitmap() { return FBitmap; }

private:
  TFastDIB FBitmap;
};

class TVideoPostProcessing {
public:
  TFrameInterlacing& Interlacing() { return FInterlacing; }

private:
  TFrameInterlacing FInterlacing;
};

// ---- Decoders -------------------------------------------------------------------------------------

// A video decoder: owns its metadata list and post-processing, and may be asked by the GPU manager to
// be re-created on another GPU.
class TVideoDecoder {
public:
  TVideoDecoder();
  virtual ~TVideoDecoder();
  TVideoDecoder(const TVideoDecoder&) = delete;
  TVideoDecoder& operator=(const TVideoDecoder&) = delete;

  virtual bool DecoderReady() const { return false; }
  // Decodes one encoded frame into Output.
  virtual TDecodeResult Decode(const void* Data, int32_t Len, TFastDIB& Output) = 0;
  // Frames of delay between a packet and its picture.
  virtual uint32_t GetFrameDecodingLatency() const { return 0; }
  virtual bool GetDecoderActivated() const { return false; }
  virtual TDecodedBitmapOrientation GetBitmapOrientation() const { return TDecodedBitmapOrientation::dbBottomUp; }
  virtual TVideoCompressionType GetCompressionType() const { return TVideoCompressionType::vcNone; }
  virtual TVideoFrameTypeSet GetSupportedFrames() const { return {}; }
  virtual TVideoDecoderType GetDecoderType() const { return TVideoDecoderType::vdNone; }
  virtual std::vector<std::string> GetDecoderFiles() const { return {}; }

  TVideoFrameMetadataList& Metadata() { return *FMetadata; }
  TVideoPostProcessing& PostProcessing() { return *FPostProcessing; }
  // Set by the GPU manager's thread (holding its decoder list, which the decoder leaves before it is
  // freed), read by the decoder's user.
  bool ResetRequested() const { return FResetRequested.load(std::memory_order_acquire); }
  virtual void RequestReset() { FResetRequested.store(true, std::memory_order_release); }

private:
  std::unique_ptr<TVideoFrameMetadataList> FMetadata;
  std::unique_ptr<TVideoPostProcessing> FPostProcessing;
  std::atomic<bool> FResetRequested{false};
};

// GPU decoding settings, fixed for the process.
struct TGPUDecodingSettings {
  bool DecoderUsageBalancing = true;
  uint32_t DecoderUsageLimit = 80;
  uint32_t MemoryUsageLimit = 80;
  bool GPUOption = false;
  int32_t DecoderThreadCount = 1;
};
const TGPUDecodingSettings& GPUDecodingSettings();

// Codec kinds 4 and 5 decode on a GPU.
bool IsGPUDecoderKind(int32_t Kind);

// The entry points a decoder calls; by default those of the process-wide bindings.
struct TVideoDecoderFFMPEGBinding {
  std::function<void*(int32_t Codec, const TDecoderHardwareSettings& Settings)> CreateVideoDecoder;
  std::function<void(void* Codec)> FreeAVCodec;
  TCodecsDecodeVideoPacketProc DecodeVideoPacket = nullptr;
  TCodecsGetAVFrameDataProc GetAVFrameData = nullptr;
  TCodecsFreeAVFrameProc FreeAVFrame = nullptr;
  TConvertYUV420ToBGRProc ConvertYUV420ToBGR = nullptr;
  TConvertYCbCr420ToBGRProc ConvertYCbCr420ToBGR = nullptr;
  // True when the codec library is bound.
  bool CodecsBound = false;
};
TVideoDecoderFFMPEGBinding ProcessVideoDecoderFFMPEGBinding();

// Pixels decoded per second, measured over at least a second; the rate is read by another thread.
class TPixelRateMeter {
public:
  TPixelRateMeter();
  void Add(int64_t Pixels);
  int64_t LastRate() const { return FLastRate.load(std::memory_order_acquire); }

private:
  int64_t FAccumulated = 0;
  uint32_t FStartTick;
  std::atomic<int64_t> FLastRate{0};
};

class TVideoDecoderFFMPEGCudaManager;

// A decoder over "TVX32Codecs.dll". A subclass gives the codec kind; create it with Create<T>() so
// that the library instance is made once the subclass is complete.
class TVideoDecoderFFMPEG : public TVideoDecoder {
public:
  ~TVideoDecoderFFMPEG() override;

  template <class T, class... TArgs>
  static std::unique_ptr<T> Create(TArgs&&... Args) {
    std::unique_ptr<T> decoder(new T(std::forward<TArgs>(Args)...));
    decoder->OpenCodec();
    return decoder;
  }

  bool DecoderReady() const override { return FAVCodec != nullptr; }
  TDecodeResult Decode(const void* Data, int32_t Len, TFastDIB& Output) override;
  uint32_t GetFrameDecodingLatency() const override;
  std::vector<std::string> GetDecoderFiles() const override;
  // The library's codec kind; 4 and 5 are GPU decoders.
  virtual int32_t GetCodecKind() const = 0;

  // The settings of this decoder's instances; computed on the first call, then kept.
  TDecoderHardwareSettings HardwareSettings(int32_t GPUIndex);
  // Of the kept settings (GPU 0 before the first call).
  int32_t GPUIndex() const;
  int64_t PixelRate() const { return FPixelRate.LastRate(); }
  const TVideoDecoderFFMPEGBinding& Binding() const { return FBinding; }

protected:
  // Manager: the GPU manager for GPU kinds (default: the process-wide one).
  explicit TVideoDecoderFFMPEG(TVideoDecoderFFMPEGBinding Binding = ProcessVideoDecoderFFMPEGBinding(),
                               const TGPUDecodingSettings& Settings = GPUDecodingSettings(),
                               TVideoDecoderFFMPEGCudaManager* Manager = nullptr);

private:
  void OpenCodec();
  TVideoDecoderFFMPEGCudaManager& Manager();

  TVideoDecoderFFMPEGBinding FBinding;
  const TGPUDecodingSettings FSettings;
  TVideoDecoderFFMPEGCudaManager* FManager;
  int32_t FCodecKind = 0;
  void* FAVCodec = nullptr;
  TPixelRateMeter FPixelRate;
  mutable std::mutex FSettingsLock;
  TDecoderHardwareSettings FHardwareSettings;
  bool FHardwareSettingsCached = false;
};

// ---- NVIDIA usage query ---------------------------------------------------------------------------

struct TNVMLUsageData {
  uint32_t ProcessorUsage = 0;
  uint32_t MemoryUsage = 0;
  uint32_t DecoderUsage = 0;
  uint64_t TotalMemory = 0;
  uint64_t FreeMemory = 0;
  uint64_t UsedMemory = 0;
};

struct TNVMLData {
  std::vector<TNVMLUsageData> GPUs;
  // Zeroes every entry and keeps the length.
  void Clear();
};

enum class TNVMLQueryResult { qrOK, qrErrorOpeningLibrary, qrErrorNoNVidiaGPUFound, qrErrorUnknown };

// Used × 100 / total, rounded half to even; 100 (never chosen) for a total of 0.
uint32_t MemoryUsagePercent(uint64_t Used, uint64_t Total);

// The usage of the NVIDIA GPUs through the management library Library (the process-wide binding by
// default), initialised for the object's life.
class TNVMLQuery {
public:
  explicit TNVMLQuery(const TNativeLibrary& Library = NativeLibrary(TNativeLibraryId::NVML));
  ~TNVMLQuery();
  TNVMLQuery(const TNVMLQuery&) = delete;
  TNVMLQuery& operator=(const TNVMLQuery&) = delete;

  bool Initialized() const { return FInitialized; }
  uint32_t GPUCount() const { return FGPUCount; }
  TNVMLQueryResult GetUsage(TNVMLData& Data) const;

private:
  const TNativeLibrary& FLibrary;
  bool FInitialized = false;
  uint32_t FGPUCount = 0;
};

// ---- GPU decoder manager --------------------------------------------------------------------------

constexpr int32_t KAverageSamples = 5;

// The last five decoder-usage samples of one GPU.
struct TAverageGPUUsage {
  uint32_t Samples[KAverageSamples] = {};
  uint32_t Position = 0;
  void Add(uint32_t Sample);
  uint32_t Average() const;
};
using TAverageGPUsUsage = std::vector<TAverageGPUUsage>;

using TVideoDecoderFFMPEGList = TSimpleLockableObjectList<TVideoDecoderFFMPEG>;

extern const char* const KCudaManagerThreadName;
constexpr uint32_t KCudaManagerInterval = 200;
constexpr uint32_t KCudaManagerBalanceInterval = 1000;

// Picks the GPU for each new hardware decoder instance and asks the lowest-demanding decoder of an
// overloaded GPU to move. Its timer samples the decoder usage every 200 ms until a query fails.
class TVideoDecoderFFMPEGCudaManager {
public:
  using TUsageQuery = std::function<TNVMLQueryResult(TNVMLData& Data)>;

  // Query: where the usage comes from (default: a TNVMLQuery over the process-wide binding).
  // RunTimer false leaves the timer thread unstarted: Timer().Check() then moves it.
  explicit TVideoDecoderFFMPEGCudaManager(TUsageQuery Query = {}, bool RunTimer = true,
                                          const TGPUDecodingSettings& Settings = GPUDecodingSettings());
  ~TVideoDecoderFFMPEGCudaManager();
  TVideoDecoderFFMPEGCudaManager(const TVideoDecoderFFMPEGCudaManager&) = delete;
  TVideoDecoderFFMPEGCudaManager& operator=(const TVideoDecoderFFMPEGCudaManager&) = delete;

  // An instance of Codec on the least used GPU, or nullptr when no GPU is free enough.
  void* CreateAVCodec(TVideoDecoderFFMPEG& Decoder, int32_t Codec);
  void ReleaseAVCodec(TVideoDecoderFFMPEG& Decoder, void* AVCodec);

  // 100 for an index outside Usage, a GPU at or above a limit; else (average + memory usage) / 2.
  uint32_t GetGPUScore(const TNVMLData& Usage, int32_t Index) const;
  // The lowest score, the lowest index on ties; 0 for no GPU.
  int32_t GetLeastUsedGPUIndex(const TNVMLData& Usage) const;
  // 0 for an index never sampled.
  uint32_t GetAverage(int32_t Index) const;
  // The pointer is only safe to use while the caller holds Decoders() locked.
  TVideoDecoderFFMPEG* GetLowestDemandingDecoder(int32_t GPU);
  // Asks the lowest-demanding decoder of that GPU to move; false when there is none.
  bool RequestResetOfLowestDemandingDecoder(int32_t GPU);
  // The decoders holding an instance from this manager; lock it to walk it.
  TVideoDecoderFFMPEGList& Decoders() { return FDecoders; }
  size_t DecoderCount();

  TThreadTimer& Timer() { return *FTimer; }

private:
  bool ChooseGPU(int32_t& Index);
  uint32_t AverageLocked(int32_t Index) const;
  void TimerTick();

  TUsageQuery FQuery;
  std::unique_ptr<TNVMLQuery> FOwnQuery;
  const TGPUDecodingSettings FSettings;
  // Written by the timer thread, read by the creators of decoders: both under the manager lock.
  TAverageGPUsUsage FAverages;
  uint32_t FLastBalance;
  TVideoDecoderFFMPEGList FDecoders;
  std::unique_ptr<TThreadTimer> FTimer;
};

// Serializes the choice of a GPU and the creation of GPU decoder instances, across managers.
std::recursive_mutex& CudaManagerLock();

class TVideoDecoderFFMPEGCudaManagerLazyFactory : public TSingletonLazyFactory<TVideoDecoderFFMPEGCudaManager> {};

// Registers the start-up procedure that creates the manager lock.
void RegisterVideoDecodingStartup();

}  // namespace roamlens
