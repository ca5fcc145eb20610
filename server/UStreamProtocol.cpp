/*
 * Frames and unframes the binary stream protocol between the devices and the service. Each packet
 * starts with a big-endian magic, a big-endian total length, a version byte and a type byte, and
 * media and auth payloads begin with a length-prefixed device name field. InputData splits a run
 * of bytes into whole packets and passes each, by type, to a parser that raises OnAuth,
 * OnMediaFrame or OnMessage. The send and build functions produce packets in the same layout and
 * either hand them to OnSendData or return them. ParseDevicePosition reads a JSON position text
 * with a bounded SAX reader.
 */
#include "UStreamProtocol.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "UText.h"

namespace roamlens {

namespace {

// Most significant byte first: 00 00 01 2C reads as 300.
uint32_t ReadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Fills bytes 0 to 9: the magic, the total length, the version and the type.
void PutHeader(uint8_t* p, uint32_t totalLength, uint8_t packetType) {
  PutBE32(p, StreamPacketMagic);
  PutBE32(p + 4, totalLength);
  p[8] = StreamPacketVersion;
  p[9] = packetType;
}

// Writes the length byte and the zero-padded 32-byte name field.
void PutDeviceName(uint8_t* p, std::string_view utf8Name) {
  const AnsiString ansi = Utf8ToAnsi(utf8Name);
  // A name longer than StreamDeviceNameSize bytes after conversion is cut there.
  const size_t n = std::min(ansi.bytes.size(), StreamDeviceNameSize);
  p[0] = static_cast<uint8_t>(n);
  // Zeroing first pads the unused tail of the field.
  std::memset(p + 1, 0, StreamDeviceNameSize);
  std::memcpy(p + 1, ansi.bytes.data(), n);
}

// The name of a length-prefixed name field, or false when the length is out of range.
bool ReadDeviceName(const uint8_t* p, std::string& name) {
  const uint8_t n = p[0];
  // A length byte greater than the field size would read past the field, so it is refused.
  if (n > StreamDeviceNameSize) return false;
  name = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
  return true;
}

constexpr const char* PositionLatitude = "lat";
constexpr const char* PositionLongitude = "long";

// Reads a device's position text without building a document: only the top level's "lat" and
// "long" members are kept, as the texts their values stand for. Nesting is counted and the parse
// stops past StreamPositionLimits::MaxDepth, so hostile input costs neither stack nor
// memory beyond the text itself.
class TPositionReader : public nlohmann::json_sax<nlohmann::json> {
public:
  std::string Latitude;
  std::string Longitude;

  bool null() override { return Value(std::string()); }
  bool boolean(bool) override { return Value(std::string()); }
  // Numbers are kept as their JSON spelling, such as "12.5"; string values are kept as given, so
  // "lat":"12.5" reads the same.
  bool number_integer(number_integer_t v) override { return Value(nlohmann::json(v).dump()); }
  bool number_unsigned(number_unsigned_t v) override { return Value(nlohmann::json(v).dump()); }
  bool number_float(number_float_t v, const string_t&) override { return Value(nlohmann::json(v).dump()); }
  bool string(string_t& v) override { return Value(v); }
  bool binary(binary_t&) override { return Value(std::string()); }
  bool start_object(std::size_t) override { return Enter(); }
  bool end_object() override { return Leave(); }
  // Only an object is a position: a text that starts otherwise is refused at once.
  bool start_array(std::size_t) override { return FDepth > 0 && Enter(); }
  bool end_array() override { return Leave(); }
  bool key(string_t& k) override {
    // Keys at any depth retarget FMember, but Value and Enter act on it only at depth 1, so
    // {"a":{"lat":5}} leaves Latitude empty. A repeated top-level key keeps its last value.
    FMember = k == PositionLatitude ? &Latitude : k == PositionLongitude ? &Longitude : nullptr;
    return true;
  }
  // Any syntax error makes sax_parse return false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  int FDepth = 0;
  // The top-level member whose value comes next; null for any other member.
  std::string* FMember = nullptr;

  // A value; at the top level of the object it is a member's. Arrays, objects, Booleans and null
  // stand for the empty text (so 0) and are never printed.
  bool Value(std::string text) {
    // A scalar with no enclosing object, such as a bare 5, is refused.
    if (FDepth == 0) return false;
    if (FDepth == 1 && FMember != nullptr) *FMember = std::move(text);
    return true;
  }
  bool Enter() {
    // A member whose value is an object or an array ends up empty, and any earlier value it had is
    // dropped.
    if (FDepth == 1 && FMember != nullptr) FMember->clear();
    // The top-level object counts as depth 1; the parse stops once the depth would exceed
    // MaxDepth.
    return ++FDepth <= StreamPositionLimits::MaxDepth;
  }
  bool Leave() {
    --FDepth;
    // Back at the top level, no member is pending until the next key.
    if (FDepth == 1) FMember = nullptr;
    return true;
  }
};

}  // namespace

bool ParseDevicePosition(const std::string& text, TLatLngValues& position) {
  // The length is checked before any parsing work is done.
  if (text.size() > StreamPositionLimits::MaxText) return false;
  TPositionReader reader;
  if (!nlohmann::json::sax_parse(text, &reader)) return false;
  // The position is reset only after a successful parse, so a refused text leaves it as it was.
  position = TLatLngValues();
  position.Lat.FromString(reader.Latitude);
  position.Lng.FromString(reader.Longitude);
  return true;
}

bool TStreamProtocol::PeekPacket(const void* data, size_t len, uint8_t& packetType, std::string& mediaDeviceName) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  mediaDeviceName.clear();
  // Only inspects and consumes nothing. For a non-media packet the name stays empty, and true says
  // only that the header is valid.
  if (bytes == nullptr || len < StreamPacketHeaderSize) return false;
  if (ReadBE32(bytes) != StreamPacketMagic || bytes[8] != StreamPacketVersion) return false;
  packetType = bytes[9];
  if (packetType != sptMedia) return true;
  // A media packet must hold the whole name field before the name is read.
  if (len < StreamPacketHeaderSize + 1 + StreamDeviceNameSize) return false;
  return ReadDeviceName(bytes + StreamPacketHeaderSize, mediaDeviceName);
}

TVideoFrameType TStreamProtocol::VideoFormatToFrameType(uint16_t format) {
  switch (format) {
    case StreamFormats::VideoJPEG: return VideoFrameTypes::JPEG;
    case StreamFormats::VideoH264I: return VideoFrameTypes::H264I;
    case StreamFormats::VideoH264P: return VideoFrameTypes::H264P;
    case StreamFormats::VideoH264B: return VideoFrameTypes::H264B;
    default: return VideoFrameTypes::None;
  }
}

TAudioFrameType TStreamProtocol::AudioFormatToFrameType(uint16_t format) {
  return format == StreamFormats::AudioAAC ? AudioFrameTypes::AAC : 0;
}

int32_t TStreamProtocol::InputData(const void* data, int32_t len) {
  // Returns the number of bytes taken, leaving out a trailing partial packet: with 100 bytes
  // holding a 60-byte packet and the start of another, the result is 60.
  if (data == nullptr || len <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto total = static_cast<size_t>(len);
  size_t consumed = 0;
  while (consumed < total) {
    const int32_t r = ParsePacket(bytes + consumed, total - consumed);
    // Returns -1 at the first bad packet, even though the callbacks for earlier packets have
    // already run.
    if (r < 0) return -1;
    if (r == 0) break;
    consumed += static_cast<size_t>(r);
  }
  return static_cast<int32_t>(consumed);
}

int32_t TStreamProtocol::ParsePacket(const uint8_t* data, size_t available) {
  if (available < StreamPacketHeaderSize) return 0;
  const uint32_t magic = ReadBE32(data);
  const uint32_t totalLength = ReadBE32(data + 4);
  const uint8_t version = data[8];
  const uint8_t packetType = data[9];
  if (magic != StreamPacketMagic || version != StreamPacketVersion) return -1;
  // A length that does not even cover the header could never advance the stream.
  if (totalLength < StreamPacketHeaderSize || totalLength > MaxStreamPacketLength) return -1;
  // The packet is not complete yet: 0 tells InputData to stop and wait for more bytes.
  if (totalLength > available) return 0;

  const uint8_t* payload = data + StreamPacketHeaderSize;
  const size_t size = totalLength - StreamPacketHeaderSize;
  bool ok = true;
  switch (packetType) {
    case sptMedia: ok = ParseMediaPacket(payload, size); break;
    case sptAuth: ok = ParseAuthPacket(payload, size); break;
    case sptText: ok = ParseTextPacket(payload, size); break;
    default: break;  // unknown packets are skipped whole
  }
  return ok ? static_cast<int32_t>(totalLength) : -1;
}

bool TStreamProtocol::ParseMediaPacket(const uint8_t* payload, size_t size) {
  if (size < StreamMediaHeaderSize) return false;
  // These fields follow the 1 + StreamDeviceNameSize name field: the media type at 33, the format
  // at 34 and 35, and the data length at 36 to 39.
  const uint8_t mediaType = payload[33];
  const uint16_t format = ReadBE16(payload + 34);
  const uint32_t dataLen = ReadBE32(payload + 36);
  // size is at least the header here, so the subtraction cannot wrap; bytes after dataLen within
  // the packet are ignored.
  if (size - StreamMediaHeaderSize < dataLen) return false;
  std::string deviceName;
  if (!ReadDeviceName(payload, deviceName)) return false;

  TMediaFrame frame;
  // Data points into the buffer passed to InputData, not a copy, and the timestamp is the arrival
  // time.
  frame.Data = payload + StreamMediaHeaderSize;
  frame.Len = static_cast<int32_t>(dataLen);
  frame.Timestamp = TDateTime::Now();
  if (mediaType == smtVideo) {
    frame.MediaKind = TMediaKind::mkVideo;
    frame.RawFrameType = VideoFormatToFrameType(format);
  } else if (mediaType == smtAudio) {
    frame.MediaKind = TMediaKind::mkAudio;
    frame.RawFrameType = AudioFormatToFrameType(format);
  } else {
    // A media type other than video or audio fails the whole stream.
    return false;
  }

  // A media packet that comes before any auth packet raises OnAuth once, with the packet's device
  // name and an empty hash.
  if (!FAuthenticated) DoAuth(deviceName, std::string());
  if (OnMediaFrame) OnMediaFrame(*this, deviceName, frame);
  return true;
}

bool TStreamProtocol::ParseAuthPacket(const uint8_t* payload, size_t size) {
  if (size < StreamAuthPacketSize) return false;
  std::string deviceName;
  if (!ReadDeviceName(payload, deviceName)) return false;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hash;
  hash.reserve(StreamPasswordSize * 2);
  for (size_t i = 0; i < StreamPasswordSize; ++i) {
    // The digest follows the name field, and each byte becomes two upper-case hex characters: 0xA7
    // gives "A7".
    const uint8_t b = payload[1 + StreamDeviceNameSize + i];
    hash.push_back(kHex[b >> 4]);
    hash.push_back(kHex[b & 0x0F]);
  }
  DoAuth(deviceName, hash);
  return true;
}

bool TStreamProtocol::ParseTextPacket(const uint8_t* payload, size_t size) {
  // An empty text packet raises no message but still succeeds.
  if (size > 0) DoMessage(AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(payload), size)));
  return true;
}

void TStreamProtocol::DoAuth(const std::string& deviceName, const std::string& hash) {
  // Set before OnAuth runs, whatever OnAuth decides; each later auth packet still calls OnAuth
  // again.
  FAuthenticated = true;
  if (OnAuth) OnAuth(*this, deviceName, hash);
}

void TStreamProtocol::DoMessage(const std::string& text) {
  if (OnMessage) OnMessage(*this, text);
}

void TStreamProtocol::DoSendData(const TBytes& data) {
  // Without an OnSendData handler the packet is dropped.
  if (OnSendData) OnSendData(*this, data.data(), static_cast<int32_t>(data.size()));
}

void TStreamProtocol::SendResultMsg(uint8_t command, uint8_t resultCode) {
  // The header plus two bytes: the command at offset 10 and the result code at 11.
  TBytes packet(StreamPacketHeaderSize + 2);
  PutHeader(packet.data(), static_cast<uint32_t>(packet.size()), sptResult);
  packet[10] = command;
  packet[11] = resultCode;
  DoSendData(packet);
}

void TStreamProtocol::SendAudio(const void* data, int32_t len, uint16_t format) {
  const size_t dataLen = len > 0 ? static_cast<size_t>(len) : 0;
  TBytes packet(StreamPacketHeaderSize + StreamMediaHeaderSize + dataLen);
  // The length field covers the two headers only; the receiver takes the data length from DataLen.
  PutHeader(packet.data(), StreamPacketHeaderSize + StreamMediaHeaderSize, sptMedia);
  uint8_t* media = packet.data() + StreamPacketHeaderSize;
  media[33] = smtAudio;
  PutBE16(media + 34, format);
  PutBE32(media + 36, static_cast<uint32_t>(dataLen));
  // The name field is not written, and nothing is copied when len is zero or negative.
  if (dataLen > 0) std::memcpy(media + StreamMediaHeaderSize, data, dataLen);
  DoSendData(packet);
}

TBytes BuildStreamAuthPacket(std::string_view deviceName, const uint8_t (&passwordDigest)[StreamPasswordSize]) {
  TBytes packet(StreamPacketHeaderSize + StreamAuthPacketSize);
  // The length covers the whole packet, header included.
  PutHeader(packet.data(), static_cast<uint32_t>(packet.size()), sptAuth);
  PutDeviceName(packet.data() + StreamPacketHeaderSize, deviceName);
  std::memcpy(packet.data() + StreamPacketHeaderSize + 1 + StreamDeviceNameSize, passwordDigest, StreamPasswordSize);
  return packet;
}

TBytes BuildStreamMediaPacket(std::string_view deviceName, uint8_t mediaType, uint16_t format, const void* data, size_t len) {
  TBytes packet(StreamPacketHeaderSize + StreamMediaHeaderSize + len);
  // Unlike in SendAudio, the length field here includes the data.
  PutHeader(packet.data(), static_cast<uint32_t>(packet.size()), sptMedia);
  uint8_t* media = packet.data() + StreamPacketHeaderSize;
  PutDeviceName(media, deviceName);
  media[33] = mediaType;
  PutBE16(media + 34, format);
  PutBE32(media + 36, static_cast<uint32_t>(len));
  if (len > 0) std::memcpy(media + StreamMediaHeaderSize, data, len);
  return packet;
}

TBytes BuildStreamTextPacket(std::string_view text) {
  const AnsiString ansi = Utf8ToAnsi(text);
  // No terminator is added: the receiver takes the text length from the packet length.
  TBytes packet(StreamPacketHeaderSize + ansi.bytes.size());
  PutHeader(packet.data(), static_cast<uint32_t>(packet.size()), sptText);
  std::memcpy(packet.data() + StreamPacketHeaderSize, ansi.bytes.data(), ansi.bytes.size());
  return packet;
}

}  // namespace roamlens
