/*
 * Produces synthetic camera frames for a test device. Open checks the picture size, picks an
 * encoder and builds a fixed grainy gradient background. Each Next copies that background onto the
 * picture, draws a moving bar and a text block with the label, frame number and clock, then
 * encodes the picture. The encoder's frame type is mapped to a stream format. Next returns false
 * until Open has succeeded, because the encoder is created only there.
 */
#include "UDevicePicture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "UBitmapText.h"
#include "UNativeLibraries.h"
#include "UStreamProtocol.h"
#include "UVideoEncoding.h"

namespace roamlens {

namespace {

// The bar is 48 pixels wide and moves 8 pixels per frame.
constexpr int32_t BarWidth = 48;
constexpr int32_t BarStep = 8;

// The local wall clock as HH:MM:SS.mmm.
std::string ClockText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second, for example 1234 ms since the epoch gives 234.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
  return text;
}

// Frame types outside these four give 0, which Next treats as "no usable frame".
uint16_t StreamFormatOf(uint16_t frameType) {
  switch (frameType) {
    case VideoFrameTypes::JPEG: return StreamFormats::VideoJPEG;
    case VideoFrameTypes::H264I: return StreamFormats::VideoH264I;
    case VideoFrameTypes::H264P: return StreamFormats::VideoH264P;
    case VideoFrameTypes::H264B: return StreamFormats::VideoH264B;
    default: return 0;
  }
}

}  // namespace

TDevicePictureSource::TDevicePictureSource(TDevicePictureSettings Settings) : FSettings(std::move(Settings)) {}

TDevicePictureSource::~TDevicePictureSource() = default;

bool TDevicePictureSource::Open(std::string& Error) {
  // Both sides must lie within 16 to 4096 pixels. Quality is clamped to 1 to 100 and frame rate
  // raised to at least 1 rather than rejected.
  if (FSettings.Width < 16 || FSettings.Height < 16 || FSettings.Width > 4096 || FSettings.Height > 4096) {
    Error = "the picture size must be between 16x16 and 4096x4096";
    return false;
  }
  TVideoEncodingParameters parameters;
  parameters.Width = FSettings.Width;
  parameters.Height = FSettings.Height;
  parameters.Quality = std::clamp(FSettings.Quality, 1, 100);
  parameters.FrameRate = std::max(FSettings.FrameRate, 1);
  // H.264 fails outright without its encoder. JPEG prefers the loaded codec library and falls back
  // to the built-in encoder.
  if (FSettings.Codec == TDevicePictureCodec::pcH264) {
    if (!SelectedH264Encoder().Available) {
      Error = "no H.264 encoder: the H.264 codec library is missing from the program folder";
      return false;
    }
    FEncoder = std::make_unique<TVideoEncoderH264IPP>(parameters);
    FEncoderName = "H.264 (" + SelectedH264Encoder().LibraryName + ")";
  } else if (IsNativeLibraryLoaded(TNativeLibraryId::CodecJPEG)) {
    FEncoder = std::make_unique<TVideoEncoderJPEGIPP>(parameters);
    FEncoderName = "JPEG (" + NativeLibrary(TNativeLibraryId::CodecJPEG).Info().FileName + ")";
  } else {
    FEncoder = std::make_unique<TVideoEncoderJPEGNative>(parameters);
    FEncoderName = "JPEG (built-in encoder)";
  }

  // A diagonal gradient with a fixed grain: the grain makes the frames as large as real camera
  // pictures, and being fixed it costs nothing per frame.
  FBackground.SetSize(FSettings.Width, -FSettings.Height, 24);
  const int32_t grain = std::clamp(FSettings.Detail, 0, 100);
  // A fixed seed, so each Open produces the same grain. The three shift steps below are the
  // xorshift32 generator.
  uint32_t seed = 0x9E3779B9u;
  for (int32_t y = 0; y < FSettings.Height; ++y) {
    uint8_t* row = FBackground.Scanline(y);
    for (int32_t x = 0; x < FSettings.Width; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      // Noise lies in [-grain, grain]: with Detail 10, seed % 21 - 10 gives values from -10 to 10.
      const int32_t noise = grain == 0 ? 0 : static_cast<int32_t>(seed % static_cast<uint32_t>(2 * grain + 1)) - grain;
      // Runs from 40 in the top-left corner to just under 160 in the bottom-right. The three bytes
      // then get base+60, base+20 and base, each clamped to 0 to 255.
      const int32_t base = 40 + (x + y) * 120 / (FSettings.Width + FSettings.Height);
      row[3 * x] = static_cast<uint8_t>(std::clamp(base + 60 + noise, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(base + 20 + noise, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
    }
  }
  FPicture.SetSize(FSettings.Width, -FSettings.Height, 24);
  FPicture.Font.FaceName = "Segoe UI";
  // One sixteenth of the height, but at least 12: a 480-pixel-high picture uses 30, passed
  // negated.
  FPicture.Font.Height = -std::max(12, FSettings.Height / 16);
  FPicture.Font.Weight = TBitmapFont::WeightBold;
  FPicture.Font.Quality = TBitmapFont::QualityAntialiased;
  FPicture.TextColor = TColorRGB{255, 255, 255};
  FPicture.BackgroundColor = TColorRGB{0, 0, 0};
  FPicture.OpaqueText = true;
  return true;
}

void TDevicePictureSource::DrawPicture() {
  FBackground.Draw(FPicture, 0, 0);
  const int32_t span = FSettings.Width + BarWidth;
  // The bar starts fully off the left edge and wraps around every span pixels. With Width 640 the
  // span is 688: frame 0 gives left -48, frame 6 gives 0, and frame 86 is back at -48.
  const int32_t left = static_cast<int32_t>((FFrameNumber * BarStep) % static_cast<uint64_t>(span)) - BarWidth;
  // The bar's colour repeats every 256 frames.
  const uint8_t shade = static_cast<uint8_t>((FFrameNumber * 5) % 256);
  FPicture.FillRect(Rect(left, 0, left + BarWidth, FSettings.Height), TColorRGB{255, shade, 0});
  char counter[32];
  std::snprintf(counter, sizeof(counter), "frame %llu", static_cast<unsigned long long>(FFrameNumber));
  const std::string text = FSettings.Label + "\n" + counter + "\n" + ClockText();
  DrawText(FPicture, text, Rect(8, 8, FSettings.Width - 8, FSettings.Height - 8), DrawTextFlags::dtLeft);
}

bool TDevicePictureSource::Next(uint16_t& Format, TBytes& Data) {
  if (!FEncoder) return false;
  DrawPicture();
  // Incremented after drawing, so the first picture shows "frame 0".
  ++FFrameNumber;
  uint16_t frameType = VideoFrameTypes::None;
  Data.clear();
  if (FEncoder->Encode(FPicture, Data, frameType) != TEncodeResult::erOK) return false;
  Format = StreamFormatOf(frameType);
  // An unrecognised frame type still returns true, with Format 0 and empty Data, so callers must
  // check before sending.
  if (Format == 0) Data.clear();
  return true;
}

}  // namespace roamlens
