/*
 * Reads the machine's sound levels through a replaceable TSystemVolumeSource and keeps a
 * name-sorted list of audio output device groups, with the group commands' parameter handling. The
 * level helpers scale 16-bit readings to percent. TSystemVolume takes one snapshot when
 * constructed. The group list stays unique by case-insensitive name because Add looks the name up
 * by binary search first. RegisterAudioLibraryStartup hooks the commands, the registry read of the
 * G.726 byte-order flag and the release of the volume singleton into the library's registration,
 * start-up and shutdown lists.
 */
#include "UAudioLibrary.h"

#include <algorithm>

#include "UCommandParamNames.h"
#include "UHTTPMediaMime.h"
#include "ULibrary.h"
#include "URecordSerialization.h"
#include "UTConfig.h"
#include "UText.h"

namespace roamlens {

namespace {

// Full scale of a 16-bit level. Dividing by it maps 0..65535 onto 0..100.
constexpr uint32_t MaxLevel = 65535;

// Every query fails and the mixer count is 0, so both levels stay unread.
class TNoSoundSource : public TSystemVolumeSource {
public:
  bool WaveOutCaps(bool& HasVolumeControl) override {
    HasVolumeControl = false;
    return false;
  }
  bool WaveOutVolume(uint16_t&, uint16_t&) override { return false; }
  uint32_t MixerCount() override { return 0; }
  bool OpenMixer(uint32_t) override { return false; }
  bool ReadMicrophoneVolume(uint32_t, uint32_t&) override { return false; }
  void CloseMixer(uint32_t) override {}
};
}  // namespace

// ---- System volume -------------------------------------------------------------------------

TSystemVolumeSource& DefaultSystemVolumeSource() {
  static TNoSoundSource source;
  return source;
}

bool GetWaveOutVolume(TSystemVolumeSource& Source, uint16_t& Left, uint16_t& Right) {
  bool hasVolume = false;
  // A failed capability read and a device without volume control both return false. The volume
  // itself is read only after both checks pass.
  if (!Source.WaveOutCaps(hasVolume) || !hasVolume) return false;
  return Source.WaveOutVolume(Left, Right);
}

bool GetSystemOutputVolume(TSystemVolumeSource& Source, int32_t& Volume) {
  uint16_t left = 0;
  uint16_t right = 0;
  if (!GetWaveOutVolume(Source, left, right)) return false;
  // Multiplies before dividing, in 32 bits, so 65535 gives 100 and 32768 gives 50 (3276800 /
  // 65535, rounded down). The largest product, 6553500, fits easily.
  Volume = static_cast<int32_t>(uint32_t{std::max(left, right)} * 100u / MaxLevel);
  return true;
}

bool GetMicrophoneVolume(TSystemVolumeSource& Source, int32_t& Volume) {
  const uint32_t count = Source.MixerCount();
  bool result = false;
  // A mixer that fails to open is skipped without CloseMixer. Each opened mixer is closed whether
  // or not its level read. A later readable mixer overwrites Volume.
  for (uint32_t i = 0; i < count; ++i) {
    if (!Source.OpenMixer(i)) continue;
    uint32_t value = 0;
    if (Source.ReadMicrophoneVolume(i, value)) {
      // Only the low 16 bits count, so 0x0001FFFF reads as 65535 and gives 100.
      Volume = static_cast<int32_t>((value & 0xFFFFu) * 100u / MaxLevel);
      result = true;
    }
    Source.CloseMixer(i);
  }
  return result;
}

// Both levels start at 0. The getters assign only on success, so a failed read leaves 0. An
// exception from the microphone read keeps an output level that was already read.
TSystemVolume::TSystemVolume(TSystemVolumeSource& Source) {
  try {
    GetSystemOutputVolume(Source, OutputVolume);
    GetMicrophoneVolume(Source, MicrophoneVolume);
  } catch (const std::exception&) {
    // A level that cannot be read stays 0.
  }
}

void ReleaseSystemVolume() { TSystemVolumeLazyFactory::ReleaseObj(); }

// ---- Audio output device groups ------------------------------------------------------------

int TAudioOutputDeviceGroupDataList::Compare(const TAudioOutputDeviceGroupData& Left,
                                             const TAudioOutputDeviceGroupData& Right) const {
  return AnsiCompareText(Left.Name, Right.Name);
}

// The key carries only the name. The search uses the same case-insensitive comparison as Compare,
// so it agrees with the list's sort order.
int32_t TAudioOutputDeviceGroupDataList::IndexOf(const std::string& Name) const {
  TAudioOutputDeviceGroupData key;
  key.Name = Name;
  return BinarySearch(
      key, [](const TAudioOutputDeviceGroupData& Item, const TAudioOutputDeviceGroupData& Key) {
        return AnsiCompareText(Item.Name, Key.Name);
      },
      TSimpleDataListSearchMode::smExact);
}

// Looking the name up first keeps one group per name. For example, adding "Lobby" after "LOBBY"
// replaces it in place and returns its index.
int32_t TAudioOutputDeviceGroupDataList::Add(TAudioOutputDeviceGroupData Item) {
  const int32_t index = IndexOf(Item.Name);
  if (index >= 0) {
    SetItem(index, std::move(Item));
    return index;
  }
  return TSerializableSimpleDataList::Add(std::move(Item));
}

bool TCommCommandAudioOutputDeviceGroup::SaveParams(TCommParams& Params) const {
  try {
    // Any exception from serializing the record or creating the parameter becomes false.
    Params.CreateBytesParam(SDataParam, TRecordSerialization::SerializeRecord(Data));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandAudioOutputDeviceGroup::LoadParams(TCommParams& Params) {
  try {
    // Returns DeserializeRecord's own result. An exception from reading the parameter or from
    // deserializing becomes false.
    return TRecordSerialization::DeserializeRecord(Data, Params.ReadBytesParam(SDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetAudioOutputDeviceGroup::LoadParams(TCommParams& Params) {
  try {
    return TRecordSerialization::DeserializeRecord(Data, Params.ReadBytesParam(SDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandAudioOutputDeviceGroupDataList::SaveParams(TCommParams& Params) const {
  try {
    // The list is written compressed under SListParamName. Loading reads it back with
    // LoadCompressedList and returns that call's result.
    SaveCompressedList(Params, SListParamName, List);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandAudioOutputDeviceGroupDataList::LoadParams(TCommParams& Params) {
  try {
    return LoadCompressedList(Params, SListParamName, List);
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterAudioCommands() { TAudioCommands::Register(); }

void LoadAudioDriverSettings() {
  ReinterpretMIMEAsBigEndian = ReadRegistryBoolean(G726EndianKey, ReinterpretMIMEAsBigEndianValue, true);
}

// Only adds the three procedures to their lists. None of them runs here.
void RegisterAudioLibraryStartup() {
  AddCommandRegistrationProc(RegisterAudioCommands);
  AddLibraryInitialization(LoadAudioDriverSettings);
  AddLibraryFinalization(ReleaseSystemVolume);
}

}  // namespace roamlens
