#pragma once
// The pictures a simulated device films: a textured background with a moving bar, a frame counter
// and the clock drawn on it, encoded as JPEG or H.264 with the program's encoders.

#include <cstdint>
#include <memory>
#include <string>

#include "UBaseTypes.h"
#include "UFastDIB.h"

namespace roamlens {

class TVideoEncoder;

enum class TDevicePictureCodec { pcJPEG, pcH264 };

// Size, encoding and look of the pictures.
struct TDevicePictureSettings {
  int32_t Width = 640;
  int32_t Height = 480;
  int32_t Quality = 70;
  int32_t FrameRate = 10;
  // 0 to 100: how much fine texture the background carries; more texture gives larger frames.
  int32_t Detail = 0;
  TDevicePictureCodec Codec = TDevicePictureCodec::pcJPEG;
  std::string Label;
};

// Draws and encodes one picture after the other. Needs the native libraries loaded for the codec
// library encoders; JPEG falls back on the program's own encoder without them.
class TDevicePictureSource {
public:
  explicit TDevicePictureSource(TDevicePictureSettings Settings);
  ~TDevicePictureSource();
  TDevicePictureSource(const TDevicePictureSource&) = delete;
  TDevicePictureSource& operator=(const TDevicePictureSource&) = delete;

  // False with the reason when the codec cannot be used here.
  bool Open(std::string& Error);
  // The next picture as a stream format code and its bytes. False when the encoder fails; true with
  // empty Data when the encoder holds the picture back.
  bool Next(uint16_t& Format, TBytes& Data);
  uint64_t FrameNumber() const { return FFrameNumber; }
  // Which encoder serves: for messages.
  const std::string& EncoderName() const { return FEncoderName; }

private:
  void DrawPicture();

  TDevicePictureSettings FSettings;
  TFastDIB FBackground;
  TFastDIB FPicture;
  std::unique_ptr<TVideoEncoder> FEncoder;
  std::string FEncoderName;
  uint64_t FFrameNumber = 0;
};

}  // namespace roamlens
