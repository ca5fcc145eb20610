#include "UJPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace roamlens {

namespace {

// libjpeg reports fatal errors through a callback that must not return: it jumps back to Compress.
struct TJumpErrors {
  jpeg_error_mgr Public;
  std::jmp_buf Return;
};

[[noreturn]] void JumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJumpErrors*>(info->err)->Return, 1); }

void IgnoreMessage(j_common_ptr) {}

// libjpeg only warns about corrupt or missing data and goes on with invented pixels; a picture
// from a peer that is damaged is refused instead. Stray bytes between segments are skipped without
// harm to the pixels (some cameras pad their files), so that warning stays a warning.
void JumpOnCorruptData(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      std::longjmp(reinterpret_cast<TJumpErrors*>(info->err)->Return, 1);
    default:
      info->err->num_warnings++;
  }
}

// Everything between setjmp and a possible longjmp uses only trivially destructible locals; the
// output memory belongs to libjpeg until it is copied out.
bool CompressRows(jpeg_compress_struct& info, TJumpErrors& errors, const TFastDIB& picture, int32_t quality,
                  bool bestSpeed, unsigned char** output, unsigned long* size, std::vector<uint8_t>& row) {
  if (setjmp(errors.Return) != 0) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, output, size);
  info.image_width = static_cast<JDIMENSION>(picture.Width());
  info.image_height = static_cast<JDIMENSION>(picture.AbsHeight());
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (bestSpeed) info.dct_method = JDCT_IFAST;
  jpeg_start_compress(&info, TRUE);
  const int32_t bpp = picture.BytesPerPixel();
  while (info.next_scanline < info.image_height) {
    const uint8_t* source = picture.Scanline(static_cast<int32_t>(info.next_scanline));
    for (int32_t x = 0; x < picture.Width(); ++x) {
      row[static_cast<size_t>(x) * 3] = source[static_cast<size_t>(x) * bpp];
      row[static_cast<size_t>(x) * 3 + 1] = source[static_cast<size_t>(x) * bpp + 1];
      row[static_cast<size_t>(x) * 3 + 2] = source[static_cast<size_t>(x) * bpp + 2];
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

// As CompressRows: only trivially destructible locals between setjmp and a possible longjmp; the
// picture is sized only after the header passed the dimension check.
bool DecompressRows(jpeg_decompress_struct& info, TJumpErrors& errors, const uint8_t* data, size_t size,
                    int32_t maxDimension, TFastDIB& picture) {
  if (setjmp(errors.Return) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > static_cast<JDIMENSION>(maxDimension) ||
      info.image_height > static_cast<JDIMENSION>(maxDimension))
    return false;
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) return false;
  picture.SetSize(static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height), 24);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.Scanline(static_cast<int32_t>(info.output_scanline));
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool TJPEGImage::Decompress(const uint8_t* Data, size_t Size, TFastDIB& Picture, int32_t MaxDimension) const {
  if (Data == nullptr || Size == 0 || MaxDimension <= 0) return false;
  MaxDimension = std::min({MaxDimension, TFastDIB::MaxDimension, static_cast<int32_t>(JPEG_MAX_DIMENSION)});
  jpeg_decompress_struct info{};
  TJumpErrors errors{};
  info.err = jpeg_std_error(&errors.Public);
  errors.Public.error_exit = JumpOnError;
  errors.Public.emit_message = JumpOnCorruptData;
  errors.Public.output_message = IgnoreMessage;
  TFastDIB decoded;
  bool done = false;
  try {
    done = DecompressRows(info, errors, Data, Size, MaxDimension, decoded);
  } catch (const std::exception&) {
    done = false;
  }
  jpeg_destroy_decompress(&info);
  if (!done) return false;
  Picture = std::move(decoded);
  return true;
}

bool TJPEGImage::Compress(const TFastDIB& Picture, TBytes& Output) const {
  Output.clear();
  if (Picture.Empty() || Picture.Width() > JPEG_MAX_DIMENSION || Picture.AbsHeight() > JPEG_MAX_DIMENSION)
    return false;
  jpeg_compress_struct info{};
  TJumpErrors errors{};
  info.err = jpeg_std_error(&errors.Public);
  errors.Public.error_exit = JumpOnError;
  errors.Public.output_message = IgnoreMessage;
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(static_cast<size_t>(Picture.Width()) * 3);
  const bool done = CompressRows(info, errors, Picture, std::clamp(CompressionQuality, 1, 100), BestSpeed, &memory,
                                 &size, row);
  jpeg_destroy_compress(&info);
  if (done && memory != nullptr) Output.assign(memory, memory + size);
  std::free(memory);
  return done && !Output.empty();
}

}  // namespace roamlens
