#pragma once
// The device side of the stream protocol's inbound direction: turns the bytes the service sends to a
// device (login results and PCM audio) into events. It owns no socket and no buffer.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace roamlens {

// Parses result packets and outbound audio packets; packets of other types are skipped whole.
class TDeviceStreamReader {
public:
  std::function<void(uint8_t Command, uint8_t ResultCode)> OnResult;
  // Data is valid only while the event runs.
  std::function<void(uint16_t Format, const uint8_t* Data, size_t Len)> OnAudio;

  // Handles every whole packet the bytes hold. Returns the bytes consumed (0 while no whole packet is
  // there yet) or -1 when the bytes are not this protocol; events of earlier packets stay raised.
  int64_t InputData(const void* Data, size_t Len);

private:
  // Bytes used by the packet at Data, 0 when incomplete, -1 when malformed.
  int64_t ParsePacket(const uint8_t* Data, size_t Available);
};

}  // namespace roamlens
