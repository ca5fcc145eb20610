/*
 * Splits the bytes the service sends into stream packets. It calls OnResult for each result packet
 * and OnAudio for each audio media packet, and skips other packet types whole. InputData returns
 * how many bytes formed complete packets, so the caller keeps the rest and passes it in again
 * after the next read.
 */
#include "UDeviceStreamReader.h"

#include "UStreamProtocol.h"

namespace roamlens {

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

constexpr size_t ResultPacketSize = StreamPacketHeaderSize + 2;
constexpr size_t AudioHeadersSize = StreamPacketHeaderSize + StreamMediaHeaderSize;

}  // namespace

// Returns -1 as soon as a packet is malformed, even after callbacks for earlier packets in the
// same call have already run.
int64_t TDeviceStreamReader::InputData(const void* Data, size_t Len) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  size_t consumed = 0;
  while (consumed < Len) {
    const int64_t used = ParsePacket(bytes + consumed, Len - consumed);
    if (used < 0) return -1;
    if (used == 0) break;
    consumed += static_cast<size_t>(used);
  }
  return static_cast<int64_t>(consumed);
}

int64_t TDeviceStreamReader::ParsePacket(const uint8_t* Data, size_t Available) {
  if (Available < StreamPacketHeaderSize) return 0;
  // 0 asks for more bytes; -1 means the bytes cannot be a packet, and the caller then ends the
  // connection.
  if (ReadBE32(Data) != StreamPacketMagic || Data[8] != StreamPacketVersion) return -1;
  const uint32_t total = ReadBE32(Data + 4);
  if (total < StreamPacketHeaderSize || total > MaxStreamPacketLength) return -1;
  const uint8_t type = Data[9];

  if (type == sptResult) {
    if (total < ResultPacketSize) return -1;
    if (Available < total) return 0;
    if (OnResult) OnResult(Data[10], Data[11]);
    return total;
  }
  if (type != sptMedia) return Available < total ? 0 : static_cast<int64_t>(total);

  // The service's audio packet counts only its two headers and lets DataLen tell the rest; a packet
  // whose length covers its data is taken as well.
  if (total < AudioHeadersSize) return -1;
  if (Available < AudioHeadersSize) return 0;
  const uint8_t* media = Data + StreamPacketHeaderSize;
  const uint32_t dataLen = ReadBE32(media + 36);
  if (dataLen > MaxStreamPacketLength) return -1;
  size_t packetLen = total;
  // If total equals the two headers and DataLen is 320, the packet is the headers plus 320 bytes.
  // A larger total must cover DataLen.
  if (total == AudioHeadersSize) {
    packetLen = AudioHeadersSize + dataLen;
  } else if (dataLen > total - AudioHeadersSize) {
    return -1;
  }
  if (Available < packetLen) return 0;
  if (media[33] == smtAudio && OnAudio) OnAudio(ReadBE16(media + 34), Data + AudioHeadersSize, dataLen);
  return static_cast<int64_t>(packetLen);
}

}  // namespace roamlens
