/*
 * Describes each native library the media code can use, then loads and checks them and hands out
 * their functions. NativeLibraryInfo gives every library id a descriptor: file name, entry-point
 * names, acceptance rule and required version. TNativeLibrary loads the file, resolves each listed
 * name into a parallel slot array, and unloads itself if the rule fails. One process-wide
 * TProcessLibraries holds a TNativeLibrary per id, plus the codec function sets chosen from them.
 * LoadNativeLibraries loads every library except SRTP; the Select functions and the SRTP start and
 * stop are queued for library start-up and shutdown, and they read whatever is loaded when they
 * run.
 */
#include "UNativeLibraries.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "ULibrary.h"
#include "ULibraryLoader.h"
#include "UFuncoes.h"
#include "URegistry.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace roamlens {

// Registry key and value under HKEY_LOCAL_MACHINE where WriteIJLProcessorClass stores the class
// computed from CPUID.
const char* const KIJLSettingsKey = "SOFTWARE\\Intel Corporation\\PLSuite\\IJLib";
const char* const KIJLProcessorClassValue = "USECPU";

namespace {

// These exports are probed only for version-checked libraries; the bugfix version is resolved, but
// Accepted never consults it.
constexpr const char* GetMajorVersionName = "GetMajorVersion";
constexpr const char* GetMinorVersionName = "GetMinorVersion";
constexpr const char* GetBugfixVersionName = "GetBugfixVersion";

// Tried first by LoadFirstOf for NVML; NVMLLibraryLocations adds the system path as the second
// choice.
constexpr const char* NVMLFileName = "nvml.dll";
// The driver installs its management library into the system's library folder.
#if defined(__x86_64__)
constexpr const char* NVMLSystemPath = "/usr/lib/x86_64-linux-gnu/libnvidia-ml.so.1";
#elif defined(__aarch64__)
constexpr const char* NVMLSystemPath = "/usr/lib/aarch64-linux-gnu/libnvidia-ml.so.1";
#else
// Used on any architecture other than the two above.
constexpr const char* NVMLSystemPath = "/usr/lib/libnvidia-ml.so.1";
#endif

// Compared with the 12-character vendor text that ReadCPUID reads.
constexpr const char* IntelVendor = "GenuineIntel";

// Resolved by name in StartSRTP and StopSRTP; both names also appear in SRTPEntryPoints.
constexpr const char* SrtpInitName = "srtp_init";
constexpr const char* SrtpShutdownName = "srtp_shutdown";

using Names = std::vector<std::string>;

// Each list names functions that share one prefix, matching the prefix-plus-suffix lookups in
// SelectVideoDecoder and SelectVideoEncoder. Only the H.264 decoder list has
// ChangeVideoDecodingSpeed.
const Names H263DecoderNames = {"H263CreateDecoder", "H263FreeDecoder", "H263DecodeData", "H263GetVideoParameters"};
const Names H264DecoderNames = {"H264CreateDecoder", "H264FreeDecoder", "H264DecodeData", "H264GetVideoParameters",
                                "H264ChangeVideoDecodingSpeed"};
const Names H264EncoderNames = {"H264CreateEncoder", "H264FreeEncoder", "H264SetGeneralEncodingParameters",
                                "H264EncodeData", "H264GetEncodedData"};
const Names MPEG4DecoderNames = {"MPEG4CreateDecoder", "MPEG4FreeDecoder", "MPEG4DecodeData",
                                 "MPEG4GetVideoParameters"};
const Names MPEG4EncoderNames = {"MPEG4CreateEncoder", "MPEG4FreeEncoder", "MPEG4SetGeneralEncodingParameters",
                                 "MPEG4EncodeData", "MPEG4GetEncodedData"};

// Concatenates the lists in the given order, keeping duplicates, so the combined decoder library
// resolves every codec's names.
Names Join(std::initializer_list<const Names*> lists) {
  Names all;
  for (const Names* list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

// Accepted only when the library reports exactly major and at least minor; fpuMasked routes the
// load through WithFPUMasked.
TNativeLibraryInfo Versioned(std::string fileName, Names entryPoints, int32_t major, int32_t minor,
                             bool fpuMasked = false) {
  return TNativeLibraryInfo{std::move(fileName), std::move(entryPoints), TLibraryAcceptance::laVersion, major, minor,
                            {}, fpuMasked};
}

// Accepted whenever the file loads, whatever entry points resolve.
TNativeLibraryInfo Kept(std::string fileName, Names entryPoints, bool fpuMasked = false) {
  return TNativeLibraryInfo{std::move(fileName), std::move(entryPoints), TLibraryAcceptance::laKeptWhenLoaded, 0, 0,
                            {}, fpuMasked};
}

// Accepted only when every listed entry point resolves.
TNativeLibraryInfo AllRequired(std::string fileName, Names entryPoints, bool fpuMasked = false) {
  return TNativeLibraryInfo{std::move(fileName), std::move(entryPoints), TLibraryAcceptance::laAllRequired, 0, 0,
                            {}, fpuMasked};
}

// Uses the AllRequired rule, so every one of these names must resolve for the SRTP library to stay
// loaded.
const Names SRTPEntryPoints = {
    "srtp_init", "srtp_shutdown", "srtp_protect", "srtp_protect_mki", "srtp_unprotect", "srtp_unprotect_mki",
    "srtp_create", "srtp_add_stream", "srtp_remove_stream", "srtp_update", "srtp_update_stream",
    "srtp_crypto_policy_set_rtp_default", "srtp_crypto_policy_set_rtcp_default",
    "srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32", "srtp_crypto_policy_set_aes_cm_128_null_auth",
    "srtp_crypto_policy_set_null_cipher_hmac_sha1_80", "srtp_crypto_policy_set_null_cipher_hmac_null",
    "srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80", "srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32",
    "srtp_crypto_policy_set_aes_cm_256_null_auth", "srtp_crypto_policy_set_aes_gcm_128_8_auth",
    "srtp_crypto_policy_set_aes_gcm_256_8_auth", "srtp_crypto_policy_set_aes_gcm_128_8_only_auth",
    "srtp_crypto_policy_set_aes_gcm_256_8_only_auth", "srtp_crypto_policy_set_aes_gcm_128_16_auth",
    "srtp_crypto_policy_set_aes_gcm_256_16_auth", "srtp_dealloc", "srtp_crypto_policy_set_from_profile_for_rtp",
    "srtp_crypto_policy_set_from_profile_for_rtcp", "srtp_profile_get_master_key_length",
    "srtp_profile_get_master_salt_length", "srtp_append_salt_to_key", "srtp_protect_rtcp", "srtp_protect_rtcp_mki",
    "srtp_unprotect_rtcp", "srtp_unprotect_rtcp_mki", "srtp_set_user_data", "srtp_get_user_data",
    "srtp_install_event_handler", "srtp_get_version_string", "srtp_get_version", "srtp_set_debug_module",
    "srtp_list_debug_modules", "srtp_install_log_handler", "srtp_get_protect_trailer_length",
    "srtp_get_protect_rtcp_trailer_length", "srtp_set_stream_roc", "srtp_get_stream_roc"};

// Used by one dewarp library whose rule requires all of them.
const Names GrandEyeEntryPoints = {
    "APICreate", "APIFree", "APIReturnBuffer", "APIReturnBufferV", "APIReturnBufferA", "APIGetBuffer",
    "APIGetBufferV", "APISetPlaySpeed", "APIAddView", "APIRemoveView", "APISetSaturation", "APISetQuality",
    "APIEnableLargeTextureSupport", "APIGetCurrentTimestamp", "APIGetCurrentTimestampV", "APISetWallAngle",
    "APIGetWallAngle", "APIReturnBufferRGB", "APIReturnBufferJPEG", "APISetPixelInterpolation",
    "APISetAutoSaturation", "APISetAutoContrast", "ViewCreate", "ViewFree", "ViewAttach", "ViewDetach",
    "ViewMouseMoved", "ViewLMBChanged", "ViewRMBChanged", "ViewMouseFocusChanged", "ViewMouseWheelScroll",
    "ViewAnaloguePTZ", "ViewRelativePTZ", "ViewAbsolutePTZ", "ViewSetManualColourBalance", "ViewUseAutoWB",
    "ViewSetBrightness", "ViewSetViewType", "ViewGetViewType", "ViewRenderFrame", "ViewRenderFrameGIV",
    "ViewCheckOpenGLVersion", "ViewPaint", "ViewGetPTZ"};

}  // namespace

// A switch over every id; an id outside the enum falls through to an empty descriptor.
TNativeLibraryInfo NativeLibraryInfo(TNativeLibraryId id) {
  switch (id) {
    case TNativeLibraryId::ImageUtils: {
      TNativeLibraryInfo info = Versioned("TVX32ImageUtils.dll",
                                          {"ResizeRGB24Nearest", "ResizeRGB24Linear", "ConvertYUV420ToBGR",
                                           "ConvertYUV420ToRGB", "ConvertYCbCr420ToBGR", "ConvertYCbCr420ToRGB"},
                                          1, 2);
      // Also accepted when the library exports no major version, unlike the other versioned
      // libraries.
      info.Acceptance = TLibraryAcceptance::laVersionOrUnversioned;
      return info;
    }
    case TNativeLibraryId::IJL:
      return Kept("IJL15fix.dll", {"ijlInit", "ijlFree", "ijlRead", "ijlWrite"});
    case TNativeLibraryId::CodecH263:
      return Versioned("TVX32CodecH263.dll", H263DecoderNames, 1, 0);
    case TNativeLibraryId::CodecH264:
      return Versioned("TVX32CodecH264.dll", Join({&H264DecoderNames, &H264EncoderNames}), 1, 1);
    case TNativeLibraryId::CodecMPEG4:
      return Versioned("TVX32CodecMPEG4.dll", Join({&MPEG4DecoderNames, &MPEG4EncoderNames}), 1, 1);
    case TNativeLibraryId::Decoders:
      // The combined decoder library must report major 4 with minor at least 1. SelectVideoDecoder
      // uses it as the fallback for H.263, H.264 and MPEG-4 decoding.
      return Versioned("TVXDecoders.dll", Join({&MPEG4DecoderNames, &H263DecoderNames, &H264DecoderNames}), 4, 1);
    case TNativeLibraryId::Codecs:
      return Versioned("TVX32Codecs.dll",
                       {"GetDataPointerCount", "CreateVideoDecoder", "DecodeVideoPacket", "CreateAudioDecoder",
                        "DecodeAudioPacket", "CreateAudioEncoder", "EncodeAudioPacket", "GetAVFrameData",
                        "FreeAVFrame", "FreeAVCodec"},
                       4, 0);
    case TNativeLibraryId::SpeechCodecs:
      return Versioned("TVX32SpeechCodecs.dll",
                       {"CreateSpeechDecoder", "FreeSpeechDecoder", "InitSpeechDecoder", "SpeechDecodeData",
                        "CreateSpeechEncoder", "FreeSpeechEncoder", "InitSpeechEncoder", "SpeechEncodeData"},
                       1, 0);
    case TNativeLibraryId::CodecAAC:
      return Versioned("TVX32CodecAAC.dll",
                       {"AACCreateDecoder", "AACFreeDecoder", "AACInitDecoder", "AACDecodeData",
                        "AACGetAudioParameters", "AACCreateEncoder", "AACFreeEncoder", "AACInitEncoder",
                        "AACEncodeData"},
                       2, 0, true);
    case TNativeLibraryId::DewarpACTi1:
      return AllRequired("Fisheye\\32bit\\TVX32DewarpACTi1.dll",
                         {"FishEye_OpenInterface", "FishEye_Initial", "FishEye_Transform", "FishEye_Release",
                          "FishEye_GetCoordinate", "FishEye_GetCircle", "FishEye_UserSetCircle",
                          "FishEye_CloseInterface"},
                         true);
    case TNativeLibraryId::DewarpAxis1:
      return Kept("Fisheye\\32bit\\TVX32DewarpAxis1.dll",
                  {"CreateInstance", "ReleaseInstance", "SetAbsolutePosition", "SetRelativePosition", "GetPTZPosition",
                   "Dewarp", "SetLensProfile", "SetTiltOrientation", "GetTiltOrientation"});
    case TNativeLibraryId::DewarpAxis2:
      return Kept("Fisheye\\32bit\\TVX32DewarpAxis2.dll",
                  {"CreateInstance", "ReleaseInstance", "SetAbsolutePosition", "SetRelativePosition", "GetPTZPosition",
                   "Dewarp", "SetTiltOrientation", "GetTiltOrientation", "SetViewType", "GetViewType",
                   "CheckDewarpCapabilities", "AdjustOutputBuffer"});
    case TNativeLibraryId::DewarpDynacolor1:
      return AllRequired("TVX32DewarpDynacolor1.dll",
                         {"NewObj", "Free", "SetParameters", "Dewarp", "GetPTFromOutImg", "GetPTValue", "F360Standard",
                          "F360StandardGetOutImgW", "F360StandardGetOutImgH", "FWall180Panorama", "FWallDewarp"});
    case TNativeLibraryId::DewarpGrandEye1:
      return AllRequired("Fisheye\\32bit\\TVX32DewarpGrandEye1.dll", GrandEyeEntryPoints, true);
    case TNativeLibraryId::DewarpImmervision1:
      return Kept("Fisheye\\32bit\\TVX32DewarpImmervision1.dll",
                  {"NewInterface", "DeleteInterface", "SetVideoParams", "SetViewType", "SetPosition",
                   "SetCameraPosition", "SetZoomLimits", "Update", "GetPosition", "SetLens",
                   "GetLensDescriptionCount", "GetLensDescription", "GetErrorString", "SetFiltering",
                   "SetProjectionType", "GetPositionFromOutputVideoPoint", "GetPositionFromOutputVideoPolygon_1",
                   "GetMarkersInfo", "SetFoV"},
                  true);
    case TNativeLibraryId::DewarpOptera1:
      return Kept("Fisheye\\32bit\\TVX32DewarpOptera1.dll",
                  {"CreateInstance", "ReleaseInstance", "GetPTZPosition", "SetPTZValues", "SetDewarpConfig",
                   "SetOptimizedMode", "SetViewType", "Dewarp"});
    case TNativeLibraryId::DewarpSamsung1:
      return Kept("Fisheye\\32bit\\TVX32DewarpSamsung1.dll",
                  {"APICreate", "APIFree", "SetCameraPosition", "SetViewType", "SetPtzPosition", "GetPtzPosition",
                   "SetInputParams", "SetOutputParams", "Update", "SetViewQuality", "Initialize", "Release"});
    case TNativeLibraryId::DewarpVivotek1:
      return Kept("Fisheye\\32bit\\TVX32DewarpVivotek1.dll",
                  {"Fisheye_Initial", "Fisheye_Release", "Fisheye_OneFrame", "Fisheye_SetOption",
                   "Fisheye_SetPanTiltZoom", "Fisheye_GetPanTiltZoom", "Fisheye_SetFilterType"});
    case TNativeLibraryId::CodecJPEG:
      return Versioned("TVX32CodecJPEG.dll",
                       {"JPEGCreateDecoder", "JPEGFreeDecoder", "JPEGRead", "JPEGDecode", "JPEGCreateEncoder",
                        "JPEGFreeEncoder", "JPEGEncode"},
                       1, 0);
    case TNativeLibraryId::NVML: {
      TNativeLibraryInfo info = Kept(NVMLFileName, {"nvmlInit", "nvmlShutdown", "nvmlDeviceGetCount",
                                                    "nvmlDeviceGetHandleByIndex", "nvmlDeviceGetUtilizationRates",
                                                    "nvmlDeviceGetMemoryInfo", "nvmlDeviceGetTemperature",
                                                    "nvmlDeviceGetClockInfo", "nvmlDeviceGetFanSpeed",
                                                    "nvmlDeviceGetDecoderUtilization"});
      // Kept builds the descriptor, then the rule is narrowed: only nvmlInit and nvmlShutdown must
      // resolve. They must also be in the entry-point list, because Accepted looks them up through
      // EntryPoint.
      info.Acceptance = TLibraryAcceptance::laRequiredEntryPoints;
      info.RequiredEntryPoints = {"nvmlInit", "nvmlShutdown"};
      return info;
    }
    case TNativeLibraryId::QuickSync:
      return Versioned("TVX32QuickSync.dll", {"CreateVideoDecoder", "FreeVideoDecoder", "DecodeVideoFrame"}, 1, 1);
    case TNativeLibraryId::CodecMxPEG:
      return Versioned("TVX32CodecMxPEG.dll",
                       {"MxPEGCreateDecoder", "MxPEGFreeDecoder", "MxPEGDecodeData", "MxPEGGetVideoParameters"}, 1,
                       0);
    case TNativeLibraryId::SRTP:
      return AllRequired("TVX32SRTP.dll", SRTPEntryPoints);
  }
  // Reached only for an id outside the enum.
  return TNativeLibraryInfo{};
}

// FEntries starts with one null slot per listed name and keeps that size; slot i belongs to
// EntryPoints[i].
TNativeLibrary::TNativeLibrary(TNativeLibraryInfo info)
    : FInfo(std::move(info)), FEntries(FInfo.EntryPoints.size(), nullptr) {}

// Destruction unloads, so the process-wide bindings free their modules when the static is
// destroyed.
TNativeLibrary::~TNativeLibrary() { Unload(); }

bool TNativeLibrary::Load() { return LoadFirstOf({FInfo.FileName}); }

// Returns true at once when already loaded, whichever name loaded it; otherwise it tries the names
// in order and keeps the first that loads.
bool TNativeLibrary::LoadFirstOf(const std::vector<std::string>& fileNames) {
  if (FHandle != nullptr) return true;
  for (const std::string& name : fileNames) {
    FHandle = FInfo.FPUMasked ? WithFPUMasked([&] { return LoadLibraryFromModuleDir(name, true); })
                              : LoadLibraryFromModuleDir(name, true);
    if (FHandle != nullptr) break;
  }
  if (FHandle == nullptr) return false;
  // Every name is resolved, even under laKeptWhenLoaded, so EntryPoint can later answer from
  // FEntries.
  for (size_t i = 0; i < FInfo.EntryPoints.size(); ++i)
    FEntries[i] = GetLibraryProcAddress(FHandle, FInfo.EntryPoints[i].c_str());
  // The version exports are looked up only under the version rules, so they stay null for every
  // other rule.
  if (FInfo.Acceptance == TLibraryAcceptance::laVersion ||
      FInfo.Acceptance == TLibraryAcceptance::laVersionOrUnversioned) {
    FGetMajorVersion = reinterpret_cast<TVXGetVersionProc>(GetLibraryProcAddress(FHandle, GetMajorVersionName));
    FGetMinorVersion = reinterpret_cast<TVXGetVersionProc>(GetLibraryProcAddress(FHandle, GetMinorVersionName));
    FGetBugfixVersion = reinterpret_cast<TVXGetVersionProc>(GetLibraryProcAddress(FHandle, GetBugfixVersionName));
  }
  // A rejected library is unloaded at once, so the return value reports it as not loaded.
  if (!Accepted()) Unload();
  return IsLoaded();
}

bool TNativeLibrary::Accepted() const {
  switch (FInfo.Acceptance) {
    case TLibraryAcceptance::laKeptWhenLoaded:
      return true;
    case TLibraryAcceptance::laAllRequired:
      for (void* entry : FEntries)
        if (entry == nullptr) return false;
      return true;
    case TLibraryAcceptance::laRequiredEntryPoints:
      for (const std::string& name : FInfo.RequiredEntryPoints)
        if (EntryPoint(name) == nullptr) return false;
      return true;
    case TLibraryAcceptance::laVersion:
    case TLibraryAcceptance::laVersionOrUnversioned:
      // Without a major-version export, the library is rejected under laVersion and accepted under
      // laVersionOrUnversioned.
      if (FGetMajorVersion == nullptr) return FInfo.Acceptance == TLibraryAcceptance::laVersionOrUnversioned;
      // A library with a major version but no minor version cannot show that it is recent enough.
      if (FGetMinorVersion == nullptr) return false;
      // The major version must match exactly, and the minor may be higher: with 1.2 required, a
      // library reporting 1.3 passes, while 1.1 and 2.0 fail.
      return FGetMajorVersion() == FInfo.RequiredMajor && FGetMinorVersion() >= FInfo.RequiredMinor;
  }
  // Reached only for an acceptance value outside the enum.
  return false;
}

void TNativeLibrary::Unload() {
  // Every slot and version pointer is cleared too, so nothing still points into a freed module
  // after Unload.
  if (FHandle != nullptr) FreeLibraryAndNil(FHandle);
  FHandle = nullptr;
  std::fill(FEntries.begin(), FEntries.end(), nullptr);
  FGetMajorVersion = nullptr;
  FGetMinorVersion = nullptr;
  FGetBugfixVersion = nullptr;
}

// A linear search by name in which the first matching slot wins; a name absent from the list gives
// null even if the module exports it.
void* TNativeLibrary::EntryPoint(std::string_view name) const {
  for (size_t i = 0; i < FInfo.EntryPoints.size(); ++i)
    if (FInfo.EntryPoints[i] == name) return FEntries[i];
  return nullptr;
}

namespace {

// The process-wide bindings, one per library, created on first use.
struct TProcessLibraries {
  // Indexed by library id, counting from 0.
  std::vector<std::unique_ptr<TNativeLibrary>> Libraries;
  TVideoDecoderSet H263Decoder;
  TVideoDecoderSet H264Decoder;
  TVideoDecoderSet MPEG4Decoder;
  TVideoEncoderSet H264Encoder;
  TVideoEncoderSet MPEG4Encoder;
  std::mutex CodecsLock;  // serializes instance creation and release in "TVX32Codecs.dll"

  // Builds one descriptor for every id from 0 to NativeLibraryCount - 1; nothing is loaded here.
  TProcessLibraries() {
    for (int i = 0; i < NativeLibraryCount; ++i)
      Libraries.push_back(std::make_unique<TNativeLibrary>(NativeLibraryInfo(static_cast<TNativeLibraryId>(i))));
  }
};

TProcessLibraries& Process() {
  // A function-local static, so the first caller on any thread constructs it exactly once.
  static TProcessLibraries libraries;
  return libraries;
}

}  // namespace

// The id must be below NativeLibraryCount, because the vector index is not checked.
TNativeLibrary& NativeLibrary(TNativeLibraryId id) { return *Process().Libraries[static_cast<size_t>(id)]; }

bool IsNativeLibraryLoaded(TNativeLibraryId id) { return NativeLibrary(id).IsLoaded(); }

// The plain file name first, then the driver's system path.
std::vector<std::string> NVMLLibraryLocations() { return {NVMLFileName, NVMLSystemPath}; }

// Returns nullopt on non-x86 builds and when leaf 0 cannot be read.
std::optional<TCPUIDInfo> ReadCPUID() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return std::nullopt;
  TCPUIDInfo info;
  char vendor[12];
  // Leaf 0 returns the vendor text in EBX, EDX, ECX order, 4 bytes each, with no terminator.
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  info.Vendor.assign(vendor, sizeof(vendor));
  // If leaf 1 is unavailable, family, model and the feature flags keep their initial values.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    // Base family is EAX bits 8 to 11 and base model is bits 4 to 7; the extended fields are not
    // added in.
    info.Family = (eax >> 8) & 0xF;
    info.Model = (eax >> 4) & 0xF;
    // In EDX, bit 23 is MMX, bit 25 is SSE and bit 26 is SSE2.
    info.MMX = (edx >> 23) & 1;
    info.SSE = (edx >> 25) & 1;
    info.SSE2 = (edx >> 26) & 1;
  }
  return info;
#else
  return std::nullopt;
#endif
}

// Later steps overwrite earlier ones. For the matching vendor with family 6, model 8, and MMX, SSE
// and SSE2, the class goes to 4, stays 4 because MMX only raises classes below 3, then becomes 5,
// then 6. Another vendor with MMX alone gives 3.
uint32_t IJLProcessorClass(const TCPUIDInfo& Info) {
  uint32_t cpuClass = 0;
  if (Info.Vendor == IntelVendor) {
    if (Info.Family == 5) cpuClass = 1;
    if (Info.Family == 6) cpuClass = Info.Model <= 1 ? 2 : 4;
  }
  if (Info.MMX && cpuClass < 3) cpuClass = 3;
  if (Info.SSE) cpuClass = 5;
  if (Info.SSE2) cpuClass = 6;
  return cpuClass;
}

void WriteIJLProcessorClass() {
  const std::optional<TCPUIDInfo> info = ReadCPUID();
  // Nothing is written when CPUID cannot be read, and a failed registry write is ignored.
  if (!info) return;
  if (const auto key = OpenRegistryKey(HKEY_LOCAL_MACHINE, KIJLSettingsKey, true))
    (void)key->WriteDWord(KIJLProcessorClassValue, IJLProcessorClass(*info));
}

void LoadNativeLibraries() {
  // Failures are not reported: a library that does not load, or is rejected, just stays unloaded.
  for (int i = 0; i < NativeLibraryCount; ++i) {
    const auto id = static_cast<TNativeLibraryId>(i);
    TNativeLibrary& library = NativeLibrary(id);
    switch (id) {
      case TNativeLibraryId::SRTP:
        // SRTP is left to StartSRTP, which also initializes it.
        break;
      case TNativeLibraryId::NVML:
        library.LoadFirstOf(NVMLLibraryLocations());
        break;
      case TNativeLibraryId::IJL:
        // The processor class is written only after the library has loaded and been accepted.
        if (library.Load()) WriteIJLProcessorClass();
        break;
      default:
        library.Load();
        break;
    }
  }
}

void UnloadNativeLibraries() {
  // The selected sets point into the libraries: they go first.
  TProcessLibraries& process = Process();
  process.H263Decoder = TVideoDecoderSet{};
  process.H264Decoder = TVideoDecoderSet{};
  process.MPEG4Decoder = TVideoDecoderSet{};
  process.H264Encoder = TVideoEncoderSet{};
  process.MPEG4Encoder = TVideoEncoderSet{};
  // Unloaded in reverse id order.
  for (int i = NativeLibraryCount - 1; i >= 0; --i) NativeLibrary(static_cast<TNativeLibraryId>(i)).Unload();
}

TVideoDecoderSet SelectVideoDecoder(const TNativeLibrary& primary, const TNativeLibrary& fallback,
                                    std::string_view prefix) {
  TVideoDecoderSet set;
  // The primary library wins when it is loaded; otherwise the fallback is used, and if neither is
  // loaded a default set is returned.
  const TNativeLibrary* source = primary.IsLoaded() ? &primary : fallback.IsLoaded() ? &fallback : nullptr;
  if (source == nullptr) return set;
  const std::string p(prefix);
  set.CreateDecoder = source->Get<TVideoCreateDecoderProc>(p + "CreateDecoder");
  set.FreeDecoder = source->Get<TVideoFreeDecoderProc>(p + "FreeDecoder");
  set.DecodeData = source->Get<TVideoDecodeDataProc>(p + "DecodeData");
  set.GetVideoParameters = source->Get<TVideoGetVideoParametersProc>(p + "GetVideoParameters");
  set.ChangeVideoDecodingSpeed = source->Get<TVideoChangeVideoDecodingSpeedProc>(p + "ChangeVideoDecodingSpeed");
  // Available only records that a library was chosen; under version acceptance, some of the
  // functions may still be unresolved.
  set.Available = true;
  set.LibraryName = source->Info().FileName;
  return set;
}

TVideoEncoderSet SelectVideoEncoder(const TNativeLibrary& library, std::string_view prefix) {
  TVideoEncoderSet set;
  // Encoders have no fallback: an unloaded library gives a default set.
  if (!library.IsLoaded()) return set;
  const std::string p(prefix);
  set.CreateEncoder = library.Get<TVideoCreateEncoderProc>(p + "CreateEncoder");
  set.FreeEncoder = library.Get<TVideoFreeEncoderProc>(p + "FreeEncoder");
  set.SetGeneralEncodingParameters =
      library.Get<TVideoSetGeneralEncodingParametersProc>(p + "SetGeneralEncodingParameters");
  set.EncodeData = library.Get<TVideoEncodeDataProc>(p + "EncodeData");
  set.GetEncodedData = library.Get<TVideoGetEncodedDataProc>(p + "GetEncodedData");
  set.Available = true;
  set.LibraryName = library.Info().FileName;
  return set;
}

const TVideoDecoderSet& SelectedH263Decoder() { return Process().H263Decoder; }
const TVideoDecoderSet& SelectedH264Decoder() { return Process().H264Decoder; }
const TVideoDecoderSet& SelectedMPEG4Decoder() { return Process().MPEG4Decoder; }
const TVideoEncoderSet& SelectedH264Encoder() { return Process().H264Encoder; }
const TVideoEncoderSet& SelectedMPEG4Encoder() { return Process().MPEG4Encoder; }

void SelectH263Codecs() {
  Process().H263Decoder = SelectVideoDecoder(NativeLibrary(TNativeLibraryId::CodecH263),
                                             NativeLibrary(TNativeLibraryId::Decoders), "H263");
}

void SelectH264Codecs() {
  const TNativeLibrary& codec = NativeLibrary(TNativeLibraryId::CodecH264);
  Process().H264Decoder = SelectVideoDecoder(codec, NativeLibrary(TNativeLibraryId::Decoders), "H264");
  // The encoder comes only from the H.264 codec library, even when the decoder came from the
  // fallback.
  Process().H264Encoder = SelectVideoEncoder(codec, "H264");
}

void SelectMPEG4Codecs() {
  const TNativeLibrary& codec = NativeLibrary(TNativeLibraryId::CodecMPEG4);
  Process().MPEG4Decoder = SelectVideoDecoder(codec, NativeLibrary(TNativeLibraryId::Decoders), "MPEG4");
  Process().MPEG4Encoder = SelectVideoEncoder(codec, "MPEG4");
}

bool StartSRTP(TNativeLibrary& library) {
  // A loaded library counts as already started, so srtp_init is not called a second time.
  if (library.IsLoaded()) return true;
  if (!library.Load()) return false;
  const auto init = library.Get<TSrtpInitProc>(SrtpInitName);
  // A missing srtp_init, or a nonzero result from it, unloads the library and reports failure.
  if (init == nullptr || init() != 0) {
    library.Unload();
    return false;
  }
  return true;
}

void StopSRTP(TNativeLibrary& library) {
  if (!library.IsLoaded()) return;
  // Shutdown is called only when its export resolved; the library is unloaded either way.
  if (const auto shutdown = library.Get<TSrtpShutdownProc>(SrtpShutdownName)) shutdown();
  library.Unload();
}

void StartSRTPLibrary() { StartSRTP(NativeLibrary(TNativeLibraryId::SRTP)); }

void StopSRTPLibrary() { StopSRTP(NativeLibrary(TNativeLibraryId::SRTP)); }

// Queues the codec selections and the SRTP start for library initialization, and the SRTP stop for
// finalization; the selections see only the libraries loaded before they run.
void RegisterNativeLibraryStartup() {
  AddLibraryInitialization(SelectH263Codecs);
  AddLibraryInitialization(SelectH264Codecs);
  AddLibraryInitialization(SelectMPEG4Codecs);
  AddLibraryInitialization(StartSRTPLibrary);
  AddLibraryFinalization(StopSRTPLibrary);
}

void* CodecsCreateVideoDecoder(int32_t codecId, const TDecoderHardwareSettings& settings) {
  // Resolved before the lock is taken.
  const auto create =
      NativeLibrary(TNativeLibraryId::Codecs).Get<TCodecsCreateVideoDecoderProc>("CreateVideoDecoder");
  if (create == nullptr) return nullptr;
  // CodecsLock serializes decoder creation with CodecsFreeAVCodec.
  std::lock_guard guard(Process().CodecsLock);
  return create(codecId, settings.ThreadCount, settings.GPUOption, settings.GPUIndex);
}

void CodecsFreeAVCodec(void* codec) {
  const auto release = NativeLibrary(TNativeLibraryId::Codecs).Get<TCodecsFreeAVCodecProc>("FreeAVCodec");
  // A null codec, or an export that did not resolve, makes this call do nothing.
  if (release == nullptr || codec == nullptr) return;
  std::lock_guard guard(Process().CodecsLock);
  release(codec);
}

}  // namespace roamlens
