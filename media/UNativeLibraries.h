#pragma once
// Run-time bindings of the product family's optional outside libraries (codecs, image utilities,
// SRTP, fisheye dewarping, the GPU management library): each is loaded by name from the program
// folder, its entry points are looked up by name, and it is kept only when its acceptance rule holds.
// A library that is missing or refused leaves its binding empty; users test the binding and fall back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UCodecLibraryAPI.h"
#include "UTCPIPConfig.h"

namespace roamlens {

// When a loaded library is kept.
enum class TLibraryAcceptance {
  laVersion,               // GetMajorVersion equals the required major and GetMinorVersion is at least the minor
  laVersionOrUnversioned,  // as laVersion, but a library without GetMajorVersion is kept as well
  laKeptWhenLoaded,        // every library that loads is kept; missing entry points stay unbound
  laAllRequired,           // every entry point must exist
  laRequiredEntryPoints    // the entry points named in RequiredEntryPoints must exist
};

// The fixed description of one binding.
struct TNativeLibraryInfo {
  std::string FileName;  // the system's own name, "X.dll", optionally below a relative folder
  std::vector<std::string> EntryPoints;
  TLibraryAcceptance Acceptance = TLibraryAcceptance::laKeptWhenLoaded;
  int32_t RequiredMajor = 0;
  int32_t RequiredMinor = 0;
  std::vector<std::string> RequiredEntryPoints;
  // Loaded with every floating-point exception masked (WithFPUMasked): some of these libraries run
  // floating-point start-up code that would trap under an unmasked control word.
  bool FPUMasked = false;
};

// One binding: the library handle and its entry points, nil while not loaded or refused.
class TNativeLibrary {
public:
  explicit TNativeLibrary(TNativeLibraryInfo info);
  ~TNativeLibrary();
  TNativeLibrary(const TNativeLibrary&) = delete;
  TNativeLibrary& operator=(const TNativeLibrary&) = delete;

  // Loads the library from the program folder and applies the acceptance rule; true when kept.
  // A library already loaded stays as it is.
  bool Load();
  // As Load, trying each name in turn until one loads (a library with several possible locations).
  bool LoadFirstOf(const std::vector<std::string>& fileNames);
  // Frees the library and clears every entry point.
  void Unload();

  bool IsLoaded() const { return FHandle != nullptr; }
  const TNativeLibraryInfo& Info() const { return FInfo; }
  // The entry point of that name, or nullptr when the library or the entry point is missing.
  void* EntryPoint(std::string_view name) const;
  template <typename T>
  T Get(std::string_view name) const {
    return reinterpret_cast<T>(EntryPoint(name));
  }

private:
  bool Accepted() const;

  TNativeLibraryInfo FInfo;
  void* FHandle = nullptr;
  std::vector<void*> FEntries;  // parallel to FInfo.EntryPoints
  TVXGetVersionProc FGetMajorVersion = nullptr;
  TVXGetVersionProc FGetMinorVersion = nullptr;
  TVXGetVersionProc FGetBugfixVersion = nullptr;
};

// The bindings, in the order they load at process start ("TVX32SRTP.dll" last: it loads at server start).
enum class TNativeLibraryId {
  ImageUtils,
  IJL,
  CodecH263,
  CodecH264,
  CodecMPEG4,
  Decoders,
  Codecs,
  SpeechCodecs,
  CodecAAC,
  DewarpACTi1,
  DewarpAxis1,
  DewarpAxis2,
  DewarpDynacolor1,
  DewarpGrandEye1,
  DewarpImmervision1,
  DewarpOptera1,
  DewarpSamsung1,
  DewarpVivotek1,
  CodecJPEG,
  NVML,
  QuickSync,
  CodecMxPEG,
  SRTP
};
constexpr int NativeLibraryCount = static_cast<int>(TNativeLibraryId::SRTP) + 1;

// The fixed description of a binding.
TNativeLibraryInfo NativeLibraryInfo(TNativeLibraryId id);
// The process-wide binding (written only at process and server start, read without locks after).
TNativeLibrary& NativeLibrary(TNativeLibraryId id);
bool IsNativeLibraryLoaded(TNativeLibraryId id);

// Process start: loads every binding but SRTP, in order. A second call loads nothing new.
void LoadNativeLibraries();
// Process end: empties the selected codec sets and frees every binding, in reverse order.
void UnloadNativeLibraries();

// Runs Load with every floating-point exception masked and puts the control word back afterwards,
// also when Load raises.
template <typename TLoad>
auto WithFPUMasked(TLoad&& Load) -> decltype(Load()) {
  struct TRestore {
    ~TRestore() { RestoreFPUControlWord(); }
  } restore;
  MaskFPUExceptions();
  return Load();
}

// Where the NVIDIA Management Library is looked for, in order: the program folder, then the driver's
// own copy in the system library folder, by its absolute path.
std::vector<std::string> NVMLLibraryLocations();

extern const char* const KIJLSettingsKey;
extern const char* const KIJLProcessorClassValue;

// What CPUID tells about the processor, as far as the Intel JPEG Library's class needs it.
struct TCPUIDInfo {
  std::string Vendor;
  uint32_t Family = 0;
  uint32_t Model = 0;
  bool MMX = false;
  bool SSE = false;
  bool SSE2 = false;
};

// The processor's CPUID answers; nullopt on processors without CPUID.
std::optional<TCPUIDInfo> ReadCPUID();
// The library's processor class: 0 unknown, 1 Pentium, 2 Pentium Pro, 3 MMX, 4 Pentium II, 5 SSE, 6 SSE2.
uint32_t IJLProcessorClass(const TCPUIDInfo& Info);
// Tells the Intel JPEG Library the processor class through "USECPU" (a DWORD) under
// "SOFTWARE\Intel Corporation\PLSuite\IJLib" of HKEY_LOCAL_MACHINE; failures are ignored. Nothing is
// written on processors without CPUID.
void WriteIJLProcessorClass();

// ---- Codec selection --------------------------------------------------------------------------

// A decoder set chosen from one library (ChangeVideoDecodingSpeed only for H.264). An available set
// may still hold a null entry point when its library lacks one; callers check what they call.
struct TVideoDecoderSet {
  TVideoCreateDecoderProc CreateDecoder = nullptr;
  TVideoFreeDecoderProc FreeDecoder = nullptr;
  TVideoDecodeDataProc DecodeData = nullptr;
  TVideoGetVideoParametersProc GetVideoParameters = nullptr;
  TVideoChangeVideoDecodingSpeedProc ChangeVideoDecodingSpeed = nullptr;
  bool Available = false;
  std::string LibraryName;
};

struct TVideoEncoderSet {
  TVideoCreateEncoderProc CreateEncoder = nullptr;
  TVideoFreeEncoderProc FreeEncoder = nullptr;
  TVideoSetGeneralEncodingParametersProc SetGeneralEncodingParameters = nullptr;
  TVideoEncodeDataProc EncodeData = nullptr;
  TVideoGetEncodedDataProc GetEncodedData = nullptr;
  bool Available = false;
  std::string LibraryName;
};

// The decoder set named by Prefix ("H263", "H264", "MPEG4") from Primary when it is loaded, else
// from Fallback when that is loaded, else an empty set.
TVideoDecoderSet SelectVideoDecoder(const TNativeLibrary& primary, const TNativeLibrary& fallback,
                                    std::string_view prefix);
// The encoder set named by Prefix from Library when it is loaded, else an empty set.
TVideoEncoderSet SelectVideoEncoder(const TNativeLibrary& library, std::string_view prefix);

// The process-wide selected sets; empty until the selection procedures have run.
const TVideoDecoderSet& SelectedH263Decoder();
const TVideoDecoderSet& SelectedH264Decoder();
const TVideoDecoderSet& SelectedMPEG4Decoder();
const TVideoEncoderSet& SelectedH264Encoder();
const TVideoEncoderSet& SelectedMPEG4Encoder();

// The start-up procedures that choose the codec libraries.
void SelectH263Codecs();
void SelectH264Codecs();
void SelectMPEG4Codecs();

// ---- SRTP ---------------------------------------------------------------------------------------

// Loads SRTP into Library unless it is loaded already; keeps it only when all its entry points exist
// and srtp_init answers 0. True when SRTP is (or already was) running.
bool StartSRTP(TNativeLibrary& library);
// srtp_shutdown, then frees the library.
void StopSRTP(TNativeLibrary& library);
// The start-up procedure (process-wide binding) and its matching shutdown procedure.
void StartSRTPLibrary();
void StopSRTPLibrary();

// Registers the codec selection and the SRTP start on the library start-up list, and the SRTP stop
// on the shutdown list. Called once, from the program's registration sequence.
void RegisterNativeLibraryStartup();

// ---- "TVX32Codecs.dll" --------------------------------------------------------------------------

// Hardware settings of a decoder instance of "TVX32Codecs.dll".
struct TDecoderHardwareSettings {
  int32_t ThreadCount = 1;
  int32_t GPUOption = 0;
  int32_t GPUIndex = 0;
  void Clear() { *this = TDecoderHardwareSettings{}; }
};

using TCodecsCreateVideoDecoderProc = void* (*)(int32_t codecId, int32_t threadCount, int32_t gpuOption,
                                                int32_t gpuIndex);
using TCodecsFreeAVCodecProc = void (*)(void* codec);
// Decodes one packet; returns the library's picture (nullptr when none) with its size, whether a
// picture came out and the status (negative on failure, -11 when more data is needed).
using TCodecsDecodeVideoPacketProc = void* (*)(void* codec, const void* data, int32_t len, int32_t* width,
                                               int32_t* height, int32_t* gotPicture, int32_t* status);
// The data pointer and line size of one plane of a picture.
using TCodecsGetAVFrameDataProc = void (*)(void* frame, int32_t plane, const uint8_t** data, int32_t* lineSize);
using TCodecsFreeAVFrameProc = void (*)(void* frame);

// Creates and frees decoder instances of "TVX32Codecs.dll" under one process-wide lock; nullptr or
// nothing when the library is not bound.
void* CodecsCreateVideoDecoder(int32_t codecId, const TDecoderHardwareSettings& settings);
void CodecsFreeAVCodec(void* codec);

// ---- "TVX32ImageUtils.dll" ----------------------------------------------------------------------

using TResizeRGB24LinearProc = int32_t (*)(const void* sourceBits, int32_t sourceStride, int32_t sourceWidth,
                                           int32_t sourceHeight, void* destBits, int32_t destStride,
                                           int32_t destWidth, int32_t destHeight);
using TConvertYUV420ToBGRProc = int32_t (*)(const void* y, const void* u, const void* v, int32_t yStride,
                                            int32_t uStride, int32_t vStride, void* bits, int32_t stride,
                                            int32_t width, int32_t height);
using TConvertYCbCr420ToBGRProc = int32_t (*)(const void* y, const void* cbcr, int32_t yStride, int32_t cbcrStride,
                                              void* bits, int32_t stride, int32_t width, int32_t height);

// ---- "nvml.dll" ----------------------------------------------------------------------------------

using TNvmlInitProc = int32_t (*)();
using TNvmlShutdownProc = int32_t (*)();
using TNvmlDeviceGetCountProc = int32_t (*)(uint32_t* count);
using TNvmlDevice = void*;
struct TNvmlUtilization {
  uint32_t Gpu;
  uint32_t Memory;
};
struct TNvmlMemory {
  uint64_t Total;
  uint64_t Free;
  uint64_t Used;
};
using TNvmlDeviceGetHandleByIndexProc = int32_t (*)(uint32_t index, TNvmlDevice* device);
using TNvmlDeviceGetUtilizationRatesProc = int32_t (*)(TNvmlDevice device, TNvmlUtilization* utilization);
using TNvmlDeviceGetMemoryInfoProc = int32_t (*)(TNvmlDevice device, TNvmlMemory* memory);
using TNvmlDeviceGetDecoderUtilizationProc = int32_t (*)(TNvmlDevice device, uint32_t* utilization,
                                                         uint32_t* samplingPeriodUs);

// ---- "TVX32SRTP.dll" -----------------------------------------------------------------------------

using TSrtpInitProc = int32_t (*)();
using TSrtpShutdownProc = int32_t (*)();

}  // namespace roamlens
