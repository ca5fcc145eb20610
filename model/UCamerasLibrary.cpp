#include "UCamerasLibrary.h"

#include <mutex>

#include "UFuncoesCrypt.h"
#include "ULocalization.h"
#include "UMediaProfilesLibrary.h"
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

void RegisterCamerasLibraryStartup() { LanguageUpdateNotifier().Subscribe(&UpdateCameraDefaultTexts, true); }

}  // namespace roamlens
