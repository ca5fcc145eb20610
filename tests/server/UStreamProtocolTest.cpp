/*
 * Unit tests for the stream packet codec. Packets are built with the Build* helpers or by hand
 * through Header, fed to TStreamProtocol::InputData, and Recorder captures each handler it raises
 * as a line of text. InputData returns how many bytes it consumed, leaving any incomplete tail for
 * the caller to present again, or -1 on a protocol error. The tests cover split input, login
 * implied by media, format mapping, packets skipped in silence, error cases, trailing bytes, the
 * layout of outbound packets, handler exceptions and the encoding of names.
 */
#include "UStreamProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UFuncoes.h"

namespace roamlens {
namespace {

// The auth event renders these 16 bytes as 32 uppercase hex digits, as the expected strings below
// show.
const uint8_t kDigest[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x11, 0x22, 0x33, 0xFE, 0xDC, 0xBA, 0x98};

// Builds the 10-byte packet header: magic (bytes 0-3) and total length (bytes 4-7) big-endian,
// then version at 8 and type at 9. The total length counts the header itself, so 10 means an empty
// payload.
TBytes Header(uint32_t totalLength, uint8_t type, uint32_t magic = StreamPacketMagic, uint8_t version = 1) {
  return {static_cast<uint8_t>(magic >> 24), static_cast<uint8_t>(magic >> 16), static_cast<uint8_t>(magic >> 8),
          static_cast<uint8_t>(magic), static_cast<uint8_t>(totalLength >> 24), static_cast<uint8_t>(totalLength >> 16),
          static_cast<uint8_t>(totalLength >> 8), static_cast<uint8_t>(totalLength), version, type};
}

// Records every event as a line of text, so that tests compare whole sequences.
struct Recorder {
  TStreamProtocol protocol;
  std::vector<std::string> events;
  std::vector<TBytes> frames;
  std::vector<TBytes> sent;

  Recorder() {
    protocol.OnAuth = [this](TStreamProtocol&, const std::string& name, const std::string& hash) {
      events.push_back("auth " + name + " " + hash);
    };
    protocol.OnMediaFrame = [this](TStreamProtocol&, const std::string& name, const TMediaFrame& f) {
      events.push_back("frame " + name + " " + std::to_string(static_cast<int>(f.MediaKind)) + " " +
                       std::to_string(f.RawFrameType) + " " + std::to_string(f.Len));
      // Copies the payload into frames so tests can compare its bytes after InputData has
      // returned.
      const auto* p = static_cast<const uint8_t*>(f.Data);
      frames.emplace_back(p, p + f.Len);
      // This check runs for every frame in every test that uses a Recorder.
      EXPECT_GT(f.Timestamp.Value(), 40000.0);
    };
    protocol.OnMessage = [this](TStreamProtocol&, const std::string& text) { events.push_back("text " + text); };
    // Each outbound packet a Send method hands to OnSendData becomes one entry, so tests can count
    // packets as well as compare bytes.
    protocol.OnSendData = [this](TStreamProtocol&, const uint8_t* d, int32_t n) { sent.emplace_back(d, d + n); };
  }

  // Feeds bytes the way a connection does: keeps what was not consumed for the next read.
  int32_t Feed(TBytes& pending, const TBytes& more) {
    pending.insert(pending.end(), more.begin(), more.end());
    // A result of 0 means no whole packet yet and -1 means an error; in both cases pending keeps
    // all its bytes, and only a positive count is erased.
    const int32_t r = protocol.InputData(pending.data(), static_cast<int32_t>(pending.size()));
    if (r > 0) pending.erase(pending.begin(), pending.begin() + r);
    return r;
  }
};

TEST(StreamProtocol, SplitInputParsesWholePacketsOnly) {
  Recorder rec;
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
  const TBytes a = BuildStreamAuthPacket("Phone1", kDigest);
  const TBytes m = BuildStreamMediaPacket("Phone1", smtVideo, StreamFormats::VideoJPEG, jpeg, sizeof jpeg);
  const TBytes all = ConcatBytes({a, m, m});
  // With the 4-byte JPEG, a is 59 bytes (10 + 49) and m is 54 (10 + 40 + 4). So half is 59 + 54 +
  // 27 = 140, and the first Feed must consume exactly 113, keeping 27 bytes of the second frame.
  const size_t half = a.size() + m.size() + m.size() / 2;

  TBytes pending;
  EXPECT_EQ(rec.Feed(pending, TBytes(all.begin(), all.begin() + half)), static_cast<int32_t>(a.size() + m.size()));
  EXPECT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.Feed(pending, TBytes(all.begin() + half, all.end())), static_cast<int32_t>(m.size()));
  EXPECT_TRUE(pending.empty());
  const std::vector<std::string> expected = {
      "auth Phone1 0123456789ABCDEF00112233FEDCBA98", "frame Phone1 0 1 4", "frame Phone1 0 1 4"};
  EXPECT_EQ(rec.events, expected);
  EXPECT_EQ(rec.frames.back(), TBytes(jpeg, jpeg + 4));

  // Byte by byte reaches the same result.
  Recorder slow;
  TBytes p2;
  // Each one-byte step must return 0 or more while the partial packet builds up in p2 until it is
  // complete.
  for (uint8_t b : all) ASSERT_GE(slow.Feed(p2, {b}), 0);
  EXPECT_EQ(slow.events, expected);
}

TEST(StreamProtocol, MediaBeforeLoginAuthenticatesWithEmptyDigestOnce) {
  Recorder rec;
  const uint8_t aac[] = {1, 2, 3};
  const TBytes m = BuildStreamMediaPacket("Cam", smtAudio, StreamFormats::AudioAAC, aac, 3);
  const TBytes h264 = BuildStreamMediaPacket("Cam", smtVideo, StreamFormats::VideoH264P, aac, 3);
  const TBytes all = ConcatBytes({m, h264, BuildStreamAuthPacket("Cam", kDigest), BuildStreamAuthPacket("Cam", kDigest)});
  EXPECT_FALSE(rec.protocol.Authenticated());
  ASSERT_EQ(rec.protocol.InputData(all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(all.size()));
  EXPECT_TRUE(rec.protocol.Authenticated());
  // The first media packet raises one auth with an empty hash before its frame, and the second
  // frame raises none. Each later explicit auth is still reported. Kind 1 is audio and kind 0 is
  // video.
  const std::vector<std::string> expected = {"auth Cam ", "frame Cam 1 801 3", "frame Cam 0 301 3",
                                             "auth Cam 0123456789ABCDEF00112233FEDCBA98",
                                             "auth Cam 0123456789ABCDEF00112233FEDCBA98"};
  EXPECT_EQ(rec.events, expected);
}

TEST(StreamProtocol, FormatsMapToFrameTypes) {
  // Pairs of wire format and frame type; any format without a mapping, including 0 and 0xFFFF,
  // gives 0.
  const std::pair<uint16_t, int> video[] = {{1, 1}, {2, 300}, {3, 301}, {4, 302}, {0, 0}, {5, 0}, {0xFFFF, 0}};
  for (auto [format, type] : video) EXPECT_EQ(TStreamProtocol::VideoFormatToFrameType(format), type) << format;
  const std::pair<uint16_t, int> audio[] = {{2, 801}, {1, 0}, {3, 0}, {0, 0}};
  for (auto [format, type] : audio) EXPECT_EQ(TStreamProtocol::AudioFormatToFrameType(format), type) << format;
}

TEST(StreamProtocol, SkippedAndEmptyPacketsAreConsumedSilently) {
  Recorder rec;
  // Type 7 with a 4-byte body, total 14: a packet of unknown type is skipped by its length.
  TBytes unknown = Header(14, 7);
  unknown.insert(unknown.end(), {0xAA, 0xBB, 0xCC, 0xDD});
  // Header only: an empty text raises no OnMessage.
  const TBytes emptyText = Header(10, sptText);
  const TBytes result = Header(12, sptResult);
  TBytes resultFull = result;
  // Two payload bytes, command and result, bring the length to 12.
  resultFull.insert(resultFull.end(), {2, 0});
  const TBytes text = BuildStreamTextPacket("{\"lat\":1.5,\"long\":2}");
  const TBytes all = ConcatBytes({unknown, emptyText, resultFull, text});
  EXPECT_EQ(rec.protocol.InputData(all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(all.size()));
  EXPECT_EQ(rec.events, std::vector<std::string>{"text {\"lat\":1.5,\"long\":2}"});
  // A result packet does not log the protocol in.
  EXPECT_FALSE(rec.protocol.Authenticated());
}

TEST(StreamProtocol, ProtocolErrorsReturnMinusOne) {
  // A total of 49 leaves a 39-byte payload, one short of the 40-byte media header.
  TBytes mediaShort = Header(10 + 39, sptMedia);
  mediaShort.resize(10 + 39);
  TBytes dataLenTooLong = BuildStreamMediaPacket("x", smtVideo, 1, "abcd", 4);
  dataLenTooLong[10 + 39] = 5;  // DataLen 5 with 4 bytes present
  TBytes hugeDataLen = BuildStreamMediaPacket("x", smtVideo, 1, "abcd", 4);
  // Bytes 46-49 of the packet hold DataLen; all 0xFF makes it the largest 32-bit value.
  std::memset(hugeDataLen.data() + 10 + 36, 0xFF, 4);
  TBytes nameTooLong = BuildStreamMediaPacket("x", smtVideo, 1, "abcd", 4);
  // Byte 10 is the name length; 33 exceeds the 32-byte name field.
  nameTooLong[10] = 33;
  TBytes unknownMedia = BuildStreamMediaPacket("x", 3, 1, "abcd", 4);
  // One byte short of the 49-byte auth payload: name length, 32-byte name and 16-byte digest.
  TBytes authShort = Header(10 + 48, sptAuth);
  authShort.resize(10 + 48);
  TBytes authName = BuildStreamAuthPacket("x", kDigest);
  authName[10] = 200;
  TBytes wrongMagic = BuildStreamTextPacket("hi");
  wrongMagic[0] = 0xD0;
  TBytes wrongVersion = BuildStreamTextPacket("hi");
  wrongVersion[8] = 2;

  const struct {
    const char* name;
    TBytes bytes;
  } cases[] = {
      {"media payload below 40", mediaShort},
      {"media DataLen beyond payload", dataLenTooLong},
      {"media DataLen wraps", hugeDataLen},
      {"media name length 33", nameTooLong},
      {"media type 3", unknownMedia},
      {"auth payload below 49", authShort},
      {"auth name length 200", authName},
      {"wrong magic", wrongMagic},
      {"wrong version", wrongVersion},
      {"total length 0", Header(0, 9)},
      {"total length 9 text", Header(9, sptText)},
      {"total length 9 unknown", Header(9, 200)},
      {"over the packet cap", Header(MaxStreamPacketLength + 1, sptMedia)},
  };
  for (const auto& c : cases) {
    Recorder rec;
    // Each error leaves events of earlier packets raised.
    const TBytes all = ConcatBytes({BuildStreamTextPacket("before"), c.bytes});
    EXPECT_EQ(rec.protocol.InputData(all.data(), static_cast<int32_t>(all.size())), -1) << c.name;
    EXPECT_EQ(rec.events, std::vector<std::string>{"text before"}) << c.name;
  }
}

TEST(StreamProtocol, TrailingBytesAfterFrameAndAuthAreIgnored) {
  Recorder rec;
  TBytes m = BuildStreamMediaPacket("Dev", smtVideo, 2, "xyz", 3);
  m.insert(m.end(), {9, 9});
  // Only the low byte of the length is patched, which works because the packet is 10 + 40 + 3 + 2
  // = 55 bytes. The two extra bytes lie inside the packet but beyond DataLen.
  m[7] = static_cast<uint8_t>(m.size());
  TBytes a = BuildStreamAuthPacket("Dev", kDigest);
  a.push_back(7);
  // 60 bytes, one past the 59-byte auth packet.
  a[7] = static_cast<uint8_t>(a.size());
  const TBytes all = ConcatBytes({m, a});
  EXPECT_EQ(rec.protocol.InputData(all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(all.size()));
  EXPECT_EQ(rec.frames.at(0), (TBytes{'x', 'y', 'z'}));
  // Three events: the empty-digest auth the frame implies, the frame itself, and the explicit
  // auth.
  EXPECT_EQ(rec.events.size(), 3u);
}

TEST(StreamProtocol, OutboundPacketsHaveExactBytes) {
  Recorder rec;
  rec.protocol.SendResultMsg(StreamResults::CommandAuth, StreamResults::Accepted);
  ASSERT_EQ(rec.sent.size(), 1u);
  // A header with total length 12, then the command and result bytes at offsets 10 and 11.
  EXPECT_EQ(rec.sent[0], (TBytes{0xD1, 0x51, 0x30, 0xCA, 0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x02, 0x00}));

  std::vector<uint8_t> pcm(320);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i);
  rec.protocol.SendAudio(pcm.data(), 320, StreamFormats::AudioPCM8kMono16);
  ASSERT_EQ(rec.sent.size(), 2u);
  const TBytes& p = rec.sent[1];
  // 370 = 10-byte header + 40-byte media header + 320 samples, although the header's length field
  // says 50 because it covers only the headers.
  ASSERT_EQ(p.size(), 370u);
  EXPECT_EQ(TBytes(p.begin(), p.begin() + 10), Header(50, sptMedia));
  EXPECT_EQ(p[10], 0);                                          // no device name
  EXPECT_EQ(TBytes(p.begin() + 11, p.begin() + 43), TBytes(32, 0));
  EXPECT_EQ(p[43], smtAudio);
  EXPECT_EQ(p[44], 0);
  EXPECT_EQ(p[45], 3);
  // DataLen big-endian: 0x0140 = 320.
  EXPECT_EQ(TBytes(p.begin() + 46, p.begin() + 50), (TBytes{0, 0, 0x01, 0x40}));
  EXPECT_EQ(TBytes(p.begin() + 50, p.end()), pcm);
}

TEST(StreamProtocol, ExceptionsFromHandlersPassThrough) {
  TStreamProtocol protocol;
  protocol.OnMessage = [](TStreamProtocol&, const std::string&) { throw std::runtime_error("handler"); };
  const TBytes t = BuildStreamTextPacket("x");
  // InputData lets an exception from a handler propagate to its caller.
  EXPECT_THROW(protocol.InputData(t.data(), static_cast<int32_t>(t.size())), std::runtime_error);
}

TEST(StreamProtocol, DeviceNamesTravelInTheAnsiCodePage) {
  Recorder rec;
  const TBytes a = BuildStreamAuthPacket("Caf\u00E9 \u20AC", kDigest);
  // The name is 6 characters and 6 bytes in the single-byte code page, where é is 0xE9 at index 3
  // and € is 0x80 at index 5.
  EXPECT_EQ(a[10], 6);
  EXPECT_EQ(a[11 + 3], 0xE9);
  EXPECT_EQ(a[11 + 5], 0x80);
  rec.protocol.InputData(a.data(), static_cast<int32_t>(a.size()));
  // The name is converted back on receipt, so the event text matches what was sent.
  EXPECT_EQ(rec.events.at(0), "auth Caf\u00E9 \u20AC 0123456789ABCDEF00112233FEDCBA98");
}

}  // namespace
}  // namespace roamlens
