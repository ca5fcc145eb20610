/*
 * Covers the decoder bound to the FFMPEG-style codec functions, the CUDA manager that places GPU
 * decoders by usage scores, and the NVML usage query. A binding made of static functions returns
 * pictures whose size, got-picture flag and status the test sets, and it counts freed frames and
 * codecs. The manager fixture installs a manual tick source and a usage callback, so each Tick
 * moves exactly one timer period and runs the timer's check. The tests then read the moving
 * averages, the GPU scores, where decoders land and which decoder is asked to reset.
 */
#include "UVideoDecoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UTicks.h"

namespace roamlens {
namespace {

// ---- A codec library in the test: pictures of the size the test sets ----------------------------

struct TFakeCodecs {
  // These statics are shared by every test in the process. A test that changes GotPicture or
  // Status must put them back, as the bad-size test does at its end.
  static inline int32_t Width = 0, Height = 0, GotPicture = 1, Status = 0;
  static inline std::atomic<int> FramesFreed{0}, CodecsFreed{0};
  static inline uint8_t Plane[16] = {};
  static inline int FrameToken = 0;
  static inline int CodecToken = 0;

  static void* DecodeVideoPacket(void*, const void*, int32_t, int32_t* width, int32_t* height, int32_t* got,
                                 int32_t* status) {
    *width = Width;
    *height = Height;
    *got = GotPicture;
    *status = Status;
    // Every packet returns the same token as its frame handle, so FreeAVFrame can only count
    // releases, not tell frames apart.
    return &FrameToken;
  }
  // Every plane is the same 16-byte buffer, reported with a line size of 4.
  static void GetAVFrameData(void*, int32_t, const uint8_t** data, int32_t* lineSize) {
    *data = Plane;
    *lineSize = 4;
  }
  static void FreeAVFrame(void*) { ++FramesFreed; }
  static int32_t ConvertYCbCr(const void*, const void*, int32_t, int32_t, void*, int32_t, int32_t, int32_t) {
    return 1;
  }
  static int32_t ConvertYUV(const void*, const void*, const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t,
                            int32_t) {
    return 1;
  }

  // CodecsBound marks the binding as usable. Each decoder created gets the same codec token, and
  // each FreeAVCodec call adds one to CodecsFreed.
  static TVideoDecoderFFMPEGBinding Binding() {
    TVideoDecoderFFMPEGBinding binding;
    binding.CreateVideoDecoder = [](int32_t, const TDecoderHardwareSettings&) { return static_cast<void*>(&CodecToken); };
    binding.FreeAVCodec = [](void*) { ++CodecsFreed; };
    binding.DecodeVideoPacket = &DecodeVideoPacket;
    binding.GetAVFrameData = &GetAVFrameData;
    binding.FreeAVFrame = &FreeAVFrame;
    binding.ConvertYUV420ToBGR = &ConvertYUV;
    binding.ConvertYCbCr420ToBGR = &ConvertYCbCr;
    binding.CodecsBound = true;
    return binding;
  }
};

// Supplies the codec kind that the base class asks for through GetCodecKind, and always reports
// the decoder as activated.
class TTestDecoder : public TVideoDecoderFFMPEG {
public:
  TTestDecoder(int32_t Kind, TVideoDecoderFFMPEGBinding Binding, TGPUDecodingSettings Settings = {},
               TVideoDecoderFFMPEGCudaManager* Manager = nullptr)
      : TVideoDecoderFFMPEG(std::move(Binding), Settings, Manager), FKind(Kind) {}
  int32_t GetCodecKind() const override { return FKind; }
  bool GetDecoderActivated() const override { return true; }

private:
  int32_t FKind;
};

// Notes, when the manager asks it to move, whether another thread could take the manager's decoder
// list at that moment: the user frees a decoder once it has left the list, so an unlocked list means
// the decoder may already be gone.
class TListProbingDecoder : public TTestDecoder {
public:
  using TTestDecoder::TTestDecoder;
  // The probe runs on its own thread so that a lock held by the calling thread still counts as
  // held. join waits for the answer before the base reset runs.
  void RequestReset() override {
    std::thread probe([this] {
      std::unique_lock<TVideoDecoderFFMPEGList> list(FManager->Decoders(), std::try_to_lock);
      ListFreeWhenAsked = list.owns_lock();
    });
    probe.join();
    TTestDecoder::RequestReset();
  }
  // Set by the test after Create. The probe needs it to reach the manager's decoder list.
  TVideoDecoderFFMPEGCudaManager* FManager = nullptr;
  bool ListFreeWhenAsked = false;
};

constexpr int32_t CPUKind = 1;
constexpr int32_t GPUKind = 4;

// Builds one GPU sample from a memory and a decoder usage percentage, leaving the other fields at
// their defaults.
TNVMLUsageData GPU(uint32_t memoryUsage, uint32_t decoderUsage) {
  TNVMLUsageData gpu;
  gpu.MemoryUsage = memoryUsage;
  gpu.DecoderUsage = decoderUsage;
  return gpu;
}

// A manager over a usage the test sets, its timer moved by hand with the manual tick source.
class CudaManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Manager() runs after the manual source is chosen, so the manager's timer reads manual ticks
    // from its first check onward.
    TickSource::UseManual(100000);
    Manager();
  }
  void TearDown() override {
    // The manager is destroyed while the manual source is still installed, and only then is the
    // system source restored.
    FManager.reset();
    TickSource::UseSystem();
  }
  TVideoDecoderFFMPEGCudaManager& Manager() {
    if (!FManager)
      FManager = std::make_unique<TVideoDecoderFFMPEGCudaManager>(
          [this](TNVMLData& Data) {
            ++FQueries;
            Data = FUsage;
            return FResult;
          },
          false);
    return *FManager;
  }
  // One timer period passes and the timer takes its look.
  void Tick() {
    // Advancing exactly one period makes the timer due, so Check queries once.
    TickSource::Advance(KCudaManagerInterval);
    Manager().Timer().Check();
  }

  TNVMLData FUsage;
  TNVMLQueryResult FResult = TNVMLQueryResult::qrOK;
  int FQueries = 0;
  std::unique_ptr<TVideoDecoderFFMPEGCudaManager> FManager;
};

// After a full window, GPU 0 averages 50 and GPU 1 averages 70. The score is (decoder average +
// memory) / 2, so GPU 0 scores (50 + 30) / 2 = 40 and GPU 1 scores (70 + 20) / 2 = 45. The lower
// score wins, which is index 0.
TEST_F(CudaManagerTest, ScoresPickTheLeastUsedGPUAndRefuseBusyOnes) {
  FUsage.GPUs = {GPU(30, 50), GPU(20, 70)};
  for (int i = 0; i < KAverageSamples; ++i) Tick();
  ASSERT_EQ(Manager().GetAverage(0), 50u);
  ASSERT_EQ(Manager().GetAverage(1), 70u);
  EXPECT_EQ(Manager().GetGPUScore(FUsage, 0), 40u);
  EXPECT_EQ(Manager().GetGPUScore(FUsage, 1), 45u);
  EXPECT_EQ(Manager().GetLeastUsedGPUIndex(FUsage), 0);

  // With GPU 0's decoder average at 50:
  struct Case {
    TNVMLUsageData gpu;
    int32_t index;
    uint32_t score;
  };
  // Memory of 80 reaches the limit and scores 100, while 79 scores (50 + 79) / 2 = 64. The indexes
  // 5 and -1 lie outside the one-entry array, and both score 100.
  const Case cases[] = {
      {GPU(80, 0), 0, 100},           // memory at the limit
      {GPU(79, 0), 0, (50 + 79) / 2},
      {GPU(10, 0), 5, 100},           // an index outside the array
      {GPU(10, 0), -1, 100},
  };
  for (const auto& c : cases) {
    TNVMLData usage;
    usage.GPUs = {c.gpu};
    EXPECT_EQ(Manager().GetGPUScore(usage, c.index), c.score) << c.gpu.MemoryUsage << " at " << c.index;
  }
  // An empty usage still yields index 0, and an unknown GPU's average is 0.
  EXPECT_EQ(Manager().GetLeastUsedGPUIndex(TNVMLData{}), 0);
  EXPECT_EQ(Manager().GetAverage(7), 0u);

  // At a decoder average of 80 the GPU scores 100 and no instance is made on it.
  FUsage.GPUs = {GPU(30, 80)};
  // A full window at 80 brings the average to the decoder limit. The GPU scores 100, so Create
  // gives a decoder that is not ready and is never added to the list.
  for (int i = 0; i < KAverageSamples; ++i) Tick();
  EXPECT_EQ(Manager().GetGPUScore(FUsage, 0), 100u);
  auto refused = TVideoDecoderFFMPEG::Create<TTestDecoder>(GPUKind, TFakeCodecs::Binding(), TGPUDecodingSettings{},
                                                           &Manager());
  EXPECT_FALSE(refused->DecoderReady());
  EXPECT_EQ(Manager().DecoderCount(), 0u);
}

// The average is taken over five samples that start at zero. Each tick at 50 adds 50 / 5 = 10
// until five samples are filled, and then it stays at 50.
TEST_F(CudaManagerTest, AveragesRampUpOverFiveTicks) {
  FUsage.GPUs = {GPU(10, 50)};
  EXPECT_EQ(Manager().GetAverage(0), 0u);
  for (uint32_t tick = 1; tick <= 6; ++tick) {
    Tick();
    EXPECT_EQ(Manager().GetAverage(0), 10u * std::min<uint32_t>(tick, 5)) << tick;
  }
}

// The error query disables the timer. Later ticks never query again, so the average keeps its
// single sample of 10.
TEST_F(CudaManagerTest, OneFailedQueryStopsTheTimerForGood) {
  FUsage.GPUs = {GPU(10, 50)};
  Tick();
  EXPECT_EQ(FQueries, 1);
  FResult = TNVMLQueryResult::qrErrorUnknown;
  Tick();
  EXPECT_FALSE(Manager().Timer().Enabled());
  FResult = TNVMLQueryResult::qrOK;
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(FQueries, 2);
  EXPECT_EQ(Manager().GetAverage(0), 10u);
}

// Both GPUs score equally at first and the lower index wins, so idle, heavy and light go to GPU 0.
// Once GPU 0's memory reads 90, which is at or above 80, it scores 100 and other goes to GPU 1.
TEST_F(CudaManagerTest, TheLowestDemandingDecoderOfAnOverloadedGPUIsAskedToMove) {
  // Decoders land on the least used GPU: GPU 1 while GPU 0's memory is full.
  FUsage.GPUs = {GPU(10, 0), GPU(10, 0)};
  std::vector<std::unique_ptr<TListProbingDecoder>> decoders;
  // Two decodes 1000 ticks apart give the decoder a pixel rate: heavy decodes 300 x 1 pixels
  // twice, for a rate of 600. The ticks are then moved back, so the manager's timer sees no time
  // pass.
  auto make = [&](int32_t pixels) {
    auto decoder = TVideoDecoderFFMPEG::Create<TListProbingDecoder>(GPUKind, TFakeCodecs::Binding(),
                                                                     TGPUDecodingSettings{}, &Manager());
    decoder->FManager = &Manager();
    EXPECT_TRUE(decoder->DecoderReady());
    if (pixels > 0) {
      TFakeCodecs::Width = pixels;
      TFakeCodecs::Height = 1;
      TFastDIB output;
      EXPECT_EQ(decoder->Decode("x", 1, output), TDecodeResult::drOK);
      TickSource::Advance(1000);
      EXPECT_EQ(decoder->Decode("x", 1, output), TDecodeResult::drOK);
      // Adding 2^32 - 1000 wraps the 32-bit tick count back by 1000.
      TickSource::Advance(static_cast<uint32_t>(-1000));
    }
    decoders.push_back(std::move(decoder));
    return decoders.back().get();
  };
  TListProbingDecoder* idle = make(0);
  TListProbingDecoder* heavy = make(300);
  TListProbingDecoder* light = make(100);
  FUsage.GPUs[0].MemoryUsage = 90;
  TListProbingDecoder* other = make(50);
  EXPECT_EQ(idle->GPUIndex(), 0);
  EXPECT_EQ(other->GPUIndex(), 1);
  EXPECT_EQ(heavy->PixelRate(), 600);
  EXPECT_EQ(Manager().DecoderCount(), 4u);

  // idle, which decoded nothing, is not chosen for GPU 0. Of the decoders that did decode there,
  // light has the lower rate. GPU 2 holds no decoder, so the result is null.
  EXPECT_EQ(Manager().GetLowestDemandingDecoder(0), light);
  EXPECT_EQ(Manager().GetLowestDemandingDecoder(1), other);
  EXPECT_EQ(Manager().GetLowestDemandingDecoder(2), nullptr);

  // GPU 0 decodes above the limit: after a second of samples its lowest-demanding decoder is asked to move.
  FUsage.GPUs = {GPU(10, 95), GPU(10, 10)};
  // Six ticks fill GPU 0's window with 95, which is above the limit of 80.
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_TRUE(light->ResetRequested());
  // Mended: the list was let go before the request, so a decoder freed meanwhile was written after free.
  EXPECT_FALSE(light->ListFreeWhenAsked);
  EXPECT_FALSE(heavy->ResetRequested());
  EXPECT_FALSE(other->ResetRequested());

  const int freedBefore = TFakeCodecs::CodecsFreed;
  // Destroying the decoders frees each codec and takes each decoder out of the manager's list.
  decoders.clear();
  EXPECT_EQ(TFakeCodecs::CodecsFreed, freedBefore + 4);
  EXPECT_EQ(Manager().DecoderCount(), 0u);
}

// ---- Decoder ----------------------------------------------------------------------------------------

TEST(VideoDecoderFFMPEG, WithoutTheLibraryNothingIsReadyAndTheLatencyFollowsTheSettings) {
  // The process binding is unbound here, so every case below fails to decode.
  TVideoDecoderFFMPEGBinding absent = ProcessVideoDecoderFFMPEGBinding();
  ASSERT_FALSE(absent.CodecsBound);
  struct Case {
    int32_t kind;
    bool gpuOption;
    int32_t threads;
    uint32_t latency;
  };
  // The latency is 1 exactly when GPUOption is set, whatever the kind or thread count.
  const Case cases[] = {{CPUKind, false, 1, 0}, {CPUKind, true, 2, 1}, {GPUKind, false, 4, 0}, {GPUKind, true, 1, 1},
                        {5, true, 1, 1}};
  for (const auto& c : cases) {
    TGPUDecodingSettings settings;
    settings.GPUOption = c.gpuOption;
    settings.DecoderThreadCount = c.threads;
    auto decoder = TVideoDecoderFFMPEG::Create<TTestDecoder>(c.kind, absent, settings);
    EXPECT_FALSE(decoder->DecoderReady());
    EXPECT_EQ(decoder->GetFrameDecodingLatency(), c.latency) << c.kind << " " << c.threads;
    TFastDIB output;
    EXPECT_EQ(decoder->Decode("x", 1, output), TDecodeResult::drFailed);
    EXPECT_EQ(decoder->GetDecoderFiles(), (std::vector<std::string>{"TVX32Codecs.dll", "TVX32ImageUtils.dll"}));
  }
  EXPECT_EQ(GPUDecodingSettings().DecoderUsageLimit, 80u);
  EXPECT_EQ(GPUDecodingSettings().MemoryUsageLimit, 80u);
}

TEST(VideoDecoderFFMPEG, EveryLibraryPictureIsReleasedAndABadSizeAllocatesNothing) {
  auto decoder = TVideoDecoderFFMPEG::Create<TTestDecoder>(CPUKind, TFakeCodecs::Binding());
  ASSERT_TRUE(decoder->DecoderReady());
  struct Case {
    int32_t width, height, got, status;
    TDecodeResult result;
  };
  // Zero or negative sizes, a width of 40000, and a missing picture all fail. Status -11 reports
  // not enough data, and any other negative status fails.
  const Case cases[] = {
      {4, 2, 1, 0, TDecodeResult::drOK},
      {0, 2, 1, 0, TDecodeResult::drFailed},
      {4, -2, 1, 0, TDecodeResult::drFailed},
      {-4, 2, 1, 0, TDecodeResult::drFailed},
      {40000, 2, 1, 0, TDecodeResult::drFailed},
      {4, 2, 0, 0, TDecodeResult::drFailed},
      {4, 2, 1, -11, TDecodeResult::drNotEnoughData},
      {4, 2, 1, -1, TDecodeResult::drFailed},
  };
  for (const auto& c : cases) {
    TFakeCodecs::Width = c.width;
    TFakeCodecs::Height = c.height;
    TFakeCodecs::GotPicture = c.got;
    TFakeCodecs::Status = c.status;
    const int freed = TFakeCodecs::FramesFreed;
    TFastDIB output;
    EXPECT_EQ(decoder->Decode("x", 1, output), c.result) << c.width << "x" << c.height << " " << c.status;
    // Exactly one library frame is freed per decode, including every failing case.
    EXPECT_EQ(TFakeCodecs::FramesFreed, freed + 1);
    if (c.result == TDecodeResult::drOK) {
      EXPECT_EQ(output.Width(), c.width);
      // The output's height comes out as the negative of the decoded height.
      EXPECT_EQ(output.Height(), -c.height);
    } else {
      EXPECT_TRUE(output.Empty());
    }
  }
  TFakeCodecs::GotPicture = 1;
  TFakeCodecs::Status = 0;
}

// ---- Usage query --------------------------------------------------------------------------------

TEST(NVMLQuery, UsageFromTheManagementLibrary) {
  // The Load result is ignored on purpose, so that a missing or failing library reaches GetUsage.
  auto library = [](const char* name) {
    TNativeLibraryInfo info = NativeLibraryInfo(TNativeLibraryId::NVML);
    info.FileName = std::string(name) + ".dll";
    auto binding = std::make_unique<TNativeLibrary>(info);
    binding->Load();
    return binding;
  };
  TNVMLData data;
  // A missing file and a library whose GPU listing fails both report an error opening the library.
  for (const char* absent : {"RoamlensTestNoSuchLibrary", "RoamlensTestGPUsFailing"}) {
    const auto binding = library(absent);
    EXPECT_EQ(TNVMLQuery(*binding).GetUsage(data), TNVMLQueryResult::qrErrorOpeningLibrary) << absent;
  }
  EXPECT_EQ(TNVMLQuery(*library("RoamlensTestGPUsNone")).GetUsage(data), TNVMLQueryResult::qrErrorNoNVidiaGPUFound);

  const auto two = library("RoamlensTestGPUsTwo");
  TNVMLQuery query(*two);
  ASSERT_EQ(query.GetUsage(data), TNVMLQueryResult::qrOK);
  ASSERT_EQ(data.GPUs.size(), 2u);
  EXPECT_EQ(data.GPUs[1].ProcessorUsage, 20u);
  EXPECT_EQ(data.GPUs[1].DecoderUsage, 40u);
  EXPECT_EQ(data.GPUs[1].TotalMemory, 1000u);
  EXPECT_EQ(data.GPUs[1].UsedMemory, 500u);
  EXPECT_EQ(data.GPUs[1].FreeMemory, 500u);
  // MemoryUsage is used / total as a percentage, so GPU 1 gives 500 / 1000 = 50.
  EXPECT_EQ(data.GPUs[0].MemoryUsage, 25u);
  EXPECT_EQ(data.GPUs[1].MemoryUsage, 50u);
  // Clear zeroes each GPU's values but keeps the entries.
  data.Clear();
  EXPECT_EQ(data.GPUs.size(), 2u);
  EXPECT_EQ(data.GPUs[1].TotalMemory, 0u);

  // A GPU that reports no memory counts as full instead of dividing by zero.
  ASSERT_EQ(TNVMLQuery(*library("RoamlensTestGPUsNoMemory")).GetUsage(data), TNVMLQueryResult::qrOK);
  EXPECT_EQ(data.GPUs[0].MemoryUsage, 100u);
}

TEST(NVMLQuery, MemoryUsageRoundsHalfToEven) {
  struct Case {
    uint64_t used, total;
    uint32_t percent;
  };
  // Rounding is half to even: 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38, 2.5 gives 2 and 3.5 gives
  // 4. A total of zero gives 100, and UINT64_MAX / UINT64_MAX gives 100 without overflow.
  const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {25, 1000, 2}, {35, 1000, 4}, {1, 3, 33}, {2, 3, 67},
                        {0, 0, 100}, {5, 0, 100}, {UINT64_MAX, UINT64_MAX, 100}};
  for (const auto& c : cases) EXPECT_EQ(MemoryUsagePercent(c.used, c.total), c.percent) << c.used << "/" << c.total;
}

}  // namespace
}  // namespace roamlens
