#pragma once
// The device stream protocol codec of one connection: received bytes in, login/frame/text events out;
// result and audio packets built and handed to a send event. It owns no socket and no buffer.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "ULatLng.h"
#include "UTypes.h"

namespace roamlens {

constexpr uint32_t StreamPacketMagic = 0xD15130CA;
constexpr uint8_t StreamPacketVersion = 1;
constexpr size_t StreamPacketHeaderSize = 10;
constexpr size_t StreamMediaHeaderSize = 40;
constexpr size_t StreamAuthPacketSize = 49;
constexpr size_t StreamDeviceNameSize = 32;
constexpr size_t StreamPasswordSize = 16;
// No legitimate packet is larger; a header announcing more is refused at once instead of
// holding memory for a packet that never completes.
constexpr uint32_t MaxStreamPacketLength = 10 * 1024 * 1024;

enum TStreamPacketType : uint8_t { sptResult = 0, sptMedia = 1, sptAuth = 2, sptText = 3 };
enum TStreamMediaType : uint8_t { smtVideo = 1, smtAudio = 2 };

namespace StreamFormats {
constexpr uint16_t VideoJPEG = 1;
constexpr uint16_t VideoH264I = 2;
constexpr uint16_t VideoH264P = 3;
constexpr uint16_t VideoH264B = 4;
constexpr uint16_t AudioAAC = 2;
constexpr uint16_t AudioPCM8kMono16 = 3;
}  // namespace StreamFormats

namespace StreamResults {
constexpr uint8_t CommandAuth = 2;
constexpr uint8_t Accepted = 0;
constexpr uint8_t Refused = 1;
constexpr uint8_t WrongPassword = 2;
}  // namespace StreamResults

// Bounds on a device's position text: its length, and how deeply its JSON may nest.
namespace StreamPositionLimits {
constexpr size_t MaxText = 65536;
constexpr int MaxDepth = 64;
}  // namespace StreamPositionLimits

// The position of a device's JSON text: the top-level members "lat" and "long", each the text of
// its value (a string as it stands, a number as printed; any other value gives the empty text)
// read as a coordinate (text that is no number gives 0). False when the text is no JSON object, is
// longer than MaxText or nests deeper than MaxDepth.
bool ParseDevicePosition(const std::string& text, TLatLngValues& position);

class TStreamProtocol {
public:
  using TMediaFrameEvent = std::function<void(TStreamProtocol& sender, const std::string& deviceName, const TMediaFrame& frame)>;
  using TAuthEvent = std::function<void(TStreamProtocol& sender, const std::string& deviceName, const std::string& hash)>;
  using TMessageEvent = std::function<void(TStreamProtocol& sender, const std::string& text)>;
  using TSendDataEvent = std::function<void(TStreamProtocol& sender, const uint8_t* data, int32_t len)>;

  TMediaFrameEvent OnMediaFrame;
  TAuthEvent OnAuth;
  TMessageEvent OnMessage;
  TSendDataEvent OnSendData;

  // Parses every whole packet the bytes hold. Returns the bytes consumed (0 when no whole packet
  // is there yet) or -1 on a protocol error; events of packets before the faulty one stay raised.
  int32_t InputData(const void* data, int32_t len);

  void SendResultMsg(uint8_t command, uint8_t resultCode);
  void SendAudio(const void* data, int32_t len, uint16_t format);

  bool Authenticated() const { return FAuthenticated; }

  // Looks at the header of the packet the bytes begin with: its type and, for a media packet, the
  // device it names. False while that much has not arrived or when the header is malformed.
  static bool PeekPacket(const void* data, size_t len, uint8_t& packetType, std::string& mediaDeviceName);

  static TVideoFrameType VideoFormatToFrameType(uint16_t format);
  static TAudioFrameType AudioFormatToFrameType(uint16_t format);

private:
  int32_t ParsePacket(const uint8_t* data, size_t available);
  bool ParseMediaPacket(const uint8_t* payload, size_t size);
  bool ParseAuthPacket(const uint8_t* payload, size_t size);
  bool ParseTextPacket(const uint8_t* payload, size_t size);
  void DoAuth(const std::string& deviceName, const std::string& hash);
  void DoMessage(const std::string& text);
  void DoSendData(const TBytes& data);

  bool FAuthenticated = false;
};

// Packet builders for the device side of the protocol (device simulator, tests, fuzz seeds).
// The device name is UTF-8, sent in the ANSI code page and cut to 32 bytes.
TBytes BuildStreamAuthPacket(std::string_view deviceName, const uint8_t (&passwordDigest)[StreamPasswordSize]);
TBytes BuildStreamMediaPacket(std::string_view deviceName, uint8_t mediaType, uint16_t format, const void* data, size_t len);
TBytes BuildStreamTextPacket(std::string_view text);

}  // namespace roamlens
