#include "UJPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace roamlens {

namespace {

// libjpeg reports fatal errors through a callback that must not return: it jumps back to Compress.
struct TJumpErrors {
  jpeg_error_mgr Public;
  std::jmp_buf Return;
};

[[noreturn]] void JumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJumpErrors*>(info->err)->Return, 1); }

void IgnoreMessage(j_common_ptr) {}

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

}  // namespace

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
