/*
 * Writes and reads the parameters of the audio relay command and registers the module's commands.
 * Saving nests the three format values in their own block under "Info" and copies the samples into
 * "Data". Loading reads that block back, keeps the samples in FData and points AudioData at them,
 * so AudioData.Data is only valid while the command and its FData are unchanged. Any exception
 * from the parameter calls becomes a false result.
 */
#include "URelayLibrary.h"

#include "UCommParams.h"
#include "UCommandParamNames.h"

namespace roamlens {

namespace {
const char* const SChannelsParam = "Channels";
const char* const SSamplesPerSecondParam = "SamplesPerSecond";
const char* const SBitsPerSampleParam = "BitsPerSample";
const char* const STimestampParam = "Timestamp";
}  // namespace

bool TCommCommandRelaySendAudio::SaveParams(TCommParams& Params) const {
  // A zero Len with null Data passes this check and writes an empty "Data" block.
  if (AudioData.Len < 0 || (AudioData.Len > 0 && !AudioData.Data)) return false;
  try {
    TCommParams info;
    info.CreateIntegerParam(SChannelsParam, AudioData.Info.Channels);
    info.CreateIntegerParam(SSamplesPerSecondParam, AudioData.Info.SamplesPerSecond);
    info.CreateIntegerParam(SBitsPerSampleParam, AudioData.Info.BitsPerSample);
    Params.CreateBytesParam(SInfoParam, info.Serialize());
    const auto* samples = static_cast<const uint8_t*>(AudioData.Data);
    Params.CreateBytesParam(SDataParam, samples ? TBytes(samples, samples + AudioData.Len) : TBytes());
    Params.CreateDateTimeParam(STimestampParam, AudioData.Timestamp);
    Params.CreateStringParam(SCamerasParam, Cameras);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandRelaySendAudio::LoadParams(TCommParams& Params) {
  try {
    TCommParams info;
    if (!info.Deserialize(Params.ReadBytesParam(SInfoParam, true))) return false;
    AudioData.Info.Channels = info.ReadIntegerParam(SChannelsParam);
    AudioData.Info.SamplesPerSecond = info.ReadIntegerParam(SSamplesPerSecondParam);
    AudioData.Info.BitsPerSample = info.ReadIntegerParam(SBitsPerSampleParam);
    AudioData.Timestamp = Params.ReadDateTimeParam(STimestampParam);
    FData = Params.ReadBytesParam(SDataParam, true);
    Cameras = Params.ReadStringParam(SCamerasParam, true);
    // This is set only after FData takes its final value, since assigning FData may move its
    // storage. An empty block gives null rather than a pointer to no bytes.
    AudioData.Data = FData.empty() ? nullptr : FData.data();
    AudioData.Len = static_cast<int32_t>(FData.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterRelayCommands() { TRelayCommands::Register(); }

void RegisterRelayLibraryStartup() { AddCommandRegistrationProc(RegisterRelayCommands); }

}  // namespace roamlens
