/*
 * Turns frame types into MIME texts: video types by a linear search of a fixed table, and audio
 * types by the compression code that AudioFrameTypeToCompression returns for them. G.726 names are
 * picked by packing order and by the shared byte-order option.
 */
#include "UHTTPMediaMime.h"

namespace roamlens {

// Read with relaxed ordering in GetAudioFrameMimeType, where it only selects which of the two
// G.726 name tables is used.
std::atomic<bool> ReinterpretMIMEAsBigEndian{true};

namespace {

struct TMimeEntry {
  uint16_t FrameType;
  const char* Text;
};

// Several frame types may share one text, and a type absent from the table falls back to
// application/octet-stream.
constexpr TMimeEntry VideoMimeTypes[] = {
    {VideoFrameTypes::JPEG, "jpeg"},
    {VideoFrameTypes::JPEGVariant2, "jpeg"},
    {VideoFrameTypes::JPEGVariant3, "jpeg"},
    {VideoFrameTypes::JPEG2000, "jpeg-2000"},
    {VideoFrameTypes::MPEG4InitI, "mpeg-4/I-Frame"},
    {VideoFrameTypes::MPEG4I, "mpeg-4/I-Frame"},
    {VideoFrameTypes::MPEG4P, "mpeg-4/P-Frame"},
    {VideoFrameTypes::MPEG4B, "mpeg-4/B-Frame"},
    {VideoFrameTypes::H263I, "h.263/I-Frame"},
    {VideoFrameTypes::H263P, "h.263/P-Frame"},
    {VideoFrameTypes::H263PB, "h.263/PB-Frame"},
    {VideoFrameTypes::H263B, "h.263/B-Frame"},
    {VideoFrameTypes::H263EI, "h.263/EI-Frame"},
    {VideoFrameTypes::H263EP, "h.263/EP-Frame"},
    {VideoFrameTypes::H264I, "h.264/I-Frame"},
    {VideoFrameTypes::H264P, "h.264/P-Frame"},
    {VideoFrameTypes::H264B, "h.264/B-Frame"},
    {VideoFrameTypes::H265I, "h.265/I-Frame"},
    {VideoFrameTypes::H265P, "h.265/P-Frame"},
    {VideoFrameTypes::H265B, "h.265/B-Frame"},
    {VideoFrameTypes::MxPEGKey, "mxpeg/jpeg"},
    {VideoFrameTypes::MxPEGDelta, "mxpeg"},
};

// G.726 at 16, 24, 32 and 40 kbit/s, indexed from the first frame type of each packing order.
constexpr const char* G726BigEndianNames[] = {"audio/G726-16", "audio/G726-24", "audio/G726-32", "audio/G726-40"};
// Kept in the same rate order as the big-endian names, so one offset from the first frame type of
// a packing order indexes either table.
constexpr const char* G726AAL2Names[] = {"audio/AAL2-G726-16", "audio/AAL2-G726-24", "audio/AAL2-G726-32",
                                         "audio/AAL2-G726-40"};

}  // namespace

std::string TMediaMIME::GetVideoFrameMimeType(TVideoFrameType FrameType) {
  for (const TMimeEntry& e : VideoMimeTypes) {
    if (e.FrameType == FrameType) return e.Text;
  }
  return MimeOctetStream;
}

std::string TMediaMIME::GetAudioFrameMimeType(TAudioFrameType FrameType) {
  switch (AudioFrameTypeToCompression(FrameType)) {
    case 1:
      return "audio/L24";
    case 2:
      return "audio/basic";
    case 5:
      // Types at or above G726_16_BE use the big-endian names, and the offset picks the rate:
      // G726_16_BE + 2 gives "audio/G726-32".
      if (FrameType >= AudioFrameTypes::G726_16_BE) return G726BigEndianNames[FrameType - AudioFrameTypes::G726_16_BE];
      // AAL2-packed types get the big-endian names while the option is true and the AAL2 names
      // otherwise; both are indexed from G726_16_AAL2.
      return ReinterpretMIMEAsBigEndian.load(std::memory_order_relaxed)
                 ? G726BigEndianNames[FrameType - AudioFrameTypes::G726_16_AAL2]
                 : G726AAL2Names[FrameType - AudioFrameTypes::G726_16_AAL2];
    case 9:
      // Only AACOwn gets its own subtype; every other frame type of this compression is plain
      // audio/aac.
      return FrameType == AudioFrameTypes::AACOwn ? "audio/aac-tvx" : "audio/aac";
    default:
      return MimeOctetStream;
  }
}

}  // namespace roamlens
