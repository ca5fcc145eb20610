/*
 * Wraps libavcodec's H.264 and MPEG-4 encoders and decoders so that one picture goes in and one
 * picture comes out. The encoder works only after SetParameters builds its context, frame, packet
 * and BGR24-to-YUV420P scaler. EncodeData then codes one caller picture and keeps the bytes and
 * the picture type until GetEncodedData copies them out. The decoder opens its codec in its
 * constructor and holds at most one decoded frame, which DeliverHeld converts only into a buffer
 * large enough for it.
 */
#include "UAVVideoCodec.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace roamlens::codecs {

namespace {

// libx264 is the H.264 encoder of choice; any other H.264 encoder libavcodec offers serves otherwise.
constexpr const char* PreferredH264Encoder = "libx264";
constexpr int32_t DefaultFrameRate = 20;
constexpr int32_t MaxFrameRate = 240;
// Bits per second; a smaller requested bitrate is raised to this.
constexpr int32_t MinBitrate = 8000;
// The fast colour conversions of libswscale lose accuracy on widths that are not a multiple of 8.
constexpr int ScalerFlags = SWS_BILINEAR | SWS_ACCURATE_RND;

AVCodecID CodecId(TAVCodecKind kind) { return kind == TAVCodecKind::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4; }

// The libraries run inside a service: libavcodec's chatter on stderr is of no use there.
void QuietLibraries() { av_log_set_level(AV_LOG_QUIET); }

// For H.264 this tries libx264 by name and falls back to libavcodec's default H.264 encoder;
// MPEG-4 always takes the default.
const AVCodec* FindEncoder(TAVCodecKind kind) {
  if (kind == TAVCodecKind::H264) {
    if (const AVCodec* codec = avcodec_find_encoder_by_name(PreferredH264Encoder)) return codec;
  }
  return avcodec_find_encoder(CodecId(kind));
}

// SI, SP and BI fold into I, P and B; anything else gives NONE, which CollectPacket then replaces
// from the key-frame flag.
int32_t ToPictureType(AVPictureType type) {
  switch (type) {
    case AV_PICTURE_TYPE_I:
    case AV_PICTURE_TYPE_SI:
      return TVX_PICTURE_TYPE_I;
    case AV_PICTURE_TYPE_P:
    case AV_PICTURE_TYPE_SP:
      return TVX_PICTURE_TYPE_P;
    case AV_PICTURE_TYPE_B:
    case AV_PICTURE_TYPE_BI:
      return TVX_PICTURE_TYPE_B;
    default:
      return TVX_PICTURE_TYPE_NONE;
  }
}

// 4:2:0 planes need even sizes: 641 becomes 642, and 640 stays 640.
int32_t RoundUpEven(int32_t value) { return value + (value & 1); }

// Quality 1..100 onto the codecs' own scales (lower means better for both).
int32_t QualityToCrf(int32_t quality) { return 10 + (100 - quality) * 40 / 99; }
// Quality 100 gives qscale 2, 50 gives 2 + 1450/99 = 16, and 1 gives 31.
int32_t QualityToQScale(int32_t quality) { return 2 + (100 - quality) * 29 / 99; }

// Copies the last real column and row into the padding that an odd picture size leaves in 4:2:0 planes.
void ReplicateEdges(AVFrame& frame, int32_t width, int32_t height) {
  // Chroma sizes are halved with rounding up, so for an odd width only the luma plane gains a
  // padding column: width 641 gives luma 641 of 642 columns and chroma 321 of 321.
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const int realW = (width + shift) >> shift;
    const int realH = (height + shift) >> shift;
    const int fullW = frame.width >> shift;
    const int fullH = frame.height >> shift;
    uint8_t* base = frame.data[plane];
    const int stride = frame.linesize[plane];
    for (int y = 0; y < realH; ++y)
      for (int x = realW; x < fullW; ++x) base[y * stride + x] = base[y * stride + realW - 1];
    for (int y = realH; y < fullH; ++y) std::memcpy(base + y * stride, base + (realH - 1) * stride, fullW);
  }
}

}  // namespace

TAVVideoEncoder::TAVVideoEncoder(TAVCodecKind kind) : FKind(kind) { QuietLibraries(); }

TAVVideoEncoder::~TAVVideoEncoder() { Release(); }

// The libav free functions null the pointers they are given, but sws_freeContext does not, hence
// the explicit reset.
void TAVVideoEncoder::Release() {
  sws_freeContext(FScaler);
  FScaler = nullptr;
  av_packet_free(&FPacket);
  av_frame_free(&FFrame);
  avcodec_free_context(&FContext);
  FEncoderName.clear();
}

// Releasing first means a refused or failed call leaves the encoder unconfigured rather than on
// its previous settings.
bool TAVVideoEncoder::SetParameters(const TVXEncodingParameters& parameters) {
  Release();
  if (parameters.Width < 1 || parameters.Height < 1 || parameters.Width > MaxPictureSide ||
      parameters.Height > MaxPictureSide)
    return false;
  const AVCodec* codec = FindEncoder(FKind);
  if (codec == nullptr) return false;
  FContext = avcodec_alloc_context3(codec);
  if (FContext == nullptr) return false;

  // For example, 0 gives 20 and 300 gives 240.
  const int32_t fps = parameters.FrameRate < 1 ? DefaultFrameRate : std::min(parameters.FrameRate, MaxFrameRate);
  const int32_t quality = std::clamp(parameters.Quality, 1, 100);
  FWidth = parameters.Width;
  FHeight = parameters.Height;
  // The codec sees the size rounded up to even, while FWidth and FHeight keep the caller's size:
  // 641 x 481 codes as 642 x 482.
  FContext->width = RoundUpEven(FWidth);
  FContext->height = RoundUpEven(FHeight);
  FContext->pix_fmt = AV_PIX_FMT_YUV420P;
  FContext->time_base = AVRational{1, fps};
  FContext->framerate = AVRational{fps, 1};
  // Setting keyint_min equal to gop_size keeps I-pictures on the fixed IDistance interval; a
  // distance below 1 becomes 1.
  FContext->gop_size = std::max(parameters.IDistance, 1);
  FContext->keyint_min = FContext->gop_size;
  FContext->max_b_frames = 0;
  FContext->thread_count = 1;
  // Rate, peak rate and buffer all take one value; a request of 5000 becomes 8000.
  if (parameters.RateControl == TVX_RATE_CONTROL_BITRATE) {
    const int64_t bitrate = std::max(parameters.Bitrate, MinBitrate);
    FContext->bit_rate = bitrate;
    FContext->rc_max_rate = bitrate;
    FContext->rc_buffer_size = static_cast<int>(bitrate);
  } else if (codec->id == AV_CODEC_ID_H264) {
    // QualityToCrf maps quality 100 to crf 10, 50 to 30 and 1 to 50.
    av_opt_set_int(FContext->priv_data, "crf", QualityToCrf(quality), 0);
  } else {
    FContext->flags |= AV_CODEC_FLAG_QSCALE;
    FContext->global_quality = QualityToQScale(quality) * FF_QP2LAMBDA;
  }
  // Zero latency: every picture handed in comes straight back coded; I-pictures only on the schedule.
  av_opt_set(FContext->priv_data, "preset", "veryfast", 0);
  // The results of these option calls are not checked, so an option the chosen encoder lacks is
  // simply not applied.
  av_opt_set(FContext->priv_data, "tune", "zerolatency", 0);
  av_opt_set(FContext->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
  av_opt_set_int(FContext->priv_data, "sc_threshold", 1000000000, 0);

  if (avcodec_open2(FContext, codec, nullptr) < 0) {
    Release();
    return false;
  }
  FFrame = av_frame_alloc();
  FPacket = av_packet_alloc();
  if (FFrame == nullptr || FPacket == nullptr) {
    Release();
    return false;
  }
  FFrame->format = FContext->pix_fmt;
  FFrame->width = FContext->width;
  FFrame->height = FContext->height;
  // The scaler works at the caller's size and writes into the top-left of a frame that may be
  // larger; ReplicateEdges fills the rest.
  FScaler = sws_getContext(FWidth, FHeight, AV_PIX_FMT_BGR24, FWidth, FHeight, AV_PIX_FMT_YUV420P, ScalerFlags,
                           nullptr, nullptr, nullptr);
  // The frame's format and size must be set before av_frame_get_buffer, which allocates planes to
  // match them.
  if (av_frame_get_buffer(FFrame, 0) < 0 || FScaler == nullptr) {
    Release();
    return false;
  }
  FNextPts = 0;
  FCoded.clear();
  FCodedType = TVX_PICTURE_TYPE_NONE;
  FEncoderName = codec->name;
  return true;
}

// The picture type comes from a picture's first packet only; later packets of the same picture are
// just appended.
void TAVVideoEncoder::CollectPacket(const AVPacket& packet) {
  if (FCoded.empty()) {
    size_t statsSize = 0;
    const uint8_t* stats = av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &statsSize);
    // Quality statistics carry the picture type after the 32-bit quality value.
    if (stats != nullptr && statsSize >= 5)
      FCodedType = ToPictureType(static_cast<AVPictureType>(stats[4]));
    if (FCodedType == TVX_PICTURE_TYPE_NONE)
      FCodedType = (packet.flags & AV_PKT_FLAG_KEY) != 0 ? TVX_PICTURE_TYPE_I : TVX_PICTURE_TYPE_P;
  }
  FCoded.insert(FCoded.end(), packet.data, packet.data + packet.size);
}

// imageSize must cover the padded rows: width 641 gives a stride of (1923 + 3) / 4 * 4 = 1924, so
// 481 rows need 925444 bytes.
int32_t TAVVideoEncoder::EncodeData(const void* bits, int32_t imageSize, int32_t* len) {
  if (FContext == nullptr) return TVX_ENCODE_NOT_INITIALIZED;
  const int64_t stride = TVXPictureStride(FWidth);
  if (bits == nullptr || len == nullptr || imageSize < stride * FHeight) return TVX_ENCODE_BAD_ARGUMENT;
  FCoded.clear();
  FCodedType = TVX_PICTURE_TYPE_NONE;
  *len = 0;
  // The encoder may still reference the frame's buffers from the previous picture; this gives a
  // writable copy before the planes are overwritten.
  if (av_frame_make_writable(FFrame) < 0) return TVX_ENCODE_CODEC_FAILED;
  const uint8_t* source[4] = {static_cast<const uint8_t*>(bits), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {static_cast<int>(stride), 0, 0, 0};
  sws_scale(FScaler, source, sourceStride, 0, FHeight, FFrame->data, FFrame->linesize);
  if (FWidth != FFrame->width || FHeight != FFrame->height) ReplicateEdges(*FFrame, FWidth, FHeight);
  FFrame->pts = FNextPts++;
  if (avcodec_send_frame(FContext, FFrame) < 0) return TVX_ENCODE_CODEC_FAILED;
  // Drains every packet the send produced; EAGAIN here means the encoder wants more input, not an
  // error.
  for (;;) {
    const int result = avcodec_receive_packet(FContext, FPacket);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
    if (result < 0) return TVX_ENCODE_CODEC_FAILED;
    CollectPacket(*FPacket);
    av_packet_unref(FPacket);
  }
  if (FCoded.size() > static_cast<size_t>(INT32_MAX)) return TVX_ENCODE_CODEC_FAILED;
  *len = static_cast<int32_t>(FCoded.size());
  return TVX_ENCODE_OK;
}

// The coded bytes are not consumed, so they can be fetched again until the next EncodeData; when
// nothing was coded, output may be null and the type is NONE.
bool TAVVideoEncoder::GetEncodedData(void* output, int32_t len, int32_t* pictureType) const {
  if (FContext == nullptr || pictureType == nullptr || len < 0 || static_cast<size_t>(len) < FCoded.size())
    return false;
  if (!FCoded.empty()) {
    if (output == nullptr) return false;
    std::memcpy(output, FCoded.data(), FCoded.size());
  }
  *pictureType = FCodedType;
  return true;
}

// Any failure leaves FContext null, so Ready is false and CreateDecoder discards the object; the
// destructor frees whatever was allocated.
TAVVideoDecoder::TAVVideoDecoder(TAVCodecKind kind) {
  QuietLibraries();
  const AVCodec* codec = avcodec_find_decoder(CodecId(kind));
  if (codec == nullptr) return;
  FContext = avcodec_alloc_context3(codec);
  FFrame = av_frame_alloc();
  FPacket = av_packet_alloc();
  if (FContext == nullptr || FFrame == nullptr || FPacket == nullptr) {
    avcodec_free_context(&FContext);
    return;
  }
  // One coded picture in, its picture out: no frame threading, no reordering delay.
  FContext->thread_count = 1;
  FContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(FContext, codec, nullptr) < 0) avcodec_free_context(&FContext);
}

TAVVideoDecoder::~TAVVideoDecoder() {
  sws_freeContext(FScaler);
  av_packet_free(&FPacket);
  av_frame_free(&FFrame);
  avcodec_free_context(&FContext);
}

// A call with len 0 sends nothing and only retries delivery of a held picture.
int32_t TAVVideoDecoder::DecodeData(const void* data, int32_t len, void* output, int32_t outputLen,
                                    int32_t* pictureType) {
  if (FContext == nullptr || len < 0 || pictureType == nullptr || (len > 0 && data == nullptr))
    return TVX_DECODE_BAD_ARGUMENT;
  *pictureType = TVX_PICTURE_TYPE_NONE;
  if (len > 0) {
    av_packet_unref(FPacket);
    if (av_new_packet(FPacket, len) < 0) return TVX_DECODE_FAILED;
    std::memcpy(FPacket->data, data, static_cast<size_t>(len));
    const int sent = avcodec_send_packet(FContext, FPacket);
    av_packet_unref(FPacket);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return TVX_DECODE_FAILED;
    // One frame is taken per call; any further frames stay in the decoder for later calls.
    const int received = avcodec_receive_frame(FContext, FFrame);
    if (received == 0) {
      // A frame outside 1..MaxPictureSide on either side is dropped and reported as a failure.
      if (FFrame->width < 1 || FFrame->height < 1 || FFrame->width > MaxPictureSide ||
          FFrame->height > MaxPictureSide) {
        av_frame_unref(FFrame);
        FHolding = false;
        return TVX_DECODE_FAILED;
      }
      FHolding = true;
      FWidth = FFrame->width;
      FHeight = FFrame->height;
    } else if (received != AVERROR(EAGAIN)) {
      return TVX_DECODE_FAILED;
    }
  }
  if (!FHolding) return TVX_DECODE_NEED_MORE_DATA;
  return DeliverHeld(output, outputLen, pictureType);
}

int32_t TAVVideoDecoder::DeliverHeld(void* output, int32_t outputLen, int32_t* pictureType) {
  const int64_t stride = TVXPictureStride(FWidth);
  // NEED_BUFFER keeps the frame held: 640 x 480 needs 1920 * 480 = 921600 bytes.
  if (output == nullptr || outputLen < stride * FHeight) return TVX_DECODE_NEED_BUFFER;
  FScaler = sws_getCachedContext(FScaler, FWidth, FHeight, static_cast<AVPixelFormat>(FFrame->format), FWidth,
                                 FHeight, AV_PIX_FMT_BGR24, ScalerFlags, nullptr, nullptr, nullptr);
  if (FScaler == nullptr) return TVX_DECODE_FAILED;
  uint8_t* target[4] = {static_cast<uint8_t*>(output), nullptr, nullptr, nullptr};
  const int targetStride[4] = {static_cast<int>(stride), 0, 0, 0};
  sws_scale(FScaler, FFrame->data, FFrame->linesize, 0, FHeight, target, targetStride);
  *pictureType = ToPictureType(FFrame->pict_type);
  av_frame_unref(FFrame);
  FHolding = false;
  return TVX_DECODE_PICTURE;
}

bool TAVVideoDecoder::GetVideoParameters(int32_t* width, int32_t* height) const {
  if (width == nullptr || height == nullptr || FWidth == 0) return false;
  *width = FWidth;
  *height = FHeight;
  return true;
}

bool TAVVideoDecoder::ChangeDecodingSpeed(int32_t speed) {
  if (FContext == nullptr) return false;
  switch (speed) {
    case 0: FContext->skip_frame = AVDISCARD_DEFAULT; return true;
    case 1: FContext->skip_frame = AVDISCARD_NONREF; return true;
    case 2: FContext->skip_frame = AVDISCARD_NONKEY; return true;
    default: return false;
  }
}

}  // namespace roamlens::codecs
