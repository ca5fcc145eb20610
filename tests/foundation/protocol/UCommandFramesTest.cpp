/*
 * Tests the command frame codec. EncodeCommandFrame builds a frame from a name and an optional
 * parameter block. DecodeCommandFrame reads one frame from the front of a buffer and returns the
 * bytes it consumed, 0 while the frame is still incomplete, or -1 for input that can never become
 * a valid frame.
 */
#include "UCommandFrames.h"

#include <gtest/gtest.h>

#include "UCommParams.h"

namespace roamlens {
namespace {

// Four fixed start bytes, then a big-endian 32-bit length of 20 (the 28 bytes minus the first 8),
// version 1, and the name length 14 before the name itself.
TBytes OkFrame() {
  TBytes f = {0xD1, 0x51, 0xF0, 0x27, 0x00, 0x00, 0x00, 0x14, 0x01, 0x0E};
  const std::string name = "TCommCommandOK";
  f.insert(f.end(), name.begin(), name.end());
  f.insert(f.end(), {0, 0, 0, 0});
  return f;
}

TEST(CommandFrames, EncodesTheOkFrameExactly) {
  EXPECT_EQ(EncodeCommandFrame("TCommCommandOK", nullptr), OkFrame());
  TCommParams empty;
  // With a parameter block, even an empty one, the size is those 28 bytes plus whatever Serialize
  // yields.
  EXPECT_EQ(EncodeCommandFrame("TCommCommandOK", &empty).size(), 28u + empty.Serialize().size());
}

TEST(CommandFrames, DecodesWholeFramesOnly) {
  const TBytes f = OkFrame();
  std::string command;
  TCommParams params;
  params.CreateIntegerParam("Stale", 1);
  // The stale parameter disappears, so decoding replaces params rather than merging into them.
  EXPECT_EQ(DecodeCommandFrame(f.data(), f.size(), command, params), 28);
  EXPECT_EQ(command, "TCommCommandOK");
  EXPECT_FALSE(params.ParamExists("Stale"));
  // Every prefix shorter than 28 bytes, zero included, waits for more and leaves the outputs
  // untouched.
  for (size_t cut = 0; cut < f.size(); ++cut) {
    std::string c = "unchanged";
    EXPECT_EQ(DecodeCommandFrame(f.data(), cut, c, params), 0) << cut;
    EXPECT_EQ(c, "unchanged");
  }
  TBytes wrongMagicShort = {0x00, 0x01, 0x02};
  EXPECT_EQ(DecodeCommandFrame(wrongMagicShort.data(), wrongMagicShort.size(), command, params), 0);
}

TEST(CommandFrames, RefusesWhatCannotStartAFrame) {
  std::string command;
  TCommParams params;
  TBytes badMagic = OkFrame();
  badMagic[3] = 0x28;
  EXPECT_EQ(DecodeCommandFrame(badMagic.data(), 10, command, params), -1);

  TBytes v2 = OkFrame();
  v2[8] = 2;
  EXPECT_EQ(DecodeCommandFrame(v2.data(), v2.size(), command, params), -1);
  // Completeness is checked before the version: with 20 of 28 bytes, version 2 still only waits.
  EXPECT_EQ(DecodeCommandFrame(v2.data(), 20, command, params), 0);  // still shorter than declared

  TBytes huge = OkFrame();
  huge[4] = 0x10;  // declares 256 MiB
  // The length becomes 0x10000014, refused at the header under the default cap.
  EXPECT_EQ(DecodeCommandFrame(huge.data(), huge.size(), command, params), -1);
  // A smaller cap, as an administration connection uses before its login.
  TCommParams big;
  big.CreateBytesParam("Data", TBytes(70000, 1));
  const TBytes bigFrame = EncodeCommandFrame("TCommCommandOK", &big);
  // The 70000-byte parameter exceeds a 65536 cap, so the first 100 bytes suffice to refuse it; the
  // default cap accepts the same frame whole.
  EXPECT_EQ(DecodeCommandFrame(bigFrame.data(), 100, command, params, 64 * 1024), -1);
  EXPECT_EQ(DecodeCommandFrame(bigFrame.data(), bigFrame.size(), command, params),
            static_cast<int32_t>(bigFrame.size()));
}

TEST(CommandFrames, DamagedBlockIsAnErrorAndLeavesParamsEmpty) {
  TCommParams p;
  p.CreateIntegerParam("A", 5);
  p.CreateStringParam("B", "x");
  TBytes f = EncodeCommandFrame("TSomething", &p);
  // The block's parameter count is the little-endian 32-bit value after its version byte.
  const size_t blockStart = 14 + 10;
  // Nine parameters are claimed where two are stored, so the whole frame is refused and params
  // stays empty.
  f[blockStart + 1] = 9;
  std::string command;
  TCommParams params;
  EXPECT_EQ(DecodeCommandFrame(f.data(), f.size(), command, params), -1);
  EXPECT_FALSE(params.ParamExists("A"));
}

TEST(CommandFrames, BackToBackFramesAndLongNames) {
  TCommParams p;
  p.CreateIntegerParam("Port", 8650);
  p.CreateStringParam("Name", "Caf\u00E9");
  TBytes two = EncodeCommandFrame("TCommCommandMCSGetConfig", &p);
  const size_t first = two.size();
  const TBytes ok = OkFrame();
  two.insert(two.end(), ok.begin(), ok.end());
  std::string command;
  TCommParams params;
  ASSERT_EQ(DecodeCommandFrame(two.data(), two.size(), command, params), static_cast<int32_t>(first));
  EXPECT_EQ(command, "TCommCommandMCSGetConfig");
  EXPECT_EQ(params.ReadIntegerParam("Port"), 8650);
  EXPECT_EQ(params.ReadStringParam("Name"), "Caf\u00E9");
  EXPECT_EQ(DecodeCommandFrame(two.data() + first, two.size() - first, command, params), 28);

  // One length byte holds at most 255, so longer names are cut: 10 header bytes, 255 characters
  // and the trailing 4 give 14 + 255.
  const TBytes longName = EncodeCommandFrame(std::string(300, 'x'), nullptr);
  EXPECT_EQ(longName[9], 255);
  EXPECT_EQ(longName.size(), 14u + 255u);
}

TEST(CommandFrames, DeclaredLengthOnlyGatesCompleteness) {
  TBytes f = OkFrame();
  f[7] = 0x20;  // declares 12 bytes more than the frame holds
  TBytes withNext = f;
  withNext.insert(withNext.end(), 12, 0xAA);
  std::string command;
  TCommParams params;
  // A declared length past the end only waits; once enough bytes arrive, consumption follows the
  // contents, 28 here, leaving the 12 extra for the next decode.
  EXPECT_EQ(DecodeCommandFrame(f.data(), f.size(), command, params), 0);
  EXPECT_EQ(DecodeCommandFrame(withNext.data(), withNext.size(), command, params), 28);
  TBytes small = OkFrame();
  small[7] = 0x02;  // too small: does not shorten the frame
  EXPECT_EQ(DecodeCommandFrame(small.data(), small.size(), command, params), 28);
}

}  // namespace
}  // namespace roamlens
