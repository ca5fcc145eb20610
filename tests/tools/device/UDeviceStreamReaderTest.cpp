/*
 * Tests a device-side stream reader on bytes made by the service's own protocol object:
 * ServicePackets captures what that object sends, Attach records the reader's callbacks into
 * Events, and each test feeds bytes to InputData and checks what came out. One test cuts a valid
 * stream into pieces of several sizes; the other patches single fields and expects a refusal, a
 * wait for more bytes, or a skipped unknown packet.
 */
#include "UDeviceStreamReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UStreamProtocol.h"

namespace roamlens {
namespace {

// What the service's own protocol object sends to a device.
TBytes ServicePackets(const std::vector<std::pair<uint8_t, uint8_t>>& results, const std::vector<size_t>& audioSizes) {
  TBytes out;
  TStreamProtocol protocol;
  // Each send appends to out, so the packets come in call order: all results first, then all
  // audio.
  protocol.OnSendData = [&](TStreamProtocol&, const uint8_t* data, int32_t len) { out.insert(out.end(), data, data + len); };
  for (const auto& [command, code] : results) protocol.SendResultMsg(command, code);
  for (size_t size : audioSizes) {
    // Each byte is the packet size cut to 8 bits, so 320 fills with 64 and 1000 with 232; the
    // OnAudio callback checks the content by the same rule.
    const TBytes pcm(size, static_cast<uint8_t>(size));
    protocol.SendAudio(pcm.data(), static_cast<int32_t>(pcm.size()), StreamFormats::AudioPCM8kMono16);
  }
  return out;
}

struct Events {
  std::vector<std::pair<uint8_t, uint8_t>> results;
  std::vector<size_t> audio;
  bool audioIntact = true;
};

void Attach(TDeviceStreamReader& reader, Events& events) {
  reader.OnResult = [&](uint8_t command, uint8_t code) { events.results.emplace_back(command, code); };
  reader.OnAudio = [&](uint16_t format, const uint8_t* data, size_t len) {
    events.audio.push_back(len);
    for (size_t i = 0; i < len; ++i) events.audioIntact = events.audioIntact && data[i] == static_cast<uint8_t>(len);
    events.audioIntact = events.audioIntact && format == StreamFormats::AudioPCM8kMono16;
  };
}

TEST(DeviceStreamReader, ReadsResultsAndAudioFedInAnyPieces) {
  const TBytes bytes = ServicePackets({{2, 0}, {2, 2}}, {320, 0, 1000});
  // Pieces of 1, 7 and 50 bytes split headers and payloads at many points; the full size feeds the
  // whole stream at once.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{50}, bytes.size()}) {
    TDeviceStreamReader reader;
    Events events;
    Attach(reader, events);
    // Bytes that InputData did not use stay in pending and are offered again together with the
    // next piece.
    TBytes pending;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      pending.insert(pending.end(), bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + piece));
      const int64_t used = reader.InputData(pending.data(), pending.size());
      ASSERT_GE(used, 0);
      pending.erase(pending.begin(), pending.begin() + used);
    }
    EXPECT_TRUE(pending.empty()) << piece;
    EXPECT_EQ(events.results, (std::vector<std::pair<uint8_t, uint8_t>>{{2, 0}, {2, 2}})) << piece;
    EXPECT_EQ(events.audio, (std::vector<size_t>{320, 0, 1000})) << piece;
    EXPECT_TRUE(events.audioIntact) << piece;
  }
}

TEST(DeviceStreamReader, RefusesWhatIsNotTheProtocolAndSkipsUnknownTypes) {
  const TBytes result = ServicePackets({{2, 0}}, {});
  const TBytes audio = ServicePackets({}, {16});
  // Returns a copy of b with the bytes from at overwritten; the case names tell which field each
  // patch hits.
  auto patched = [](TBytes b, size_t at, std::vector<uint8_t> with) {
    for (size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
    return b;
  };
  struct Case {
    const char* name;
    TBytes bytes;
    int64_t used;
    size_t results;
  };
  const TBytes unknown = patched(result, 9, {7});
  TBytes unknownThenResult = unknown;
  unknownThenResult.insert(unknownThenResult.end(), result.begin(), result.end());
  // A used count of -1 is a refusal, 0 means a valid start still waiting for more, and the full
  // size with one result means the unknown packet was skipped and the next one read.
  const Case cases[] = {
      {"magic", patched(result, 0, {0xD1, 0x51, 0x30, 0xCB}), -1, 0},
      {"version", patched(result, 8, {2}), -1, 0},
      {"length below the header", patched(result, 4, {0, 0, 0, 9}), -1, 0},
      {"result shorter than its payload", patched(result, 4, {0, 0, 0, 11}), -1, 0},
      {"length beyond any packet", patched(result, 4, {0x7F, 0xFF, 0xFF, 0xFF}), -1, 0},
      {"audio data beyond any packet", patched(audio, 46, {0x7F, 0xFF, 0xFF, 0xFF}), -1, 0},
      {"audio data beyond its own length", patched(patched(audio, 4, {0, 0, 0, 51}), 46, {0, 0, 0, 2}), -1, 0},
      {"audio headers cut short", patched(audio, 4, {0, 0, 0, 49}), -1, 0},
      {"unknown type skipped", unknownThenResult, static_cast<int64_t>(unknownThenResult.size()), 1},
      {"header only so far", TBytes(result.begin(), result.begin() + 11), 0, 0},
  };
  for (const Case& c : cases) {
    TDeviceStreamReader reader;
    Events events;
    Attach(reader, events);
    EXPECT_EQ(reader.InputData(c.bytes.data(), c.bytes.size()), c.used) << c.name;
    EXPECT_EQ(events.results.size(), c.results) << c.name;
  }
}

}  // namespace
}  // namespace roamlens
