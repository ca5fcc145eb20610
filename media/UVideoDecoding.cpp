/*
 * Decodes compressed video frames through entry points bound from a codec library, and places
 * GPU-kind decoder instances on the least loaded NVIDIA GPU. Create runs OpenCodec on a finished
 * decoder. OpenCodec either asks the CUDA manager for an instance (kinds 4 and 5) or creates a CPU
 * instance directly. Decode pulls the picture planes and converts them to a 24-bit BGR bitmap. The
 * manager's timer samples decoder usage through the usage query and keeps a five-sample average
 * per GPU; once per balance interval it asks the lowest-demanding decoder on each overloaded GPU
 * to reset. GPU choice and instance creation share the process-wide recursive manager lock, while
 * the decoder list has its own lock.
 */
#include "UVideoDecoding.h"

#include <algorithm>

#include "UFuncoes.h"
#include "ULibrary.h"
#include "UTicks.h"

namespace roamlens {

const char* const KCudaManagerThreadName = "Cuda Manager";

namespace {

// Decode maps this status to drNotEnoughData; every other failing status becomes drFailed.
constexpr int32_t KTryAgainStatus = -11;
// TPixelRateMeter publishes a rate only after at least this many milliseconds have been
// accumulated.
constexpr uint32_t KRateWindowMs = 1000;
// Marks a GPU as unusable. MemoryUsagePercent also returns it for a total of zero.
constexpr uint32_t KFullScore = 100;
const char* const KCodecsFileName = "TVX32Codecs.dll";
const char* const KImageUtilsFileName = "TVX32ImageUtils.dll";

// Touching the function-local static constructs the lock at start-up, through
// RegisterVideoDecodingStartup, instead of on its first use.
void CreateCudaManagerLock() { (void)CudaManagerLock(); }

}  // namespace

// ---- TVideoDecoder --------------------------------------------------------------------------------

TVideoDecoder::TVideoDecoder()
    : FMetadata(std::make_unique<TVideoFrameMetadataList>()), FPostProcessing(std::make_unique<TVideoPostProcessing>()) {}

TVideoDecoder::~TVideoDecoder() = default;

// One default-constructed instance, so every caller sees the struct's default values.
const TGPUDecodingSettings& GPUDecodingSettings() {
  static const TGPUDecodingSettings settings;
  return settings;
}

bool IsGPUDecoderKind(int32_t Kind) { return Kind == 4 || Kind == 5; }

// Create and free go through the codecs wrapper functions. The other five entry points are looked
// up by name in the two libraries, and Decode checks each of them for null before calling it.
// CodecsBound reflects only the codecs library, not the image utilities.
TVideoDecoderFFMPEGBinding ProcessVideoDecoderFFMPEGBinding() {
  const TNativeLibrary& codecs = NativeLibrary(TNativeLibraryId::Codecs);
  const TNativeLibrary& imageUtils = NativeLibrary(TNativeLibraryId::ImageUtils);
  TVideoDecoderFFMPEGBinding binding;
  binding.CreateVideoDecoder = [](int32_t Codec, const TDecoderHardwareSettings& Settings) {
    return CodecsCreateVideoDecoder(Codec, Settings);
  };
  binding.FreeAVCodec = [](void* Codec) { CodecsFreeAVCodec(Codec); };
  binding.DecodeVideoPacket = codecs.Get<TCodecsDecodeVideoPacketProc>("DecodeVideoPacket");
  binding.GetAVFrameData = codecs.Get<TCodecsGetAVFrameDataProc>("GetAVFrameData");
  binding.FreeAVFrame = codecs.Get<TCodecsFreeAVFrameProc>("FreeAVFrame");
  binding.ConvertYUV420ToBGR = imageUtils.Get<TConvertYUV420ToBGRProc>("ConvertYUV420ToBGR");
  binding.ConvertYCbCr420ToBGR = imageUtils.Get<TConvertYCbCr420ToBGRProc>("ConvertYCbCr420ToBGR");
  binding.CodecsBound = codecs.IsLoaded();
  return binding;
}

// ---- TPixelRateMeter ------------------------------------------------------------------------------

TPixelRateMeter::TPixelRateMeter() : FStartTick(GetTickCount()) {}

// Pixels keep adding up until the window reaches 1000 ms. The rate is then accumulated × 1000 /
// elapsed: for example, 3,000,000 pixels over 1500 ms publishes 2,000,000. Elapsed is at least
// 1000 here, so the division never sees zero. An idle decoder keeps its last rate, because nothing
// else updates it.
void TPixelRateMeter::Add(int64_t Pixels) {
  FAccumulated += Pixels;
  const uint32_t elapsed = GetTicksElapsed(FStartTick);
  if (elapsed < KRateWindowMs) return;
  // Release pairs with the acquire in LastRate, which the manager's thread reads.
  FLastRate.store(FAccumulated * 1000 / elapsed, std::memory_order_release);
  FAccumulated = 0;
  FStartTick = GetTickCount();
}

// ---- TVideoDecoderFFMPEG --------------------------------------------------------------------------

TVideoDecoderFFMPEG::TVideoDecoderFFMPEG(TVideoDecoderFFMPEGBinding Binding, const TGPUDecodingSettings& Settings,
                                         TVideoDecoderFFMPEGCudaManager* Manager)
    : FBinding(std::move(Binding)), FSettings(Settings), FManager(Manager) {}

// FCodecKind, recorded at open, decides the path. A GPU instance goes back through the manager so
// the decoder also leaves the manager's list; a CPU instance is freed directly.
TVideoDecoderFFMPEG::~TVideoDecoderFFMPEG() {
  if (FAVCodec == nullptr) return;
  if (IsGPUDecoderKind(FCodecKind)) {
    Manager().ReleaseAVCodec(*this, FAVCodec);
  } else if (FBinding.FreeAVCodec) {
    FBinding.FreeAVCodec(FAVCodec);
  }
}

// Falls back to the process-wide lazy singleton when no manager was passed in.
TVideoDecoderFFMPEGCudaManager& TVideoDecoderFFMPEG::Manager() {
  return FManager != nullptr ? *FManager : TVideoDecoderFFMPEGCudaManagerLazyFactory::Singleton();
}

// Needs the subclass fully built, because GetDecoderActivated and GetCodecKind are virtual. If the
// library is unbound or decoding is off, FAVCodec stays null, so DecoderReady is false and Decode
// returns drFailed.
void TVideoDecoderFFMPEG::OpenCodec() {
  if (!FBinding.CodecsBound || !GetDecoderActivated()) return;
  FCodecKind = GetCodecKind();
  if (IsGPUDecoderKind(FCodecKind)) {
    FAVCodec = Manager().CreateAVCodec(*this, FCodecKind);
  } else if (FBinding.CreateVideoDecoder) {
    // For a CPU kind this first call caches the settings without a GPU index.
    FAVCodec = FBinding.CreateVideoDecoder(FCodecKind, HardwareSettings(0));
  }
}

// The first call fixes the settings; later calls ignore their GPUIndex argument. For example, a
// GPU kind first called with 2 keeps GPU 2 for its whole life. The lock is needed because the
// manager's thread reads GPUIndex.
TDecoderHardwareSettings TVideoDecoderFFMPEG::HardwareSettings(int32_t GPUIndex) {
  std::lock_guard<std::mutex> g(FSettingsLock);
  if (!FHardwareSettingsCached) {
    FHardwareSettings.Clear();
    FHardwareSettings.ThreadCount = FSettings.DecoderThreadCount;
    if (IsGPUDecoderKind(GetCodecKind())) {
      FHardwareSettings.GPUOption = FSettings.GPUOption ? 1 : 0;
      FHardwareSettings.GPUIndex = GPUIndex;
    }
    FHardwareSettingsCached = true;
  }
  return FHardwareSettings;
}

int32_t TVideoDecoderFFMPEG::GPUIndex() const {
  std::lock_guard<std::mutex> g(FSettingsLock);
  return FHardwareSettings.GPUIndex;
}

// One packet in, at most one picture out. The frame returned by the library is released on every
// return path by the guard below.
TDecodeResult TVideoDecoderFFMPEG::Decode(const void* Data, int32_t Len, TFastDIB& Output) {
  if (FAVCodec == nullptr || FBinding.DecodeVideoPacket == nullptr) return TDecodeResult::drFailed;
  int32_t width = 0, height = 0, gotPicture = 0, status = 0;
  void* frame = FBinding.DecodeVideoPacket(FAVCodec, Data, Len, &width, &height, &gotPicture, &status);
  // The library's picture goes back to it whatever happens below.
  struct TFrameRelease {
    const TVideoDecoderFFMPEGBinding& binding;
    void* frame;
    ~TFrameRelease() {
      if (frame != nullptr && binding.FreeAVFrame != nullptr) binding.FreeAVFrame(frame);
    }
  } release{FBinding, frame};

  // A packet that yields no picture with status 0 counts as drFailed. Only the try-again status
  // gives drNotEnoughData.
  if (status < 0 || gotPicture == 0 || frame == nullptr)
    return status == KTryAgainStatus ? TDecodeResult::drNotEnoughData : TDecodeResult::drFailed;
  // A size the library got wrong must not size the picture.
  if (width <= 0 || height <= 0 || width > TFastDIB::MaxDimension || height > TFastDIB::MaxDimension ||
      FBinding.GetAVFrameData == nullptr)
    return TDecodeResult::drFailed;

  const bool gpu = IsGPUDecoderKind(FCodecKind);
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int32_t lineSizes[3] = {0, 0, 0};
  // GPU frames are read as two planes to feed the two-plane converter; CPU frames are read as
  // three for the three-plane converter.
  for (int32_t plane = 0; plane < (gpu ? 2 : 3); ++plane)
    FBinding.GetAVFrameData(frame, plane, &planes[plane], &lineSizes[plane]);

  Output.SetSize(width, -height, 24);
  bool converted = false;
  // With no converter for this kind, converted stays false and the result is drFailed, even though
  // Output has already been resized.
  if (gpu && FBinding.ConvertYCbCr420ToBGR != nullptr) {
    converted = FBinding.ConvertYCbCr420ToBGR(planes[0], planes[1], lineSizes[0], lineSizes[1], Output.Bits(),
                                              Output.RowStride(), width, height) != 0;
  } else if (!gpu && FBinding.ConvertYUV420ToBGR != nullptr) {
    converted = FBinding.ConvertYUV420ToBGR(planes[0], planes[1], planes[2], lineSizes[0], lineSizes[1],
                                            lineSizes[2], Output.Bits(), Output.RowStride(), width, height) != 0;
  }
  // Only GPU decoders feed the meter, so a CPU decoder's PixelRate stays 0. The pixels are counted
  // whether or not the conversion succeeded.
  if (gpu) FPixelRate.Add(static_cast<int64_t>(width) * height);
  return converted ? TDecodeResult::drOK : TDecodeResult::drFailed;
}

// One frame of delay for a GPU kind when GPUOption is set, or for a CPU decoder running more than
// one thread; otherwise none.
uint32_t TVideoDecoderFFMPEG::GetFrameDecodingLatency() const {
  if (IsGPUDecoderKind(GetCodecKind())) return FSettings.GPUOption ? 1 : 0;
  return FSettings.DecoderThreadCount > 1 ? 1 : 0;
}

std::vector<std::string> TVideoDecoderFFMPEG::GetDecoderFiles() const { return {KCodecsFileName, KImageUtilsFileName}; }

// ---- TNVMLQuery -----------------------------------------------------------------------------------

void TNVMLData::Clear() { std::fill(GPUs.begin(), GPUs.end(), TNVMLUsageData{}); }

// The 128-bit product keeps Used × 100 from overflowing. Halves round to even: 1/8 gives 12.5,
// which becomes 12, while 3/8 gives 37.5, which becomes 38. The result is capped at UINT32_MAX.
uint32_t MemoryUsagePercent(uint64_t Used, uint64_t Total) {
  // A GPU that reports no memory is never chosen, instead of dividing by zero.
  if (Total == 0) return KFullScore;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(Used) * 100;
  uint64_t quotient = static_cast<uint64_t>(scaled / Total);
  const unsigned __int128 twice = (scaled % Total) * 2;
  if (twice > Total || (twice == Total && (quotient & 1) != 0)) ++quotient;
  return static_cast<uint32_t>(std::min<uint64_t>(quotient, UINT32_MAX));
}

// If the count fails after init succeeded, shutdown is called at once so init and shutdown stay
// paired. FInitialized is set only when both calls succeed, and it alone decides whether the
// destructor shuts the library down.
TNVMLQuery::TNVMLQuery(const TNativeLibrary& Library) : FLibrary(Library) {
  const auto init = FLibrary.Get<TNvmlInitProc>("nvmlInit");
  const auto shutdown = FLibrary.Get<TNvmlShutdownProc>("nvmlShutdown");
  const auto getCount = FLibrary.Get<TNvmlDeviceGetCountProc>("nvmlDeviceGetCount");
  if (init == nullptr || shutdown == nullptr || init() != 0) return;
  if (getCount == nullptr || getCount(&FGPUCount) != 0) {
    FGPUCount = 0;
    shutdown();
    return;
  }
  FInitialized = true;
}

TNVMLQuery::~TNVMLQuery() {
  if (FInitialized) FLibrary.Get<TNvmlShutdownProc>("nvmlShutdown")();
}

// Entry i of Data is device i, which the manager uses as its GPU index. A failing device call
// stops the query with qrErrorUnknown, leaving the entries filled so far and zeroes after them.
TNVMLQueryResult TNVMLQuery::GetUsage(TNVMLData& Data) const {
  if (!FInitialized) return TNVMLQueryResult::qrErrorOpeningLibrary;
  if (FGPUCount == 0) return TNVMLQueryResult::qrErrorNoNVidiaGPUFound;
  const auto getHandle = FLibrary.Get<TNvmlDeviceGetHandleByIndexProc>("nvmlDeviceGetHandleByIndex");
  const auto getUtilization = FLibrary.Get<TNvmlDeviceGetUtilizationRatesProc>("nvmlDeviceGetUtilizationRates");
  const auto getMemory = FLibrary.Get<TNvmlDeviceGetMemoryInfoProc>("nvmlDeviceGetMemoryInfo");
  const auto getDecoder = FLibrary.Get<TNvmlDeviceGetDecoderUtilizationProc>("nvmlDeviceGetDecoderUtilization");
  if (!getHandle || !getUtilization || !getMemory || !getDecoder) return TNVMLQueryResult::qrErrorUnknown;
  Data.GPUs.assign(FGPUCount, TNVMLUsageData{});
  for (uint32_t i = 0; i < FGPUCount; ++i) {
    TNvmlDevice device = nullptr;
    TNvmlUtilization utilization{};
    TNvmlMemory memory{};
    uint32_t decoder = 0, samplingPeriod = 0;
    if (getHandle(i, &device) != 0 || getUtilization(device, &utilization) != 0 || getMemory(device, &memory) != 0 ||
        getDecoder(device, &decoder, &samplingPeriod) != 0)
      return TNVMLQueryResult::qrErrorUnknown;
    TNVMLUsageData& gpu = Data.GPUs[i];
    gpu.ProcessorUsage = utilization.Gpu;
    gpu.TotalMemory = memory.Total;
    gpu.FreeMemory = memory.Free;
    gpu.UsedMemory = memory.Used;
    gpu.MemoryUsage = MemoryUsagePercent(memory.Used, memory.Total);
    gpu.DecoderUsage = decoder;
  }
  return TNVMLQueryResult::qrOK;
}

// ---- TVideoDecoderFFMPEGCudaManager ---------------------------------------------------------------

void TAverageGPUUsage::Add(uint32_t Sample) {
  // Ring buffer: each new sample overwrites the oldest one.
  Samples[Position] = Sample;
  Position = (Position + 1) % KAverageSamples;
}

// Always divides by five, so unfilled zero slots pull the early averages down: a single sample of
// 90 averages 18.
uint32_t TAverageGPUUsage::Average() const {
  uint64_t sum = 0;
  for (uint32_t sample : Samples) sum += sample;
  return static_cast<uint32_t>(sum / KAverageSamples);
}

// Recursive because CreateAVCodec holds it while ChooseGPU calls GetAverage, which locks it again.
std::recursive_mutex& CudaManagerLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Without a supplied query, the manager builds its own TNVMLQuery and calls it through a raw
// pointer that stays valid while FOwnQuery lives. The timer is set up last so TimerTick runs only
// once the query and settings are in place.
TVideoDecoderFFMPEGCudaManager::TVideoDecoderFFMPEGCudaManager(TUsageQuery Query, bool RunTimer,
                                                               const TGPUDecodingSettings& Settings)
    : FQuery(std::move(Query)), FSettings(Settings), FLastBalance(GetTickCount()) {
  if (!FQuery) {
    FOwnQuery = std::make_unique<TNVMLQuery>();
    FQuery = [query = FOwnQuery.get()](TNVMLData& Data) { return query->GetUsage(Data); };
  }
  FTimer = std::make_unique<TThreadTimer>(TThreadTimerPrecision::pcMedium, KCudaManagerThreadName, RunTimer);
  FTimer->SetInterval(KCudaManagerInterval);
  FTimer->SetOnTimer([this](TThreadTimer&) { TimerTick(); });
  FTimer->SetEnabled(true);
}

TVideoDecoderFFMPEGCudaManager::~TVideoDecoderFFMPEGCudaManager() {
  // The timer thread ends before what its handler reads goes.
  FTimer.reset();
}

// Callers hold the manager lock. An index beyond the sampled GPUs gives 0.
uint32_t TVideoDecoderFFMPEGCudaManager::AverageLocked(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FAverages.size()) return 0;
  return FAverages[static_cast<size_t>(Index)].Average();
}

uint32_t TVideoDecoderFFMPEGCudaManager::GetAverage(int32_t Index) const {
  std::lock_guard<std::recursive_mutex> g(CudaManagerLock());
  return AverageLocked(Index);
}

// Both limits use >=. For example, memory 40 and average 60 under limits of 80 score 50, while
// memory 85 scores 100.
uint32_t TVideoDecoderFFMPEGCudaManager::GetGPUScore(const TNVMLData& Usage, int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= Usage.GPUs.size()) return KFullScore;
  const uint32_t memory = Usage.GPUs[static_cast<size_t>(Index)].MemoryUsage;
  const uint32_t average = GetAverage(Index);
  if (memory >= FSettings.MemoryUsageLimit) return KFullScore;
  if (FSettings.DecoderUsageBalancing && average >= FSettings.DecoderUsageLimit) return KFullScore;
  return (average + memory) / 2;
}

// The strict < keeps the earliest index on ties. Scores never exceed 100, so the first GPU always
// beats UINT32_MAX.
int32_t TVideoDecoderFFMPEGCudaManager::GetLeastUsedGPUIndex(const TNVMLData& Usage) const {
  int32_t best = 0;
  uint32_t bestScore = UINT32_MAX;
  for (size_t i = 0; i < Usage.GPUs.size(); ++i) {
    const uint32_t score = GetGPUScore(Usage, static_cast<int32_t>(i));
    if (score < bestScore) {
      bestScore = score;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

// Queries fresh usage on every call. A score of 100 cannot tell "at a limit" apart from any other
// reason, so the chosen GPU is tested against both limits again. Returns false on a failed query
// or an empty GPU list.
bool TVideoDecoderFFMPEGCudaManager::ChooseGPU(int32_t& Index) {
  TNVMLData usage;
  if (FQuery(usage) != TNVMLQueryResult::qrOK || usage.GPUs.empty()) return false;
  Index = GetLeastUsedGPUIndex(usage);
  const TNVMLUsageData& gpu = usage.GPUs[static_cast<size_t>(Index)];
  if (gpu.MemoryUsage >= FSettings.MemoryUsageLimit) return false;
  return !FSettings.DecoderUsageBalancing || GetAverage(Index) < FSettings.DecoderUsageLimit;
}

// The manager lock makes choices and creations, across all managers, happen one at a time.
// HardwareSettings(index) fixes this decoder's GPU here. Only a decoder that got an instance joins
// the list.
void* TVideoDecoderFFMPEGCudaManager::CreateAVCodec(TVideoDecoderFFMPEG& Decoder, int32_t Codec) {
  std::lock_guard<std::recursive_mutex> g(CudaManagerLock());
  int32_t index = 0;
  if (!ChooseGPU(index) || !Decoder.Binding().CreateVideoDecoder) return nullptr;
  void* codec = Decoder.Binding().CreateVideoDecoder(Codec, Decoder.HardwareSettings(index));
  if (codec != nullptr) {
    std::lock_guard<TVideoDecoderFFMPEGList> list(FDecoders);
    FDecoders.Add(&Decoder);
  }
  return codec;
}

// Called from the decoder's destructor. The instance is freed first; leaving the list under its
// lock comes second.
void TVideoDecoderFFMPEGCudaManager::ReleaseAVCodec(TVideoDecoderFFMPEG& Decoder, void* AVCodec) {
  if (Decoder.Binding().FreeAVCodec) Decoder.Binding().FreeAVCodec(AVCodec);
  std::lock_guard<TVideoDecoderFFMPEGList> list(FDecoders);
  FDecoders.Remove(&Decoder);
}

size_t TVideoDecoderFFMPEGCudaManager::DecoderCount() {
  std::lock_guard<TVideoDecoderFFMPEGList> list(FDecoders);
  return static_cast<size_t>(FDecoders.Count());
}

// Walks the list under its lock, keeps only decoders whose kept GPU index equals GPU, and compares
// their last published pixel rates.
TVideoDecoderFFMPEG* TVideoDecoderFFMPEGCudaManager::GetLowestDemandingDecoder(int32_t GPU) {
  std::lock_guard<TVideoDecoderFFMPEGList> list(FDecoders);
  TVideoDecoderFFMPEG* lowest = nullptr;
  for (int32_t i = 0; i < FDecoders.Count(); ++i) {
    TVideoDecoderFFMPEG* decoder = FDecoders[i];
    if (decoder->GPUIndex() != GPU) continue;
    const int64_t rate = decoder->PixelRate();
    if (lowest == nullptr ? rate > 0 : rate < lowest->PixelRate()) lowest = decoder;
  }
  return lowest;
}

// The query runs before the manager lock is taken, so creators wait only for the averaging and
// balancing steps. The reset requests are sent after that lock is released.
void TVideoDecoderFFMPEGCudaManager::TimerTick() {
  TNVMLData usage;
  if (FQuery(usage) != TNVMLQueryResult::qrOK) {
    // No usage to balance by: the timer stops for the rest of the process.
    FTimer->SetEnabled(false);
    return;
  }
  std::vector<int32_t> overloaded;
  bool balance = false;
  {
    std::lock_guard<std::recursive_mutex> g(CudaManagerLock());
    // Only ever grows. A GPU missing from a shorter report keeps its old samples.
    if (FAverages.size() < usage.GPUs.size()) FAverages.resize(usage.GPUs.size());
    for (size_t i = 0; i < usage.GPUs.size(); ++i) FAverages[i].Add(usage.GPUs[i].DecoderUsage);
    // FLastBalance starts at construction, so the first balance waits more than 1000 ms. Overload
    // here uses a strict >, while scoring uses >=.
    balance = FSettings.DecoderUsageBalancing && GetTicksElapsed(FLastBalance) > KCudaManagerBalanceInterval;
    if (balance) {
      for (size_t i = 0; i < FAverages.size(); ++i)
        if (FAverages[i].Average() > FSettings.DecoderUsageLimit) overloaded.push_back(static_cast<int32_t>(i));
      FLastBalance = GetTickCount();
    }
  }
  for (int32_t gpu : overloaded) RequestResetOfLowestDemandingDecoder(gpu);
}

// Each overloaded GPU loses at most one decoder per balance.
bool TVideoDecoderFFMPEGCudaManager::RequestResetOfLowestDemandingDecoder(int32_t GPU) {
  // Under the list's lock: a decoder is freed on its user's thread only after it has left the list.
  std::lock_guard<TVideoDecoderFFMPEGList> list(FDecoders);
  TVideoDecoderFFMPEG* decoder = GetLowestDemandingDecoder(GPU);
  if (decoder == nullptr) return false;
  // Only sets the flag; the decoder's user must notice it and re-create the decoder.
  decoder->RequestReset();
  return true;
}

// Registers CreateCudaManagerLock to run during library initialization.
void RegisterVideoDecodingStartup() { AddLibraryInitialization(&CreateCudaManagerLock); }

}  // namespace roamlens
