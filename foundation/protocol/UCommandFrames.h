#pragma once
// The command frame: magic, big-endian lengths, the command name and one parameter block. The encoder
// builds a frame at its final size; the decoder works on a receive buffer, bytes in, consumed count out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "UBaseTypes.h"

namespace roamlens {

class TCommParams;

constexpr uint32_t CommandFrameMagic = 0xD151F027;
constexpr uint8_t CommandFrameVersion = 1;
constexpr size_t CommandFrameHeaderSize = 14;  // without the name and the block
// Large enough for every legitimate frame; a frame declared larger is refused at once rather than
// holding memory for a frame that never completes.
constexpr uint32_t MaxCommandFrameLength = 64u * 1024u * 1024u;

// Builds one frame. Without params the block is empty. The name is sent in the ANSI code page, cut to
// 255 bytes.
void EncodeCommandFrame(std::string_view command, TCommParams* params, TBytes& frame);
TBytes EncodeCommandFrame(std::string_view command, TCommParams* params);

// Looks at the first `len` bytes: 0 while they do not hold a whole frame, -1 when they cannot start a
// valid frame (wrong magic or version, a damaged block, a declared length above `maxFrameLength`),
// else the bytes the frame occupies, with `command` and `params` filled. `params` is emptied first,
// whatever the outcome.
int32_t DecodeCommandFrame(const void* data, size_t len, std::string& command, TCommParams& params,
                           uint32_t maxFrameLength = MaxCommandFrameLength);

}  // namespace roamlens
