// "TVX32CodecJPEG.dll": JPEG encoder and decoder over libjpeg-turbo with the entry points of
// UCodecLibraryAPI.h. libjpeg reports fatal errors through a callback that must not return; ours
// jumps back to the entry point, which answers false, so a bad picture never ends the process.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "UCodecExport.h"
#include "UCodecLibraryAPI.h"

namespace {

// Reported through GetMajorVersion, GetMinorVersion and GetBugfixVersion below.
constexpr int32_t MajorVersion = 1;
constexpr int32_t MinorVersion = 0;
constexpr int32_t BugfixVersion = 0;

// Working memory libjpeg may take for one picture (progressive pictures keep all coefficients).
constexpr long MaxWorkingMemory = 512L * 1024 * 1024;

// libjpeg error manager whose fatal-error exit jumps back into the entry point that was called.
struct TJumpErrorManager {
  // Must stay the first member: JumpOnError turns info->err, which points at this field, back into
  // the whole manager with a reinterpret_cast.
  jpeg_error_mgr Public;
  // Filled by the setjmp at the top of each function that calls libjpeg, so a fatal error returns
  // to the call in progress.
  std::jmp_buf Return;
};

// libjpeg needs error_exit never to return; the longjmp makes that function's setjmp answer 1, and
// it then aborts and fails.
[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<TJumpErrorManager*>(info->err);
  std::longjmp(manager->Return, 1);
}

// Warnings about damaged data are not printed: the caller decides what a damaged picture means.
void IgnoreMessage(j_common_ptr) {}

// jpeg_std_error fills in every default first; only the fatal exit and message output are
// replaced. It runs before jpeg_create_*, which may already fail.
void InstallErrorManager(TJumpErrorManager& manager) {
  jpeg_std_error(&manager.Public);
  manager.Public.error_exit = JumpOnError;
  manager.Public.output_message = IgnoreMessage;
}

// Destination that writes into the caller's memory and fails, rather than growing, when it is full.
struct TFixedDestination {
  // First member for the same reason as in TJumpErrorManager: FixedInit casts info->dest back to
  // the whole struct.
  jpeg_destination_mgr Public;
  JOCTET* Start;
  size_t Room;
};

// Called by jpeg_start_compress: libjpeg gets the whole caller buffer at once, so bytes are
// written straight into the output.
void FixedInit(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TFixedDestination*>(info->dest);
  dest->Public.next_output_byte = dest->Start;
  dest->Public.free_in_buffer = dest->Room;
}

// libjpeg calls this only when free_in_buffer reaches zero. Raising JERR_BUFFER_SIZE through
// error_exit jumps back into Compress, so output too big for the caller's room fails; the return
// is never reached.
boolean FixedFull(j_compress_ptr info) {
  info->err->msg_code = JERR_BUFFER_SIZE;
  info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  return FALSE;
}

// Nothing to flush, since bytes already sit in the caller's memory; Compress works out the length.
void FixedTerm(j_compress_ptr) {}

struct TJPEGEncoder {
  jpeg_compress_struct Info;
  TJumpErrorManager Errors;
  TFixedDestination Destination;
};

struct TJPEGDecoder {
  jpeg_decompress_struct Info;
  TJumpErrorManager Errors;
};

// Zero or negative sizes are refused here, before they are cast to the unsigned JDIMENSION.
bool ValidPictureSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= JPEG_MAX_DIMENSION && height <= JPEG_MAX_DIMENSION;
}

// Everything between setjmp and a possible longjmp below uses only trivially destructible locals.
bool Compress(TJPEGEncoder& encoder, const uint8_t* bits, int32_t width, int32_t height, int32_t quality,
              uint8_t* output, int32_t* len) {
  jpeg_compress_struct& info = encoder.Info;
  const int64_t stride = TVXPictureStride(width);
  // On a jump, jpeg_abort_compress puts the object back to its idle state, so the same handle can
  // encode again.
  if (setjmp(encoder.Errors.Return) != 0) {
    jpeg_abort_compress(&info);
    return false;
  }
  encoder.Destination.Start = output;
  // *len comes in as the room of output and goes out as the bytes written.
  encoder.Destination.Room = static_cast<size_t>(*len);
  info.dest = &encoder.Destination.Public;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  // libjpeg-turbo's extended colour space reads rows as blue, green, red, matching the BGR24
  // picture format.
  info.in_color_space = JCS_EXT_BGR;
  // Defaults depend on in_color_space, so the colour space is set first.
  jpeg_set_defaults(&info);
  // TRUE keeps the quantisation tables within baseline range.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are taken top to bottom at stride bytes apart; one row per call.
    JSAMPROW row = const_cast<JSAMPROW>(bits + static_cast<int64_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Length is what was used: with 100000 bytes of room and 62000 left, *len becomes 38000.
  jpeg_finish_compress(&info);
  *len = static_cast<int32_t>(encoder.Destination.Room - encoder.Destination.Public.free_in_buffer);
  return true;
}

bool ReadHeader(TJPEGDecoder& decoder, const uint8_t* data, int32_t len, int32_t* width, int32_t* height) {
  jpeg_decompress_struct& info = decoder.Info;
  if (setjmp(decoder.Errors.Return) != 0) {
    jpeg_abort_decompress(&info);
    return false;
  }
  // Reads straight from the caller's bytes, without copying.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(len));
  // TRUE makes a stream that holds only tables, with no image, an error.
  jpeg_read_header(&info, TRUE);
  *width = static_cast<int32_t>(info.image_width);
  *height = static_cast<int32_t>(info.image_height);
  // Only the header was wanted; aborting leaves the decoder ready for the next call.
  jpeg_abort_decompress(&info);
  return true;
}

bool Decompress(TJPEGDecoder& decoder, const uint8_t* data, int32_t len, uint8_t* output, int32_t outputLen,
                int32_t* width, int32_t* height) {
  jpeg_decompress_struct& info = decoder.Info;
  if (setjmp(decoder.Errors.Return) != 0) {
    jpeg_abort_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(len));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  // Computes the final output size before decoding starts, so the room check below sees the real
  // width and height.
  jpeg_calc_output_dimensions(&info);
  const int64_t stride = TVXPictureStride(static_cast<int32_t>(info.output_width));
  // Refuse before any work when the caller's room cannot take the picture.
  if (stride * static_cast<int64_t>(info.output_height) > outputLen) {
    // Leaves the decoder reusable, as after an error.
    jpeg_abort_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = output + static_cast<int64_t>(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  *width = static_cast<int32_t>(info.output_width);
  *height = static_cast<int32_t>(info.output_height);
  // A fault found only here still fails the call, although the rows, width and height are already
  // written.
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

TVX_EXPORT int32_t GetMajorVersion() { return MajorVersion; }
TVX_EXPORT int32_t GetMinorVersion() { return MinorVersion; }
TVX_EXPORT int32_t GetBugfixVersion() { return BugfixVersion; }

TVX_EXPORT void* JPEGCreateEncoder() {
  // Value-initialised, so all fields start zeroed.
  auto* encoder = new (std::nothrow) TJPEGEncoder{};
  if (encoder == nullptr) return nullptr;
  InstallErrorManager(encoder->Errors);
  // Must be set before jpeg_create_compress, which can already report a fatal error.
  encoder->Info.err = &encoder->Errors.Public;
  // Creation fails only inside jpeg_create_compress; the handle is freed and null is returned.
  if (setjmp(encoder->Errors.Return) != 0) {
    delete encoder;
    return nullptr;
  }
  jpeg_create_compress(&encoder->Info);
  encoder->Info.mem->max_memory_to_use = MaxWorkingMemory;
  // The callbacks are set once and serve every encode on this handle.
  encoder->Destination.Public.init_destination = FixedInit;
  encoder->Destination.Public.empty_output_buffer = FixedFull;
  encoder->Destination.Public.term_destination = FixedTerm;
  return encoder;
}

TVX_EXPORT void JPEGFreeEncoder(void* handle) {
  auto* encoder = static_cast<TJPEGEncoder*>(handle);
  // A null handle is ignored.
  if (encoder == nullptr) return;
  jpeg_destroy_compress(&encoder->Info);
  delete encoder;
}

TVX_EXPORT int32_t JPEGEncode(void* handle, const void* bits, int32_t width, int32_t height, int32_t format,
                              int32_t quality, void* output, int32_t* len) {
  auto* encoder = static_cast<TJPEGEncoder*>(handle);
  // A zero or negative room is refused, since Compress casts it to size_t.
  if (encoder == nullptr || bits == nullptr || output == nullptr || len == nullptr || *len <= 0) return 0;
  if (format != TVX_PICTURE_BGR24_DIB || !ValidPictureSize(width, height)) return 0;
  // Out-of-range quality is clamped: 0 becomes 1 and 150 becomes 100.
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  return Compress(*encoder, static_cast<const uint8_t*>(bits), width, height, quality,
                  static_cast<uint8_t*>(output), len)
             ? 1
             : 0;
}

TVX_EXPORT void* JPEGCreateDecoder() {
  auto* decoder = new (std::nothrow) TJPEGDecoder{};
  if (decoder == nullptr) return nullptr;
  InstallErrorManager(decoder->Errors);
  // As for the encoder, err is set before jpeg_create_decompress.
  decoder->Info.err = &decoder->Errors.Public;
  if (setjmp(decoder->Errors.Return) != 0) {
    delete decoder;
    return nullptr;
  }
  jpeg_create_decompress(&decoder->Info);
  decoder->Info.mem->max_memory_to_use = MaxWorkingMemory;
  return decoder;
}

TVX_EXPORT void JPEGFreeDecoder(void* handle) {
  auto* decoder = static_cast<TJPEGDecoder*>(handle);
  if (decoder == nullptr) return;
  jpeg_destroy_decompress(&decoder->Info);
  delete decoder;
}

// Gives width and height from the header alone, without decoding pixels.
TVX_EXPORT int32_t JPEGRead(void* handle, const void* data, int32_t len, int32_t* width, int32_t* height) {
  auto* decoder = static_cast<TJPEGDecoder*>(handle);
  if (decoder == nullptr || data == nullptr || len <= 0 || width == nullptr || height == nullptr) return 0;
  return ReadHeader(*decoder, static_cast<const uint8_t*>(data), len, width, height) ? 1 : 0;
}

TVX_EXPORT int32_t JPEGDecode(void* handle, const void* data, int32_t len, void* output, int32_t outputLen,
                              int32_t format, int32_t* width, int32_t* height) {
  auto* decoder = static_cast<TJPEGDecoder*>(handle);
  // Only BGR24 is decoded.
  if (decoder == nullptr || data == nullptr || len <= 0 || output == nullptr || outputLen <= 0 || width == nullptr ||
      height == nullptr || format != TVX_PICTURE_BGR24_DIB)
    return 0;
  return Decompress(*decoder, static_cast<const uint8_t*>(data), len, static_cast<uint8_t*>(output), outputLen,
                    width, height)
             ? 1
             : 0;
}
