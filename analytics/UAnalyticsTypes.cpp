/*
 * Serializes analytics results: object properties, tracked objects with their trails and property
 * lists, counters, zones, and events with optional metadata and an attached object. Each type
 * writes named parameters into a TCommParams block and reads them back. Loads also accept
 * alternative names ("Position", "Trail", the "Calibrated…" parameters, an integer "ID") next to
 * the ones saves write. Property classes are chosen by index into a creator table, and event
 * classes by index into a second table. A property list stores each item as a small block holding
 * a type code and the property's own bytes. The resolver merges properties per object ID across
 * successive object lists and keeps a sorted store between calls.
 */
#include "UAnalyticsTypes.h"

#include <array>
#include <exception>

#include "UExceptions.h"
#include "UStringArraySplitter.h"
#include "UStringArrays.h"
#include "UText.h"

namespace roamlens {

namespace {

const char* const SPropValue = "Value";
const char* const SPropSpeed = "Speed";
const char* const SPropUnitSystem = "UnitSystem";
const char* const SPropArea = "Area";
const char* const SPropHeight = "Height";
const char* const SPropObjClassName = "ObjClassName";
const char* const SPropAge = "Age";
const char* const SPropFeatures = "Features";
const char* const SPropColor = "Color";
const char* const SPropProportion = "Proportion";
const char* const SPropDescription = "Description";
const char* const SPropVehicleType = "VehicleType";
const char* const SPropVehicleMake = "VehicleMake";
const char* const SPropVehicleModel = "VehicleModel";
const char* const SPropPlateNumber = "PlateNumber";
const char* const SPropCountry = "Country";
const char* const SPropParams = "Params";

const char* const SPropItemType = "PropertyType";
const char* const SPropItemData = "Data";

const char* const SObjID = "ID";
const char* const SObjRect = "Rect";
const char* const SObjPosition = "Position";
const char* const SObjCustomColor = "CustomColor";
const char* const SObjAlarmed = "Alarmed";
const char* const SObjTrail = "Trail";
const char* const SObjTrailV2 = "Trail_v2";
const char* const SObjProperties = "Properties";
const char* const SObjCalibratedSpeed = "CalibratedSpeed";
const char* const SObjCalibratedArea = "CalibratedArea";
const char* const SObjCalibratedHeight = "CalibratedHeight";
const char* const SObjClassificationStatus = "ClassificationStatus";
const char* const SObjClassificationName = "ClassificationName";

const char* const SCounterID = "ID";
const char* const SCounterName = "Name";
const char* const SCounterValue = "Value";
const char* const SCounterRect = "Rect";
const char* const SCounterPosition = "Position";
const char* const SCounterColor = "Color";

const char* const SZoneID = "ID";
const char* const SZoneName = "Name";
const char* const SZoneColor = "Color";
const char* const SZoneStyle = "ZoneStyle";
const char* const SZoneArea = "Area";
const char* const SZonePosition = "Position";

const char* const SEventID = "ID";
const char* const SEventRuleName = "RuleName";
const char* const SEventStartTime = "StartTime";
const char* const SEventEndTime = "EndTime";
const char* const SEventZoneName = "ZoneName";
const char* const SEventObjectClass = "ObjectClass";
const char* const SEventStatus = "Status";
const char* const SEventEventMetadata = "EventMetadata";
const char* const SEventMetadata = "Metadata";
const char* const SEventObject = "Object";
const char* const SMetadataJPEGData = "JPEGData";
const char* const SMetadataRect = "Rect";

// Indexed by the ordinal of the feature type, so the order must follow the enumeration. These
// texts are what travels in "Features"; on load they are matched without regard to case.
constexpr std::array<std::string_view, EnumCount<TAnalyticsObjectPropertyPersonFeatureType>()> SPersonFeatureTexts = {
    "GENDER_MALE",
    "GENDER_FEMALE",
    "NEUTRAL",
    "HAPPY",
    "SADNESS",
    "ANGER",
    "SMILE",
    "LAUGH",
    "SURPRISED",
    "FEAR",
    "DISGUSTED",
    "CONFUSED",
    "SCREAMING",
    "HAIRSTYLE_LONG",
    "HAIRSTYLE_SHORT",
    "HAIRSTYLE_PONYTAIL",
    "HAIRSTYLE_UPDO",
    "HAIRSTYLE_HIDDEN",
    "HAS_BEARD",
    "HEADCOVER",
    "HEADCOVER_HAT",
    "HEADCOVER_CAP",
    "HEADCOVER_HELMET",
    "CLOTHES_UPPERPATTERN_PURECOLOR",
    "CLOTHES_UPPERPATTERN_STRIPE",
    "CLOTHES_UPPERPATTERN_PATTERN",
    "CLOTHES_UPPERPATTERN_GAP",
    "CLOTHES_UPPERPATTERN_GRID",
    "CLOTHES_LONGSLEEVE",
    "CLOTHES_SHORTSLEEVE",
    "CLOTHES_LONGPANTS",
    "CLOTHES_SHORTPANTS",
    "CLOTHES_SKIRT",
    "MASK",
    "GLASSES",
    "SUNGLASSES",
    "GLASSES_BLACKFRAME",
    "UMBRELLA",
    "BAG",
    "BAG_HANDBAG",
    "BAG_SHOULDERBAG",
    "BAG_KNAPSACK",
    "BAG_DRAWBAR",
    "OCCLUDED",
};

// A one-byte enumeration stored from an Integer ordinal: its low 8 bits are kept as they are,
// whether or not they name a member, and written back as held. Nothing here picks a class or a
// name by the value, so no range check applies.
template <NamedEnum E>
E OrdinalLowByte(int32_t Ordinal) {
  // The underlying type is one byte, so the truncation below loses nothing the enumeration could
  // hold. For example, ordinal 258 (0x102) is stored as 2.
  static_assert(sizeof(std::underlying_type_t<E>) == 1);
  return static_cast<E>(static_cast<uint8_t>(Ordinal & 0xFF));
}


// Property writers: the kind's own parameters, then the base's "Value"; always true.
template <class Writer>
bool SaveWith(const TAnalyticsObjectProperty& Self, TCommParams& Params, Writer&& Write) {
  try {
    // An exception from the kind's own writer returns false before the base "Value" is written.
    Write();
  } catch (const std::exception&) {
    return false;
  }
  // The qualified call is not virtual. An unqualified Self.SaveParams would dispatch back into the
  // derived writer and recurse.
  return Self.TAnalyticsObjectProperty::SaveParams(Params);
}

// Property readers: the kind's own parameters (a required one missing or mistyped raises), then
// the base's "Value".
template <class Reader>
bool LoadWith(TAnalyticsObjectProperty& Self, TCommParams& Params, Reader&& Read) {
  if (!Guarded([&] {
        Read();
        return true;
      }))
    return false;
  // Reached only when the kind's part loaded. The qualified call avoids re-entering the derived
  // override.
  return Self.TAnalyticsObjectProperty::LoadParams(Params);
}

// Position is the property type code that CreateProperty(int8_t) accepts, so the order is part of
// the wire format. Reordering entries would change what every stored code means.
const TAnalyticsObjectPropertyClass SPropertyClasses[] = {
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertySpeed>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyArea>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyHeight>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyClassification>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyAge>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyPersonFeatures>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyColorSignature>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyVehicleInfo>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyLicensePlate>,
    &NewAnalyticsObjectProperty<TAnalyticsObjectPropertyParams>,
};

// Empty when width or height is not positive. SaveMetadata leaves such a rectangle out.
bool RectIsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace

// ---- Person features ------------------------------------------------------------------------

std::string_view PersonFeatureTypeToText(TAnalyticsObjectPropertyPersonFeatureType Value) {
  const auto ordinal = static_cast<size_t>(Value);
  // Ordinals outside the table give an empty view rather than reading past its end.
  return ordinal < SPersonFeatureTexts.size() ? SPersonFeatureTexts[ordinal] : std::string_view();
}

std::optional<TAnalyticsObjectPropertyPersonFeatureType> TextToPersonFeatureType(std::string_view Text) {
  // A linear, case-insensitive search. Unknown text yields nullopt, and the features load skips
  // that item.
  for (size_t i = 0; i < SPersonFeatureTexts.size(); ++i)
    if (SameTextNoLocale(SPersonFeatureTexts[i], Text)) return static_cast<TAnalyticsObjectPropertyPersonFeatureType>(i);
  return std::nullopt;
}

// ---- Properties -----------------------------------------------------------------------------

bool TAnalyticsObjectProperty::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateStringParam(SPropValue, Value);
    return true;
  });
}

bool TAnalyticsObjectProperty::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // "Value" is optional; the other parameters in this block are the property kinds' own.
    Value = Params.ReadStringParam(SPropValue, true);
    return true;
  });
}

std::unique_ptr<TAnalyticsObjectProperty> TAnalyticsObjectProperty::Clone() const {
  // The factory copies by serializing this property into a new object of the same class.
  return TAnalyticsObjectPropertyFactory::Clone(*this);
}

bool TAnalyticsObjectPropertySpeed::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    Params.CreateIntegerParam(SPropSpeed, Speed);
    // The unit system travels as its integer ordinal, and loads keep only its low byte.
    Params.CreateIntegerParam(SPropUnitSystem, static_cast<int32_t>(UnitSystem));
  });
}

bool TAnalyticsObjectPropertySpeed::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    Speed = Params.ReadIntegerParam(SPropSpeed);
    UnitSystem = OrdinalLowByte<TAnalyticsObjectPropertyUnitSystem>(Params.ReadIntegerParam(SPropUnitSystem));
  });
}

bool TAnalyticsObjectPropertyArea::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    // Area and height travel as Single parameters, unlike the Integer speed.
    Params.CreateSingleParam(SPropArea, Area);
    Params.CreateIntegerParam(SPropUnitSystem, static_cast<int32_t>(UnitSystem));
  });
}

bool TAnalyticsObjectPropertyArea::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    Area = Params.ReadSingleParam(SPropArea);
    UnitSystem = OrdinalLowByte<TAnalyticsObjectPropertyUnitSystem>(Params.ReadIntegerParam(SPropUnitSystem));
  });
}

bool TAnalyticsObjectPropertyHeight::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    Params.CreateSingleParam(SPropHeight, Height);
    Params.CreateIntegerParam(SPropUnitSystem, static_cast<int32_t>(UnitSystem));
  });
}

bool TAnalyticsObjectPropertyHeight::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    Height = Params.ReadSingleParam(SPropHeight);
    UnitSystem = OrdinalLowByte<TAnalyticsObjectPropertyUnitSystem>(Params.ReadIntegerParam(SPropUnitSystem));
  });
}

bool TAnalyticsObjectPropertyClassification::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] { Params.CreateStringParam(SPropObjClassName, ObjClassName); });
}

bool TAnalyticsObjectPropertyClassification::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] { ObjClassName = Params.ReadStringParam(SPropObjClassName, true); });
}

bool TAnalyticsObjectPropertyAge::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] { Params.CreateIntegerParam(SPropAge, Age); });
}

bool TAnalyticsObjectPropertyAge::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] { Age = Params.ReadIntegerParam(SPropAge); });
}

bool TAnalyticsObjectPropertyPersonFeatures::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    TStringArray texts;
    // Features are written in table order, not insertion order. For example, {HAPPY, GENDER_MALE}
    // becomes "GENDER_MALE,HAPPY".
    for (size_t i = 0; i < SPersonFeatureTexts.size(); ++i)
      if (Features.Contains(static_cast<TAnalyticsObjectPropertyPersonFeatureType>(i)))
        texts.emplace_back(SPersonFeatureTexts[i]);
    Params.CreateStringParam(SPropFeatures, JoinStringArray(texts, ',', false));
  });
}

bool TAnalyticsObjectPropertyPersonFeatures::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    TStringArray items;
    SplitToStringArray(Params.ReadStringParam(SPropFeatures, true), items, ',');
    // Cleared before parsing, so a load replaces the set instead of merging into it. Items that
    // name no feature are dropped.
    Features.Clear();
    for (const std::string& item : items)
      if (const auto feature = TextToPersonFeatureType(item)) Features.Include(*feature);
  });
}

bool TAnalyticsObjectPropertyColorSignature::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    // The colour travels as a Cardinal, so all 32 bits are kept unsigned.
    Params.CreateCardinalParam(SPropColor, Color);
    Params.CreateSingleParam(SPropProportion, Proportion);
    Params.CreateStringParam(SPropDescription, Description);
  });
}

bool TAnalyticsObjectPropertyColorSignature::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    Color = Params.ReadCardinalParam(SPropColor);
    Proportion = Params.ReadSingleParam(SPropProportion);
    Description = Params.ReadStringParam(SPropDescription, true);
  });
}

bool TAnalyticsObjectPropertyVehicleInfo::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    Params.CreateStringParam(SPropVehicleType, VehicleType);
    Params.CreateStringParam(SPropVehicleMake, VehicleMake);
    Params.CreateStringParam(SPropVehicleModel, VehicleModel);
  });
}

bool TAnalyticsObjectPropertyVehicleInfo::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    VehicleType = Params.ReadStringParam(SPropVehicleType, true);
    VehicleMake = Params.ReadStringParam(SPropVehicleMake, true);
    VehicleModel = Params.ReadStringParam(SPropVehicleModel, true);
  });
}

bool TAnalyticsObjectPropertyLicensePlate::SaveParams(TCommParams& Params) const {
  return SaveWith(*this, Params, [&] {
    Params.CreateStringParam(SPropPlateNumber, PlateNumber);
    Params.CreateStringParam(SPropCountry, Country);
  });
}

bool TAnalyticsObjectPropertyLicensePlate::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    PlateNumber = Params.ReadStringParam(SPropPlateNumber, true);
    Country = Params.ReadStringParam(SPropCountry, true);
  });
}

bool TAnalyticsObjectPropertyParams::SaveParams(TCommParams& Params) const {
  // "this->" picks the member Params object over the method's parameter of the same name. The
  // member is dereferenced without a check.
  return SaveWith(*this, Params, [&] { Params.CreateBytesParam(SPropParams, this->Params->Serialize()); });
}

bool TAnalyticsObjectPropertyParams::LoadParams(TCommParams& Params) {
  return LoadWith(*this, Params, [&] {
    // The bytes are required. A block the member cannot read raises, and LoadWith turns that into
    // false before the base "Value" is read.
    if (!this->Params->Deserialize(Params.ReadBytesParam(SPropParams)))
      throw EInvalidParamType(SInvalidParamType);
  });
}

// ---- Property factory and list ----------------------------------------------------------------

std::unique_ptr<TAnalyticsObjectProperty> TAnalyticsObjectPropertyFactory::CreateProperty(
    TAnalyticsObjectPropertyClass PropertyClass) {
  // A null class yields no property.
  return PropertyClass ? PropertyClass() : nullptr;
}

std::unique_ptr<TAnalyticsObjectProperty> TAnalyticsObjectPropertyFactory::CreateProperty(int8_t PropertyType) {
  // Codes index SPropertyClasses directly. With 10 entries, codes 0 to 9 are valid; -1 or 10
  // yields null.
  if (PropertyType < 0 || static_cast<size_t>(PropertyType) >= std::size(SPropertyClasses)) return nullptr;
  return SPropertyClasses[static_cast<size_t>(PropertyType)]();
}

std::unique_ptr<TAnalyticsObjectProperty> TAnalyticsObjectPropertyFactory::Clone(const TAnalyticsObjectProperty& Prop) {
  std::unique_ptr<TAnalyticsObjectProperty> result = CreateProperty(Prop.ClassType());
  // Copies state by a serialize and deserialize round trip rather than member by member.
  if (result) result->Deserialize(Prop.Serialize());
  return result;
}

void TAnalyticsObjectPropertyList::Assign(const TAnalyticsObjectPropertyList& Source) {
  // Without this guard, Clear would destroy the source before it is copied.
  if (&Source == this) return;
  Clear();
  // A property whose clone comes back null is left out of the copy.
  for (const auto& prop : Source)
    if (auto clone = prop->Clone()) Add(std::move(clone));
}

TAnalyticsObjectProperty* TAnalyticsObjectPropertyList::GetProperty(int8_t PropertyType) const {
  // Returns the first match; a later property of the same type is not reachable here.
  for (const auto& prop : *this)
    if (prop->PropertyType() == PropertyType) return prop.get();
  return nullptr;
}

TBytes TAnalyticsObjectPropertyList::ItemToBytes(const std::unique_ptr<TAnalyticsObjectProperty>& Item) const {
  TCommParams block;
  // Each item is a nested block: its type code, then the property's own serialized parameters.
  block.CreateIntegerParam(SPropItemType, Item->PropertyType());
  block.CreateBytesParam(SPropItemData, Item->Serialize());
  return block.Serialize();
}

bool TAnalyticsObjectPropertyList::BytesToItem(std::unique_ptr<TAnalyticsObjectProperty>& Item,
                                               const TBytes& Data) const {
  return Guarded([&] {
    TCommParams block;
    if (!block.Deserialize(Data)) return false;
    // The stored code is shifted by TypeOffset and wrapped to 8 bits, using unsigned arithmetic so
    // the sum cannot overflow. For example, a stored 3 with TypeOffset -1 gives code 2, a
    // speed-based index of SPropertyClasses.
    const auto code = static_cast<int8_t>(
        static_cast<uint8_t>(static_cast<uint32_t>(block.ReadIntegerParam(SPropItemType)) +
                             static_cast<uint32_t>(static_cast<int32_t>(TypeOffset))));
    const TBytes data = block.ReadBytesParam(SPropItemData, true);
    std::unique_ptr<TAnalyticsObjectProperty> item = TAnalyticsObjectPropertyFactory::CreateProperty(code);
    // On any failure Item keeps its previous value and the item fails the list load.
    if (!item || !item->Deserialize(data)) return false;
    Item = std::move(item);
    return true;
  });
}

bool TAnalyticsObjectPropertyList::LoadParams(TCommParams& Params) {
  // First attempt with the current TypeOffset.
  if (TSerializableSimpleDataList::LoadParams(Params)) return true;
  // The retry reads every stored code as one less. TypeOffset stays at -1 for later loads on this
  // list.
  TypeOffset = -1;
  return TSerializableSimpleDataList::LoadParams(Params);
}

// ---- Objects ----------------------------------------------------------------------------------

void TAnalyticsObject::Assign(const TAnalyticsObject& Source) {
  if (&Source == this) return;
  ID = Source.ID;
  Rect = Source.Rect;
  CustomColor = Source.CustomColor;
  Alarmed = Source.Alarmed;
  Trail = Source.Trail;
  // Properties are deep-copied by cloning, so the two objects share no property instances.
  Properties.Assign(Source.Properties);
}

bool TAnalyticsObject::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateStringParam(SObjID, ID);
    Params.CreateBytesParam(SObjRect, RectToBytes(Rect));
    Params.CreateIntegerParam(SObjCustomColor, CustomColor);
    Params.CreateBooleanParam(SObjAlarmed, Alarmed);
    // Saves write only "Rect" and "Trail_v2"; the alternative names are for loading.
    Params.CreateBytesParam(SObjTrailV2, PointArrayToBytes(Trail));
    Params.CreateBytesParam(SObjProperties, Properties.Serialize());
    return true;
  });
}

bool TAnalyticsObject::LoadParams(TCommParams& Params) {
  bool result = false;
  try {
    // An Integer ID is turned into decimal text, so 42 becomes "42". Otherwise the string is read,
    // and it is optional.
    if (Params.ParamType(SObjID) == ptInteger)
      ID = std::to_string(Params.ReadIntegerParam(SObjID));
    else
      ID = Params.ReadStringParam(SObjID, true);
    // When missing, Alarmed defaults to false and CustomColor to -1.
    Alarmed = Params.ReadBooleanParam(SObjAlarmed, true, false);
    CustomColor = Params.ReadIntegerParam(SObjCustomColor, true, -1);

    // "Position" takes precedence over "Rect" when both are present.
    if (Params.ParamExists(SObjPosition))
      result = TRecordSerialization::DeserializeRecord(Rect, Params.ReadBytesParam(SObjPosition));
    else
      result = BytesToRect(Params.ReadBytesParam(SObjRect, true), Rect);

    // The trail is read only after the rectangle loaded. "Trail" takes precedence over "Trail_v2".
    if (result) {
      if (Params.ParamExists(SObjTrail))
        result = DeserializePointArrayParams(Params.ReadBytesParam(SObjTrail), Trail);
      else
        result = BytesToPointArray(Params.ReadBytesParam(SObjTrailV2, true), Trail);
    }

    // Properties are replaced only when "Properties" is present; otherwise the earlier result
    // stands.
    if (result && Params.ParamExists(SObjProperties)) result = Properties.Deserialize(Params.ReadBytesParam(SObjProperties));

    // Each "Calibrated…" parameter is appended as a property built from its text, after any list
    // loaded above. Whether an entry of that type already exists is not checked.
    if (Params.ParamExists(SObjCalibratedSpeed))
      Properties.Add(std::make_unique<TAnalyticsObjectPropertySpeed>(Params.ReadStringParam(SObjCalibratedSpeed, true)));
    if (Params.ParamExists(SObjCalibratedArea))
      Properties.Add(std::make_unique<TAnalyticsObjectPropertyArea>(Params.ReadStringParam(SObjCalibratedArea, true)));
    if (Params.ParamExists(SObjCalibratedHeight))
      Properties.Add(std::make_unique<TAnalyticsObjectPropertyHeight>(Params.ReadStringParam(SObjCalibratedHeight, true)));
    // Both parameters must exist; only the name's text is used.
    if (Params.ParamExists(SObjClassificationStatus) && Params.ParamExists(SObjClassificationName))
      Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>(
          Params.ReadStringParam(SObjClassificationName, true)));
  } catch (const std::exception&) {
    // The result reached so far stands.
  }
  // False when the rectangle, trail or property list failed, or when an exception struck before
  // they were read.
  return result;
}

int32_t TAnalyticsObjectsList::IndexOf(std::string_view ID) const {
  // A sorted list is searched by binary search with the same case-insensitive comparison as
  // Compare. An unsorted list is scanned linearly.
  if (Sorted())
    return BinarySearch(
        ID, [](const std::unique_ptr<TAnalyticsObject>& Item, std::string_view Key) { return AnsiCompareText(Item->ID, Key); },
        TSearchMatchMode::mmExact);
  return LinearSearch(
      ID, [](const std::unique_ptr<TAnalyticsObject>& Item, std::string_view Key) { return AnsiSameText(Item->ID, Key); });
}

TAnalyticsObject* TAnalyticsObjectsList::Locate(std::string_view ID) const {
  const int32_t index = IndexOf(ID);
  // A negative index means not found.
  return index < 0 ? nullptr : Item(index);
}

int TAnalyticsObjectsList::Compare(const std::unique_ptr<TAnalyticsObject>& Left,
                                   const std::unique_ptr<TAnalyticsObject>& Right) const {
  // This ordering must agree with IndexOf's binary search for sorted lists.
  return AnsiCompareText(Left->ID, Right->ID);
}

// The store is sorted so that Locate finds IDs by binary search.
TAnalyticsObjectPropertyResolver::TAnalyticsObjectPropertyResolver() : FStore({TSimpleDataListOption::loSorted}) {}

void TAnalyticsObjectPropertyResolver::ResolveProperties(TAnalyticsObjectsList& List) {
  // A new ID is copied into the store. For a known ID, incoming properties overwrite or extend the
  // stored ones, and then stored properties the incoming object lacks are copied into it. So an
  // object that sent Age once keeps Age in later lists.
  for (const auto& object : List) {
    TAnalyticsObject* stored = FStore.Locate(object->ID);
    if (!stored) {
      FStore.Add(std::make_unique<TAnalyticsObject>(*object));
      continue;
    }
    for (const auto& prop : object->Properties) {
      if (TAnalyticsObjectProperty* known = stored->Properties.GetProperty(prop->PropertyType()))
        known->Deserialize(prop->Serialize());
      else if (auto clone = prop->Clone())
        stored->Properties.Add(std::move(clone));
    }
    for (const auto& prop : stored->Properties) {
      if (!object->Properties.GetProperty(prop->PropertyType()))
        if (auto clone = prop->Clone()) object->Properties.Add(std::move(clone));
    }
  }
  // Drops stored objects whose ID is absent from this list. Going backwards keeps Delete from
  // shifting indexes not yet visited.
  for (int32_t i = FStore.Count() - 1; i >= 0; --i)
    if (List.IndexOf(FStore.Item(i)->ID) < 0) FStore.Delete(i);
}

// ---- Counters and zones -----------------------------------------------------------------------

bool TAnalyticsCounter::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateIntegerParam(SCounterID, ID);
    Params.CreateStringParam(SCounterName, Name);
    Params.CreateIntegerParam(SCounterValue, Value);
    Params.CreateBytesParam(SCounterRect, RectToBytes(Rect));
    Params.CreateIntegerParam(SCounterColor, Color);
    return true;
  });
}

bool TAnalyticsCounter::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // "ID", "Value" and "Color" are required; "Name" is optional.
    ID = Params.ReadIntegerParam(SCounterID);
    Name = Params.ReadStringParam(SCounterName, true);
    Value = Params.ReadIntegerParam(SCounterValue);
    Color = Params.ReadIntegerParam(SCounterColor);
    // "Position" takes precedence over "Rect"; the result of reading the rectangle is the load's
    // result.
    if (Params.ParamExists(SCounterPosition))
      return TRecordSerialization::DeserializeRecord(Rect, Params.ReadBytesParam(SCounterPosition));
    return BytesToRect(Params.ReadBytesParam(SCounterRect, true), Rect);
  });
}

bool TAnalyticsZone::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateIntegerParam(SZoneID, ID);
    Params.CreateStringParam(SZoneName, Name);
    Params.CreateIntegerParam(SZoneColor, Color);
    Params.CreateIntegerParam(SZoneStyle, static_cast<int32_t>(ZoneStyle));
    Params.CreateBytesParam(SZoneArea, PointArrayToBytes(Area));
    return true;
  });
}

bool TAnalyticsZone::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    ID = Params.ReadIntegerParam(SZoneID);
    Name = Params.ReadStringParam(SZoneName, true);
    Color = Params.ReadIntegerParam(SZoneColor);
    // Only the low byte of the style ordinal is kept.
    ZoneStyle = OrdinalLowByte<TAnalyticsZoneStyle>(Params.ReadIntegerParam(SZoneStyle));
    // "Position" takes precedence over "Area"; the point array's result is the load's result.
    if (Params.ParamExists(SZonePosition)) return DeserializePointArrayParams(Params.ReadBytesParam(SZonePosition), Area);
    return BytesToPointArray(Params.ReadBytesParam(SZoneArea, true), Area);
  });
}

// ---- Events -------------------------------------------------------------------------------------

TBytes TAnalyticsEvent::SaveMetadata() const {
  const bool noRect = RectIsEmpty(ObjRect);
  // With neither an image nor a rectangle, the metadata is empty bytes.
  if (JPEGData.empty() && noRect) return TBytes();
  TCommParams block;
  if (!JPEGData.empty()) block.CreateBytesParam(SMetadataJPEGData, JPEGData);
  if (!noRect) block.CreateBytesParam(SMetadataRect, TRecordSerialization::SerializeRecord(ObjRect));
  return block.Serialize();
}

void TAnalyticsEvent::LoadMetadata(const TBytes& Metadata) {
  TCommParams block;
  block.Deserialize(Metadata);
  // A missing "JPEGData" reads as empty. ObjRect is overwritten only when "Rect" is present.
  JPEGData = block.ReadBytesParam(SMetadataJPEGData, true);
  if (block.ParamExists(SMetadataRect))
    TRecordSerialization::DeserializeRecord(ObjRect, block.ReadBytesParam(SMetadataRect, true));
}

void TAnalyticsEvent::Assign(const TAnalyticsEvent& Source, bool AssignMetadata) {
  if (&Source == this) return;
  ID = Source.ID;
  RuleName = Source.RuleName;
  StartTime = Source.StartTime;
  EndTime = Source.EndTime;
  ZoneName = Source.ZoneName;
  ObjectClass = Source.ObjectClass;
  Status = Source.Status;
  EventMetadata.CopyFrom(Source.EventMetadata);
  // With AssignMetadata false, this event keeps its own image and rectangle. Otherwise they are
  // copied through a save and load of the metadata block.
  if (AssignMetadata) LoadMetadata(Source.SaveMetadata());
  if (Source.Object) {
    // An Object is allocated only when the source has one; a source without one leaves this
    // event's Object as it was.
    if (!Object) Object = std::make_unique<TAnalyticsObject>();
    Object->Assign(*Source.Object);
  }
}

bool TAnalyticsEvent::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateIntegerParam(SEventID, ID);
    Params.CreateStringParam(SEventRuleName, RuleName);
    Params.CreateDateTimeParam(SEventStartTime, StartTime);
    Params.CreateDateTimeParam(SEventEndTime, EndTime);
    Params.CreateStringParam(SEventZoneName, ZoneName);
    Params.CreateStringParam(SEventObjectClass, ObjectClass);
    Params.CreateIntegerParam(SEventStatus, Status);
    Params.CreateStringParam(SEventEventMetadata, EventMetadata.Serialize());
    Params.CreateBytesParam(SEventMetadata, SaveMetadata());
    // "Object" is written only when an object is attached.
    if (Object) Params.CreateBytesParam(SEventObject, Object->Serialize());
    return true;
  });
}

bool TAnalyticsEvent::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    ID = Params.ReadIntegerParam(SEventID);
    RuleName = Params.ReadStringParam(SEventRuleName, true);
    StartTime = Params.ReadDateTimeParam(SEventStartTime);
    EndTime = Params.ReadDateTimeParam(SEventEndTime);
    ZoneName = Params.ReadStringParam(SEventZoneName, true);
    ObjectClass = Params.ReadStringParam(SEventObjectClass, true);
    // Only the low 8 bits of "Status" are kept.
    Status = static_cast<uint8_t>(Params.ReadIntegerParam(SEventStatus));
    EventMetadata.Deserialize(Params.ReadStringParam(SEventEventMetadata, true));
    LoadMetadata(Params.ReadBytesParam(SEventMetadata, true));
    if (Params.ParamExists(SEventObject)) {
      // An object is created on demand. How its bytes load does not change this method's result.
      if (!Object) Object = std::make_unique<TAnalyticsObject>();
      Object->Deserialize(Params.ReadBytesParam(SEventObject));
    }
    return true;
  });
}

namespace {

using TAnalyticsEventCreator = std::unique_ptr<TAnalyticsEvent> (*)();

template <class T>
std::unique_ptr<TAnalyticsEvent> NewAnalyticsEvent() {
  return std::make_unique<T>();
}

// Expands each event class listed in the macro into a creator entry. The leading nullptr takes
// type 0, which has no class.
#define ROAMLENS_ANALYTICS_EVENT_CREATOR(Name, Type) &NewAnalyticsEvent<Name>,
// Indexed by event type; type 0 has no class.
const TAnalyticsEventCreator SAnalyticsEventCreators[] = {
    nullptr, ROAMLENS_ANALYTICS_EVENT_CLASSES(ROAMLENS_ANALYTICS_EVENT_CREATOR)};
#undef ROAMLENS_ANALYTICS_EVENT_CREATOR
// Keeps the table aligned with the enumeration, so each event type has exactly one slot.
static_assert(std::size(SAnalyticsEventCreators) == EnumCount<TAnalyticsEventType>());

}  // namespace

std::unique_ptr<TAnalyticsEvent> CreateAnalyticsEvent(TAnalyticsEventType EventType) {
  const auto ordinal = static_cast<size_t>(EventType);
  // Out-of-range ordinals and type 0 yield null.
  if (ordinal >= std::size(SAnalyticsEventCreators) || !SAnalyticsEventCreators[ordinal]) return nullptr;
  return SAnalyticsEventCreators[ordinal]();
}

}  // namespace roamlens
