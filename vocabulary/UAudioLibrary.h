#pragma once
// The audio vocabulary: PCM audio records, a snapshot of the machine's output and microphone
// levels, the audio output device groups with their list and commands, and the audio module's
// start-up, which reads the product-wide G.726 byte-order option for the media MIME names.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"

namespace roamlens {

inline constexpr const char* G726EndianKey = "Software\\Telvaris\\Drivers\\Audio\\G726Endian";
inline constexpr const char* ReinterpretMIMEAsBigEndianValue = "ReinterpretMIMEAsBigEndian";

// The format of a PCM buffer.
struct TPCMAudioInfo {
  int32_t Channels = 0;
  int32_t SamplesPerSecond = 0;
  int32_t BitsPerSample = 0;
};

// One PCM buffer; Data points at memory somebody else owns (null when Len is 0).
struct TPCMAudioData {
  TPCMAudioInfo Info;
  const void* Data = nullptr;
  int32_t Len = 0;
  TDateTime Timestamp;
};

// ---- System volume -------------------------------------------------------------------------

// Where the sound levels come from: the default output device (the wave mapper) and the mixer
// devices with their microphone lines. Levels are 16-bit (0 to 65535).
class TSystemVolumeSource {
public:
  virtual ~TSystemVolumeSource() = default;
  // Whether the wave mapper's capabilities could be read, and whether they include volume control.
  virtual bool WaveOutCaps(bool& HasVolumeControl) = 0;
  virtual bool WaveOutVolume(uint16_t& Left, uint16_t& Right) = 0;
  virtual uint32_t MixerCount() = 0;
  virtual bool OpenMixer(uint32_t Index) = 0;
  // The value of the microphone line's volume control, for one channel.
  virtual bool ReadMicrophoneVolume(uint32_t Index, uint32_t& Value) = 0;
  virtual void CloseMixer(uint32_t Index) = 0;
};

// The machine's source. No sound library is linked on Linux: there is no wave mapper with volume
// control and no mixer, so both levels read as failed.
TSystemVolumeSource& DefaultSystemVolumeSource();

// Both channels of the wave mapper; false without volume control or when the read fails.
bool GetWaveOutVolume(TSystemVolumeSource& Source, uint16_t& Left, uint16_t& Right);
// The louder channel in percent (x 100 / 65535, rounded down); false, Volume unchanged, when the
// channels cannot be read.
bool GetSystemOutputVolume(TSystemVolumeSource& Source, int32_t& Volume);
// Every mixer is tried, and closed again after each attempt; the last one whose microphone level
// reads sets Volume (low 16 bits x 100 / 65535). False when none reads.
bool GetMicrophoneVolume(TSystemVolumeSource& Source, int32_t& Volume);

// The two levels in percent when the object was made; 0 where a read failed. A new reading needs a
// new object.
class TSystemVolume {
public:
  TSystemVolume() : TSystemVolume(DefaultSystemVolumeSource()) {}
  explicit TSystemVolume(TSystemVolumeSource& Source);

  int32_t OutputVolume = 0;
  int32_t MicrophoneVolume = 0;
};

class TSystemVolumeLazyFactory : public TSingletonLazyFactory<TSystemVolume> {};

// ---- Audio output device groups ------------------------------------------------------------

// A named group of audio output devices; the name is its key, compared ignoring case.
struct TAudioOutputDeviceGroupData {
  std::string Name;
  std::string Description;
  // The members, carried unchanged.
  TBytes Devices;

  ROAMLENS_FIELDS(Name, Description, Devices)
};

// Always sorted by name (ignoring case under the locale's rules), one group per name.
class TAudioOutputDeviceGroupDataList : public TSerializableSimpleDataList<TAudioOutputDeviceGroupData> {
public:
  TAudioOutputDeviceGroupDataList() { SetSorted(true); }

  // A group of an equal name is replaced in place (its index is returned); otherwise the group is
  // inserted at its sorted place.
  int32_t Add(TAudioOutputDeviceGroupData Item) override;
  // Binary search by name; -1 when no group has it (also on an empty list).
  int32_t IndexOf(const std::string& Name) const;

protected:
  int Compare(const TAudioOutputDeviceGroupData& Left, const TAudioOutputDeviceGroupData& Right) const override;
};

class TCommCommandGetAudioOutputDeviceGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAudioOutputDeviceGroup, TCommCommand, Name)
  std::string Name;
};

// Only Bytes "Data" (the group's block) travels; the registration result does not.
class TCommCommandAudioOutputDeviceGroup : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandAudioOutputDeviceGroup)
  TAudioOutputDeviceGroupData Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Bytes "Data" (the group's block); loading answers whether the group read.
class TCommCommandSetAudioOutputDeviceGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetAudioOutputDeviceGroup, TCommCommand, Data)
  TAudioOutputDeviceGroupData Data;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandDelAudioOutputDeviceGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelAudioOutputDeviceGroup, TCommCommand, Name)
  std::string Name;
};

class TCommCommandGetAudioOutputDeviceGroupDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetAudioOutputDeviceGroupDataList, TCommCommand)
};

// Bytes "List": the list's block, compressed. Two received groups whose names differ only in case
// give one, the later.
class TCommCommandAudioOutputDeviceGroupDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAudioOutputDeviceGroupDataList)
  TAudioOutputDeviceGroupDataList List;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TAudioCommands = TCommandList<
    TCommCommandGetAudioOutputDeviceGroup,
    TCommCommandAudioOutputDeviceGroup,
    TCommCommandSetAudioOutputDeviceGroup,
    TCommCommandDelAudioOutputDeviceGroup,
    TCommCommandGetAudioOutputDeviceGroupDataList,
    TCommCommandAudioOutputDeviceGroupDataList>;

// Registers the six group commands above, in that order.
void RegisterAudioCommands();
// The audio module's start-up procedure: sets ReinterpretMIMEAsBigEndian from the registry value of
// G726EndianKey (machine, else current user; true when missing or unreadable).
void LoadAudioDriverSettings();
// Frees the system volume snapshot.
void ReleaseSystemVolume();
// Puts RegisterAudioCommands on the command registration list, LoadAudioDriverSettings on the
// library start-up list and ReleaseSystemVolume on the shutdown list.
void RegisterAudioLibraryStartup();

}  // namespace roamlens
