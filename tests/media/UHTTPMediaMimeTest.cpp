/*
 * Checks the MIME texts TMediaMIME returns for numeric video and audio frame types, including
 * unknown numbers, which fall back to application/octet-stream. It also checks the process-wide
 * ReinterpretMIMEAsBigEndian option, which switches G.726 types 400 to 403 between plain and AAL2
 * names.
 */
#include "UHTTPMediaMime.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

// Restores the process-wide G.726 option whatever a test does with it.
class MediaMIME : public ::testing::Test {
protected:
  void TearDown() override { ReinterpretMIMEAsBigEndian = true; }
};

TEST_F(MediaMIME, VideoFrameTypes) {
  // Each entry pairs a number with its text. The unknown entries sit just beside known ranges,
  // such as 104 and 303, and at the 16-bit limit, 65535.
  const struct {
    TVideoFrameType Type;
    const char* Text;
  } cases[] = {
      {1, "jpeg"},
      {10, "jpeg"},
      {11, "jpeg"},
      {2, "jpeg-2000"},
      {100, "mpeg-4/I-Frame"},
      {101, "mpeg-4/I-Frame"},
      {102, "mpeg-4/P-Frame"},
      {103, "mpeg-4/B-Frame"},
      {200, "h.263/I-Frame"},
      {201, "h.263/P-Frame"},
      {202, "h.263/PB-Frame"},
      {203, "h.263/B-Frame"},
      {204, "h.263/EI-Frame"},
      {205, "h.263/EP-Frame"},
      {300, "h.264/I-Frame"},
      {301, "h.264/P-Frame"},
      {302, "h.264/B-Frame"},
      {400, "h.265/I-Frame"},
      {401, "h.265/P-Frame"},
      {402, "h.265/B-Frame"},
      {500, "mxpeg/jpeg"},
      {501, "mxpeg"},
      {0, "application/octet-stream"},
      {3, "application/octet-stream"},
      {104, "application/octet-stream"},
      {303, "application/octet-stream"},
      {502, "application/octet-stream"},
      {2000, "application/octet-stream"},
      {65535, "application/octet-stream"},
  };
  // The failing type is streamed after a mismatch so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(TMediaMIME::GetVideoFrameMimeType(c.Type), c.Text) << c.Type;
}

TEST_F(MediaMIME, AudioFrameTypesUnderBothG726Orders) {
  const struct {
    TAudioFrameType Type;
    const char* BigEndian;  // option true (the default)
    const char* AAL2;       // option false
  } cases[] = {
      {1, "audio/L24", "audio/L24"},
      {100, "audio/basic", "audio/basic"},
      {101, "audio/basic", "audio/basic"},
      {400, "audio/G726-16", "audio/AAL2-G726-16"},
      {401, "audio/G726-24", "audio/AAL2-G726-24"},
      {402, "audio/G726-32", "audio/AAL2-G726-32"},
      {403, "audio/G726-40", "audio/AAL2-G726-40"},
      {404, "audio/G726-16", "audio/G726-16"},
      {405, "audio/G726-24", "audio/G726-24"},
      {406, "audio/G726-32", "audio/G726-32"},
      {407, "audio/G726-40", "audio/G726-40"},
      {800, "audio/aac-tvx", "audio/aac-tvx"},
      {801, "audio/aac", "audio/aac"},
      {0, "application/octet-stream", "application/octet-stream"},
      {2, "application/octet-stream", "application/octet-stream"},
      {399, "application/octet-stream", "application/octet-stream"},
      {408, "application/octet-stream", "application/octet-stream"},
      {802, "application/octet-stream", "application/octet-stream"},
  };
  // Guards the first loop, which expects the default option value of true.
  ASSERT_TRUE(ReinterpretMIMEAsBigEndian);  // the process-start value
  for (const auto& c : cases) EXPECT_EQ(TMediaMIME::GetAudioFrameMimeType(c.Type), c.BigEndian) << c.Type;
  // Only 400 to 403 change under false. Entries 404 to 407 give the same G.726 names either way.
  ReinterpretMIMEAsBigEndian = false;
  for (const auto& c : cases) EXPECT_EQ(TMediaMIME::GetAudioFrameMimeType(c.Type), c.AAL2) << c.Type;
}

TEST_F(MediaMIME, FrameTypeIsTheLowHalfOfTheRawType) {
  TMediaFrame frame;
  frame.RawFrameType = 65837;  // high half 1, low half 301
  // 65837 is 1 times 65536 plus 301. VideoFrameType keeps the low 301, which maps to the H.264
  // P-frame text.
  EXPECT_EQ(TMediaMIME::GetVideoFrameMimeType(frame.VideoFrameType()), "h.264/P-Frame");
}

}  // namespace
}  // namespace roamlens
