/*
 * Writes and reads the LPR bridge records as keyed entries of a TCommParams parameter set,
 * building each key by putting a prefix in front of a fixed name. The service catalogue is written
 * flat, as a count followed by each service under its index, and each service nests its field
 * arrays the same way. A configured instance is written as its own serialized block, with its
 * fields held as record bytes. The inner loaders raise on a missing or refused key, and only the
 * top-level LoadParams and Deserialize catch this and turn it into false. The command classes hand
 * their data to these routines or to the object-param helpers.
 */
#include "ULPRBridgeLibrary.h"

#include <exception>
#include <stdexcept>

#include "UCommandParamNames.h"

namespace roamlens {

namespace {

// Name suffixes that follow a prefix: for example, field 2 of service 0 keeps its name under
// "0Fields2FieldName".
const char* const SCount = "Count";
const char* const SFields = "Fields";
const char* const SCameras = "Cameras";
const char* const SLPRConfigs = "LPRConfigs";
const char* const SLPRConfig = "LPRConfig";
const char* const SServiceTUID = "ServiceTUID";
const char* const SServiceType = "ServiceType";
const char* const SServiceName = "ServiceName";
const char* const SRequireImage = "RequireImage";
const char* const SMultipleInstances = "MultipleInstances";
const char* const SActivated = "Activated";

const char* const SFieldName = "FieldName";
const char* const SFieldDescription = "FieldDescription";
const char* const SFieldType = "FieldType";
const char* const SFieldMaxValue = "FieldMaxValue";
const char* const SFieldMinValue = "FieldMinValue";
const char* const SFieldDefault = "FieldDefault";
const char* const SFieldOptions = "FieldOptions";
const char* const SFieldMultiline = "FieldMultiline";
const char* const SFieldSensitive = "FieldSensitive";
const char* const SFieldLabel = "FieldLabel";

// A count read with no default; a negative one or one above Cap raises before anything is sized.
int32_t ReadCount(TCommParams& Params, const std::string& Name, int32_t Cap) {
  const int32_t count = Params.ReadIntegerParam(Name);
  // std::range_error derives from std::exception, so the top-level catch turns it into false; with
  // Cap 4096, a count of 5000 or -1 raises.
  if (count < 0 || count > Cap) throw std::range_error("count out of range: " + Name);
  return count;
}

// An empty array gives "" and {"a","b"} gives "a,b"; LoadParams splits the text on the same comma.
std::string JoinOptions(const TStringArray& Options) {
  std::string text;
  for (size_t i = 0; i < Options.size(); ++i) {
    if (i > 0) text += ',';
    text += Options[i];
  }
  return text;
}

void SaveFieldArray(const std::string& Prefix, const TLPRBridgeServiceFieldArray& Fields, TCommParams& Params) {
  // The count comes first under "<Prefix>Count", so the loader knows how many indexed entries to
  // look up.
  Params.CreateIntegerParam(Prefix + SCount, static_cast<int32_t>(Fields.size()));
  for (size_t i = 0; i < Fields.size(); ++i) Fields[i]->SaveParams(Prefix + std::to_string(i), Params);
}

// Appends without clearing; the caller must clear first. Each entry is added before it is read, so
// a raise leaves that partly read entry in the array.
void LoadFieldArray(const std::string& Prefix, TLPRBridgeServiceFieldArray& Fields, TCommParams& Params) {
  const int32_t count = ReadCount(Params, Prefix + SCount, MaxLPRBridgeFields);
  for (int32_t i = 0; i < count; ++i) {
    Fields.push_back(std::make_unique<TLPRBridgeServiceFieldJSON>());
    Fields.back()->LoadParams(Prefix + std::to_string(i), Params);
  }
}

void SaveConfigFields(const std::string& Prefix, const TLPRBridgeConfigDataFieldArray& Fields, TCommParams& Params) {
  Params.CreateIntegerParam(Prefix + SCount, static_cast<int32_t>(Fields.size()));
  for (size_t i = 0; i < Fields.size(); ++i)
    Params.CreateBytesParam(Prefix + std::to_string(i), TRecordSerialization::Serialize(Fields[i]));
}

// Unlike LoadFieldArray, this clears the array itself, and only after the count has passed
// ReadCount.
void LoadConfigFields(const std::string& Prefix, TLPRBridgeConfigDataFieldArray& Fields, TCommParams& Params) {
  const int32_t count = ReadCount(Params, Prefix + SCount, MaxLPRBridgeFields);
  Fields.clear();
  for (int32_t i = 0; i < count; ++i) {
    TLPRBridgeConfigDataField field;
    TRecordSerialization::Deserialize(field, Params.ReadBytesParam(Prefix + std::to_string(i), true));
    Fields.push_back(std::move(field));
  }
}

}  // namespace

void TLPRBridgeServiceFieldJSON::SaveParams(const std::string& Prefix, TCommParams& Params) const {
  Params.CreateStringParam(Prefix + SFieldName, FieldName);
  Params.CreateStringParam(Prefix + SFieldDescription, FieldDescription);
  Params.CreateIntegerParam(Prefix + SFieldType, static_cast<int32_t>(FieldType));
  Params.CreateIntegerParam(Prefix + SFieldMaxValue, FieldMaxValue);
  Params.CreateIntegerParam(Prefix + SFieldMinValue, FieldMinValue);
  Params.CreateStringParam(Prefix + SFieldDefault, FieldDefault);
  Params.CreateStringParam(Prefix + SFieldOptions, JoinOptions(FieldOptions));
  Params.CreateBooleanParam(Prefix + SFieldMultiline, FieldMultiline);
  Params.CreateBooleanParam(Prefix + SFieldSensitive, FieldSensitive);
  Params.CreateStringParam(Prefix + SFieldLabel, FieldLabel);
}

// Keys are read in this order, so a raise at "FieldType" leaves the name and description already
// replaced.
void TLPRBridgeServiceFieldJSON::LoadParams(const std::string& Prefix, TCommParams& Params) {
  FieldName = Params.ReadStringParam(Prefix + SFieldName, true);
  FieldDescription = Params.ReadStringParam(Prefix + SFieldDescription, true);
  // An ordinal that names no member of the enum raises, so FieldType only ever holds a declared
  // value.
  if (!EnumFromOrdinal(Params.ReadIntegerParam(Prefix + SFieldType), FieldType))
    throw std::range_error("unknown field type");
  FieldMaxValue = Params.ReadIntegerParam(Prefix + SFieldMaxValue);
  FieldMinValue = Params.ReadIntegerParam(Prefix + SFieldMinValue);
  FieldDefault = Params.ReadStringParam(Prefix + SFieldDefault, true);
  SplitToStringArray(Params.ReadStringParam(Prefix + SFieldOptions, true), FieldOptions, ',');
  // A missing flag reads as false, unlike the integer keys, which raise.
  FieldMultiline = Params.ReadBooleanParam(Prefix + SFieldMultiline, true, false);
  FieldSensitive = Params.ReadBooleanParam(Prefix + SFieldSensitive, true, false);
  FieldLabel = Params.ReadStringParam(Prefix + SFieldLabel, true);
}

// Resets every member, so a following load starts from an empty service.
void TLPRBridgeServiceJSON::Clear() {
  ServiceType.clear();
  ServiceName.clear();
  RequireImage = false;
  MultipleInstances = false;
  Fields.clear();
  Camera.clear();
}

void TLPRBridgeServiceJSON::SaveParams(const std::string& Prefix, TCommParams& Params) const {
  Params.CreateStringParam(Prefix + SServiceType, ServiceType);
  Params.CreateStringParam(Prefix + SServiceName, ServiceName);
  Params.CreateBooleanParam(Prefix + SRequireImage, RequireImage);
  Params.CreateBooleanParam(Prefix + SMultipleInstances, MultipleInstances);
  SaveFieldArray(Prefix + SFields, Fields, Params);
  SaveFieldArray(Prefix + SCameras, Camera, Params);
}

void TLPRBridgeServiceJSON::LoadParams(const std::string& Prefix, TCommParams& Params) {
  // Needed because LoadFieldArray appends; without it a second load would add its fields to the
  // first load's.
  Clear();
  ServiceType = Params.ReadStringParam(Prefix + SServiceType, true);
  ServiceName = Params.ReadStringParam(Prefix + SServiceName, true);
  RequireImage = Params.ReadBooleanParam(Prefix + SRequireImage, true, false);
  MultipleInstances = Params.ReadBooleanParam(Prefix + SMultipleInstances, true, false);
  LoadFieldArray(Prefix + SFields, Fields, Params);
  LoadFieldArray(Prefix + SCameras, Camera, Params);
}

// Any exception from the writes becomes false; entries written before it stay in Params.
bool TLPRBridgeServicesJSON::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateIntegerParam(SCount, static_cast<int32_t>(Items.size()));
    for (size_t i = 0; i < Items.size(); ++i) Items[i]->SaveParams(std::to_string(i), Params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLPRBridgeServicesJSON::LoadParams(TCommParams& Params) {
  try {
    Clear();
    // A missing count raises and gives false. A negative count runs the loop zero times and gives
    // an empty catalogue with true.
    const int32_t count = Params.ReadIntegerParam(SCount);
    for (int32_t i = 0; i < count; ++i) {
      Items.push_back(std::make_unique<TLPRBridgeServiceJSON>());
      // A service that raises stays in Items, partly read, and the services after it are never
      // added.
      Items.back()->LoadParams(std::to_string(i), Params);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TLPRBridgeConfigDataLPRConfig::SaveParams(const std::string& Prefix, TCommParams& Params) const {
  Params.CreateStringParam(Prefix + SLPRConfig, LPRConfig);
  SaveConfigFields(Prefix + SFields, Fields, Params);
}

void TLPRBridgeConfigDataLPRConfig::LoadParams(const std::string& Prefix, TCommParams& Params) {
  LPRConfig = Params.ReadStringParam(Prefix + SLPRConfig, true);
  LoadConfigFields(Prefix + SFields, Fields, Params);
}

// Keys for instance i use the prefix "LPRConfigs<i>", so instance 0's text sits under
// "LPRConfigs0LPRConfig" and its field count under "LPRConfigs0FieldsCount".
TBytes TLPRBridgeConfigData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam(SServiceTUID, ServiceTUID.ToBytes());
  params.CreateStringParam(SServiceType, ServiceType);
  params.CreateStringParam(SServiceName, ServiceName);
  SaveConfigFields(SFields, Fields, params);
  // std::string is needed here because two const char* cannot be joined with +.
  params.CreateIntegerParam(std::string(SLPRConfigs) + SCount, static_cast<int32_t>(LPRConfigs.size()));
  for (size_t i = 0; i < LPRConfigs.size(); ++i) LPRConfigs[i].SaveParams(SLPRConfigs + std::to_string(i), params);
  params.CreateBooleanParam(SActivated, Activated);
  return params.Serialize();
}

bool TLPRBridgeConfigData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    // Bytes that do not parse as a parameter block give false before any member changes.
    if (!params.Deserialize(Data)) return false;
    const TBytes tuid = params.ReadBytesParam(SServiceTUID, true);
    // A TUID of the wrong length, or one that FromBytes refuses, clears the member instead of
    // failing the whole record.
    if (tuid.size() != ServiceTUID.Bytes.size() || !ServiceTUID.FromBytes(tuid)) ServiceTUID.Clear();
    ServiceType = params.ReadStringParam(SServiceType, true);
    ServiceName = params.ReadStringParam(SServiceName, true);
    LoadConfigFields(SFields, Fields, params);
    // The count is read before LPRConfigs is cleared, so a refused count keeps the old instances,
    // while the members read earlier are already replaced.
    const int32_t count = ReadCount(params, std::string(SLPRConfigs) + SCount, MaxLPRBridgeConfigs);
    LPRConfigs.clear();
    for (int32_t i = 0; i < count; ++i) {
      LPRConfigs.emplace_back();
      LPRConfigs.back().LoadParams(SLPRConfigs + std::to_string(i), params);
    }
    // A missing "Activated" reads as false.
    Activated = params.ReadBooleanParam(SActivated, true, false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Case-sensitive, in code point order.
int TLPRBridgeConfigDataList::Compare(const TLPRBridgeConfigData& Left, const TLPRBridgeConfigData& Right) const {
  // Maps compare's sign onto -1, 0 or 1. For example, "Abc" against "abc" gives -1, because 'A'
  // (65) sorts before 'a' (97).
  const int result = Left.ServiceName.compare(Right.ServiceName);
  return (result > 0) - (result < 0);
}

bool TCommCommandLPRBridgeServices::SaveParams(TCommParams& Params) const { return Data.SaveParams(Params); }

bool TCommCommandLPRBridgeServices::LoadParams(TCommParams& Params) { return Data.LoadParams(Params); }

bool TCommCommandLPRBridgeConfigDataList::SaveParams(TCommParams& Params) const {
  // The list travels as one object value under SDataParam; it is not spread over the command's set
  // the way the catalogue is.
  return SaveObjectParam(Params, SDataParam, Data);
}

bool TCommCommandLPRBridgeConfigDataList::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandLPRBridgeSetConfigData::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}

bool TCommCommandLPRBridgeSetConfigData::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandLPRBridgeStatus::SaveParams(TCommParams& Params) const {
  // The status list is carried the same way, under SStatusListParam.
  return SaveObjectParam(Params, SStatusListParam, StatusList);
}

bool TCommCommandLPRBridgeStatus::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SStatusListParam, StatusList);
}

// Registers the thirteen classes of TLPRBridgeCommands, in list order.
void RegisterLPRBridgeCommands() { TLPRBridgeCommands::Register(); }

// Only queues the registration; the classes are registered when the registration list runs.
void RegisterLPRBridgeLibraryStartup() { AddCommandRegistrationProc(RegisterLPRBridgeCommands); }

}  // namespace roamlens
