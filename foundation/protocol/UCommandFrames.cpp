/*
 * Builds and parses command frames: bytes 0–3 hold the magic, 4–7 the length of everything after
 * byte 7, byte 8 the version and byte 9 the name length n, followed by the name, a 4-byte block
 * length p and the block. The decoder checks each field as soon as its bytes are present,
 * returning 0 to wait for more and -1 to reject.
 */
#include "UCommandFrames.h"

#include <cstring>

#include "UCommParams.h"
#include "UText.h"

namespace roamlens {

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

void EncodeCommandFrame(std::string_view command, TCommParams* params, TBytes& frame) {
  AnsiString name = Utf8ToAnsi(command);
  // Byte 9 holds the length, so a name over 255 bytes is cut.
  if (name.bytes.size() > 255) name.bytes.resize(255);
  const size_t n = name.bytes.size();
  const TBytes* block = params ? &params->Serialize() : nullptr;
  const size_t p = block ? block->size() : 0;

  frame.assign(CommandFrameHeaderSize + n + p, 0);
  uint8_t* out = frame.data();
  PutBE32(out, CommandFrameMagic);
  // Example: "Ping" without params gives n 4, p 0, an 18-byte frame and 10 in this field.
  PutBE32(out + 4, static_cast<uint32_t>(frame.size() - 8));
  out[8] = CommandFrameVersion;
  out[9] = static_cast<uint8_t>(n);
  std::memcpy(out + 10, name.bytes.data(), n);
  PutBE32(out + 10 + n, static_cast<uint32_t>(p));
  if (p > 0) std::memcpy(out + 14 + n, block->data(), p);
}

TBytes EncodeCommandFrame(std::string_view command, TCommParams* params) {
  TBytes frame;
  EncodeCommandFrame(command, params, frame);
  return frame;
}

int32_t DecodeCommandFrame(const void* data, size_t len, std::string& command, TCommParams& params,
                           uint32_t maxFrameLength) {
  params.ClearParams();
  if (len < 10) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  if (ReadBE32(in) != CommandFrameMagic) return -1;
  const uint32_t declared = ReadBE32(in + 4);
  // Checked before completeness, so an oversized declaration is refused without waiting for its
  // bytes.
  if (static_cast<uint64_t>(declared) + 8 > maxFrameLength) return -1;
  if (declared > len - 8) return 0;
  if (in[8] != CommandFrameVersion) return -1;
  const size_t n = in[9];
  if (n > len - 10) return 0;
  // Room for the 4-byte block length is needed before it can be read.
  if (len - 10 - n < 4) return 0;
  const uint32_t p = ReadBE32(in + 10 + n);
  // The name and block lengths decide the frame's size; it can never exceed the cap either, and a
  // frame that would is refused before its missing bytes are waited for.
  if (CommandFrameHeaderSize + n + static_cast<uint64_t>(p) > maxFrameLength) return -1;
  if (p > len - 14 - n) return 0;
  if (p > 0 && !params.Deserialize(in + 14 + n, p)) {
    params.ClearParams();
    return -1;
  }
  command = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(in + 10), n));
  // The count comes from n and p, not from the declared length.
  return static_cast<int32_t>(CommandFrameHeaderSize + n + p);
}

}  // namespace roamlens
