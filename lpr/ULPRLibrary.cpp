/*
 * Converts the LPR configuration, list, event, plate, category and zone records, and the LPR
 * administration commands, to and from TCommParams key-value blocks. Nested sections travel as
 * byte blocks under short keys: BuildBlock writes them and turns a failure into empty bytes, and
 * ReadBlock resets the target to defaults and turns a failure into false. Most reads pass the
 * current value as the default, so a missing key keeps what SetDefaults left. The command classes'
 * SaveParams and LoadParams wrap these record calls, mostly inside Guarded.
 */
#include "ULPRLibrary.h"

#include <exception>
#include <stdexcept>

#include "UCommandParamNames.h"
#include "UText.h"

#include "ULPRLibrary.Carmen.h"
#include "ULPRLibrary.NeuralLabs.h"
#include "ULPRLibrary.OpenALPR.h"

namespace roamlens {

namespace {

// These key texts are the stored format of the engine configuration, so changing one makes blocks
// already stored under the old text read as missing keys.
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

// The same texts as SResizeActivate and SImageCrop do not clash, because the crop section is its
// own block nested under the image block.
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
  // A std::exception from the writer or from Serialize yields an empty block, so the parent still
  // writes its other sections. Exceptions not derived from std::exception pass through.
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
  // SetDefaults runs inside the try, so on failure the section holds defaults plus whatever the
  // reader set before the throw. Because the readers below pass current values as defaults, any
  // key the block lacks keeps its default.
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
  // Example: with the key missing, Target.Serialize() of the current defaults is fed back through
  // Target.Deserialize, which resets to defaults and reads the same values. A missing nested block
  // therefore leaves the section at defaults and reads as success, as long as that round trip does
  // not fail.
  return Target.Deserialize(Params.ReadBytesParam(Name, true, Target.Serialize()));
}

}  // namespace

// ---- Configuration record -------------------------------------------------------------------

TBytes TLPRConfigurationData::Serialize() const { return TRecordSerialization::Serialize(*this); }

// Both directions go through TRecordSerialization over the record's declared fields.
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
    // EnumFromOrdinal's result is not used here, so an ordinal naming no member keeps lptrVirtual
    // and the sensor section still reads.
    EnumFromOrdinal(p.ReadIntegerParam(SSensorType, true, static_cast<int32_t>(SensorType)), SensorType);
    // The section's result is the events array's read, so a bad events block fails the sensor
    // section and, through ReadParams, the whole engine configuration.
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
    // Each value falls back to the default ReadBlock just set, so a block holding only WID=640
    // reads as 640 x 240 with Activate false.
    Width = p.ReadIntegerParam(SResizeWidth, true, Width);
    Height = p.ReadIntegerParam(SResizeHeight, true, Height);
    // Integer fields cannot fail the resize section; only an exception, caught in ReadBlock, can.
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
    // Only the nested Data block can fail the crop section.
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
    // The && chain stops at the first nested block that fails. Later parts keep their defaults: a
    // bad crop block leaves ROI at its defaults and fails the image section.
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
    // Missing keys keep 60 and 15 from SetDefaults.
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
    // Each of the six values falls back to its SetDefaults value when its key is missing, and the
    // section always reads as success unless an exception is thrown.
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
    // The flag is read first, so it is already set when a nested block fails; RetriggerPlates must
    // read before Advanced is tried.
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
    // CharMask keeps its default when the key is missing, like every other field here.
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
  // Every path returns a new object, and types not listed get the base class. Carmen and
  // NeuralLabs add no fields, so only OpenALPR changes what is stored.
  switch (EngineType) {
    case TLPREngineType::lprCarmen: return std::make_unique<TLPRConfigurationEngineDataCarmen>();
    case TLPREngineType::lprNeuralLabs: return std::make_unique<TLPRConfigurationEngineDataNeuralLabs>();
    case TLPREngineType::lprOpenALPR: return std::make_unique<TLPRConfigurationEngineDataOpenALPR>();
    default: return std::make_unique<TLPRConfigurationEngineData>();
  }
}

// WriteParams is virtual, so Serialize called through the base also writes a subclass's extra
// blocks, such as "OpenALPRData".
TBytes TLPRConfigurationEngineData::Serialize() const {
  return BuildBlock([&](TCommParams& p) { WriteParams(p); });
}

// Same steps as ReadBlock, but SetDefaults and ReadParams are virtual, so a subclass resets and
// reads its own blocks as well.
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

// Writes four blocks under the SNS, IMG, OPT and PAT keys; ReadParams reads them in the same
// order.
void TLPRConfigurationEngineData::WriteParams(TCommParams& Params) const {
  Params.CreateBytesParam(SEngineSensor, Sensor.Serialize());
  Params.CreateBytesParam(SEngineImage, Image.Serialize());
  Params.CreateBytesParam(SEngineOptions, Options.Serialize());
  Params.CreateBytesParam(SEnginePlateAttributes, PlateAttributes.Serialize());
}

// Stops at the first section that fails. Each section falls back to its current default block when
// its key is missing, so a block holding none of the four keys reads as all defaults.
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
  // Self-assignment returns at once. The four sections are copied by value, and subclass data is
  // left to overrides.
  if (&Value == this) return;
  Sensor = Value.Sensor;
  Image = Value.Image;
  Options = Value.Options;
  PlateAttributes = Value.PlateAttributes;
}

void TLPRConfigurationEngineData::AnalyzeDiff(const TLPRConfigurationEngineData& NewData, std::string& Diff) const {
  // Sections are compared in write order, so any differences are appended as sensor, image,
  // options, then plate attributes.
  AppendRecordDiff(Sensor, NewData.Sensor, Diff);
  AppendRecordDiff(Image, NewData.Image, Diff);
  AppendRecordDiff(Options, NewData.Options, Diff);
  AppendRecordDiff(PlateAttributes, NewData.PlateAttributes, Diff);
}

// ---- Plate lists, registered plates, plate categories and plate import ------------------------

namespace {

const char* const SListName = "NA";
const char* const SListDescription = "DE";
const char* const SListColor = "CR";
const char* const SListLicensePlates = "LP";
const char* const SListMasks = "MA";

const char* const SImportPlateData = "PlateData";
const char* const SImportLists = "Lists";

const char* const SCategoryID = "ID";
const char* const SCategoryValue = "Value";
const char* const SCategoryAdvancedPrefix = "Advanced";
const char* const SAdvancedActivate = "ActivatePlateCodeExtraction";
const char* const SAdvancedStartPos = "PlateCodeStartPos";
const char* const SAdvancedCharCount = "PlateCodeCharCount";

const char* const SGroupName = "Name";
const char* const SGroupDescription = "Description";
const char* const SGroupCategoryCount = "CategoryCount";
const char* const SGroupCategory = "Category";

const char* const SPlateListsCount = "PlateListsCount";
const char* const SPlateList = "PlateList";
const char* const SPlateListsField = "PlateLists";
const char* const SPlateLocation = "PlateLocation";
const char* const SRectLeft = "Left";
const char* const SRectTop = "Top";
const char* const SRectRight = "Right";
const char* const SRectBottom = "Bottom";

// An Integer ordinal read over the current value: only an ordinal naming a member replaces it.
template <class E>
void ReadOrdinal(TCommParams& Params, const char* Name, E& Value) {
  // Example: with the key missing, the default is Value's own ordinal, so Value comes back
  // unchanged.
  const int32_t ordinal = Params.ReadIntegerParam(Name, true, static_cast<int32_t>(Value));
  EnumFromOrdinal(ordinal, Value);
}

}  // namespace

void TLPRListData::SetDefaults() {
  Name.clear();
  Description.clear();
  Color = 65280;
  LicensePlates.Clear();
  Masks.Clear();
}

// With All false only the name, the description and the colour are written. Deserialize checks
// ParamExists, so such a block comes back with empty plates and masks.
TBytes TLPRListData::Serialize(bool All) const {
  TCommParams params;
  params.CreateStringParam(SListName, Name);
  params.CreateStringParam(SListDescription, Description);
  params.CreateIntegerParam(SListColor, Color);
  if (All) {
    params.CreateBytesParam(SListLicensePlates, LicensePlates.Serialize());
    params.CreateBytesParam(SListMasks, Masks.Serialize());
  }
  return params.Serialize();
}

// SetDefaults runs first, so lists absent from the block stay empty. The plate and mask lists' own
// read results are not consulted; only an exception makes this return false.
bool TLPRListData::Deserialize(const TBytes& Data) {
  try {
    SetDefaults();
    TCommParams params;
    params.Deserialize(Data);
    Name = params.ReadStringParam(SListName, true);
    Description = params.ReadStringParam(SListDescription, true);
    Color = params.ReadIntegerParam(SListColor);
    if (params.ParamExists(SListLicensePlates)) LicensePlates.Deserialize(params.ReadBytesParam(SListLicensePlates, true));
    if (params.ParamExists(SListMasks)) Masks.Deserialize(params.ReadBytesParam(SListMasks, true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// AAll is stored in the All member before the call, so the flag stays set on the list for later
// calls. SerializeWith is const and leaves the list unchanged.
TBytes TLPRListDataList::Serialize(bool AAll) {
  All = AAll;
  return Serialize();
}

// Writes the count, then each list under ListRecordName(i). Two lists with AAll false give a count
// of 2 and two header-only blocks.
TBytes TLPRListDataList::SerializeWith(bool AAll) const {
  TCommParams params;
  params.CreateIntegerParam(SListCount, Count());
  for (int32_t i = 0; i < Count(); ++i) params.CreateBytesParam(ListRecordName(i), GetItem(i).Serialize(AAll));
  return params.Serialize();
}

TBytes TLPRPlateData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRPlateData::Deserialize(const TBytes& Data) { return TRecordSerialization::Deserialize(*this, Data); }

// Writes two nested blocks; Deserialize expects both keys.
TBytes TLPRPlateImportFromFileData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam(SImportPlateData, PlateData.Serialize());
  params.CreateBytesParam(SImportLists, Lists.Serialize());
  return params.Serialize();
}

bool TLPRPlateImportFromFileData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    // PlateData must read before Lists is tried, and a failure of either returns false.
    if (!params.Deserialize(Data)) return false;
    if (!PlateData.Deserialize(params.ReadBytesParam(SImportPlateData, true))) return false;
    return Lists.Deserialize(params.ReadBytesParam(SImportLists, true));
  } catch (const std::exception&) {
    return false;
  }
}

void TLPRPlateCategoryAdvanced::Clear() {
  ActivatePlateCodeExtraction = false;
  PlateCodeStartPos = 1;
  PlateCodeCharCount = 1;
}

// Keys are built by prefixing, so in a category block they appear as, for example,
// "AdvancedActivatePlateCodeExtraction". The advanced fields sit flat in the category's block, not
// in a nested one.
void TLPRPlateCategoryAdvanced::Serialize(const std::string& Prefix, TCommParams& Params) const {
  Params.CreateBooleanParam(Prefix + SAdvancedActivate, ActivatePlateCodeExtraction);
  Params.CreateIntegerParam(Prefix + SAdvancedStartPos, PlateCodeStartPos);
  Params.CreateIntegerParam(Prefix + SAdvancedCharCount, PlateCodeCharCount);
}

void TLPRPlateCategoryAdvanced::Deserialize(const std::string& Prefix, TCommParams& Params) {
  // Clear runs first, so missing keys read as false, 1 and 1.
  Clear();
  ActivatePlateCodeExtraction = Params.ReadBooleanParam(Prefix + SAdvancedActivate, true, ActivatePlateCodeExtraction);
  PlateCodeStartPos = Params.ReadIntegerParam(Prefix + SAdvancedStartPos, true, PlateCodeStartPos);
  PlateCodeCharCount = Params.ReadIntegerParam(Prefix + SAdvancedCharCount, true, PlateCodeCharCount);
}

TBytes TLPRPlateCategoryData::Serialize() const {
  TCommParams params;
  params.CreateStringParam(SCategoryID, ID);
  params.CreateStringParam(SCategoryValue, Value);
  Advanced.Serialize(SCategoryAdvancedPrefix, params);
  return params.Serialize();
}

bool TLPRPlateCategoryData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    if (!params.Deserialize(Data)) return false;
    // ID and Value are read without the optional flag, unlike the advanced fields below.
    ID = params.ReadStringParam(SCategoryID);
    Value = params.ReadStringParam(SCategoryValue);
    Advanced.Deserialize(SCategoryAdvancedPrefix, params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// CategoryCount precedes the categories, which are keyed Category0, Category1 and so on.
// Deserialize uses that count and does not scan for keys.
TBytes TLPRPlateCategoryGroupData::Serialize() const {
  TCommParams params;
  params.CreateStringParam(SGroupName, Name);
  params.CreateStringParam(SGroupDescription, Description);
  params.CreateIntegerParam(SGroupCategoryCount, static_cast<int32_t>(Categories.size()));
  for (size_t i = 0; i < Categories.size(); ++i)
    params.CreateBytesParam(SGroupCategory + std::to_string(i), Categories[i].Serialize());
  return params.Serialize();
}

bool TLPRPlateCategoryGroupData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    if (!params.Deserialize(Data)) return false;
    Name = params.ReadStringParam(SGroupName);
    Description = params.ReadStringParam(SGroupDescription);
    const int32_t count = params.ReadIntegerParam(SGroupCategoryCount, true, 0);
    // A count outside 0..MaxLPRPlateCategories rejects the group before any category is built.
    // Name and Description are already overwritten by then.
    if (count < 0 || count > MaxLPRPlateCategories) return false;
    // assign replaces the earlier categories, so a shorter stored group leaves no old entries.
    // Each category's own result is ignored, so a bad one stays default-constructed or partly
    // read.
    Categories.assign(static_cast<size_t>(count), TLPRPlateCategoryData{});
    for (int32_t i = 0; i < count; ++i)
      Categories[static_cast<size_t>(i)].Deserialize(params.ReadBytesParam(SGroupCategory + std::to_string(i), true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- LPR events and recognition records ------------------------------------------------------

void TLPREventBridge::SetDefaults() { *this = TLPREventBridge(); }

TBytes TLPREventBridge::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPREventBridge::Deserialize(const TBytes& Data) { return TRecordSerialization::Deserialize(*this, Data); }

void TLPREventData::SetDefaults() {
  Name.clear();
  Description.clear();
  LPRConfigurations.Clear();
  LPRLists.Clear();
  EventLogic = TLPREventLogic::lelTriggerWhenFound;
  DoNotTriggerRepeatedPlates = false;
  DoNotTriggerRepeatedPlatesSeconds = 1;
  TriggerOverSpeed = false;
  TriggerOverSpeedValue = 1;
  PlateExpirationLogic = TLPREventPlateExpirationLogic::exlTriggerAllPlates;
  MinimumReliability = TLPRReliability::ccNone;
  LPRBridge.SetDefaults();
  Schedule.clear();
  EventActions.SetDefaults();
  // An event record comes out active unless the stored block says otherwise.
  Activate = true;
}

TBytes TLPREventData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  // Nested records go out as byte blocks. Deserialize reads them last, after every scalar.
  params.CreateBytesParam("LPRConfigurations", LPRConfigurations.Serialize());
  params.CreateBytesParam("LPRLists", LPRLists.Serialize());
  params.CreateIntegerParam("EventLogic", static_cast<int32_t>(EventLogic));
  params.CreateBooleanParam("DoNotTriggerRepeatedPlates", DoNotTriggerRepeatedPlates);
  params.CreateIntegerParam("DoNotTriggerRepeatedPlatesSeconds", DoNotTriggerRepeatedPlatesSeconds);
  params.CreateBooleanParam("TriggerOverSpeed", TriggerOverSpeed);
  params.CreateIntegerParam("TriggerOverSpeedValue", TriggerOverSpeedValue);
  params.CreateIntegerParam("PlateExpirationLogic", static_cast<int32_t>(PlateExpirationLogic));
  params.CreateIntegerParam("MinimumReliability", static_cast<int32_t>(MinimumReliability));
  params.CreateBooleanParam("Activate", Activate);
  params.CreateBytesParam("LPRBridge", LPRBridge.Serialize());
  params.CreateBytesParam("Schedule", Schedule);
  params.CreateBytesParam("EventActions", EventActions.Serialize());
  return params.Serialize();
}

bool TLPREventData::Deserialize(const TBytes& Data) {
  try {
    // SetDefaults runs first, so every key the block lacks keeps the value set in SetDefaults.
    SetDefaults();
    TCommParams params;
    if (!params.Deserialize(Data)) return false;
    Name = params.ReadStringParam("Name", true, Name);
    Description = params.ReadStringParam("Description", true, Description);
    // The enum ordinals go through ReadOrdinal, so an unknown ordinal keeps lelTriggerWhenFound,
    // exlTriggerAllPlates or ccNone.
    ReadOrdinal(params, "EventLogic", EventLogic);
    // This one passes a literal false, which equals its SetDefaults value.
    DoNotTriggerRepeatedPlates = params.ReadBooleanParam("DoNotTriggerRepeatedPlates", true, false);
    DoNotTriggerRepeatedPlatesSeconds =
        params.ReadIntegerParam("DoNotTriggerRepeatedPlatesSeconds", true, DoNotTriggerRepeatedPlatesSeconds);
    TriggerOverSpeed = params.ReadBooleanParam("TriggerOverSpeed", true, TriggerOverSpeed);
    TriggerOverSpeedValue = params.ReadIntegerParam("TriggerOverSpeedValue", true, TriggerOverSpeedValue);
    ReadOrdinal(params, "PlateExpirationLogic", PlateExpirationLogic);
    ReadOrdinal(params, "MinimumReliability", MinimumReliability);
    Activate = params.ReadBooleanParam("Activate", true, Activate);
    Schedule = params.ReadBytesParam("Schedule", true, Schedule);
    // The four nested results are not consulted, so a bad bridge, configuration, list or action
    // block still yields true.
    LPRBridge.Deserialize(params.ReadBytesParam("LPRBridge", true));
    LPRConfigurations.Deserialize(params.ReadBytesParam("LPRConfigurations", true));
    LPRLists.Deserialize(params.ReadBytesParam("LPRLists", true));
    EventActions.Deserialize(params.ReadBytesParam("EventActions", true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TLPRDBData::Serialize() const {
  TCommParams params;
  params.CreateIntegerParam("Code", Code);
  params.CreateDateTimeParam("DateTime", DateTime);
  params.CreateStringParam("LicensePlateCode", LicensePlateCode);
  params.CreateStringParam("LicensePlate", LicensePlate);
  params.CreateStringParam("Camera", Camera);
  params.CreateBytesParam("LicensePlateMetadata", LicensePlateMetadata);
  params.CreateBytesParam("JPEGImage", JPEGImage);
  params.CreateBooleanParam("JPEGImagePresent", JPEGImagePresent);
  params.CreateStringParam("LPRConfiguration", LPRConfiguration);
  params.CreateStringParam("Country", Country);
  params.CreateIntegerParam("PlateColor", PlateColor);
  params.CreateIntegerParam("BackgroundColor", BackgroundColor);
  // The coordinates travel as Single params through AsSingle and come back through the
  // TLatLngValue constructor.
  params.CreateSingleParam("Latitude", Latitude.AsSingle());
  params.CreateSingleParam("Longitude", Longitude.AsSingle());
  params.CreateStringParam("Category", Category);
  params.CreateStringParam("PlateLists", PlateLists);
  params.CreateStringParam("LPRBridgeData", LPRBridgeData);
  params.CreateStringParam("PlateOwner", PlateOwner);
  params.CreateStringParam("PlateRemarks", PlateRemarks);
  params.CreateIntegerParam("Speed", Speed);
  // The vehicle keys travel in this order, not in field order.
  params.CreateStringParam("VehicleType", VehicleType);
  params.CreateStringParam("Manufacturer", Manufacturer);
  params.CreateIntegerParam("VehicleColor", VehicleColor);
  params.CreateStringParam("VehicleModel", VehicleModel);
  params.CreateStringParam("VehicleYear", VehicleYear);
  return params.Serialize();
}

// There is no SetDefaults here: all 25 keys written by Serialize are assigned. A read that throws
// midway leaves the earlier fields new and the later ones as they were.
bool TLPRDBData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    if (!params.Deserialize(Data)) return false;
    Code = params.ReadIntegerParam("Code");
    DateTime = params.ReadDateTimeParam("DateTime");
    LicensePlateCode = params.ReadStringParam("LicensePlateCode", true);
    LicensePlate = params.ReadStringParam("LicensePlate", true);
    Camera = params.ReadStringParam("Camera", true);
    LicensePlateMetadata = params.ReadBytesParam("LicensePlateMetadata", true);
    JPEGImage = params.ReadBytesParam("JPEGImage", true);
    // A missing flag reads as false rather than keeping the previous value.
    JPEGImagePresent = params.ReadBooleanParam("JPEGImagePresent", true, false);
    LPRConfiguration = params.ReadStringParam("LPRConfiguration", true);
    Country = params.ReadStringParam("Country", true);
    PlateColor = params.ReadIntegerParam("PlateColor");
    BackgroundColor = params.ReadIntegerParam("BackgroundColor");
    Latitude = TLatLngValue(params.ReadSingleParam("Latitude"));
    Longitude = TLatLngValue(params.ReadSingleParam("Longitude"));
    Category = params.ReadStringParam("Category", true);
    PlateLists = params.ReadStringParam("PlateLists", true);
    LPRBridgeData = params.ReadStringParam("LPRBridgeData", true);
    PlateOwner = params.ReadStringParam("PlateOwner", true);
    PlateRemarks = params.ReadStringParam("PlateRemarks", true);
    Speed = params.ReadIntegerParam("Speed");
    VehicleType = params.ReadStringParam("VehicleType", true);
    Manufacturer = params.ReadStringParam("Manufacturer", true);
    VehicleColor = params.ReadIntegerParam("VehicleColor");
    VehicleModel = params.ReadStringParam("VehicleModel", true);
    VehicleYear = params.ReadStringParam("VehicleYear", true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// TRecordSerialization passes the fields it does not handle to proc by name. The rectangle goes
// out as a nested block of four integers, and the lists go flat into the parent block.
TBytes TLPRRealtimeMonitorData::Serialize() const {
  const TUnsupportedFieldTypeProc proc = [this](const std::string& FieldName, TCommParams& Params) {
    if (FieldName == SPlateLocation) {
      TCommParams rect;
      rect.CreateIntegerParam(SRectLeft, PlateLocation.Left);
      rect.CreateIntegerParam(SRectTop, PlateLocation.Top);
      rect.CreateIntegerParam(SRectRight, PlateLocation.Right);
      rect.CreateIntegerParam(SRectBottom, PlateLocation.Bottom);
      Params.CreateBytesParam(FieldName, rect.Serialize());
    } else if (FieldName == SPlateListsField) {
      Params.CreateIntegerParam(SPlateListsCount, static_cast<int32_t>(PlateLists.size()));
      for (size_t i = 0; i < PlateLists.size(); ++i)
        Params.CreateBytesParam(SPlateList + std::to_string(i), TRecordSerialization::Serialize(PlateLists[i]));
    }
  };
  return TRecordSerialization::Serialize(*this, proc);
}

bool TLPRRealtimeMonitorData::Deserialize(const TBytes& Data) {
  const TUnsupportedFieldTypeProc proc = [this](const std::string& FieldName, TCommParams& Params) {
    if (FieldName == SPlateLocation) {
      TCommParams rect;
      rect.Deserialize(Params.ReadBytesParam(FieldName, true));
      // A missing corner reads as 0.
      PlateLocation.Left = rect.ReadIntegerParam(SRectLeft, true, 0);
      PlateLocation.Top = rect.ReadIntegerParam(SRectTop, true, 0);
      PlateLocation.Right = rect.ReadIntegerParam(SRectRight, true, 0);
      PlateLocation.Bottom = rect.ReadIntegerParam(SRectBottom, true, 0);
    } else if (FieldName == SPlateListsField) {
      // The callback answers nothing: a refused count ends the walk by raising.
      const int32_t count = Params.ReadIntegerParam(SPlateListsCount, true, 0);
      // For a count of -1, or one above MaxLPRRealtimePlateLists, this throws before PlateLists is
      // touched, so the old lists remain.
      if (count < 0 || count > MaxLPRRealtimePlateLists) throw std::range_error("plate list count out of range");
      // assign discards the earlier lists, and each list's own read result is ignored.
      PlateLists.assign(static_cast<size_t>(count), TLPRRealtimeMonitorPlateList{});
      for (int32_t i = 0; i < count; ++i)
        TRecordSerialization::Deserialize(PlateLists[static_cast<size_t>(i)],
                                          Params.ReadBytesParam(SPlateList + std::to_string(i), true));
    }
  };
  return TRecordSerialization::Deserialize(*this, Data, proc);
}

// ---- LPR zones --------------------------------------------------------------------------------

int TLPRZoneDBList::Compare(const TLPRZoneDB& Left, const TLPRZoneDB& Right) const {
  int result = 0;
  switch (SortField) {
    case TSortField::sfLicensePlate:
      // Code and plate are joined before the case-insensitive compare, so code "A" with plate "12"
      // sorts as "A12".
      result = AnsiCompareText(Left.LicensePlateCode + Left.LicensePlate, Right.LicensePlateCode + Right.LicensePlate);
      break;
    case TSortField::sfDateTimeIN:
      // (a > b) - (a < b) gives -1, 0 or 1 without subtracting the values.
      result = (Left.RecordIN.DateTime.Value() > Right.RecordIN.DateTime.Value()) -
               (Left.RecordIN.DateTime.Value() < Right.RecordIN.DateTime.Value());
      break;
    case TSortField::sfDateTimeOUT:
      result = (Left.RecordOUT.DateTime.Value() > Right.RecordOUT.DateTime.Value()) -
               (Left.RecordOUT.DateTime.Value() < Right.RecordOUT.DateTime.Value());
      break;
    default:
      // An unknown sort field returns before the negation, so every pair compares equal.
      return 0;
  }
  // stDesc only negates the result, so equal pairs stay equal.
  return SortType == TSortType::stDesc ? -result : result;
}

TBytes TLPRZoneStatistics::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRZoneStatistics::Deserialize(const TBytes& Data) { return TRecordSerialization::Deserialize(*this, Data); }

// ---- The LPR administration commands ---------------------------------------------------------

namespace {

const char* const SNetworksParam = "Networks";
const char* const SUpdateParam = "Update";
const char* const SQueryingDataParam = "QueryingData";
const char* const SPlateDataParam = "PlateData";
const char* const SListsParam = "Lists";
const char* const SSurroundingCamerasParam = "SurroundingCameras";
const char* const SClientIDParam = "ClientID";
const char* const SLicensePlateParam = "LicensePlate";
const char* const SLicensePlatesParam = "LicensePlates";
const char* const SLPRListsParam = "LPRLists";
const char* const SSubscribeResultParam = "SubscribeResult";
const char* const SStatisticsParam = "Statistics";

// Returns the array's read result; a missing key goes straight to the array's Deserialize.
bool LoadStringArray(TCommParams& Params, const char* Name, TSerializableStringArray& Array) {
  return Array.Deserialize(Params.ReadBytesParam(Name, true));
}

// The zone subscribe replies: "SubscribeResult" is required and must name a member; the list and
// the statistics are read without consulting their readers.
bool LoadZoneSubscribe(TCommParams& Params, bool Compressed, TLPRZoneSubscribeResult& Result, TLPRZoneDBList& List,
                       TLPRZoneStatistics& Statistics) {
  return Guarded([&] {
    // A result ordinal that names no member fails the load before the list or the statistics are
    // touched.
    if (!EnumFromOrdinal(Params.ReadIntegerParam(SSubscribeResultParam), Result)) return false;
    const TBytes list = Params.ReadBytesParam(SPlateListParam, true);
    // Compressed must match the flag the writer used, since compressed bytes are inflated here and
    // raw bytes are read as they are.
    List.Deserialize(Compressed ? DecompressBytes(list) : list);
    Statistics.Deserialize(Params.ReadBytesParam(SStatisticsParam, true));
    return true;
  });
}

bool SaveZoneSubscribe(TCommParams& Params, bool Compressed, TLPRZoneSubscribeResult Result, const TLPRZoneDBList& List,
                       const TLPRZoneStatistics& Statistics) {
  return Guarded([&] {
    // Writes the same keys, with the same compression choice, that LoadZoneSubscribe reads.
    Params.CreateIntegerParam(SSubscribeResultParam, static_cast<int32_t>(Result));
    const TBytes list = List.Serialize();
    Params.CreateBytesParam(SPlateListParam, Compressed ? CompressBytes(list) : list);
    Params.CreateBytesParam(SStatisticsParam, Statistics.Serialize());
    return true;
  });
}

}  // namespace

bool TCommCommandLPRConfigurationDataList::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SListParamName, List);
}
bool TCommCommandLPRConfigurationDataList::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SListParamName, List);
}

bool TCommCommandLPRConfiguration::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    // The data block goes out before the registration result.
    return SaveRegistrationResult(Params);
  });
}
bool TCommCommandLPRConfiguration::LoadParams(TCommParams& Params) {
  // The registration result is read first, and Data only when it succeeded.
  return Guarded([&] { return LoadRegistrationResult(Params) && Data.Deserialize(Params.ReadBytesParam(SDataParam, true)); });
}

bool TCommCommandSetLPRConfiguration::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandSetLPRConfiguration::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandLPRConfigurationStatus::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SStatusListParam, StatusList);
}
// Bytes that do not inflate read as an empty list with success: nothing consults this result.
bool TCommCommandLPRConfigurationStatus::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SStatusListParam, StatusList);
}

bool TCommCommandLPRConfigurationCameraList::SaveParams(TCommParams& Params) const {
  // The list's save result is dropped, so this command returns true.
  SaveCompressedList(Params, SCamerasParam, Cameras);
  return true;
}
bool TCommCommandLPRConfigurationCameraList::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SCamerasParam, Cameras);
}

bool TCommCommandLPRConfigurationCameraConnectionData::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandLPRConfigurationCameraConnectionData::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandLPRConfigurationRealTimeMonitorData::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    Params.CreateBooleanParam(SUpdateParam, Update);
    Params.CreateBooleanParam(SQueryingDataParam, QueryingData);
    return true;
  });
}
bool TCommCommandLPRConfigurationRealTimeMonitorData::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // Missing flags read as false, and the command's result is Data's read result.
    Update = Params.ReadBooleanParam(SUpdateParam, true, false);
    QueryingData = Params.ReadBooleanParam(SQueryingDataParam, true, false);
    return Data.Deserialize(Params.ReadBytesParam(SDataParam, true));
  });
}

bool TCommCommandLPRNetworkNames::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SNetworksParam, Networks);
}
bool TCommCommandLPRNetworkNames::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SNetworksParam, Networks);
}

bool TCommCommandLPRQueryLicensePlateDataResponse::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateStringParam(SServerIDParam, ServerID);
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    Params.CreateBytesParam(SPlateDataParam, PlateData.Serialize());
    // SerializeWith(false) sends only each list's name, description and colour, so on the
    // receiving side the lists come back with empty plates and masks.
    Params.CreateBytesParam(SListsParam, Lists.SerializeWith(false));
    Params.CreateBytesParam(SSurroundingCamerasParam, SurroundingCameras.Serialize());
    return true;
  });
}
// Each part is read only when the one before it read.
bool TCommCommandLPRQueryLicensePlateDataResponse::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // ServerID is assigned before the chain and keeps its new value even when a later part fails.
    ServerID = Params.ReadStringParam(SServerIDParam);
    return Data.Deserialize(Params.ReadBytesParam(SDataParam, true)) &&
           PlateData.Deserialize(Params.ReadBytesParam(SPlateDataParam, true)) &&
           Lists.Deserialize(Params.ReadBytesParam(SListsParam, true)) &&
           SurroundingCameras.Deserialize(Params.ReadBytesParam(SSurroundingCamerasParam, true));
  });
}

bool TCommCommandSetLPRList::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    // Serialize(true) includes each list's plates and masks, unlike the query reply.
    Params.CreateBytesParam(SDataParam, Data.Serialize(true));
    return true;
  });
}
bool TCommCommandSetLPRList::LoadParams(TCommParams& Params) {
  return Guarded([&] { return Data.Deserialize(Params.ReadBytesParam(SDataParam, true)); });
}

bool TCommCommandLPRList::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateBytesParam(SDataParam, Data.Serialize(true));
    return SaveRegistrationResult(Params);
  });
}
bool TCommCommandLPRList::LoadParams(TCommParams& Params) {
  return Guarded([&] { return LoadRegistrationResult(Params) && Data.Deserialize(Params.ReadBytesParam(SDataParam, true)); });
}

bool TCommCommandLPRListAddLicensePlate::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateIntegerParam(SClientIDParam, ClientID);
    Params.CreateStringParam(SLicensePlateParam, LicensePlate);
    Params.CreateBytesParam(SListsParam, Lists.Serialize());
    return true;
  });
}
bool TCommCommandLPRListAddLicensePlate::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // A missing ClientID reads as 0.
    ClientID = Params.ReadIntegerParam(SClientIDParam, true, 0);
    LicensePlate = Params.ReadStringParam(SLicensePlateParam, true);
    LoadStringArray(Params, SListsParam, Lists);
    // The lambda returns true whatever the array read gave.
    return true;
  });
}

bool TCommCommandLPRListRemoveLicensePlate::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateStringParam(SLicensePlateParam, LicensePlate);
    Params.CreateBytesParam(SListsParam, Lists.Serialize());
    return true;
  });
}
bool TCommCommandLPRListRemoveLicensePlate::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    LicensePlate = Params.ReadStringParam(SLicensePlateParam, true);
    // As in the add command, the array's read result does not affect what the lambda returns.
    LoadStringArray(Params, SListsParam, Lists);
    return true;
  });
}

// No "RegistrationError" travels with this reply.
bool TCommCommandLPRListLicensePlates::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SLicensePlatesParam, LicensePlates);
}
bool TCommCommandLPRListLicensePlates::LoadParams(TCommParams& Params) {
  // Returns true whatever LoadObjectParam reports.
  LoadObjectParam(Params, SLicensePlatesParam, LicensePlates);
  return true;
}

bool TCommCommandSetLPREvent::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    // The event block is stored deflated, so the matching LoadParams must inflate it with
    // DecompressBytes before Data.Deserialize.
    Params.CreateBytesParam(SDataParam, CompressBytes(Data.Serialize()));
    return true;
  });
}
bool TCommCommandSetLPREvent::LoadParams(TCommParams& Params) {
  return Guarded([&] { return Data.Deserialize(DecompressBytes(Params.ReadBytesParam(SDataParam, true))); });
}

// No "RegistrationError" travels with this reply.
bool TCommCommandLPREvent::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    // This reply uses the same compressed form of Data as TCommCommandSetLPREvent.
    Params.CreateBytesParam(SDataParam, CompressBytes(Data.Serialize()));
    return true;
  });
}
bool TCommCommandLPREvent::LoadParams(TCommParams& Params) {
  return Guarded([&] { return Data.Deserialize(DecompressBytes(Params.ReadBytesParam(SDataParam, true))); });
}

bool TCommCommandLPRPlate::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    Params.CreateBytesParam(SLPRListsParam, LPRLists.Serialize());
    // The registration result is written last here and read first in LoadParams; the plate's list
    // names follow Data.
    return SaveRegistrationResult(Params);
  });
}
bool TCommCommandLPRPlate::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    return LoadRegistrationResult(Params) && Data.Deserialize(Params.ReadBytesParam(SDataParam, true)) &&
           LoadStringArray(Params, SLPRListsParam, LPRLists);
  });
}

bool TCommCommandSetLPRPlate::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateIntegerParam(SClientIDParam, ClientID);
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    return true;
  });
}
bool TCommCommandSetLPRPlate::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    ClientID = Params.ReadIntegerParam(SClientIDParam, true, 0);
    // Data's own result is not consulted, and a missing ClientID reads as 0.
    Data.Deserialize(Params.ReadBytesParam(SDataParam, true));
    return true;
  });
}

bool TCommCommandLPRPlateImportFromFile::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandLPRPlateImportFromFile::LoadParams(TCommParams& Params) {
  // Returns true whatever LoadObjectParam reports.
  LoadObjectParam(Params, SDataParam, Data);
  return true;
}

bool TCommCommandLPRPlatesDataList::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandLPRPlatesDataList::LoadParams(TCommParams& Params) {
  LoadObjectParam(Params, SDataParam, Data);
  return true;
}

bool TCommCommandLPRPlateCategoryGroup::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    return SaveRegistrationResult(Params);
  });
}
bool TCommCommandLPRPlateCategoryGroup::LoadParams(TCommParams& Params) {
  return Guarded([&] { return LoadRegistrationResult(Params) && Data.Deserialize(Params.ReadBytesParam(SDataParam, true)); });
}

bool TCommCommandSetLPRPlateCategoryGroup::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}
bool TCommCommandSetLPRPlateCategoryGroup::LoadParams(TCommParams& Params) {
  LoadObjectParam(Params, SDataParam, Data);
  return true;
}

bool TCommCommandLPRZoneSubscribeResponse::SaveParams(TCommParams& Params) const {
  // The single-zone reply deflates its plate list, while the group reply below sends the list raw,
  // so both ends of one reply must use the same flag.
  return SaveZoneSubscribe(Params, true, SubscribeResult, PlateList, Statistics);
}
// A damaged plate list reads as an empty list with success: nothing consults that result.
bool TCommCommandLPRZoneSubscribeResponse::LoadParams(TCommParams& Params) {
  return LoadZoneSubscribe(Params, true, SubscribeResult, PlateList, Statistics);
}

bool TCommCommandLPRZoneGroupSubscribeResponse::SaveParams(TCommParams& Params) const {
  return SaveZoneSubscribe(Params, false, SubscribeResult, PlateList, Statistics);
}
bool TCommCommandLPRZoneGroupSubscribeResponse::LoadParams(TCommParams& Params) {
  return LoadZoneSubscribe(Params, false, SubscribeResult, PlateList, Statistics);
}

void RegisterLPRCommands() { TLPRCommands::Register(); }

// Passes RegisterLPRCommands to AddCommandRegistrationProc rather than calling it, so the commands
// are not registered by this call itself.
void RegisterLPRLibraryStartup() { AddCommandRegistrationProc(RegisterLPRCommands); }

}  // namespace roamlens
