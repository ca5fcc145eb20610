/*
 * Tests the relay module's three commands: their registration, the one startup registration, round
 * trips with fuzz seeds, and the default error code. It also checks the audio command's handling
 * of its sample buffer. A loaded command gets its own copy of the samples, empty audio loads as
 * null data, and pointer and length pairs that cannot be read stop SaveParams before anything is
 * written. LoadParams fails when the Info fields or Timestamp are missing or of the wrong type,
 * keeping the values read before the failure.
 */
#include "URelayLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "UCommandTestKit.h"

namespace roamlens {
namespace {

using namespace testkit;

// Server information, system objects and audio come first in the fuzz target's class list.
constexpr size_t RelaySeedOffset = 42;

// Six bytes. The received command's buffer is compared against this address to show the samples
// were copied.
const uint8_t Samples[] = {1, 2, 3, 4, 5, 6};

class RelayLibrary : public ::testing::Test {
protected:
  void SetUp() override { EnsureRegistered(RegisterRelayCommands, TCommCommandRelaySendAudio::ClassName); }
};

// AudioData points at the static Samples array without owning it, and Len is sizeof(Samples),
// which is 6.
std::unique_ptr<TCommCommandRelaySendAudio> SampleAudio() {
  auto c = std::make_unique<TCommCommandRelaySendAudio>();
  c->AudioData.Info = {2, 8000, 16};
  c->AudioData.Data = Samples;
  c->AudioData.Len = sizeof(Samples);
  c->AudioData.Timestamp = TDateTime(46010.5);
  c->Cameras = "cam-1;cam-2";
  return c;
}

TEST_F(RelayLibrary, RegistrationAndRoundTrips) {
  ExpectModuleRegistration<TRelayCommands>(RegisterRelayCommands,
                           {"TCommCommandRelayOK", "TCommCommandRelayError", "TCommCommandRelaySendAudio"});
  // Releasing the factory singleton empties the startup list, so the size check sees only the
  // single function added by RegisterRelayLibraryStartup. It is released again and re-registered
  // afterwards for the rows below.
  TCommandMapListLazyFactory::ReleaseObj();
  RegisterRelayLibraryStartup();
  ASSERT_EQ(TCommandMapListLazyFactory::Singleton().size(), 1u);
  EXPECT_EQ(TCommandMapListLazyFactory::Singleton()[0], &RegisterRelayCommands);
  TCommandMapListLazyFactory::ReleaseObj();
  EnsureRegistered(RegisterRelayCommands, TCommCommandRelaySendAudio::ClassName);

  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<TCommCommandRelayOK>(); }, ""},
      {[] { return std::make_unique<TCommCommandRelayError>(); }, "ErrorCode:String"},
      {[] { return SampleAudio(); }, "Info:Bytes Data:Bytes Timestamp:DateTime Cameras:String"},
  };
  ForEachListedRow<TRelayCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  for (const Case& c : cases) WriteVocabularySeed(RegisterRelayCommands, RelaySeedOffset, *c.make());
  EnsureRegistered(RegisterRelayCommands, TCommCommandRelaySendAudio::ClassName);

  TCommCommandRelayError error;
  TCommParams errorParams;
  ASSERT_TRUE(error.SaveParams(errorParams));
  // A default-constructed error command carries reLimitReached.
  EXPECT_EQ(errorParams.ReadStringParam("ErrorCode"), "reLimitReached");

  // The loaded samples belong to the command.
  auto sent = SampleAudio();
  TCommParams params;
  ASSERT_TRUE(sent->SaveParams(params));
  EXPECT_EQ(Layout(params.ReadBytesParam("Info")), "Channels:Integer SamplesPerSecond:Integer BitsPerSample:Integer");
  TCommCommandRelaySendAudio received;
  ASSERT_TRUE(received.LoadParams(params));
  ASSERT_EQ(received.AudioData.Len, 6);
  ASSERT_NE(received.AudioData.Data, nullptr);
  // A different address from Samples, with the same last byte, shows the command holds its own
  // copy.
  EXPECT_NE(received.AudioData.Data, static_cast<const void*>(Samples));
  EXPECT_EQ(static_cast<const uint8_t*>(received.AudioData.Data)[5], 6);
  EXPECT_EQ(received.AudioData.Info.SamplesPerSecond, 8000);
  EXPECT_EQ(received.Cameras, "cam-1;cam-2");
}

// Null data with length 0 is valid. It saves as empty Bytes, and loading it over a command that
// pointed at Samples leaves Data null and Len 0.
TEST_F(RelayLibrary, EmptyAudioLoadsWithoutData) {
  auto sent = SampleAudio();
  sent->AudioData.Data = nullptr;
  sent->AudioData.Len = 0;
  TCommParams params;
  ASSERT_TRUE(sent->SaveParams(params));
  EXPECT_TRUE(params.ReadBytesParam("Data").empty());
  auto received = SampleAudio();
  ASSERT_TRUE(received->LoadParams(params));
  EXPECT_EQ(received->AudioData.Data, nullptr);
  EXPECT_EQ(received->AudioData.Len, 0);
}

TEST_F(RelayLibrary, BuffersThatCannotBeReadAreNotSent) {
  // Three unreadable pairs: data with a negative length, null with a positive length, and null
  // with a negative length. Each one makes SaveParams return false with no params written at all.
  for (const auto& [data, len] : {std::pair<const void*, int32_t>{Samples, -1}, {nullptr, 4}, {nullptr, -5}}) {
    auto c = SampleAudio();
    c->AudioData.Data = data;
    c->AudioData.Len = len;
    TCommParams params;
    EXPECT_FALSE(c->SaveParams(params));
    EXPECT_EQ(params.Count(), 0u);
  }
}

// Each case damages either Info or Timestamp of a good saved block, and LoadParams must fail
// without leaving a sample buffer behind.
TEST_F(RelayLibrary, AudioOfAnUnknownFormatIsRefused) {
  TCommParams good;
  ASSERT_TRUE(SampleAudio()->SaveParams(good));
  const TBytes goodBlock = good.Serialize();
  TCommParams goodInfoParams;
  ASSERT_TRUE(goodInfoParams.Deserialize(good.ReadBytesParam("Info")));
  const TBytes goodInfo = goodInfoParams.Serialize();

  struct Case {
    const char* name;
    TBytes block;
  };
  const Case cases[] = {
      {"no Info", TBlockBuilder().From(goodBlock, {"Info"}).Block()},
      {"Info no block", TBlockBuilder().From(goodBlock, {"Info"}).Bytes("Info", TBytes{9}).Block()},
      {"no Channels",
       TBlockBuilder().From(goodBlock, {"Info"}).Bytes("Info", TBlockBuilder().From(goodInfo, {"Channels"}).Block()).Block()},
      {"no SamplesPerSecond",
       TBlockBuilder()
           .From(goodBlock, {"Info"})
           .Bytes("Info", TBlockBuilder().From(goodInfo, {"SamplesPerSecond"}).Block())
           .Block()},
      {"no BitsPerSample",
       TBlockBuilder()
           .From(goodBlock, {"Info"})
           .Bytes("Info", TBlockBuilder().From(goodInfo, {"BitsPerSample"}).Block())
           .Block()},
      {"BitsPerSample as text",
       TBlockBuilder()
           .From(goodBlock, {"Info"})
           .Bytes("Info", TBlockBuilder().From(goodInfo, {"BitsPerSample"}).String("BitsPerSample", "16").Block())
           .Block()},
      {"no Timestamp", TBlockBuilder().From(goodBlock, {"Timestamp"}).Block()},
      {"Timestamp as Double", TBlockBuilder().From(goodBlock, {"Timestamp"}).Double("Timestamp", 1).Block()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(c.block));
    TCommCommandRelaySendAudio command;
    EXPECT_FALSE(command.LoadParams(params));
    EXPECT_EQ(command.AudioData.Data, nullptr);
  }

  // Values read before the failure keep their new values; the rest stay.
  TCommParams params;
  // BitsPerSample is missing from Info. Channels and SamplesPerSecond are read before the failure,
  // BitsPerSample stays at 0, and Cameras, which comes after Info, is never reached.
  TBlockBuilder()
      .From(goodBlock, {"Info"})
      .Bytes("Info", TBlockBuilder().From(goodInfo, {"BitsPerSample"}).Block())
      .Into(params);
  TCommCommandRelaySendAudio command;
  command.Cameras = "before";
  EXPECT_FALSE(command.LoadParams(params));
  EXPECT_EQ(command.AudioData.Info.Channels, 2);
  EXPECT_EQ(command.AudioData.Info.SamplesPerSecond, 8000);
  EXPECT_EQ(command.AudioData.Info.BitsPerSample, 0);
  EXPECT_EQ(command.Cameras, "before");
}

}  // namespace
}  // namespace roamlens
