#include "UCamerasLibrary.h"

#include <iterator>
#include <mutex>
#include <tuple>

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UIntegerText.h"
#include "ULocalization.h"
#include "UMediaProfilesLibrary.h"
#include "UPackedStrings.h"
#include "UText.h"
#include "UTraducao.h"
#include "UTypes.h"

namespace roamlens {

namespace {

using enum TCameraDataSerializationMode;

// The keys of one section behind its prefix (already passed through DottedParamPrefix).
class TSectionParams {
public:
  TSectionParams(TCommParams& AParams, std::string APrefix) : FParams(AParams), FPrefix(std::move(APrefix)) {
    FParams.DottedParamPrefix(FPrefix);
  }

  std::string Sub(const char* Key) const { return FPrefix + Key; }

  void WriteBool(const char* Key, bool Value) { FParams.CreateBooleanParam(Sub(Key), Value); }
  void WriteInt(const char* Key, int32_t Value) { FParams.CreateIntegerParam(Sub(Key), Value); }
  void WriteString(const char* Key, const std::string& Value) { FParams.CreateStringParam(Sub(Key), Value); }
  void WriteBytes(const char* Key, const TBytes& Value) { FParams.CreateBytesParam(Sub(Key), Value); }
  void WriteSingle(const char* Key, TLatLngValue Value) { FParams.CreateSingleParam(Sub(Key), Value.AsSingle()); }
  void WriteFloat(const char* Key, float Value) { FParams.CreateSingleParam(Sub(Key), Value); }
  void WriteDouble(const char* Key, double Value) { FParams.CreateDoubleParam(Sub(Key), Value); }
  void WriteInt64(const char* Key, int64_t Value) { FParams.CreateInt64Param(Sub(Key), Value); }
  void WriteTUID(const char* Key, const TTUID& Value) { FParams.CreateBytesParam(Sub(Key), Value.ToBytes()); }
  template <class E>
  void WriteEnum(const char* Key, E Value) {
    FParams.CreateIntegerParam(Sub(Key), static_cast<uint8_t>(Value));
  }
  // A credential is written as an encrypted configuration value, an empty one included.
  void WriteSecret(const char* Key, const TSafeString& Value) {
    FParams.CreateStringParam(Sub(Key), TSimpleConfigCrypt::EncryptValue(Value.Text()));
  }

  bool ReadBool(const char* Key, bool Default) { return FParams.ReadBooleanParam(Sub(Key), true, Default); }
  int32_t ReadInt(const char* Key, int32_t Default) { return FParams.ReadIntegerParam(Sub(Key), true, Default); }
  std::string ReadString(const char* Key, std::string_view Default = {}) {
    return FParams.ReadStringParam(Sub(Key), true, Default);
  }
  TBytes ReadBytes(const char* Key, const TBytes& Default = TBytes()) {
    return FParams.ReadBytesParam(Sub(Key), true, Default);
  }
  TLatLngValue ReadSingle(const char* Key, float Default) { return FParams.ReadSingleParam(Sub(Key), true, Default); }
  float ReadFloat(const char* Key, float Default) { return FParams.ReadSingleParam(Sub(Key), true, Default); }
  double ReadDouble(const char* Key, double Default) { return FParams.ReadDoubleParam(Sub(Key), true, Default); }
  int64_t ReadInt64(const char* Key, int64_t Default) { return FParams.ReadInt64Param(Sub(Key), true, Default); }
  void WriteActions(const char* Key, const TEventActions& Actions) { Actions.SaveParams(FParams, Sub(Key)); }
  void ReadActions(const char* Key, TEventActions& Actions) { Actions.ReadParams(FParams, Sub(Key)); }
  // Any length but 16 gives the all-zero identifier.
  TTUID ReadTUID(const char* Key) {
    TTUID value;
    value.FromBytes(ReadBytes(Key));
    return value;
  }
  // The ordinal's low byte, kept whether or not the enumeration knows it.
  template <class E>
  E ReadEnum(const char* Key, E Default) {
    return static_cast<E>(static_cast<uint8_t>(ReadInt(Key, static_cast<uint8_t>(Default))));
  }
  // An encrypted value is decrypted; anything else is the plain credential.
  void ReadSecret(const char* Key, TSafeString& Value) {
    Value.SetText(TSimpleConfigCrypt::DecryptValue(ReadString(Key)));
  }

  TCommParams& Params() { return FParams; }

private:
  TCommParams& FParams;
  std::string FPrefix;
};

// Shared default texts: written by the language procedure, read by whichever thread reads a record.
struct TCameraDefaultTexts {
  std::mutex Lock;
  std::string ProfileChangeBookmarkDescription;
  std::string SelfHealingBookmarkDescription;
};

TCameraDefaultTexts& DefaultTexts() {
  static TCameraDefaultTexts texts;
  return texts;
}

std::string CopyDefaultText(std::string TCameraDefaultTexts::*Text) {
  TCameraDefaultTexts& texts = DefaultTexts();
  std::lock_guard guard(texts.Lock);
  return texts.*Text;
}

const char* const SProfileChangeBookmarkTextID = "IDS_201001";
const char* const SSelfHealingBookmarkTextID = "IDS_201000";

}  // namespace

// ---- TScale ----------------------------------------------------------------------------------

void TScale::SaveParams(TCommParams& Params, std::string Prefix) const {
  TSectionParams s(Params, std::move(Prefix));
  s.WriteInt("Min", Min);
  s.WriteInt("Max", Max);
}

void TScale::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Min = s.ReadInt("Min", Min);
  Max = s.ReadInt("Max", Max);
}

// ---- General section -------------------------------------------------------------------------

void TCameraDataGeneralConnection::SaveParams(TCommParams& Params, std::string Prefix,
                                              TCameraDataSerializationMode Mode, bool Relay) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull) {
    s.WriteString("Address", Address);
    s.WriteInt("Port", Port);
    SaveExtraConnectionPortsParams(ExtraPorts, Params, s.Sub("ExtraPorts"));
    s.WriteBool("UseSSL", UseSSL);
    s.WriteSecret("Username", Username);
    s.WriteSecret("Password", Password);
    s.WriteInt("Timeout", Timeout);
  } else if (Mode == cdsView && !Relay) {
    s.WriteBool("UseSSL", UseSSL);
    s.WriteSecret("Username", Username);
    s.WriteSecret("Password", Password);
  }
  if (Mode == cdsFull || Mode == cdsView) s.WriteEnum("Transport", Transport);
}

void TCameraDataGeneralConnection::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Address = s.ReadString("Address");
  Port = s.ReadInt("Port", 80);
  ReadExtraConnectionPortsParams(ExtraPorts, Params, s.Sub("ExtraPorts"));
  UseSSL = s.ReadBool("UseSSL", false);
  s.ReadSecret("Username", Username);
  s.ReadSecret("Password", Password);
  Timeout = s.ReadInt("Timeout", 30000);
  Transport = s.ReadEnum("Transport", TTransportType::ttAuto);
}

void TCameraDataGeneral::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode,
                                    bool Relay) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull || Mode == cdsView) {
    s.WriteTUID("TUID", TUID);
    s.WriteString("Name", Name);
    s.WriteString("Description", Description);
    s.WriteString("Model", Model);
    s.WriteString("Firmware", Firmware);
    s.WriteInt("Channel", Channel);
    s.WriteString("Shortcut", Shortcut);
    s.WriteSingle("Latitude", Latitude);
    s.WriteSingle("Longitude", Longitude);
    s.WriteString("Memo", Memo);
    s.WriteBool("Activate", Activate);
    s.WriteTUID("Group", Group);
  }
  if (Mode == cdsFull) s.WriteString("Directory", Directory);
  Connection.SaveParams(Params, s.Sub("Connection"), Mode, Relay);
}

void TCameraDataGeneral::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  TUID = s.ReadTUID("TUID");
  Name = s.ReadString("Name");
  Description = s.ReadString("Description");
  Model = s.ReadString("Model", "3S Vision N1071");
  Firmware = s.ReadString("Firmware", "1.01");
  Channel = s.ReadInt("Channel", 1);
  Connection.ReadParams(Params, s.Sub("Connection"));
  Shortcut = s.ReadString("Shortcut");
  Latitude = s.ReadSingle("Latitude", 0);
  Longitude = s.ReadSingle("Longitude", 0);
  Memo = s.ReadString("Memo");
  Directory = s.ReadString("Directory");
  Activate = s.ReadBool("Activate", true);
  Group = s.ReadTUID("Group");
}

// ---- Audio, image and lens -------------------------------------------------------------------

void TCameraDataAudioInput::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull || Mode == cdsView) s.WriteBool("Activate", Activate);
}

void TCameraDataAudioInput::ReadParams(TCommParams& Params, std::string Prefix) {
  Activate = TSectionParams(Params, std::move(Prefix)).ReadBool("Activate", true);
}

void TCameraDataAudioOutput::SaveParams(TCommParams& Params, std::string Prefix,
                                        TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull || Mode == cdsView) s.WriteBool("Activate", Activate);
}

void TCameraDataAudioOutput::ReadParams(TCommParams& Params, std::string Prefix) {
  Activate = TSectionParams(Params, std::move(Prefix)).ReadBool("Activate", true);
}

void TCameraDataAudio::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  Input.SaveParams(Params, s.Sub("Input"), Mode);
  Output.SaveParams(Params, s.Sub("Output"), Mode);
}

void TCameraDataAudio::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Input.ReadParams(Params, s.Sub("Input"));
  Output.ReadParams(Params, s.Sub("Output"));
}

void TCameraDataImageAttributes::SaveParams(TCommParams& Params, std::string Prefix,
                                            TCameraDataSerializationMode) const {
  TSectionParams s(Params, std::move(Prefix));
  s.WriteInt("Red", Red);
  s.WriteInt("Green", Green);
  s.WriteInt("Blue", Blue);
  s.WriteInt("Contrast", Contrast);
  s.WriteInt("Brightness", Brightness);
  s.WriteInt("Saturation", Saturation);
}

void TCameraDataImageAttributes::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Red = s.ReadInt("Red", 0);
  Green = s.ReadInt("Green", 0);
  Blue = s.ReadInt("Blue", 0);
  Contrast = s.ReadInt("Contrast", 0);
  Brightness = s.ReadInt("Brightness", 0);
  Saturation = s.ReadInt("Saturation", 255);
}

void TCameraDataImageFiltersCrop::SaveParams(TCommParams& Params, std::string Prefix,
                                             TCameraDataSerializationMode) const {
  TSectionParams s(Params, std::move(Prefix));
  s.WriteBool("Activate", Activate);
  s.WriteBool("BilinearStretch", BilinearStretch);
  s.WriteBytes("Data", Data);
}

void TCameraDataImageFiltersCrop::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  BilinearStretch = s.ReadBool("BilinearStretch", false);
  Data = s.ReadBytes("Data");
}

void TCameraDataImageFilters::SaveParams(TCommParams& Params, std::string Prefix,
                                         TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  s.WriteBool("Flip", Flip);
  s.WriteBool("Flop", Flop);
  s.WriteBool("Grayscale", Grayscale);
  s.WriteBool("Invert", Invert);
  s.WriteBool("Sharpen", Sharpen);
  s.WriteInt("SharpenFactor", SharpenFactor);
  s.WriteBool("Deinterlacing", Deinterlacing);
  Crop.SaveParams(Params, s.Sub("Crop"), Mode);
}

void TCameraDataImageFilters::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Flip = s.ReadBool("Flip", false);
  Flop = s.ReadBool("Flop", false);
  Grayscale = s.ReadBool("Grayscale", false);
  Invert = s.ReadBool("Invert", false);
  Sharpen = s.ReadBool("Sharpen", false);
  SharpenFactor = s.ReadInt("SharpenFactor", 2);
  Deinterlacing = s.ReadBool("Deinterlacing", false);
  Crop.ReadParams(Params, s.Sub("Crop"));
}

void TCameraDataImage::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  Attributes.SaveParams(Params, s.Sub("Attributes"), Mode);
  Filters.SaveParams(Params, s.Sub("Filters"), Mode);
}

void TCameraDataImage::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Attributes.ReadParams(Params, s.Sub("Attributes"));
  Filters.ReadParams(Params, s.Sub("Filters"));
}

void TCameraDataLens::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteEnum("LensType", LensType);
  s.WriteBytes("Data", LensData);
}

void TCameraDataLens::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  LensType = s.ReadEnum("LensType", TCameraLensType::ltNormal);
  LensData = s.ReadBytes("Data");
}

// ---- Motion detection and streaming: the parts whose defaults are this module's own -----------

void TCameraDataMotionDetectionProfileData::SaveParams(TCommParams& Params, std::string Prefix,
                                                       TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("UseProfile", UseProfile);
  s.WriteString("Profile", Profile);
}

void TCameraDataMotionDetectionProfileData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  UseProfile = s.ReadBool("UseProfile", false);
  Profile = s.ReadString("Profile", DefaultRecordingProfileName());
}

void TCameraDataMotionDetectionSensorData::SaveParams(TCommParams& Params, std::string Prefix,
                                                      TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteString("Area", Area);
  s.WriteEnum("DetectionType", DetectionType);
  s.WriteInt("Sensitivity", Sensitivity);
}

void TCameraDataMotionDetectionSensorData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Area = s.ReadString("Area");
  DetectionType = s.ReadEnum("DetectionType", TTipoDeteccaoMovimento::tdmIncluir);
  Sensitivity = s.ReadInt("Sensitivity", 80);
}

void TCameraDataMotionDetectionAutoDisablePTZData::SaveParams(TCommParams& Params, std::string Prefix,
                                                              TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("DisableOnPTZOperation", DisableOnPTZOperation);
  s.WriteBool("DisableOnPTZPreset", DisableOnPTZPreset);
  s.WriteInt("HoldoffTime", HoldoffTime);
}

void TCameraDataMotionDetectionAutoDisablePTZData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  DisableOnPTZOperation = s.ReadBool("DisableOnPTZOperation", false);
  DisableOnPTZPreset = s.ReadBool("DisableOnPTZPreset", false);
  HoldoffTime = s.ReadInt("HoldoffTime", 3);
}

void TCameraDataMotionDetectionAutoDisableData::SaveParams(TCommParams& Params, std::string Prefix,
                                                           TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull) PTZ.SaveParams(Params, s.Sub("PTZ"), Mode);
}

void TCameraDataMotionDetectionAutoDisableData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  PTZ.ReadParams(Params, s.Sub("PTZ"));
}

void TCameraDataMotionDetection::SaveParams(TCommParams& Params, std::string Prefix,
                                            TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteEnum("DetectionType", DetectionType);
  s.WriteBool("UseIFrameOnly", UseIFrameOnly);
  s.WriteInt("EndInterval", EndInterval);
  s.WriteInt("MinimumDuration", MinDuration);
  Profile.SaveParams(Params, s.Sub("Profile"), Mode);
  Sensor.SaveParams(Params, s.Sub("Sensor"), Mode);
  AutoDisable.SaveParams(Params, s.Sub("AutoDisable"), Mode);
}

void TCameraDataMotionDetection::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  DetectionType = s.ReadEnum("DetectionType", TMotionDetectionType::mdSoftware);
  UseIFrameOnly = s.ReadBool("UseIFrameOnly", false);
  Profile.ReadParams(Params, s.Sub("Profile"));
  Sensor.ReadParams(Params, s.Sub("Sensor"));
  AutoDisable.ReadParams(Params, s.Sub("AutoDisable"));
  EndInterval = s.ReadInt("EndInterval", 1500);
  MinDuration = s.ReadInt("MinimumDuration", 0);
}

void TCameraDataStreamingRecordingProfileChangeOnEvent::SaveParams(TCommParams& Params, std::string Prefix,
                                                                   TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Active", Active);
  s.WriteString("StartEvents", StartEvents);
  s.WriteString("EndEvents", EndEvents);
}

void TCameraDataStreamingRecordingProfileChangeOnEvent::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Active = s.ReadBool("Active", false);
  StartEvents = s.ReadString("StartEvents");
  EndEvents = s.ReadString("EndEvents");
}

std::string TCameraDataStreamingRecordingProfileChangeBookmark::DefaultDescription() {
  return CopyDefaultText(&TCameraDefaultTexts::ProfileChangeBookmarkDescription);
}

void TCameraDataStreamingRecordingProfileChangeBookmark::SaveParams(TCommParams& Params, std::string Prefix,
                                                                    TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("Color", Color);
  s.WriteString("Description", Description);
}

void TCameraDataStreamingRecordingProfileChangeBookmark::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  Color = s.ReadInt("Color", 255);
  Description = s.ReadString("Description", DefaultDescription());
}

void TCameraDataStreamingRecordingProfileChange::SaveParams(TCommParams& Params, std::string Prefix,
                                                            TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("ChangeOnMotion", ChangeOnMotion);
  s.WriteString("MediaProfile", MediaProfile);
  ChangeOnEvent.SaveParams(Params, s.Sub("ChangeOnEvent"), Mode);
  Bookmark.SaveParams(Params, s.Sub("Bookmark"), Mode);
}

void TCameraDataStreamingRecordingProfileChange::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  ChangeOnMotion = s.ReadBool("ChangeOnMotion", false);
  ChangeOnEvent.ReadParams(Params, s.Sub("ChangeOnEvent"));
  MediaProfile = s.ReadString("MediaProfile");
  Bookmark.ReadParams(Params, s.Sub("Bookmark"));
}

void TCameraDataStreamingRecordingSnapshotBuffer::SaveParams(TCommParams& Params, std::string Prefix,
                                                             TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("Size", Size);
}

void TCameraDataStreamingRecordingSnapshotBuffer::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  Size = s.ReadInt("Size", 5);
}

void TCameraDataStreamingVisualizationSelection::SaveParams(TCommParams& Params, std::string Prefix,
                                                            TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteBool("Active", Active);
  s.WriteString("ChangeMediaProfile", ChangeMediaProfile);
}

void TCameraDataStreamingVisualizationSelection::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Active = s.ReadBool("Active", false);
  ChangeMediaProfile = s.ReadString("ChangeMediaProfile");
}

void TCameraDataStreamingRecording::SaveParams(TCommParams& Params, std::string Prefix,
                                               TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteString("MediaProfile", MediaProfile);
  ProfileChange.SaveParams(Params, s.Sub("ProfileChange"), Mode);
  SnapshotBuffer.SaveParams(Params, s.Sub("SnapshotBuffer"), Mode);
}

void TCameraDataStreamingRecording::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  MediaProfile = s.ReadString("MediaProfile", DefaultRecordingProfileName());
  ProfileChange.ReadParams(Params, s.Sub("ProfileChange"));
  SnapshotBuffer.ReadParams(Params, s.Sub("SnapshotBuffer"));
}

void TCameraDataStreamingVisualization::SaveParams(TCommParams& Params, std::string Prefix,
                                                   TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteString("InternalAddress", InternalAddress);
  s.WriteInt("InternalPort", InternalPort);
  s.WriteString("ExternalAddress", ExternalAddress);
  s.WriteInt("ExternalPort", ExternalPort);
  s.WriteInt("Timeout", Timeout);
  s.WriteString("MediaProfile", MediaProfile);
  s.WriteString("MobileMediaProfile", MobileMediaProfile);
  s.WriteBool("Relay", Relay);
  CameraSelection.SaveParams(Params, s.Sub("CameraSelection"), Mode);
}

void TCameraDataStreamingVisualization::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  InternalAddress = s.ReadString("InternalAddress");
  InternalPort = s.ReadInt("InternalPort", 80);
  ExternalAddress = s.ReadString("ExternalAddress");
  ExternalPort = s.ReadInt("ExternalPort", 80);
  Timeout = s.ReadInt("Timeout", 4000);
  const std::string liveProfile = DefaultLiveProfileName();
  MediaProfile = s.ReadString("MediaProfile", liveProfile);
  MobileMediaProfile = s.ReadString("MobileMediaProfile", liveProfile);
  CameraSelection.ReadParams(Params, s.Sub("CameraSelection"));
  Relay = s.ReadBool("Relay", true);
}

void TCameraDataStreaming::SaveParams(TCommParams& Params, std::string Prefix,
                                      TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteString("MediaProfiles", MediaProfiles);
  Recording.SaveParams(Params, s.Sub("Recording"), Mode);
  Visualization.SaveParams(Params, s.Sub("Visualization"), Mode);
}

void TCameraDataStreaming::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  MediaProfiles = s.ReadString("MediaProfiles", GetDefaultMediaProfilesText());
  Recording.ReadParams(Params, s.Sub("Recording"));
  Visualization.ReadParams(Params, s.Sub("Visualization"));
}

// ---- Recording and rights --------------------------------------------------------------------

TBytes TCameraDataRecordingConfigurationScheduling::DefaultSchedule() { return TBytes(); }

void TCameraDataRecordingConfigurationScheduling::SaveParams(TCommParams& Params, std::string Prefix,
                                                             TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBytes("Schedule", Schedule);
  s.WriteString("InitialEvents", InitialEvents);
  s.WriteString("FinalEvents", FinalEvents);
}

void TCameraDataRecordingConfigurationScheduling::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Schedule = s.ReadBytes("Schedule", DefaultSchedule());
  InitialEvents = s.ReadString("InitialEvents");
  FinalEvents = s.ReadString("FinalEvents");
}

void TCameraDataRecordingConfiguration::SaveParams(TCommParams& Params, std::string Prefix,
                                                   TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteEnum("RecordingType", RecordingType);
  s.WriteInt("RecordingDays", RecordingDays);
  s.WriteBool("KeepConnectionOpen", KeepConnectionOpen);
  s.WriteInt("BufferPre", BufferPre);
  s.WriteInt("BufferPos", BufferPos);
  Scheduling.SaveParams(Params, s.Sub("Scheduling"), Mode);
}

void TCameraDataRecordingConfiguration::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  RecordingType = s.ReadEnum("RecordingType", TRecordingType::rtContinuous);
  RecordingDays = s.ReadInt("RecordingDays", 30);
  KeepConnectionOpen = s.ReadBool("KeepConnectionOpen", false);
  BufferPre = s.ReadInt("BufferPre", 3);
  BufferPos = s.ReadInt("BufferPos", 3);
  Scheduling.ReadParams(Params, s.Sub("Scheduling"));
}

std::string TCameraDataRecordingSelfHealingBookmark::DefaultDescription() {
  return CopyDefaultText(&TCameraDefaultTexts::SelfHealingBookmarkDescription);
}

void TCameraDataRecordingSelfHealingBookmark::SaveParams(TCommParams& Params, std::string Prefix,
                                                         TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("Color", Color);
  s.WriteString("Description", Description);
  s.WriteBool("AutoDownload", AutoDownload);
}

void TCameraDataRecordingSelfHealingBookmark::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", true);
  Color = s.ReadInt("Color", 255);
  Description = s.ReadString("Description", DefaultDescription());
  AutoDownload = s.ReadBool("AutoDownload", false);
}

void TCameraDataRecordingSelfHealing::SaveParams(TCommParams& Params, std::string Prefix,
                                                 TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteEnum("Source", Source);
  Bookmark.SaveParams(Params, s.Sub("Bookmark"), Mode);
}

void TCameraDataRecordingSelfHealing::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  Source = s.ReadEnum("Source", TCameraDataRecordingSelfHealingSource::shsCameraEdge);
  Bookmark.ReadParams(Params, s.Sub("Bookmark"));
}

void TCameraDataRecordingArchiving::SaveParams(TCommParams& Params, std::string Prefix,
                                               TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteString("Directory", Directory);
  s.WriteBool("WipeRecordings", WipeRecordings);
  s.WriteInt("WipeRecordingsDays", WipeRecordingsDays);
  s.WriteInt("SyncDays", SyncDays);
  s.WriteBytes("OperationSchedule", OperationSchedule);
  s.WriteBool("ArchivingErrorAlert", ArchivingErrorAlert);
  s.WriteBool("ArchivingCompleteAlert", ArchivingCompleteAlert);
  s.WriteString("AlertGroup", AlertGroup);
}

void TCameraDataRecordingArchiving::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  Directory = s.ReadString("Directory");
  WipeRecordings = s.ReadBool("WipeRecordings", true);
  WipeRecordingsDays = s.ReadInt("WipeRecordingsDays", 2);
  SyncDays = s.ReadInt("SyncDays", 1);
  OperationSchedule = s.ReadBytes("OperationSchedule");
  ArchivingErrorAlert = s.ReadBool("ArchivingErrorAlert", true);
  ArchivingCompleteAlert = s.ReadBool("ArchivingCompleteAlert", false);
  AlertGroup = s.ReadString("AlertGroup");
}

void TCameraDataRecordingMetadata::SaveParams(TCommParams& Params, std::string Prefix,
                                              TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteEnum("MetadataType", MetadataType);
  s.WriteString("SourceObject", SourceObject);
}

void TCameraDataRecordingMetadata::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  MetadataType = s.ReadEnum("MetadataType", TCameraMetadataType::cmNone);
  SourceObject = s.ReadString("SourceObject");
}

void TCameraDataRecording::SaveParams(TCommParams& Params, std::string Prefix,
                                      TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  Config.SaveParams(Params, s.Sub("Config"), Mode);
  SelfHealing.SaveParams(Params, s.Sub("SelfHealing"), Mode);
  Archiving.SaveParams(Params, s.Sub("Archiving"), Mode);
  Metadata.SaveParams(Params, s.Sub("Metadata"), Mode);
}

void TCameraDataRecording::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Config.ReadParams(Params, s.Sub("Config"));
  SelfHealing.ReadParams(Params, s.Sub("SelfHealing"));
  Archiving.ReadParams(Params, s.Sub("Archiving"));
  Metadata.ReadParams(Params, s.Sub("Metadata"));
}

void TCameraDataRightsData::SaveParams(TCommParams& Params, std::string Prefix) const {
  TSectionParams s(Params, std::move(Prefix));
  s.WriteString("Users", Users);
  s.WriteString("UserGroups", UserGroups);
}

void TCameraDataRightsData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Users = s.ReadString("Users");
  UserGroups = s.ReadString("UserGroups");
}

void TCameraDataRightsAudio::SaveParams(TCommParams& Params, std::string Prefix,
                                        TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  Listen.SaveParams(Params, s.Sub("Listen"));
  Speak.SaveParams(Params, s.Sub("Speak"));
}

void TCameraDataRightsAudio::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Listen.ReadParams(Params, s.Sub("Listen"));
  Speak.ReadParams(Params, s.Sub("Speak"));
}

void TCameraDataRights::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  Playback.SaveParams(Params, s.Sub("Playback"));
  LiveView.SaveParams(Params, s.Sub("LiveView"));
  PTZ.SaveParams(Params, s.Sub("PTZ"));
  Audio.SaveParams(Params, s.Sub("Audio"), Mode);
}

void TCameraDataRights::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Playback.ReadParams(Params, s.Sub("Playback"));
  LiveView.ReadParams(Params, s.Sub("LiveView"));
  PTZ.ReadParams(Params, s.Sub("PTZ"));
  Audio.ReadParams(Params, s.Sub("Audio"));
}

// ---- PTZ and input/output --------------------------------------------------------------------

void TCameraDataPTZOperationSchedule::SaveParams(TCommParams& Params, std::string Prefix,
                                                 TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteBytes("Schedule", Schedule);
  s.WriteString("ExcludedUserGroups", ExcludedUserGroups);
  s.WriteString("ExcludedUsers", ExcludedUsers);
}

void TCameraDataPTZOperationSchedule::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Schedule = s.ReadBytes("Schedule");
  ExcludedUserGroups = s.ReadString("ExcludedUserGroups");
  ExcludedUsers = s.ReadString("ExcludedUsers");
}

void TCameraDataPTZUsageData::SaveParams(TCommParams& Params, std::string Prefix,
                                         TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteInt("UsageTime", UsageTime);
  s.WriteBool("KeepLastUser", KeepLastUser);
}

void TCameraDataPTZUsageData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  UsageTime = s.ReadInt("UsageTime", 60);
  KeepLastUser = s.ReadBool("KeepLastUser", false);
}

void TCameraDataPTZLockData::SaveParams(TCommParams& Params, std::string Prefix,
                                        TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull) {
    s.WriteBool("UnlockTimer", UnlockTimer);
    s.WriteInt("UnlockTime", UnlockTime);
  }
  if (Mode == cdsFull || Mode == cdsView) s.WriteBool("UnlockOnDeselect", UnlockOnDeselect);
}

void TCameraDataPTZLockData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  UnlockTimer = s.ReadBool("UnlockTimer", false);
  UnlockTime = s.ReadInt("UnlockTime", 120);
  UnlockOnDeselect = s.ReadBool("UnlockOnDeselect", true);
}

void TCameraDataPTZPatrolData::SaveParams(TCommParams& Params, std::string Prefix,
                                          TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteBool("Active", Active);
  s.WriteBool("ResumeOnExit", ResumeOnExit);
  s.WriteBool("AllowStop", AllowStop);
  s.WriteBytes("Schemes", Schemes);
  if (Mode != cdsFull) return;
  s.WriteBool("ResumeAfterTime", ResumeAfterTime);
  s.WriteInt("ResumeAfterTimeInt", ResumeAfterTimeInt);
  s.WriteBytes("Schedule", Schedule);
}

void TCameraDataPTZPatrolData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Active = s.ReadBool("Active", true);
  ResumeAfterTime = s.ReadBool("ResumeAfterTime", true);
  ResumeAfterTimeInt = s.ReadInt("ResumeAfterTimeInt", 60);
  ResumeOnExit = s.ReadBool("ResumeOnExit", true);
  AllowStop = s.ReadBool("AllowStop", false);
  Schedule = s.ReadBytes("Schedule");
  Schemes = s.ReadBytes("Schemes");
}

void TCameraDataPTZAuxiliaryData::SaveParams(TCommParams& Params, std::string Prefix,
                                             TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull || Mode == cdsView) s.WriteBytes("List", List);
}

void TCameraDataPTZAuxiliaryData::ReadParams(TCommParams& Params, std::string Prefix) {
  List = TSectionParams(Params, std::move(Prefix)).ReadBytes("List");
}

void TCameraDataPTZJoystickAdjust::SaveParams(TCommParams& Params, std::string Prefix,
                                              TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteInt("Delay", Delay);
  PanScale.SaveParams(Params, s.Sub("PanScale"));
  TiltScale.SaveParams(Params, s.Sub("TiltScale"));
  ZoomScale.SaveParams(Params, s.Sub("ZoomScale"));
  FocusScale.SaveParams(Params, s.Sub("FocusScale"));
  IrisScale.SaveParams(Params, s.Sub("IrisScale"));
}

void TCameraDataPTZJoystickAdjust::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Delay = s.ReadInt("Delay", 200);
  PanScale.ReadParams(Params, s.Sub("PanScale"));
  TiltScale.ReadParams(Params, s.Sub("TiltScale"));
  ZoomScale.ReadParams(Params, s.Sub("ZoomScale"));
  FocusScale.ReadParams(Params, s.Sub("FocusScale"));
  IrisScale.ReadParams(Params, s.Sub("IrisScale"));
}

void TCameraDataPTZ::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteBool("Activate", Activate);
  s.WriteEnum("PTZType", PTZType);
  s.WriteString("Driver", Driver);
  s.WriteInt("ID485", ID485);
  s.WriteInt("COMPort", COMPort);
  s.WriteString("Presets", Presets);
  s.WriteInt("Home", Home);
  OperationSchedule.SaveParams(Params, s.Sub("OperationSchedule"), Mode);
  Usage.SaveParams(Params, s.Sub("Usage"), Mode);
  Lock.SaveParams(Params, s.Sub("Lock"), Mode);
  Patrol.SaveParams(Params, s.Sub("Patrol"), Mode);
  Auxiliary.SaveParams(Params, s.Sub("Auxiliary"), Mode);
  Joystick.SaveParams(Params, s.Sub("Joystick"), Mode);
}

void TCameraDataPTZ::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", true);
  PTZType = s.ReadEnum("PTZType", TPTZType::ptzInternal);
  Driver = s.ReadString("Driver");
  ID485 = s.ReadInt("ID485", 0);
  COMPort = s.ReadInt("COMPort", 1);
  Presets = s.ReadString("Presets");
  Home = s.ReadInt("Home", -1);
  OperationSchedule.ReadParams(Params, s.Sub("OperationSchedule"));
  Usage.ReadParams(Params, s.Sub("Usage"));
  Lock.ReadParams(Params, s.Sub("Lock"));
  Patrol.ReadParams(Params, s.Sub("Patrol"));
  Auxiliary.ReadParams(Params, s.Sub("Auxiliary"));
  Joystick.ReadParams(Params, s.Sub("Joystick"));
}

void TCameraDataIOInput::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteString("InputEvents", InputEvents);
  s.WriteInt("PoolingInterval", PoolingInterval);
  s.WriteInt("Timeout", Timeout);
  s.WriteBytes("Scheduling", Scheduling);
  s.WriteBool("IgnoreFirstState", IgnoreFirstState);
}

void TCameraDataIOInput::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  InputEvents = s.ReadString("InputEvents");
  PoolingInterval = s.ReadInt("PoolingInterval", 2000);
  Timeout = s.ReadInt("Timeout", 10000);
  Scheduling = s.ReadBytes("Scheduling");
  IgnoreFirstState = s.ReadBool("IgnoreFirstState", false);
}

void TCameraDataIOOutput::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull) s.WriteString("Scripts", Scripts);
}

void TCameraDataIOOutput::ReadParams(TCommParams& Params, std::string Prefix) {
  Scripts = TSectionParams(Params, std::move(Prefix)).ReadString("Scripts");
}

void TCameraDataIO::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  Input.SaveParams(Params, s.Sub("Input"), Mode);
  Output.SaveParams(Params, s.Sub("Output"), Mode);
  VPorts.SaveParams(Params, s.Sub("VPorts"));
}

void TCameraDataIO::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Input.ReadParams(Params, s.Sub("Input"));
  Output.ReadParams(Params, s.Sub("Output"));
  VPorts.ReadParams(Params, s.Sub("VPorts"));
}

// ---- Events ----------------------------------------------------------------------------------

void TCameraDataEventsCommunicationFailure::SaveParams(TCommParams& Params, std::string Prefix,
                                                       TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("FailureTime", FailureTime);
  s.WriteBool("Retrigger", Retrigger);
  s.WriteActions("EventActions", EventActions);
}

void TCameraDataEventsCommunicationFailure::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", true);
  FailureTime = s.ReadInt("FailureTime", 60);
  Retrigger = s.ReadBool("Retrigger", true);
  s.ReadActions("EventActions", EventActions);
}

void TCameraDataEventsCommunicationRestore::SaveParams(TCommParams& Params, std::string Prefix,
                                                       TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteBool("TriggerOnFailureOnly", TriggerOnFailureOnly);
  s.WriteActions("EventActions", EventActions);
}

void TCameraDataEventsCommunicationRestore::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", true);
  TriggerOnFailureOnly = s.ReadBool("TriggerOnFailureOnly", true);
  s.ReadActions("EventActions", EventActions);
}

void TCameraDataEventsCommunication::SaveParams(TCommParams& Params, std::string Prefix,
                                                TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  Failure.SaveParams(Params, s.Sub("Failure"), Mode);
  Restored.SaveParams(Params, s.Sub("Restored"), Mode);
}

void TCameraDataEventsCommunication::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Failure.ReadParams(Params, s.Sub("Failure"));
  Restored.ReadParams(Params, s.Sub("Restored"));
}

void TCameraDataEventsRecordingError::SaveParams(TCommParams& Params, std::string Prefix,
                                                 TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("RearmTime", RearmTime);
  s.WriteActions("EventActions", EventActions);
}

void TCameraDataEventsRecordingError::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", true);
  RearmTime = s.ReadInt("RearmTime", 3600);
  s.ReadActions("EventActions", EventActions);
}

void TCameraDataEventsRecordingRestored::SaveParams(TCommParams& Params, std::string Prefix,
                                                    TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteBool("RearmFailure", RearmFailure);
  s.WriteActions("EventActions", EventActions);
}

void TCameraDataEventsRecordingRestored::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", true);
  RearmFailure = s.ReadBool("RearmFailure", true);
  s.ReadActions("EventActions", EventActions);
}

void TCameraDataEventsRecording::SaveParams(TCommParams& Params, std::string Prefix,
                                            TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  Failure.SaveParams(Params, s.Sub("Failure"), Mode);
  Restored.SaveParams(Params, s.Sub("Restored"), Mode);
}

void TCameraDataEventsRecording::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Failure.ReadParams(Params, s.Sub("Failure"));
  Restored.ReadParams(Params, s.Sub("Restored"));
}

void TCameraDataEventsMotionDetection::SaveParams(TCommParams& Params, std::string Prefix,
                                                  TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("RearmTime", RearmTime);
  s.WriteInt("RearmTimeEmail", RearmTimeEmail);
  s.WriteBytes("Scheduling", Scheduling);
  s.WriteActions("EventActions", EventActions);
}

void TCameraDataEventsMotionDetection::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  RearmTime = s.ReadInt("RearmTime", 10);
  RearmTimeEmail = s.ReadInt("RearmTimeEmail", 300);
  s.ReadActions("EventActions", EventActions);
  Scheduling = s.ReadBytes("Scheduling");
}

void TCameraDataEventsAudioDetectionData::SaveParams(TCommParams& Params, std::string Prefix,
                                                     TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteInt("Threshold", Threshold);
  s.WriteDouble("DetectionTime", DetectionTime);
  s.WriteBytes("Scheduling", Scheduling);
  s.WriteActions("EventActions", EventActions);
}

void TCameraDataEventsAudioDetectionData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  Threshold = s.ReadInt("Threshold", 50);
  DetectionTime = s.ReadDouble("DetectionTime", 1.0);
  Scheduling = s.ReadBytes("Scheduling");
  s.ReadActions("EventActions", EventActions);
}

void TCameraDataEventsAudioDetection::SaveParams(TCommParams& Params, std::string Prefix,
                                                 TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  High.SaveParams(Params, s.Sub("High"), Mode);
  Low.SaveParams(Params, s.Sub("Low"), Mode);
}

void TCameraDataEventsAudioDetection::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  High.ReadParams(Params, s.Sub("High"));
  Low.ReadParams(Params, s.Sub("Low"));
}

void TCameraDataEventsDeviceEvents::SaveParams(TCommParams& Params, std::string Prefix,
                                               TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteBool("Activate", Activate);
  s.WriteBytes("Events", Events);
}

void TCameraDataEventsDeviceEvents::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Activate = s.ReadBool("Activate", false);
  Events = s.ReadBytes("Events");
}

std::string TCameraDataEvents::MakeLiveViewManualEvents() const {
  TManualEventArray events;
  LoadManualEvents(ManualEvents, events, true);
  TStringArray items;
  items.reserve(events.size() + 1);
  items.push_back("CO:" + std::to_string(events.size()));
  for (size_t i = 0; i < events.size(); ++i)
    items.push_back("EV" + std::to_string(i + 1) + ":" +
                    PackStrings({"NO:" + events[i].Name, "DE:" + events[i].Description}));
  return PackStrings(items);
}

void TCameraDataEvents::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsView) {
    s.WriteString("ManualEvents", MakeLiveViewManualEvents());
    return;
  }
  if (Mode != cdsFull) return;
  s.WriteString("ManualEvents", ManualEvents);
  Communication.SaveParams(Params, s.Sub("Communication"), Mode);
  Recording.SaveParams(Params, s.Sub("Recording"), Mode);
  MotionDetection.SaveParams(Params, s.Sub("MotionDetection"), Mode);
  AudioDetection.SaveParams(Params, s.Sub("AudioDetection"), Mode);
  DeviceEvents.SaveParams(Params, s.Sub("DeviceEvents"), Mode);
}

void TCameraDataEvents::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  ManualEvents = s.ReadString("ManualEvents");
  Communication.ReadParams(Params, s.Sub("Communication"));
  Recording.ReadParams(Params, s.Sub("Recording"));
  MotionDetection.ReadParams(Params, s.Sub("MotionDetection"));
  AudioDetection.ReadParams(Params, s.Sub("AudioDetection"));
  DeviceEvents.ReadParams(Params, s.Sub("DeviceEvents"));
}

// ---- Manual events ---------------------------------------------------------------------------

int32_t GetManualEventsCount(std::string_view Text) { return StrToIntDef(GetPackedNamedValue(Text, "CO"), 0); }

bool LoadManualEvent(std::string_view Text, int32_t Index, TManualEvent& Event) {
  const std::string item = GetPackedNamedValue(Text, "EV" + std::to_string(Index));
  if (item.empty()) return false;
  Event.Name = GetPackedNamedValue(item, "NO");
  Event.Description = GetPackedNamedValue(item, "DE");
  const TBytes actions = Base64DecodeToBytes(GetPackedNamedValue(item, "EA"));
  try {
    Event.EventActions.Deserialize(actions, GetPackedNamedValue(item, "AC"), false);
  } catch (const Exception&) {
    // An older action text that does not convert is one damaged event, not a reason to fail the
    // writer that reads the stored list to send its live-view form.
    Event.EventActions.SetDefaults();
    return false;
  }
  return !Trim(Event.Name).empty();
}

bool LoadManualEvents(std::string_view Text, TManualEventArray& Events, bool Compressed) {
  const std::string text = Compressed ? DecompressTextFromBase64(Text) : std::string(Text);
  const int32_t count = GetManualEventsCount(text);
  // The count comes from stored or received text: a count the list cannot hold would size the
  // array (and the live-view form written from it) without bound.
  if (!ListCountFits(count, static_cast<size_t>(PackedStringsCount(text)))) {
    Events.clear();
    return false;
  }
  Events.resize(static_cast<size_t>(count));
  for (int32_t n = 1; n <= count; ++n)
    if (!LoadManualEvent(text, n, Events[static_cast<size_t>(n - 1)])) return false;
  return true;
}

// ---- Privacy, object links, map icon and extra parameters ------------------------------------

void TCameraDataPrivacyMask::SaveParams(TCommParams& Params, std::string Prefix,
                                        TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull && Mode != cdsView) return;
  s.WriteString("Mask", Mask);
  s.WriteEnum("MaskType", MaskType);
  s.WriteInt("BlurFactor", BlurFactor);
  if (Mode != cdsFull) return;
  s.WriteString("Users", Users);
  s.WriteString("UserGroups", UserGroups);
}

void TCameraDataPrivacyMask::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Mask = s.ReadString("Mask");
  MaskType = s.ReadEnum("MaskType", TCameraPrivacyMaskType::pmOpaque);
  BlurFactor = s.ReadInt("BlurFactor", 1);
  Users = s.ReadString("Users");
  UserGroups = s.ReadString("UserGroups");
}

void TCameraDataPrivacyMode::SaveParams(TCommParams& Params, std::string Prefix,
                                        TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode != cdsFull) return;
  s.WriteEnum("Logic", Logic);
  s.WriteBool("AutoDeactivate", AutoDeactivate);
  s.WriteInt("AutoDeactivateTime", AutoDeactivateTime);
  s.WriteBool("AutoOperationOnPTZUsage", AutoOperationOnPTZUsage);
  s.WriteBool("AutoOperationOnPTZPatrol", AutoOperationOnPTZPatrol);
  s.WriteString("UserGroups", UserGroups);
  s.WriteString("Users", Users);
}

void TCameraDataPrivacyMode::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  Logic = s.ReadEnum("Logic", TCameraPrivacyModeLogic::cpBlock);
  AutoDeactivate = s.ReadBool("AutoDeactivate", false);
  AutoDeactivateTime = s.ReadInt("AutoDeactivateTime", 600);
  AutoOperationOnPTZUsage = s.ReadBool("AutoOperationOnPTZUsage", false);
  AutoOperationOnPTZPatrol = s.ReadBool("AutoOperationOnPTZPatrol", false);
  UserGroups = s.ReadString("UserGroups");
  Users = s.ReadString("Users");
}

void TCameraDataPrivacy::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  PrivacyMask.SaveParams(Params, s.Sub("PrivacyMask"), Mode);
  PrivacyMode.SaveParams(Params, s.Sub("PrivacyMode"), Mode);
}

void TCameraDataPrivacy::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  PrivacyMask.ReadParams(Params, s.Sub("PrivacyMask"));
  PrivacyMode.ReadParams(Params, s.Sub("PrivacyMode"));
}

void TCameraDataObjectLinks::SaveParams(TCommParams& Params, std::string Prefix,
                                        TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull || Mode == cdsView) s.WriteBytes("ObjectLinks", ObjectLinks);
}

void TCameraDataObjectLinks::ReadParams(TCommParams& Params, std::string Prefix) {
  ObjectLinks = TSectionParams(Params, std::move(Prefix)).ReadBytes("ObjectLinks");
}

void TCameraDataOperationalMaps::SaveParams(TCommParams& Params, std::string Prefix,
                                            TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  if (Mode == cdsFull || Mode == cdsView) s.WriteString("IconFilename", IconFilename);
}

void TCameraDataOperationalMaps::ReadParams(TCommParams& Params, std::string Prefix) {
  IconFilename = TSectionParams(Params, std::move(Prefix)).ReadString("IconFilename", "Camera_3dRight_Blue.png");
}

void TCameraDataExtraParameters::SaveParams(TCommParams& Params, std::string Prefix) const {
  TSectionParams s(Params, std::move(Prefix));
  SaveExtraParameterDriversParams(ExtraParameters, Params, s.Sub("ExtraParameters"));
}

void TCameraDataExtraParameters::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  ReadExtraParameterDriversParams(ExtraParameters, Params, s.Sub("ExtraParameters"));
}

// ---- The whole record ------------------------------------------------------------------------

TBytes TCameraData::Serialize(TCameraDataSerializationMode Mode) const {
  TCommParams params;
  SaveParams(params, std::string(), Mode);
  return params.Serialize();
}

bool TCameraData::Deserialize(const TBytes& Data) {
  return ReadRecordBlock(Data, [this](TCommParams& Params) { ReadParams(Params, std::string()); });
}

void TCameraData::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  TSectionParams s(Params, std::move(Prefix));
  General.SaveParams(Params, s.Sub("General"), Mode, Streaming.Visualization.Relay);
  MotionDetection.SaveParams(Params, s.Sub("MotionDetection"), Mode);
  Audio.SaveParams(Params, s.Sub("Audio"), Mode);
  Image.SaveParams(Params, s.Sub("Image"), Mode);
  Lens.SaveParams(Params, s.Sub("Lens"), Mode);
  Streaming.SaveParams(Params, s.Sub("Streaming"), Mode);
  Recording.SaveParams(Params, s.Sub("Recording"), Mode);
  Rights.SaveParams(Params, s.Sub("Rights"), Mode);
  PTZ.SaveParams(Params, s.Sub("PTZ"), Mode);
  IO.SaveParams(Params, s.Sub("IO"), Mode);
  Events.SaveParams(Params, s.Sub("Events"), Mode);
  Privacy.SaveParams(Params, s.Sub("Privacy"), Mode);
  ObjectLinks.SaveParams(Params, s.Sub("ObjectLinks"), Mode);
  OperationalMaps.SaveParams(Params, s.Sub("OperationalMaps"), Mode);
  ExtraParameters.SaveParams(Params, s.Sub("ExtraParameters"));
}

void TCameraData::ReadParams(TCommParams& Params, std::string Prefix) {
  TSectionParams s(Params, std::move(Prefix));
  General.ReadParams(Params, s.Sub("General"));
  MotionDetection.ReadParams(Params, s.Sub("MotionDetection"));
  Audio.ReadParams(Params, s.Sub("Audio"));
  Image.ReadParams(Params, s.Sub("Image"));
  Lens.ReadParams(Params, s.Sub("Lens"));
  Streaming.ReadParams(Params, s.Sub("Streaming"));
  Recording.ReadParams(Params, s.Sub("Recording"));
  Rights.ReadParams(Params, s.Sub("Rights"));
  PTZ.ReadParams(Params, s.Sub("PTZ"));
  IO.ReadParams(Params, s.Sub("IO"));
  Events.ReadParams(Params, s.Sub("Events"));
  Privacy.ReadParams(Params, s.Sub("Privacy"));
  ObjectLinks.ReadParams(Params, s.Sub("ObjectLinks"));
  OperationalMaps.ReadParams(Params, s.Sub("OperationalMaps"));
  ExtraParameters.ReadParams(Params, s.Sub("ExtraParameters"));
}

// ---- Status and lists ------------------------------------------------------------------------

namespace {
const char* const SIOPortStateKeys[] = {"IOP0", "IOP1", "IOP2"};
static_assert(std::size(SIOPortStateKeys) == std::tuple_size_v<decltype(TCameraStatusData::IOPortStates)>);
}  // namespace

TBytes TCameraStatusData::Serialize() const {
  TCommParams params;
  TSectionParams s(params, std::string());
  s.WriteString("NA", Name);
  s.WriteString("DE", Description);
  s.WriteBool("AC", Activated);
  s.WriteBool("WO", Working);
  s.WriteString("MO", Model);
  s.WriteString("IP", Address);
  s.WriteInt64("AT", ActiveTime);
  s.WriteInt64("IT", InactiveTime);
  s.WriteBool("CR", ConfiguredToRecord);
  s.WriteBool("WD", WrittingToDisk);
  s.WriteInt64("RVF", RecordedVideoFrames);
  s.WriteInt64("RAF", RecordedAudioFrames);
  s.WriteInt("FPS", VideoFPS);
  s.WriteInt("BPS", TotalBPS);
  s.WriteInt("RBS", RecordedBPS);
  s.WriteBytes("CN", Connections);
  s.WriteEnum("RS", RecordingScheduling);
  s.WriteEnum("IOS", IOScheduling);
  for (size_t i = 0; i < IOPortStates.size(); ++i) s.WriteString(SIOPortStateKeys[i], IOPortStates[i]);
  s.WriteString("DES", DeviceEventsStatus);
  s.WriteString("ERS", SelfHealingEngineStatus);
  s.WriteString("EMS", SelfHealingMergerStatus);
  s.WriteBytes("EDQ", SelfHealingDownloadQueue);
  s.WriteInt64("RB", RecordedBytes);
  s.WriteFloat("RD", RecordingDays);
  s.WriteFloat("RE", RecordingDaysEstimated);
  s.WriteInt("RL", RecordingLimit);
  s.WriteInt64("US", UsedDiskSpace);
  s.WriteInt("BS", RecordingBuffer);
  return params.Serialize();
}

bool TCameraStatusData::Deserialize(const TBytes& Data) {
  return ReadRecordBlock(Data, [this](TCommParams& Params) {
    TSectionParams s(Params, std::string());
    Name = s.ReadString("NA");
    Description = s.ReadString("DE");
    Activated = s.ReadBool("AC", false);
    Working = s.ReadBool("WO", false);
    Model = s.ReadString("MO");
    Address = s.ReadString("IP");
    ActiveTime = s.ReadInt64("AT", 0);
    InactiveTime = s.ReadInt64("IT", 0);
    ConfiguredToRecord = s.ReadBool("CR", false);
    WrittingToDisk = s.ReadBool("WD", false);
    RecordedVideoFrames = s.ReadInt64("RVF", 0);
    RecordedAudioFrames = s.ReadInt64("RAF", 0);
    VideoFPS = s.ReadInt("FPS", 0);
    TotalBPS = s.ReadInt("BPS", 0);
    RecordedBPS = s.ReadInt("RBS", 0);
    Connections = s.ReadBytes("CN");
    RecordingScheduling = s.ReadEnum("RS", TRecordingOperation::roDoNotRecord);
    IOScheduling = s.ReadEnum("IOS", TEstadoAtivoInativo::toInativo);
    for (size_t i = 0; i < IOPortStates.size(); ++i) IOPortStates[i] = s.ReadString(SIOPortStateKeys[i]);
    DeviceEventsStatus = s.ReadString("DES");
    SelfHealingEngineStatus = s.ReadString("ERS");
    SelfHealingMergerStatus = s.ReadString("EMS");
    SelfHealingDownloadQueue = s.ReadBytes("EDQ");
    RecordedBytes = s.ReadInt64("RB", 0);
    RecordingDays = s.ReadFloat("RD", 0);
    RecordingDaysEstimated = s.ReadFloat("RE", 0);
    RecordingLimit = s.ReadInt("RL", 0);
    UsedDiskSpace = s.ReadInt64("US", 0);
    RecordingBuffer = s.ReadInt("BS", 0);
  });
}

TBytes TCameraDataList::ItemToBytes(const TCameraData& Item) const { return Item.Serialize(cdsFull); }

bool TCameraDataList::BytesToItem(TCameraData& Item, const TBytes& Data) const { return Item.Deserialize(Data); }

int TCameraDataList::Compare(const TCameraData& Left, const TCameraData& Right) const {
  return AnsiCompareText(Left.General.Name, Right.General.Name);
}

TBytes TCameraStatusDataList::ItemToBytes(const TCameraStatusData& Item) const { return Item.Serialize(); }

bool TCameraStatusDataList::BytesToItem(TCameraStatusData& Item, const TBytes& Data) const {
  return Item.Deserialize(Data);
}

// ---- Commands --------------------------------------------------------------------------------

namespace {
const char* const SCameraDataParam = "Data";
const char* const SCamerasParam = "Cameras";
const char* const SCustomAuditMsgParam = "CustomAuditMsg";
}  // namespace

bool TCommCommandCameraData::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SCameraDataParam, Data.Serialize(Mode));
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandCameraData::LoadParams(TCommParams& Params) {
  try {
    if (!LoadRegistrationResult(Params)) return false;
    return Data.Deserialize(Params.ReadBytesParam(SCameraDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetCameras::SaveParams(TCommParams& Params) const {
  try {
    SaveCompressedList(Params, SCamerasParam, Cameras);
    Params.CreateStringParam(SCustomAuditMsgParam, CustomAuditMsg);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetCameras::LoadParams(TCommParams& Params) {
  try {
    // The inflated size is capped, and the list reads item by item, so a peer's count allocates
    // nothing beyond the items actually present.
    const bool result = LoadCompressedList(Params, SCamerasParam, Cameras);
    CustomAuditMsg = Params.ReadStringParam(SCustomAuditMsgParam, true);
    return result;
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterCameraCommands() {
  RegisterCommandClass<TCommCommandGetCameraData>();
  RegisterCommandClass<TCommCommandCameraData>();
  RegisterCommandClass<TCommCommandSetCameras>();
  RegisterCommandClass<TCommCommandDelCameras>();
  RegisterCommandClass<TCommCommandDelCamerasResponse>();
  RegisterCommandClass<TCommCommandGetCamerasStatus>();
  RegisterCommandClass<TCommCommandGetCameraSnapshot>();
  RegisterCommandClass<TCommCommandCameraSnapshot>();
  RegisterCommandClass<TCommCommandGetCameraPrivacyModeState>();
  RegisterCommandClass<TCommCommandCameraPrivacyModeState>();
  RegisterCommandClass<TCommCommandSetCameraPrivacyModeState>();
  RegisterCommandClass<TCommCommandSetCameraPreset>();
  RegisterCommandClass<TCommCommandSetCameraPresetResponse>();
  RegisterCommandClass<TCommCommandNotifyCameraPTZUsage>();
  RegisterCommandClass<TCommCommandGetCameraPTZUsage>();
  RegisterCommandClass<TCommCommandCameraPTZUsage>();
  RegisterCommandClass<TCommCommandCameraPTZOutOfSchedule>();
}

// ---- Default texts ---------------------------------------------------------------------------

void UpdateCameraDefaultTexts() {
  // Translated before the lock is taken: the language notifier holds its own lock while it calls
  // this, so translating under ours could deadlock against a reader.
  std::string profileChange = GetTranslatedText(SProfileChangeBookmarkTextID);
  std::string selfHealing = GetTranslatedText(SSelfHealingBookmarkTextID);
  TCameraDefaultTexts& texts = DefaultTexts();
  std::lock_guard guard(texts.Lock);
  texts.ProfileChangeBookmarkDescription = std::move(profileChange);
  texts.SelfHealingBookmarkDescription = std::move(selfHealing);
}

void RegisterCamerasLibraryStartup() {
  AddCommandRegistrationProc(RegisterCameraCommands);
  LanguageUpdateNotifier().Subscribe(&UpdateCameraDefaultTexts, true);
}

}  // namespace roamlens
