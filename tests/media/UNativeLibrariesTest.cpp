/*
 * Tests the native-library bindings against small test libraries placed in the program folder.
 * Each TNativeLibrary takes its rules from NativeLibraryInfo: accepted versions, the entry points
 * it needs and how strictly they are required. Standing swaps only the file name, so a test
 * library is judged by the real rules. On top of these bindings the tests check codec selection
 * with a fallback decoder library, SRTP start and stop, FPU masking during loads, the processor
 * class written for the JPEG library, and the process-wide load and start-up order.
 */
#include "UNativeLibraries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ULibrary.h"
#include "URegistry.h"
#include "URegistryTestSupport.h"

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

namespace roamlens {
namespace {

// A binding with the fixed rules of `id`, loading one of the test libraries of the program folder instead.
TNativeLibraryInfo Standing(TNativeLibraryId id, const std::string& testLibrary) {
  // Only FileName changes; the version rule, entry-point table and acceptance stay those of id.
  TNativeLibraryInfo info = NativeLibraryInfo(id);
  info.FileName = testLibrary + ".dll";
  return info;
}

// The label of the test library that served a creating entry point.
std::string ServedBy(void* (*create)()) {
  // Each test library's create entry point returns its own label as a C string, so calling it
  // names the library that served the call; an unbound entry point reads as "none".
  return create == nullptr ? std::string("none") : std::string(static_cast<const char*>(create()));
}

TEST(NativeLibrary, VersionRuleKeepsOrRefusesTheLibrary) {
  struct TCase {
    const char* Library;
    bool Kept;
  };
  // "TVX32CodecH264.dll" needs major 1, minor 1 or later.
  for (const TCase& c : {TCase{"RoamlensTestCodecGood", true}, TCase{"RoamlensTestCodecNewer", true},
                         TCase{"RoamlensTestCodecOld", false}, TCase{"RoamlensTestCodecNextMajor", false},
                         TCase{"RoamlensTestCodecUnversioned", false}, TCase{"RoamlensTestCodecNoMinor", false}}) {
    // Load, IsLoaded and the binding of an entry point have to agree for every case.
    TNativeLibrary library(Standing(TNativeLibraryId::CodecH264, c.Library));
    EXPECT_EQ(library.Load(), c.Kept) << c.Library;
    EXPECT_EQ(library.IsLoaded(), c.Kept) << c.Library;
    // A refused library counts as absent everywhere: none of its entry points stays bound.
    EXPECT_EQ(library.EntryPoint("H264CreateEncoder") != nullptr, c.Kept) << c.Library;
  }
}

TEST(NativeLibrary, ImageUtilitiesWithoutAVersionAreKept) {
  // The unversioned test library is kept here, while the H.264 rules above refuse it.
  TNativeLibraryInfo info = Standing(TNativeLibraryId::ImageUtils, "RoamlensTestCodecUnversioned");
  TNativeLibrary unversioned(info);
  EXPECT_TRUE(unversioned.Load());
  // With a version, theirs must still fit: major 1, minor 2 or later.
  TNativeLibrary tooOld(Standing(TNativeLibraryId::ImageUtils, "RoamlensTestCodecGood"));
  EXPECT_FALSE(tooOld.Load());
  TNativeLibrary recent(Standing(TNativeLibraryId::ImageUtils, "RoamlensTestCodecNewer"));
  EXPECT_TRUE(recent.Load());
}

TEST(NativeLibrary, MissingEntryPointStaysUnboundUnlessAllAreRequired) {
  // Under the default acceptance a library missing one table entry point still loads, and only
  // that entry point stays null.
  TNativeLibrary versioned(Standing(TNativeLibraryId::CodecH264, "RoamlensTestCodecPartial"));
  ASSERT_TRUE(versioned.Load());
  EXPECT_EQ(versioned.EntryPoint("H264ChangeVideoDecodingSpeed"), nullptr);
  EXPECT_NE(versioned.EntryPoint("H264DecodeData"), nullptr);
  EXPECT_EQ(versioned.EntryPoint("NotInTheTable"), nullptr);

  TNativeLibraryInfo allRequired = Standing(TNativeLibraryId::CodecH264, "RoamlensTestCodecPartial");
  // Requiring every entry point turns the same partial library into a refusal, and nothing of it
  // stays bound.
  allRequired.Acceptance = TLibraryAcceptance::laAllRequired;
  TNativeLibrary refused(allRequired);
  EXPECT_FALSE(refused.Load());
  EXPECT_EQ(refused.EntryPoint("H264DecodeData"), nullptr);

  // The GPU library needs only its start and stop entry points.
  TNativeLibrary gpu(Standing(TNativeLibraryId::NVML, "RoamlensTestCodecGood"));
  EXPECT_FALSE(gpu.Load());
}

TEST(NativeLibrary, AbsentLibrariesAreToleratedAndUnloadingClearsTheBinding) {
  TNativeLibrary absent(Standing(TNativeLibraryId::CodecJPEG, "RoamlensTestNoSuchLibrary"));
  EXPECT_FALSE(absent.Load());
  EXPECT_FALSE(absent.IsLoaded());
  EXPECT_EQ(absent.EntryPoint("JPEGEncode"), nullptr);
  // Unloading a library that never loaded is allowed.
  absent.Unload();

  TNativeLibrary library(Standing(TNativeLibraryId::CodecH264, "RoamlensTestCodecGood"));
  // Names are tried in order; the first one that loads and passes the rules is kept.
  EXPECT_TRUE(library.LoadFirstOf({"RoamlensTestNoSuchLibrary.dll", "RoamlensTestCodecGood.dll"}));
  library.Unload();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.EntryPoint("H264CreateDecoder"), nullptr);
}

TEST(CodecSelection, PrefersTheCodecLibraryThenTheFallbackDecoders) {
  TNativeLibrary goodH264(Standing(TNativeLibraryId::CodecH264, "RoamlensTestCodecGood"));
  TNativeLibrary oldH264(Standing(TNativeLibraryId::CodecH264, "RoamlensTestCodecOld"));
  TNativeLibrary decoders41(Standing(TNativeLibraryId::Decoders, "RoamlensTestDecoders41"));
  TNativeLibrary decoders40(Standing(TNativeLibraryId::Decoders, "RoamlensTestDecoders40"));
  // The load results are ignored here and asserted below, because the test needs one kept and one
  // refused library of each kind.
  for (TNativeLibrary* library : {&goodH264, &oldH264, &decoders41, &decoders40}) library->Load();
  ASSERT_TRUE(goodH264.IsLoaded());
  ASSERT_FALSE(oldH264.IsLoaded());
  ASSERT_TRUE(decoders41.IsLoaded());
  ASSERT_FALSE(decoders40.IsLoaded());

  struct TCase {
    const TNativeLibrary* Codec;
    const TNativeLibrary* Fallback;
    const char* DecoderFrom;  // label of the library expected to serve, "none" for an empty set
    const char* EncoderFrom;
  };
  // Decoders come from the codec library when it loaded and from the fallback otherwise, while
  // encoders come only from the codec library; when both are refused, neither set is available.
  const TCase cases[] = {
      {&goodH264, &decoders41, "roamlenstestcodecgood", "roamlenstestcodecgood"},
      {&oldH264, &decoders41, "roamlenstestdecoders41", "none"},  // a 1.0 codec library is refused
      {&oldH264, &decoders40, "none", "none"},
  };
  for (const TCase& c : cases) {
    const TVideoDecoderSet decoder = SelectVideoDecoder(*c.Codec, *c.Fallback, "H264");
    const TVideoEncoderSet encoder = SelectVideoEncoder(*c.Codec, "H264");
    EXPECT_EQ(ServedBy(decoder.CreateDecoder), c.DecoderFrom);
    EXPECT_EQ(ServedBy(encoder.CreateEncoder), c.EncoderFrom);
    EXPECT_EQ(decoder.Available, std::strcmp(c.DecoderFrom, "none") != 0);
    EXPECT_EQ(encoder.Available, std::strcmp(c.EncoderFrom, "none") != 0);
  }

  // The decoder set records which file served it, here the fallback.
  const TVideoDecoderSet fromFallback = SelectVideoDecoder(oldH264, decoders41, "H264");
  EXPECT_EQ(fromFallback.LibraryName, "RoamlensTestDecoders41.dll");
  EXPECT_NE(fromFallback.ChangeVideoDecodingSpeed, nullptr);
  const TVideoDecoderSet mpeg4 = SelectVideoDecoder(oldH264, decoders41, "MPEG4");
  EXPECT_EQ(mpeg4.ChangeVideoDecodingSpeed, nullptr);  // only the H.264 set has it
  EXPECT_NE(mpeg4.DecodeData, nullptr);
}

TEST(SRTPStart, StartsOnceAndRefusesWhatCannotRun) {
  TNativeLibrary srtp(Standing(TNativeLibraryId::SRTP, "RoamlensTestSRTP"));
  // StartSRTP loads the library and runs its start entry point.
  ASSERT_TRUE(StartSRTP(srtp));
  using TCounter = int32_t (*)();
  TNativeLibraryInfo probeInfo = Standing(TNativeLibraryId::SRTP, "RoamlensTestSRTP");
  probeInfo.EntryPoints = {"TestSrtpInitCalls", "TestSrtpShutdownCalls"};
  probeInfo.Acceptance = TLibraryAcceptance::laKeptWhenLoaded;
  // Loading the same file a second time gives access to the counters the test library keeps for
  // its start and shutdown calls.
  TNativeLibrary probe(probeInfo);  // the same library again, to read its counters
  ASSERT_TRUE(probe.Load());
  const auto initCalls = probe.Get<TCounter>("TestSrtpInitCalls");
  const auto shutdownCalls = probe.Get<TCounter>("TestSrtpShutdownCalls");
  EXPECT_EQ(initCalls(), 1);
  // An already started binding is not started again, and the start count stays at 1.
  EXPECT_TRUE(StartSRTP(srtp));  // a second start does nothing
  EXPECT_EQ(initCalls(), 1);
  // Stopping runs the shutdown entry point once and unloads the binding.
  StopSRTP(srtp);
  EXPECT_FALSE(srtp.IsLoaded());
  EXPECT_EQ(shutdownCalls(), 1);

  // A failing start, a missing entry point and a missing file each make StartSRTP fail and leave
  // nothing loaded.
  for (const char* refused : {"RoamlensTestSRTPFailing", "RoamlensTestSRTPPartial", "RoamlensTestNoSuchLibrary"}) {
    TNativeLibrary library(Standing(TNativeLibraryId::SRTP, refused));
    EXPECT_FALSE(StartSRTP(library)) << refused;
    EXPECT_FALSE(library.IsLoaded()) << refused;
  }
}

TEST(NativeLibraries, NVMLIsLookedForInTheProgramFolderThenTheDriversCopy) {
  // The bare name is tried first in the program folder, then an absolute path to the driver's
  // library.
  const std::vector<std::string> locations = NVMLLibraryLocations();
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0], "nvml.dll");
  EXPECT_EQ(locations[1].front(), '/');
  EXPECT_NE(locations[1].find("/libnvidia-ml.so.1"), std::string::npos);
}

TEST(NativeLibraries, FPUMaskedLoadsPutTheControlWordBackEvenWhenTheyRaise) {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t before = 0;
  _FPU_GETCW(before);
  fpu_control_t during = 0;
  // The callable reads the control word while masked and then throws, to show the word is restored
  // on the way out.
  EXPECT_THROW(WithFPUMasked([&]() -> int {
                 _FPU_GETCW(during);
                 throw std::runtime_error("load failed");
               }),
               std::runtime_error);
  // Bit 6 of the x87 control word is reserved and always reads as set.
  EXPECT_EQ(during & ~0x40, 0x133F);
  fpu_control_t after = 0;
  _FPU_GETCW(after);
  EXPECT_EQ(after, before);
  // The callable's return value passes through unchanged, and the control word is restored after a
  // normal return as well.
  EXPECT_EQ(WithFPUMasked([] { return 7; }), 7);
  _FPU_GETCW(after);
  EXPECT_EQ(after, before);
#else
  EXPECT_EQ(WithFPUMasked([] { return 7; }), 7);
#endif
}

TEST(NativeLibraries, TheIntelJPEGLibraryIsToldTheProcessorClass) {
  struct TCase {
    TCPUIDInfo Info;
    uint32_t Class;
  };
  // Each CPU identification maps to the class the JPEG library is told; a vendor not listed here
  // gives class 0.
  const TCase cases[] = {
      {{"GenuineIntel", 6, 1, true, false, false}, 3},
      {{"GenuineIntel", 6, 0, false, false, false}, 2},
      {{"GenuineIntel", 6, 5, true, false, false}, 4},
      {{"GenuineIntel", 5, 2, false, false, false}, 1},
      {{"AuthenticAMD", 6, 5, true, false, false}, 3},
      {{"AuthenticAMD", 15, 1, true, true, true}, 6},
      {{"GenuineIntel", 6, 9, true, true, false}, 5},
      {{"CentaurHauls", 6, 1, false, false, false}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IJLProcessorClass(c.Info), c.Class) << c.Info.Vendor << c.Info.Model;
}

class IJLRegistryTest : public testing_support::RegistryTest {};

TEST_F(IJLRegistryTest, TheClassGoesToUSECPU) {
  // Reads the processor with ReadCPUID and writes its class under the JPEG library's key as
  // USECPU.
  WriteIJLProcessorClass();
  const auto key = OpenRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Intel Corporation\\PLSuite\\IJLib", false);
  const std::optional<TCPUIDInfo> info = ReadCPUID();
#if defined(__x86_64__)
  ASSERT_TRUE(info.has_value());
  ASSERT_NE(key, nullptr);
  // Every 64-bit x86 processor has SSE2.
  EXPECT_EQ(key->ReadDWord("USECPU"), std::optional<uint32_t>(6));
#else
  // Where no CPU identification can be read, no key is written.
  if (!info) EXPECT_EQ(key, nullptr);
#endif
}

TEST(NativeLibraries, DecoderHardwareSettingsClear) {
  TDecoderHardwareSettings settings;
  settings.GPUIndex = 3;
  // Clear resets every field, including GPUIndex, and puts ThreadCount back to 1 rather than 0.
  settings.Clear();
  EXPECT_EQ(settings.ThreadCount, 1);
  EXPECT_EQ(settings.GPUOption, 0);
  EXPECT_EQ(settings.GPUIndex, 0);
}

// The process-wide bindings over the real program folder: the codec libraries built beside the tests
// load, everything else stays absent, and the start-up procedures pick the codec libraries.
TEST(NativeLibraries, ProcessStartLoadsTheProgramFolderAndStartUpSelectsCodecs) {
  // Clears the process-wide lists before and after, so earlier or later tests see no leftover
  // bindings.
  ResetLibraryListsForTests();
  LoadNativeLibraries();
  for (TNativeLibraryId id : {TNativeLibraryId::CodecJPEG, TNativeLibraryId::CodecH264, TNativeLibraryId::CodecMPEG4})
    EXPECT_TRUE(IsNativeLibraryLoaded(id)) << NativeLibraryInfo(id).FileName;
  for (TNativeLibraryId id : {TNativeLibraryId::IJL, TNativeLibraryId::CodecH263,
                              TNativeLibraryId::Decoders, TNativeLibraryId::Codecs, TNativeLibraryId::DewarpACTi1,
                              TNativeLibraryId::NVML, TNativeLibraryId::SRTP})
    EXPECT_FALSE(IsNativeLibraryLoaded(id)) << NativeLibraryInfo(id).FileName;
  // With the Codecs library absent, its wrappers return null or do nothing instead of calling
  // through.
  EXPECT_EQ(CodecsCreateVideoDecoder(1, TDecoderHardwareSettings{}), nullptr);
  CodecsFreeAVCodec(nullptr);

  // Before the server's start-up the encoders find no entry points.
  EXPECT_FALSE(SelectedH264Encoder().Available);
  // The start-up procedure fills the selected codec sets when the registered initialization
  // procedures run.
  RegisterNativeLibraryStartup();
  CallLibraryInitializationProcedures();
  EXPECT_EQ(SelectedH264Decoder().LibraryName, "TVX32CodecH264.dll");
  EXPECT_EQ(SelectedH264Encoder().LibraryName, "TVX32CodecH264.dll");
  EXPECT_EQ(SelectedMPEG4Decoder().LibraryName, "TVX32CodecMPEG4.dll");
  EXPECT_EQ(SelectedMPEG4Encoder().LibraryName, "TVX32CodecMPEG4.dll");
  // No H.263 library is present, so no H.263 decoder is selected, and start-up does not load SRTP.
  EXPECT_FALSE(SelectedH263Decoder().Available);
  EXPECT_FALSE(IsNativeLibraryLoaded(TNativeLibraryId::SRTP));

  // The selected H.264 encoder really encodes.
  const TVideoEncoderSet& h264 = SelectedH264Encoder();
  void* encoder = h264.CreateEncoder();
  ASSERT_NE(encoder, nullptr);
  // Sets up a 64-by-48 picture; the call returns 1 when it succeeds.
  ASSERT_EQ(h264.SetGeneralEncodingParameters(encoder, TVXEncodingParameters{64, 48, 20, 0, 1048576, 70, 20}), 1);
  // The picture uses the row stride that TVXPictureStride gives for width 64, filled with one flat
  // grey value.
  std::vector<uint8_t> picture(static_cast<size_t>(TVXPictureStride(64) * 48), 0x80);
  std::vector<uint8_t> coded(picture.size());
  // len goes in as the room available and comes back from EncodeData as the size of the coded data
  // that GetEncodedData then copies out.
  int32_t len = static_cast<int32_t>(coded.size());
  ASSERT_EQ(h264.EncodeData(encoder, picture.data(), static_cast<int32_t>(picture.size()), &len), TVX_ENCODE_OK);
  int32_t pictureType = 0;
  EXPECT_EQ(h264.GetEncodedData(encoder, coded.data(), len, &pictureType), 1);
  EXPECT_EQ(pictureType, TVX_PICTURE_TYPE_I);
  h264.FreeEncoder(encoder);

  // After the process-wide unload no binding reports as loaded.
  UnloadNativeLibraries();
  EXPECT_FALSE(IsNativeLibraryLoaded(TNativeLibraryId::CodecH264));
  ResetLibraryListsForTests();
}

}  // namespace
}  // namespace roamlens
