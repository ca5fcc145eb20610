/*
 * Tests the audio module: its start-up option read from the registry, the registration of its
 * commands and start-up and shutdown procedures, the system volume snapshot taken from a source
 * interface, the sorted group list, and the group commands' serialized form. The AudioLibrary
 * fixture points both registry hives at files in a temporary folder and resets the global option,
 * the library lists and the file names after each test. TFakeVolumeSource answers every volume
 * query from fields a test sets, so each volume rule can be driven case by case.
 */
#include "UAudioLibrary.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "UHTTPMediaMime.h"
#include "ULibrary.h"
#include "URecordSerialization.h"
#include "URegistry.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

// The classes of the server information and system object modules come first in the fuzz
// target's class list.
constexpr size_t AudioSeedOffset = 36;

void EnsureRegisteredAudio() {
  testkit::EnsureRegistered(RegisterAudioCommands, TCommCommandAudioOutputDeviceGroupDataList::ClassName);
}

class AudioLibrary : public ::testing::Test {
protected:
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder FTemporary{"audio"};
  const std::string& FFolder = FTemporary.Path();

  // Each hive gets its own file in the folder, so values written through OpenRegistryKey land
  // there.
  void SetUp() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/machine.db");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, FFolder + "/user.db");
  }
  void TearDown() override {
    // True is what the start-up read falls back to, so the next test starts from that value.
    ReinterpretMIMEAsBigEndian = true;
    ResetLibraryListsForTests();
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, "");
  }
};

TEST_F(AudioLibrary, StartupReadsTheG726Option) {
  // Missing value: true, also when the option was false before.
  ReinterpretMIMEAsBigEndian = false;
  LoadAudioDriverSettings();
  EXPECT_TRUE(ReinterpretMIMEAsBigEndian);

  // A DWORD of 0 turns the option off, and with it off frame type 402 maps to the AAL2 name.
  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, G726EndianKey, true)->WriteDWord(ReinterpretMIMEAsBigEndianValue, 0));
  LoadAudioDriverSettings();
  EXPECT_FALSE(ReinterpretMIMEAsBigEndian);
  EXPECT_EQ(TMediaMIME::GetAudioFrameMimeType(402), "audio/AAL2-G726-32");

  // A value of another type is unreadable: the default.
  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, G726EndianKey, true)->WriteString(ReinterpretMIMEAsBigEndianValue, "x"));
  LoadAudioDriverSettings();
  EXPECT_TRUE(ReinterpretMIMEAsBigEndian);
}

TEST_F(AudioLibrary, StartupFallsBackToTheCurrentUser) {
  ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, G726EndianKey, true)->WriteDWord(ReinterpretMIMEAsBigEndianValue, 0));
  std::ofstream(FFolder + "/plain-file") << "x";
  // The machine file's path now runs through a plain file, so the machine hive cannot be opened
  // and the value under the current user is read instead.
  TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/plain-file/machine.db");
  LoadAudioDriverSettings();
  EXPECT_FALSE(ReinterpretMIMEAsBigEndian);
}

TEST_F(AudioLibrary, StartupRegistersCommandsSettingsAndTheVolumeRelease) {
  // The lists are emptied first so the counts below show exactly what RegisterAudioLibraryStartup
  // adds: one command procedure, one initialization and one finalization.
  ResetLibraryListsForTests();
  TCommandMapListLazyFactory::ReleaseObj();
  RegisterAudioLibraryStartup();
  const auto& procs = TCommandMapListLazyFactory::Singleton();
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0], &RegisterAudioCommands);
  const auto list = LibraryInitializationList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], &LoadAudioDriverSettings);
  const auto finalization = LibraryFinalizationList();
  ASSERT_EQ(finalization.size(), 1u);
  EXPECT_EQ(finalization[0], &ReleaseSystemVolume);

  // After the audio procedure the six group commands are known.
  TCommCommandMappingLazyFactory::ReleaseObj();
  RunCommandRegistrationProcs();
  EXPECT_EQ(CommandMapping().Count(), 6u);
  EXPECT_NE(CommandMapping().LocateCommandClass("TCommCommandAudioOutputDeviceGroupDataList"), nullptr);
  TCommandMapListLazyFactory::ReleaseObj();
  TCommCommandMappingLazyFactory::ReleaseObj();

  testkit::ExpectModuleRegistration<TAudioCommands>(RegisterAudioCommands,
                           {"TCommCommandGetAudioOutputDeviceGroup", "TCommCommandAudioOutputDeviceGroup",
                            "TCommCommandSetAudioOutputDeviceGroup", "TCommCommandDelAudioOutputDeviceGroup",
                            "TCommCommandGetAudioOutputDeviceGroupDataList",
                            "TCommCommandAudioOutputDeviceGroupDataList"});
}

// Wave mapper and mixers as a test sets them up; counts the mixers it closes.
class TFakeVolumeSource : public TSystemVolumeSource {
public:
  bool CapsRead = true;
  bool HasVolume = true;
  bool VolumeRead = true;
  uint16_t Left = 0;
  uint16_t Right = 0;
  // One entry per mixer: -1 does not open, -2 opens without a readable microphone, else the value.
  std::vector<int64_t> Mixers;
  int Opened = 0;
  int Closed = 0;

  bool WaveOutCaps(bool& HasVolumeControl) override {
    HasVolumeControl = HasVolume;
    return CapsRead;
  }
  bool WaveOutVolume(uint16_t& L, uint16_t& R) override {
    L = Left;
    R = Right;
    return VolumeRead;
  }
  uint32_t MixerCount() override { return static_cast<uint32_t>(Mixers.size()); }
  // A mixer marked -1 fails to open and is not counted as opened.
  bool OpenMixer(uint32_t Index) override {
    if (Mixers[Index] == -1) return false;
    ++Opened;
    return true;
  }
  // Any negative entry has no readable microphone, so a -2 mixer opens, and must be closed, but
  // yields no value.
  bool ReadMicrophoneVolume(uint32_t Index, uint32_t& Value) override {
    if (Mixers[Index] < 0) return false;
    Value = static_cast<uint32_t>(Mixers[Index]);
    return true;
  }
  void CloseMixer(uint32_t) override { ++Closed; }
};

TEST(SystemVolume, LevelsFromTheSource) {
  struct Case {
    const char* name;
    bool capsRead, hasVolume, volumeRead;
    uint16_t left, right;
    int32_t expected;
  };
  // The output level is the louder channel scaled to 0..100: 13107 of 65535 gives 20 and 32768
  // gives 50; unreadable caps, no volume control or an unreadable volume each give 0.
  const Case outputs[] = {
      {"left full", true, true, true, 65535, 0, 100},
      {"right full", true, true, true, 0, 65535, 100},
      {"both half", true, true, true, 32768, 32768, 50},
      {"louder wins", true, true, true, 6554, 13107, 20},
      {"no volume control", true, false, true, 65535, 65535, 0},
      {"caps unreadable", false, true, true, 65535, 65535, 0},
      {"volume unreadable", true, true, false, 65535, 65535, 0},
  };
  for (const Case& c : outputs) {
    SCOPED_TRACE(c.name);
    TFakeVolumeSource source;
    source.CapsRead = c.capsRead;
    source.HasVolume = c.hasVolume;
    source.VolumeRead = c.volumeRead;
    source.Left = c.left;
    source.Right = c.right;
    EXPECT_EQ(TSystemVolume(source).OutputVolume, c.expected);
  }

  struct MixerCase {
    const char* name;
    std::vector<int64_t> mixers;
    int32_t expected;
    int closed;
  };
  // The last mixer that reads wins, so 65535 then 0 gives 0; a mixer that does not open is not
  // closed, so {65535, -2, -1} closes 2; only the low 16 bits count, so 0x10000 + 32768 reads as
  // 32768, which is 50.
  const MixerCase mixers[] = {
      {"no mixer", {}, 0, 0},
      {"the last that reads wins", {65535, 0}, 0, 2},
      {"unreadable ones do not count", {65535, -2, -1}, 100, 2},
      {"only the low 16 bits", {0x10000 + 32768}, 50, 1},
  };
  for (const MixerCase& c : mixers) {
    SCOPED_TRACE(c.name);
    TFakeVolumeSource source;
    source.HasVolume = false;
    source.Mixers = c.mixers;
    EXPECT_EQ(TSystemVolume(source).MicrophoneVolume, c.expected);
    // Every mixer that opened was closed again.
    EXPECT_EQ(source.Closed, source.Opened);
    EXPECT_EQ(source.Closed, c.closed);
  }

  // This machine's source: no sound library, both levels 0; the snapshot is released at shutdown.
  EXPECT_EQ(TSystemVolumeLazyFactory::Singleton().OutputVolume, 0);
  EXPECT_EQ(TSystemVolumeLazyFactory::Singleton().MicrophoneVolume, 0);
  ReleaseSystemVolume();
}

TAudioOutputDeviceGroupData Group(const std::string& Name, const std::string& Description) {
  // Every group gets the same device bytes; only the name and description vary between tests.
  return {Name, Description, TBytes{0x10, 0x20}};
}

// A group list command's parameters as received: "CO" = Count, then the given groups.
void ReceivedGroupList(int32_t Count, const std::vector<TAudioOutputDeviceGroupData>& Groups, TCommParams& Params) {
  testkit::TBlockBuilder list;
  list.Integer("CO", Count);
  for (size_t i = 0; i < Groups.size(); ++i)
    list.Bytes(ListRecordName(static_cast<int32_t>(i)), TRecordSerialization::SerializeRecord(Groups[i]));
  // The inner block is compressed and carried as the single "List" bytes parameter.
  testkit::TBlockBuilder().Bytes("List", CompressBytes(list.Block())).Into(Params);
}

TEST(AudioOutputDeviceGroups, SortedByNameOneGroupPerName) {
  TAudioOutputDeviceGroupDataList list;
  // Order ignores letter case, so atrium sorts before Lobby and Yard, and IndexOf finds LOBBY at
  // index 1.
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.IndexOf("Lobby"), -1);
  list.Add(Group("Lobby", "first"));
  list.Add(Group("atrium", ""));
  list.Add(Group("Yard", ""));
  EXPECT_EQ(list.GetItem(0).Name, "atrium");
  EXPECT_EQ(list.IndexOf("LOBBY"), 1);
  EXPECT_EQ(list.IndexOf("Garage"), -1);

  // Adding a name already present in other letter case replaces that group in place, taking the
  // new case and description; Add returns its index and the count stays 3.
  EXPECT_EQ(list.Add(Group("LOBBY", "second")), 1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(1).Name, "LOBBY");
  EXPECT_EQ(list.GetItem(1).Description, "second");

  // A received list with two names differing only in case gives one group, the later.
  TCommCommandAudioOutputDeviceGroupDataList command;
  TCommParams params;
  ReceivedGroupList(2, {Group("hall", "a"), Group("HALL", "b")}, params);
  ASSERT_TRUE(command.LoadParams(params));
  ASSERT_EQ(command.List.Count(), 1);
  EXPECT_EQ(command.List.GetItem(0).Description, "b");
}

TEST(AudioOutputDeviceGroups, CommandsRoundTripAndRefuseDamage) {
  EnsureRegisteredAudio();
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  // Each row builds one command and gives its expected parameter layout; the list request carries
  // no parameters.
  const std::vector<Case> cases = {
      {[] {
         auto c = std::make_unique<TCommCommandGetAudioOutputDeviceGroup>();
         c->Name = "Lobby";
         return c;
       },
       "Name:String"},
      {[] {
         auto c = std::make_unique<TCommCommandAudioOutputDeviceGroup>();
         c->Data = Group("Lobby", "speakers");
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandSetAudioOutputDeviceGroup>();
         c->Data = Group("Yard", "horns");
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandDelAudioOutputDeviceGroup>();
         c->Name = "Yard";
         return c;
       },
       "Name:String"},
      {[] { return std::make_unique<TCommCommandGetAudioOutputDeviceGroupDataList>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandAudioOutputDeviceGroupDataList>();
         c->List.Add(Group("Lobby", "speakers"));
         c->List.Add(Group("Yard", "horns"));
         return c;
       },
       "List:Bytes"},
  };
  // Each command is checked for a round trip, then written as a fuzz seed numbered from
  // AudioSeedOffset.
  testkit::ForEachListedRow<TAudioCommands>(cases,
                                            [](const Case& c) { testkit::ExpectRoundTrip(*c.make(), c.layout); });
  for (const Case& c : cases) testkit::WriteVocabularySeed(RegisterAudioCommands, AudioSeedOffset, *c.make());
  EnsureRegisteredAudio();

  // The registration result does not travel with a group.
  TCommCommandAudioOutputDeviceGroup group;
  // RegistrationError is set to show that it is left out: the serialized Data holds only the name,
  // description and devices.
  group.RegistrationError = reNoRights;
  group.Data = Group("Lobby", "");
  TCommParams params;
  ASSERT_TRUE(group.SaveParams(params));
  EXPECT_EQ(testkit::Layout(params.ReadBytesParam("Data")), "Name:String Description:String Devices:Bytes");

  // A list short of its count.
  TCommCommandAudioOutputDeviceGroupDataList list;
  TCommParams shortList;
  // The count claims 2 but only one record follows: the load fails, yet the group read before the
  // shortfall stays in the list.
  ReceivedGroupList(2, {Group("a", "")}, shortList);
  EXPECT_FALSE(list.LoadParams(shortList));
  EXPECT_EQ(list.List.Count(), 1);
}

}  // namespace
}  // namespace roamlens
