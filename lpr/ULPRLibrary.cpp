#include "ULPRLibrary.h"

#include <exception>

#include "ULPRLibrary.Carmen.h"
#include "ULPRLibrary.NeuralLabs.h"
#include "ULPRLibrary.OpenALPR.h"

namespace roamlens {

namespace {

const char* const SEngineSensor = "SNS";
const char* const SEngineImage = "IMG";
const char* const SEngineOptions = "OPT";
const char* const SEnginePlateAttributes = "PAT";

const char* const SSensorType = "SNT";
const char* const SSensorEvents = "EVT";

const char* const SImageResize = "RSZ";
const char* const SImageCrop = "CRP";
const char* const SImageROI = "ROI";

const char* const SResizeActivate = "ACT";
const char* const SResizeWidth = "WID";
const char* const SResizeHeight = "HEI";

const char* const SCropActivate = "ACT";
const char* const SCropData = "CRP";

const char* const SOptionsTriggerUnrecognized = "TULP";
const char* const SOptionsRetrigger = "RLP";
const char* const SOptionsAdvanced = "ADV";

const char* const SRetriggerHoldoff = "RTT";
const char* const SRetriggerHoldoffSimilarity = "RTS";

const char* const SAdvancedSimilarityRatio = "PSR";
const char* const SAdvancedGroupTimeClose = "GTC";
const char* const SAdvancedGroupTimeMax = "GTM";
const char* const SAdvancedMarginH = "PMH";
const char* const SAdvancedMarginV = "PMV";
const char* const SAdvancedMotionSensitivity = "MDS";

const char* const SPlateUseCharMask = "UCM";
const char* const SPlateCharMask = "CMK";
const char* const SPlateCharMaskDiscard = "CMD";
const char* const SPlateUseCharCount = "UCC";
const char* const SPlateCharCountMin = "CCM";
const char* const SPlateCharCountMax = "CCX";

// Builds a section block; empty bytes when building fails.
template <class Writer>
TBytes BuildBlock(Writer&& Write) {
  try {
    TCommParams params;
    Write(params);
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

// Reads a section block over the section's defaults; false on any exception.
template <class Section, class Reader>
bool ReadBlock(Section& Target, const TBytes& Data, Reader&& Read) {
  try {
    Target.SetDefaults();
    TCommParams params;
    params.Deserialize(Data);
    return Read(params);
  } catch (const std::exception&) {
    return false;
  }
}

// A nested block: the nested record's current block stands for a missing or mistyped key.
template <class Nested>
bool ReadNested(TCommParams& Params, const char* Name, Nested& Target) {
  return Target.Deserialize(Params.ReadBytesParam(Name, true, Target.Serialize()));
}

}  // namespace

// ---- Configuration record -------------------------------------------------------------------

TBytes TLPRConfigurationData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRConfigurationData::Deserialize(const TBytes& Data) { return TRecordSerialization::Deserialize(*this, Data); }

// ---- Sensor ---------------------------------------------------------------------------------

void TLPRConfigurationEngineDataSensor::SetDefaults() {
  SensorType = TLPRSensorType::lptrVirtual;
  ClearEventDataArray(Events);
}

TBytes TLPRConfigurationEngineDataSensor::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateIntegerParam(SSensorType, static_cast<int32_t>(SensorType));
    p.CreateBytesParam(SSensorEvents, SerializeEventDataArray(Events));
  });
}

bool TLPRConfigurationEngineDataSensor::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    EnumFromOrdinal(p.ReadIntegerParam(SSensorType, true, static_cast<int32_t>(SensorType)), SensorType);
    return DeserializeEventDataArray(Events, p.ReadBytesParam(SSensorEvents, true, SerializeEventDataArray(Events)));
  });
}

// ---- Image ----------------------------------------------------------------------------------

void TLPRConfigurationEngineDataImageResize::SetDefaults() {
  Activate = false;
  Width = 320;
  Height = 240;
}

TBytes TLPRConfigurationEngineDataImageResize::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateBooleanParam(SResizeActivate, Activate);
    p.CreateIntegerParam(SResizeWidth, Width);
    p.CreateIntegerParam(SResizeHeight, Height);
  });
}

bool TLPRConfigurationEngineDataImageResize::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    Activate = p.ReadBooleanParam(SResizeActivate, true, Activate);
    Width = p.ReadIntegerParam(SResizeWidth, true, Width);
    Height = p.ReadIntegerParam(SResizeHeight, true, Height);
    return true;
  });
}

void TLPRConfigurationEngineDataImageCropROI::SetDefaults() {
  Activate = false;
  Data.SetDefaults();
}

TBytes TLPRConfigurationEngineDataImageCropROI::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateBooleanParam(SCropActivate, Activate);
    p.CreateBytesParam(SCropData, Data.Serialize());
  });
}

bool TLPRConfigurationEngineDataImageCropROI::Deserialize(const TBytes& Bytes) {
  return ReadBlock(*this, Bytes, [&](TCommParams& p) {
    Activate = p.ReadBooleanParam(SCropActivate, true, Activate);
    return ReadNested(p, SCropData, Data);
  });
}

void TLPRConfigurationEngineDataImage::SetDefaults() {
  Resize.SetDefaults();
  Crop.SetDefaults();
  ROI.SetDefaults();
}

TBytes TLPRConfigurationEngineDataImage::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateBytesParam(SImageResize, Resize.Serialize());
    p.CreateBytesParam(SImageCrop, Crop.Serialize());
    p.CreateBytesParam(SImageROI, ROI.Serialize());
  });
}

bool TLPRConfigurationEngineDataImage::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    return ReadNested(p, SImageResize, Resize) && ReadNested(p, SImageCrop, Crop) && ReadNested(p, SImageROI, ROI);
  });
}

// ---- Options --------------------------------------------------------------------------------

void TLPRConfigurationEngineDataRetriggerPlate::SetDefaults() {
  RetriggerHoldoff = 60;
  RetriggerHoldoffSimilarity = 15;
}

TBytes TLPRConfigurationEngineDataRetriggerPlate::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateIntegerParam(SRetriggerHoldoff, RetriggerHoldoff);
    p.CreateIntegerParam(SRetriggerHoldoffSimilarity, RetriggerHoldoffSimilarity);
  });
}

bool TLPRConfigurationEngineDataRetriggerPlate::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    RetriggerHoldoff = p.ReadIntegerParam(SRetriggerHoldoff, true, RetriggerHoldoff);
    RetriggerHoldoffSimilarity = p.ReadIntegerParam(SRetriggerHoldoffSimilarity, true, RetriggerHoldoffSimilarity);
    return true;
  });
}

void TLPRConfigurationEngineDataAdvanced::SetDefaults() {
  PlateSimilarityRatio = 50;
  PlateGroupTimeClose = 1000;
  PlateGroupTimeMax = 1500;
  PlatePositionMarginH = 5;
  PlatePositionMarginV = 5;
  MotionSensitivity = 80;
}

TBytes TLPRConfigurationEngineDataAdvanced::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateIntegerParam(SAdvancedSimilarityRatio, PlateSimilarityRatio);
    p.CreateIntegerParam(SAdvancedGroupTimeClose, PlateGroupTimeClose);
    p.CreateIntegerParam(SAdvancedGroupTimeMax, PlateGroupTimeMax);
    p.CreateIntegerParam(SAdvancedMarginH, PlatePositionMarginH);
    p.CreateIntegerParam(SAdvancedMarginV, PlatePositionMarginV);
    p.CreateIntegerParam(SAdvancedMotionSensitivity, MotionSensitivity);
  });
}

bool TLPRConfigurationEngineDataAdvanced::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    PlateSimilarityRatio = p.ReadIntegerParam(SAdvancedSimilarityRatio, true, PlateSimilarityRatio);
    PlateGroupTimeClose = p.ReadIntegerParam(SAdvancedGroupTimeClose, true, PlateGroupTimeClose);
    PlateGroupTimeMax = p.ReadIntegerParam(SAdvancedGroupTimeMax, true, PlateGroupTimeMax);
    PlatePositionMarginH = p.ReadIntegerParam(SAdvancedMarginH, true, PlatePositionMarginH);
    PlatePositionMarginV = p.ReadIntegerParam(SAdvancedMarginV, true, PlatePositionMarginV);
    MotionSensitivity = p.ReadIntegerParam(SAdvancedMotionSensitivity, true, MotionSensitivity);
    return true;
  });
}

void TLPRConfigurationEngineDataOptions::SetDefaults() {
  TriggerUnrecognizedLicensePlates = false;
  RetriggerPlates.SetDefaults();
  Advanced.SetDefaults();
}

TBytes TLPRConfigurationEngineDataOptions::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateBooleanParam(SOptionsTriggerUnrecognized, TriggerUnrecognizedLicensePlates);
    p.CreateBytesParam(SOptionsRetrigger, RetriggerPlates.Serialize());
    p.CreateBytesParam(SOptionsAdvanced, Advanced.Serialize());
  });
}

bool TLPRConfigurationEngineDataOptions::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    TriggerUnrecognizedLicensePlates =
        p.ReadBooleanParam(SOptionsTriggerUnrecognized, true, TriggerUnrecognizedLicensePlates);
    return ReadNested(p, SOptionsRetrigger, RetriggerPlates) && ReadNested(p, SOptionsAdvanced, Advanced);
  });
}

// ---- Plate attributes -----------------------------------------------------------------------

void TLPRConfigurationEngineDataPlateAttributes::SetDefaults() { *this = TLPRConfigurationEngineDataPlateAttributes(); }

TBytes TLPRConfigurationEngineDataPlateAttributes::Serialize() const {
  return BuildBlock([&](TCommParams& p) {
    p.CreateBooleanParam(SPlateUseCharMask, UseCharMask);
    p.CreateStringParam(SPlateCharMask, CharMask);
    p.CreateBooleanParam(SPlateCharMaskDiscard, CharMaskDiscard);
    p.CreateBooleanParam(SPlateUseCharCount, UseCharCount);
    p.CreateIntegerParam(SPlateCharCountMin, CharCountMin);
    p.CreateIntegerParam(SPlateCharCountMax, CharCountMax);
  });
}

bool TLPRConfigurationEngineDataPlateAttributes::Deserialize(const TBytes& Data) {
  return ReadBlock(*this, Data, [&](TCommParams& p) {
    UseCharMask = p.ReadBooleanParam(SPlateUseCharMask, true, UseCharMask);
    CharMask = p.ReadStringParam(SPlateCharMask, true, CharMask);
    CharMaskDiscard = p.ReadBooleanParam(SPlateCharMaskDiscard, true, CharMaskDiscard);
    UseCharCount = p.ReadBooleanParam(SPlateUseCharCount, true, UseCharCount);
    CharCountMin = p.ReadIntegerParam(SPlateCharCountMin, true, CharCountMin);
    CharCountMax = p.ReadIntegerParam(SPlateCharCountMax, true, CharCountMax);
    return true;
  });
}

// ---- Engine configuration -------------------------------------------------------------------

std::unique_ptr<TLPRConfigurationEngineData> TLPRConfigurationEngineData::Create(TLPREngineType EngineType) {
  switch (EngineType) {
    case TLPREngineType::lprCarmen: return std::make_unique<TLPRConfigurationEngineDataCarmen>();
    case TLPREngineType::lprNeuralLabs: return std::make_unique<TLPRConfigurationEngineDataNeuralLabs>();
    case TLPREngineType::lprOpenALPR: return std::make_unique<TLPRConfigurationEngineDataOpenALPR>();
    default: return std::make_unique<TLPRConfigurationEngineData>();
  }
}

TBytes TLPRConfigurationEngineData::Serialize() const {
  return BuildBlock([&](TCommParams& p) { WriteParams(p); });
}

bool TLPRConfigurationEngineData::Deserialize(const TBytes& Data) {
  try {
    SetDefaults();
    TCommParams params;
    params.Deserialize(Data);
    return ReadParams(params);
  } catch (const std::exception&) {
    return false;
  }
}

void TLPRConfigurationEngineData::WriteParams(TCommParams& Params) const {
  Params.CreateBytesParam(SEngineSensor, Sensor.Serialize());
  Params.CreateBytesParam(SEngineImage, Image.Serialize());
  Params.CreateBytesParam(SEngineOptions, Options.Serialize());
  Params.CreateBytesParam(SEnginePlateAttributes, PlateAttributes.Serialize());
}

bool TLPRConfigurationEngineData::ReadParams(TCommParams& Params) {
  return ReadNested(Params, SEngineSensor, Sensor) && ReadNested(Params, SEngineImage, Image) &&
         ReadNested(Params, SEngineOptions, Options) && ReadNested(Params, SEnginePlateAttributes, PlateAttributes);
}

void TLPRConfigurationEngineData::SetDefaults() {
  Sensor.SetDefaults();
  Image.SetDefaults();
  Options.SetDefaults();
  PlateAttributes.SetDefaults();
}

void TLPRConfigurationEngineData::Assign(const TLPRConfigurationEngineData& Value) {
  if (&Value == this) return;
  Sensor = Value.Sensor;
  Image = Value.Image;
  Options = Value.Options;
  PlateAttributes = Value.PlateAttributes;
}

void TLPRConfigurationEngineData::AnalyzeDiff(const TLPRConfigurationEngineData& NewData, std::string& Diff) const {
  AppendRecordDiff(Sensor, NewData.Sensor, Diff);
  AppendRecordDiff(Image, NewData.Image, Diff);
  AppendRecordDiff(Options, NewData.Options, Diff);
  AppendRecordDiff(PlateAttributes, NewData.PlateAttributes, Diff);
}

}  // namespace roamlens
