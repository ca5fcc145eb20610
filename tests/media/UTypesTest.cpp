/*
 * Covers the media frame record and the frame-type helpers. The frame tests show that Clear leaves
 * RawFrameType alone and that the video conversions replace only its low 16 bits. The table tests
 * pin down which types count as init frames and how audio frame types map to compression codes,
 * including the neighbours just outside each range.
 */
#include "UTypes.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

TEST(MediaFrame, ClearKeepsRawFrameType) {
  TMediaFrame f;
  uint8_t payload[4] = {};
  f.Data = payload;
  f.Len = 4;
  f.Timestamp = TDateTime(45000.5);
  f.MediaKind = TMediaKind::mkAudio;
  f.RawFrameType = 301;
  // Clear resets data, length, kind (to video) and timestamp (to -1), but RawFrameType keeps its
  // value.
  f.Clear();
  EXPECT_EQ(f.Data, nullptr);
  EXPECT_EQ(f.Len, 0);
  EXPECT_EQ(f.Timestamp.Value(), -1.0);
  EXPECT_EQ(f.MediaKind, TMediaKind::mkVideo);
  EXPECT_EQ(f.RawFrameType, 301);
}

TEST(MediaFrame, VideoConversionsKeepHighHalf) {
  uint8_t payload[3] = {1, 2, 3};
  const TVideoFrame v{payload, 3, TDateTime(45000.25), 300};
  TMediaFrame f;
  // 65536 has a high half of 1 and a low half of 0. FromVideoFrame puts 300 into the low half,
  // giving 65536 + 300 = 65836. Create starts from zero, so it gives 300.
  f.RawFrameType = 65536;
  const TMediaFrame copy = f.FromVideoFrame(v);
  EXPECT_EQ(f.RawFrameType, 65836);
  EXPECT_EQ(f.VideoFrameType(), 300);
  EXPECT_EQ(copy.RawFrameType, 65836);
  EXPECT_EQ(TMediaFrame::Create(v).RawFrameType, 300);

  TVideoFrame back;
  ASSERT_TRUE(f.ToVideoFrame(back));
  EXPECT_EQ(back.Data, payload);
  EXPECT_EQ(back.FrameType, 300);

  f.MediaKind = TMediaKind::mkAudio;
  TVideoFrame untouched{payload, 7, TDateTime(1.0), 1};
  // When the kind is not video, ToVideoFrame returns false and leaves every field of the target as
  // it was.
  EXPECT_FALSE(f.ToVideoFrame(untouched));
  EXPECT_EQ(untouched.Len, 7);
  EXPECT_EQ(untouched.FrameType, 1);
}

TEST(FrameTypes, InitFramesAndAudioCompression) {
  for (int t : {1, 10, 11, 100, 200, 300, 400, 500}) EXPECT_TRUE(IsInitFrameType(static_cast<uint16_t>(t))) << t;
  for (int t : {0, 2, 101, 102, 201, 204, 301, 401, 501}) EXPECT_FALSE(IsInitFrameType(static_cast<uint16_t>(t))) << t;

  // Pairs of frame type and expected code. 1 gives 1, 100 to 101 give 2, 400 to 407 give 5 and 800
  // to 801 give 9. Every neighbour outside these ranges gives 0.
  const std::pair<int, int> audio[] = {{1, 1},   {100, 2}, {101, 2}, {400, 5}, {407, 5}, {800, 9}, {801, 9}, {2, 0},
                                       {99, 0},  {102, 0}, {399, 0}, {408, 0}, {799, 0}, {802, 0}};
  for (auto [type, code] : audio) EXPECT_EQ(AudioFrameTypeToCompression(static_cast<uint16_t>(type)), code) << type;
}

}  // namespace
}  // namespace roamlens
