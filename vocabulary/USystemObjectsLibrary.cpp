/*
 * Encodes system objects, their groups and lists of object kinds into parameter blocks, and reads
 * them back for the commands that carry them. TSystemObjectData writes its own named block, while
 * group and ID records go through the shared record serializer. TSystemObjectDataList keeps a
 * camera-group index beside its items and updates it in Add, Delete and Clear. Each command's
 * SaveParams and LoadParams turn any std::exception into false, so a missing or mistyped required
 * parameter shows up as a failed load.
 */
#include "USystemObjectsLibrary.h"

#include <string_view>

#include "UCommandParamNames.h"
#include "UEnumParams.h"
#include "UFuncoes.h"
#include "URecordSerialization.h"
#include "UText.h"

namespace roamlens {

namespace {
// Parameter names: the short "DTA", "RID" and "QRT" are written only by
// TCommCommandGetSystemObjects, and the long forms by the other commands.
const char* const SObjectTypeParam = "ObjectType";
const char* const SObjectTUIDParam = "ObjectTUID";
const char* const SObjectNameParam = "ObjectName";
const char* const SObjectDescriptionParam = "ObjectDescription";
const char* const SObjectGroupParam = "ObjectGroup";
const char* const SObjectDataParam = "ObjectData";
const char* const SDataTypeParam = "DTA";
const char* const SRequestIDShortParam = "RID";
const char* const SQueryTypeShortParam = "QRT";
const char* const SRequestIDParam = "RequestID";
const char* const SQueryTypeParam = "QueryType";
const char* const SGroupTypeParam = "GroupType";

// Indexed by ordinal, so the texts must stay in the enum's member order; index 0 is the empty text
// and index 1 is "CAMERA".
constexpr std::string_view SystemObjectTypeTexts[] = {
    "",
    "CAMERA",
    "AUDIO_OUTPUT_DEVICE_GROUP",
    "IO_DEVICE",
    "ALERT_CONTACT",
    "ALERT_GROUP",
    "USER",
    "USER_GROUP",
    "SCREEN_STYLE",
    "MAP",
    "GLOBAL_EVENT",
    "SCHEDULED_EVENT",
    "ANALYTICS_CONFIGURATION",
    "LPR_CONFIGURATION",
    "LPR_LIST",
    "USER_SCREEN_VIEW",
    "PUBLIC_SCREEN_VIEW",
    "LPR_EVENT",
    "LPR_PLATE",
    "WEBPAGE",
    "FAILOVER_MONITOR",
    "LPR_PLATE_CATEGORY_GROUP",
    "CAMERA_GROUP",
    "OPERATIONAL_MAP",
    "SERVER",
    "LPR_ZONE",
    "LPR_ZONE_GROUP",
    "OPERATIONAL_MAP_CUSTOM_OBJECT",
};
// Adding an enum member without adding its text here stops the build.
static_assert(std::size(SystemObjectTypeTexts) == EnumCount<TSystemObjectType>());

// A required identifier: false unless the parameter holds exactly 16 bytes.
bool ReadRequiredTUID(TCommParams& Params, std::string_view Name, TTUID& Value) {
  return Value.FromBytes(Params.ReadBytesParam(Name));
}

// An optional identifier: missing, or any length but 16, gives all zero.
TTUID ReadOptionalTUID(TCommParams& Params, std::string_view Name) {
  // FromBytes' result is ignored, so a missing or wrongly sized parameter leaves the
  // default-constructed identifier in place.
  TTUID value;
  value.FromBytes(Params.ReadBytesParam(Name, true));
  return value;
}

// Writes only the "REC" records; each caller writes SListCount before calling this.
void SaveObjectTypeArray(TCommParams& Params, const TSystemObjectTypeArray& Items) {
  for (size_t i = 0; i < Items.size(); ++i)
    Params.CreateIntegerParam(ListRecordName(static_cast<int32_t>(i)), static_cast<int32_t>(Items[i]));
}

// "CO" (optional, 0) then every "REC" entry (required), each kept as its raw byte. A count that is
// negative or larger than the block's parameters cannot be honest, and is refused before the array
// is sized.
bool LoadObjectTypeArray(TCommParams& Params, TSystemObjectTypeArray& Items) {
  // For example, "CO" = 3 in a block of 10 parameters passes the check; -1 or 50 returns false
  // with Items untouched.
  const int32_t count = Params.ReadIntegerParam(SListCount, true, 0);
  if (!ListCountFits(count, Params.Count())) return false;
  Items.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    Items[static_cast<size_t>(i)] = SystemObjectTypeFromOrdinal(Params.ReadIntegerParam(ListRecordName(i)));
  return true;
}
}  // namespace

std::string SystemObjectTypeToString(TSystemObjectType Value) {
  // Narrowing to one byte first matches SystemObjectTypeFromOrdinal; the table has 28 entries, so
  // ordinal 1 gives "CAMERA" while 28 or 44 gives an empty string.
  const auto ordinal = static_cast<size_t>(static_cast<uint8_t>(Value));
  return ordinal < std::size(SystemObjectTypeTexts) ? std::string(SystemObjectTypeTexts[ordinal]) : std::string();
}

// ---- Records -------------------------------------------------------------------------------

TBytes TSystemObjectData::Serialize() const {
  TCommParams params;
  // The kind travels as its Integer ordinal; the read order in Deserialize differs, which works
  // because parameters are looked up by name.
  params.CreateIntegerParam(SObjectTypeParam, static_cast<int32_t>(ObjectType));
  params.CreateBytesParam(SObjectTUIDParam, ObjectTUID.ToBytes());
  params.CreateStringParam(SObjectNameParam, ObjectName);
  params.CreateStringParam(SObjectDescriptionParam, ObjectDescription);
  params.CreateBytesParam(SObjectGroupParam, ObjectGroup.ToBytes());
  params.CreateBytesParam(SObjectDataParam, ObjectData);
  return params.Serialize();
}

bool TSystemObjectData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    // A malformed block throws here, and the catch turns that into false.
    params.Deserialize(Data);
    // The optional identifiers cannot fail. ObjectTUID is replaced first and ObjectGroup last, so
    // a failure at a required value leaves a new ObjectTUID beside the old ObjectGroup.
    ObjectTUID = ReadOptionalTUID(params, SObjectTUIDParam);
    // The raw byte keeps kinds this build does not know instead of rejecting them.
    ObjectType = SystemObjectTypeFromOrdinal(params.ReadIntegerParam(SObjectTypeParam));
    ObjectName = params.ReadStringParam(SObjectNameParam);
    ObjectDescription = params.ReadStringParam(SObjectDescriptionParam);
    ObjectData = params.ReadBytesParam(SObjectDataParam);
    ObjectGroup = ReadOptionalTUID(params, SObjectGroupParam);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TSystemObjectData::GetSortingIdent(TSystemObjectType AObjectType, const TTUID& AObjectTUID,
                                               const std::string& AObjectName) {
  // For example, a camera with identifier X sorts by "CAMERA" followed by X's text, so two objects
  // of one kind and one identifier compare equal whatever their names.
  if (!AObjectTUID.IsEmpty()) return SystemObjectTypeToString(AObjectType) + AObjectTUID.ToString();
  // Within one kind, objects without an identifier share a prefix and so order among themselves by
  // name.
  return SystemObjectTypeToString(AObjectType) + TTUID::Empty().ToString() + AObjectName;
}

// Group and ID records use the ROAMLENS_FIELDS table rather than a hand-written block.
TBytes TSystemObjectGroupData::Serialize() const { return TRecordSerialization::SerializeRecord(*this); }

bool TSystemObjectGroupData::Deserialize(const TBytes& Data) {
  return TRecordSerialization::DeserializeRecord(*this, Data);
}

TBytes TSystemObjectID::Serialize() const { return TRecordSerialization::SerializeRecord(*this); }

bool TSystemObjectID::Deserialize(const TBytes& Data) { return TRecordSerialization::DeserializeRecord(*this, Data); }

// ---- The object list and its camera-group index --------------------------------------------

int32_t TSystemObjectDataList::Add(TSystemObjectData Item) {
  const bool cameraGroup = Item.ObjectType == TSystemObjectType::soCameraGroup;
  TSystemObjectGroupData group;
  // The index entry is built before the move below, because Item's fields cannot be read once it
  // is moved into the list; Name and Parent come from ObjectName and ObjectGroup.
  if (cameraGroup) group = TSystemObjectGroupData::Create(Item.ObjectTUID, Item.ObjectName, Item.ObjectGroup);
  const int32_t index = TSerializableSimpleDataList::Add(std::move(Item));
  // The index is updated after the list add, so a duplicate identifier raises with the item
  // already in the list.
  if (cameraGroup) FCameraGroups.Add(group.TUID, std::move(group));
  return index;
}

int32_t TSystemObjectDataList::Add(TSystemObjectType AObjectType, const TTUID& AObjectTUID,
                                   const std::string& AObjectName, const std::string& AObjectDescription,
                                   const TTUID& AObjectGroup, const TBytes& AObjectData) {
  // Goes through Add(Item), so camera groups added this way are indexed too.
  return Add(TSystemObjectData{AObjectType, AObjectTUID, AObjectName, AObjectDescription, AObjectGroup, AObjectData});
}

void TSystemObjectDataList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  // The item is read before the base Delete, while the reference is still valid.
  const TSystemObjectData& item = GetItem(Index);
  // Entries are keyed by the object's identifier, matching the key used in Add.
  if (item.ObjectType == TSystemObjectType::soCameraGroup) FCameraGroups.Remove(item.ObjectTUID);
  TSerializableSimpleDataList::Delete(Index);
}

void TSystemObjectDataList::Clear() {
  TSerializableSimpleDataList::Clear();
  // Both are emptied so no index entry outlives its item.
  FCameraGroups.Clear();
}

void TSystemObjectDataList::Assign(const TSimpleDataList<TSystemObjectData>* Source) {
  // Runs before the null check, so a null Source still empties the list and the index.
  Clear();
  if (!Source) return;
  const bool sorted = Sorted();
  SetSorted(false);
  try {
    // The six-argument Add routes through Add(Item), which rebuilds the camera-group index as
    // items are copied.
    for (const TSystemObjectData& item : *Source)
      Add(item.ObjectType, item.ObjectTUID, item.ObjectName, item.ObjectDescription, item.ObjectGroup,
          item.ObjectData);
  } catch (...) {
    // The items added before the failure stay in the list; only the sorted flag is restored before
    // rethrowing.
    SetSorted(sorted);
    throw;
  }
  SetSorted(sorted);
}

int TSystemObjectDataList::Compare(const TSystemObjectData& Left, const TSystemObjectData& Right) const {
  // Compares the sort keys ignoring case; equal keys give 0.
  return AnsiCompareText(Left.GetSortingIdent(), Right.GetSortingIdent());
}

// ---- Commands ------------------------------------------------------------------------------

bool TCommCommandGetSystemObjects::SaveParams(TCommParams& Params) const {
  try {
    // Written as DTA, CO, RID, QRT, then the REC records; LoadParams reads by name in another
    // order.
    CreateEnumOrdinalParam(Params, SDataTypeParam, DataType);
    Params.CreateIntegerParam(SListCount, static_cast<int32_t>(Objects.size()));
    Params.CreateBytesParam(SRequestIDShortParam, RequestID.ToBytes());
    CreateEnumOrdinalParam(Params, SQueryTypeShortParam, QueryType);
    SaveObjectTypeArray(Params, Objects);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandGetSystemObjects::LoadParams(TCommParams& Params) {
  try {
    DataType = ReadEnumOrdinalParam<TSystemObjectRegistrationGetSystemObjectsDataType>(Params, SDataTypeParam);
    QueryType = ReadEnumOrdinalParam<TSystemObjectQueryType>(Params, SQueryTypeShortParam);
    // Unlike the other commands, RequestID is optional here and cannot fail the load.
    RequestID = ReadOptionalTUID(Params, SRequestIDShortParam);
    // Its false (a bad count) becomes this command's result.
    return LoadObjectTypeArray(Params, Objects);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjects::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SRequestIDParam, RequestID.ToBytes());
    // The list travels compressed under "Objects".
    SaveCompressedList(Params, SObjectsParam, Objects);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjects::LoadParams(TCommParams& Params) {
  try {
    // A RequestID that is not 16 bytes returns false before Objects is touched.
    if (!ReadRequiredTUID(Params, SRequestIDParam, RequestID)) return false;
    return LoadCompressedList(Params, SObjectsParam, Objects);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandGetSystemObject::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SRequestIDParam, RequestID.ToBytes());
    CreateEnumOrdinalParam(Params, SQueryTypeParam, QueryType);
    Params.CreateIntegerParam(SObjectTypeParam, static_cast<int32_t>(ObjectType));
    // Written uncompressed, through the list's own Serialize, unlike the compressed lists of the
    // other commands.
    Params.CreateBytesParam(SObjectsParam, Objects.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandGetSystemObject::LoadParams(TCommParams& Params) {
  try {
    QueryType = ReadEnumOrdinalParam<TSystemObjectQueryType>(Params, SQueryTypeParam);
    ObjectType = SystemObjectTypeFromOrdinal(Params.ReadIntegerParam(SObjectTypeParam));
    if (!ReadRequiredTUID(Params, SRequestIDParam, RequestID)) return false;
    // The list's own decoding result is the result of the load.
    return Objects.Deserialize(Params.ReadBytesParam(SObjectsParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObject::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SRequestIDParam, RequestID.ToBytes());
    SaveCompressedList(Params, SObjectsParam, Objects);
    // SaveRegistrationResult's result is this method's result.
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObject::LoadParams(TCommParams& Params) {
  try {
    // RegistrationError is read first; a failure there leaves RequestID and Objects as they were.
    if (!LoadRegistrationResult(Params)) return false;
    if (!ReadRequiredTUID(Params, SRequestIDParam, RequestID)) return false;
    return LoadCompressedList(Params, SObjectsParam, Objects);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectRegistrationResult::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SRequestIDParam, RequestID.ToBytes());
    Params.CreateStringParam(SObjectNameParam, ObjectName);
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectRegistrationResult::LoadParams(TCommParams& Params) {
  try {
    // ObjectName is read first, so a missing name fails before RegistrationError is read.
    ObjectName = Params.ReadStringParam(SObjectNameParam);
    if (!LoadRegistrationResult(Params)) return false;
    return ReadRequiredTUID(Params, SRequestIDParam, RequestID);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectGroups::SaveParams(TCommParams& Params) const {
  try {
    // Sent as an Integer here, whereas the class-form Get commands send GroupType as a String.
    Params.CreateIntegerParam(SGroupTypeParam, static_cast<int32_t>(GroupType));
    SaveCompressedList(Params, SGroupsParam, Groups);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectGroups::LoadParams(TCommParams& Params) {
  try {
    // Kept as its raw byte, like every other kind read from the wire.
    GroupType = SystemObjectTypeFromOrdinal(Params.ReadIntegerParam(SGroupTypeParam));
    return LoadCompressedList(Params, SGroupsParam, Groups);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectGroup::SaveParams(TCommParams& Params) const {
  try {
    // The group block is nested as Bytes inside this command's block.
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectGroup::LoadParams(TCommParams& Params) {
  try {
    if (!LoadRegistrationResult(Params)) return false;
    // RegistrationError is already read when the group fails to decode.
    return Data.Deserialize(Params.ReadBytesParam(SDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectGroupOK::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateIntegerParam(SGroupTypeParam, static_cast<int32_t>(GroupType));
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSystemObjectGroupOK::LoadParams(TCommParams& Params) {
  try {
    // A missing GroupType throws before RegistrationError is read.
    GroupType = SystemObjectTypeFromOrdinal(Params.ReadIntegerParam(SGroupTypeParam));
    return LoadRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetSystemObjectUpdateMonitor::SaveParams(TCommParams& Params) const {
  try {
    // The count is written before the records, as LoadObjectTypeArray expects.
    Params.CreateIntegerParam(SListCount, static_cast<int32_t>(Items.size()));
    SaveObjectTypeArray(Params, Items);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetSystemObjectUpdateMonitor::LoadParams(TCommParams& Params) {
  try {
    // The count check and the REC reads are all in LoadObjectTypeArray.
    return LoadObjectTypeArray(Params, Items);
  } catch (const std::exception&) {
    return false;
  }
}

// Registers the classes in the TSystemObjectsCommands list order.
void RegisterSystemObjectsCommands() { TSystemObjectsCommands::Register(); }

// Only queues the procedure; the commands are registered when the registration list is run.
void RegisterSystemObjectsLibraryStartup() { AddCommandRegistrationProc(RegisterSystemObjectsCommands); }

}  // namespace roamlens
