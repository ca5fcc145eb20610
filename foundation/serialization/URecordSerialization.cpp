/*
 * Defines the module's shared text constants and its non-template parts: the nested block of a
 * coordinate pair, the reader for fields marked as Boolean parameters, the class walks over an
 * object's own field table, and the default behaviour of self-serializing objects. Like the record
 * walks, each class walk catches the first std::exception and answers false.
 */
#include "URecordSerialization.h"

namespace roamlens {

const char* const SBooleanTrue = "True";
const char* const SBooleanFalse = "False";
const char* const SFieldHoldsNoObject = "Field holds no object";

namespace {
const char* const SLatitude = "Lat";
const char* const SLongitude = "Lng";
}  // namespace

TBytes LatLngValuesToBytes(const TLatLngValues& Values) {
  TCommParams params;
  params.CreateSingleParam(SLatitude, Values.Lat.AsSingle());
  params.CreateSingleParam(SLongitude, Values.Lng.AsSingle());
  return params.Serialize();
}

// The decoding result is not consulted, so any failure shows up only through the reads.
bool LatLngValuesFromBytes(TLatLngValues& Values, const TBytes& Data) {
  TCommParams params;
  params.Deserialize(Data);
  try {
    Values.Lat = TLatLngValue(params.ReadSingleParam(SLatitude));
    Values.Lng = TLatLngValue(params.ReadSingleParam(SLongitude));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A String parameter must name True or False without regard to case; any other text raises,
// whereas a plain bool field would stay unchanged. Other parameter kinds go to ReadBooleanParam.
void TFieldReader::operator()(std::string_view Name, TBooleanParamField<bool> Field) {
  if (Params.ParamType(Name) == ptString) {
    const std::string text = Params.ReadStringParam(Name);
    if (SameTextNoLocale(text, SBooleanTrue))
      Field.Value = true;
    else if (SameTextNoLocale(text, SBooleanFalse))
      Field.Value = false;
    else
      throw EInvalidParamType(SInvalidParamType);
    return;
  }
  Field.Value = Params.ReadBooleanParam(Name);
}

bool TClassSerialization::SaveClassParams(const TFieldTableObject& DataClass, TCommParams& Params,
                                          const TUnsupportedFieldTypeProc& Proc) {
  try {
    TFieldWriter writer(Params, Proc, TFieldWalk::Class);
    DataClass.WriteFields(writer);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TClassSerialization::LoadClassParams(TFieldTableObject& DataClass, TCommParams& Params,
                                          const TUnsupportedFieldTypeProc& Proc) {
  try {
    TFieldReader reader(Params, Proc, TFieldWalk::Class);
    DataClass.ReadFields(reader);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The defaults write and read nothing and answer false, so an object that does not override them
// travels as an empty block and its Deserialize answers false.
bool TSerializableObject::SaveParams(TCommParams&) const { return false; }

bool TSerializableObject::LoadParams(TCommParams&) { return false; }

TBytes TSerializableObject::Serialize() const { return SaveParamsToBytes(*this); }

bool TSerializableObject::Deserialize(const TBytes& Data) { return LoadParamsFromBytes(*this, Data); }

}  // namespace roamlens
