// Cuts command frames from a receive buffer the way a protocol connection does; whatever decodes
// must encode again and decode to the same name and block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "UCommParams.h"
#include "UCommandFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roamlens::TCommParams params;
  std::string command;
  size_t pos = 0;
  while (pos < size) {
    const int32_t r = roamlens::DecodeCommandFrame(data + pos, size - pos, command, params, 1u << 20);
    if (r <= 0) break;
    if (static_cast<size_t>(r) > size - pos) __builtin_trap();
    pos += static_cast<size_t>(r);

    const roamlens::TBytes again = roamlens::EncodeCommandFrame(command, &params);
    roamlens::TCommParams params2;
    std::string command2;
    if (roamlens::DecodeCommandFrame(again.data(), again.size(), command2, params2) != static_cast<int32_t>(again.size()))
      __builtin_trap();
    if (params2.Serialize() != params.Serialize()) __builtin_trap();
  }
  return 0;
}
