#pragma once
// System objects: the configured things of a surveillance server (cameras, users, maps, LPR lists
// ...) and their groups, as servers and clients name, list, fetch, store and delete them, and the
// update monitor with which a client asks to hear of changes. The service registers these commands
// and handles none of them.
//
// Object kinds keep their raw one-byte ordinal wherever they are read: newer servers know kinds
// this one does not, and a list must not fail on them. Their texts are looked up only through
// SystemObjectTypeToString, which is empty beyond the table.

#include <cstdint>
#include <string>
#include <vector>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "UEventsLibrary.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"
#include "UTUID.h"

namespace roamlens {

using TSystemObjectTypeArray = std::vector<TSystemObjectType>;
// Four bytes, bit n for the member of ordinal n. Only members go in: Include indexes its storage
// without a check, so an ordinal from outside must be below the member count first.
using TSystemObjectTypes = TEnumSet<TSystemObjectType>;

// The type text of a kind, used only in sort keys: "CAMERA", "WEBPAGE", "SERVER" ...; empty for
// soUnknown and for any ordinal beyond the table.
std::string SystemObjectTypeToString(TSystemObjectType Value);
// The raw ordinal of a received Integer, kept as one byte (300 becomes 44).
constexpr TSystemObjectType SystemObjectTypeFromOrdinal(int32_t Ordinal) {
  return static_cast<TSystemObjectType>(static_cast<uint8_t>(Ordinal));
}

ROAMLENS_ENUM(TSystemObjectUpdateType, souNone, souAdded, souModified, souDeleted)
ROAMLENS_ENUM(TSystemObjectQueryType, sqRegistration, sqUser)
ROAMLENS_ENUM(TSystemObjectRegistrationGetSystemObjectsDataType, odNoData, odData, odExtendedColumns)

// One system object. Its own block (Integer "ObjectType", the identifiers as 16 raw bytes) is the
// item codec of TSystemObjectDataList; the field table is what the update notification sends.
struct TSystemObjectData {
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  TTUID ObjectTUID;
  std::string ObjectName;
  std::string ObjectDescription;
  // The group that holds the object; for a camera group, its parent group.
  TTUID ObjectGroup;
  TBytes ObjectData;

  TBytes Serialize() const;
  // False at the first required value that is missing or of another kind ("ObjectType",
  // "ObjectName", "ObjectDescription", "ObjectData"); what was read before keeps its new value.
  // Identifiers of any length but 16 read as all zero.
  bool Deserialize(const TBytes& Data);

  // With an identifier: the type text and the identifier's text (the name plays no part).
  // Without: the type text, the all-zero identifier's text and the name.
  static std::string GetSortingIdent(TSystemObjectType AObjectType, const TTUID& AObjectTUID,
                                     const std::string& AObjectName);
  std::string GetSortingIdent() const { return GetSortingIdent(ObjectType, ObjectTUID, ObjectName); }

  ROAMLENS_FIELDS(ObjectType, ObjectTUID, ObjectName, ObjectDescription, ObjectGroup, ObjectData)
};

// One group of objects; travels field by field with the identifiers as text.
struct TSystemObjectGroupData {
  TTUID TUID;
  std::string Name;
  TTUID Parent;

  static TSystemObjectGroupData Create(const TTUID& ATUID, const std::string& AName, const TTUID& AParent) {
    return TSystemObjectGroupData{ATUID, AName, AParent};
  }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);

  ROAMLENS_FIELDS(TUID, Name, Parent)
};

// A reference to an object; travels field by field with the identifier as text.
struct TSystemObjectID {
  TTUID ObjectTUID;
  std::string ObjectName;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);

  ROAMLENS_FIELDS(ObjectTUID, ObjectName)
};

// Camera groups by identifier; a second group of one identifier raises "Duplicates not allowed".
class TSystemObjectGroupDataDictionary : public TTUIDIndexedDictionary<TSystemObjectGroupData> {};

// Objects, ordered (when sorted) by their sort keys ignoring case under the locale's rules. Every
// camera group that entered through Add or Assign and was not deleted has its entry in the camera
// group index; Insert, Exchange and Sort leave the index alone.
class TSystemObjectDataList : public TSerializableSimpleDataList<TSystemObjectData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

  // The base add first; then, for a camera group, its index entry. A group whose identifier is
  // already indexed raises EListError "Duplicates not allowed" after it was added to the list.
  int32_t Add(TSystemObjectData Item) override;
  int32_t Add(TSystemObjectType AObjectType, const TTUID& AObjectTUID, const std::string& AObjectName,
              const std::string& AObjectDescription, const TTUID& AObjectGroup, const TBytes& AObjectData);
  // An index outside 0 to Count - 1 changes nothing.
  void Delete(int32_t Index) override;
  void Clear() override;
  // Clear, then every item of Source in its order through Add, with sorting off meanwhile; the
  // sorted flag is restored (sorting when it was on) also when an Add raises. A null Source leaves
  // the list empty.
  void Assign(const TSimpleDataList<TSystemObjectData>* Source);

  const TSystemObjectGroupDataDictionary& CameraGroups() const { return FCameraGroups; }

  TBytes ItemToBytes(const TSystemObjectData& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TSystemObjectData& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }

protected:
  int Compare(const TSystemObjectData& Left, const TSystemObjectData& Right) const override;

private:
  TSystemObjectGroupDataDictionary FCameraGroups;
};

class TSystemObjectGroupDataList : public TSerializableSimpleDataList<TSystemObjectGroupData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TSystemObjectGroupData& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TSystemObjectGroupData& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }
};

class TSystemObjectIDList : public TSerializableSimpleDataList<TSystemObjectID> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TSystemObjectID& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TSystemObjectID& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }
};

// ---- Commands ------------------------------------------------------------------------------
// The own layouts read in a fixed order and stop at the first failure: what was read keeps its new
// value, the rest their old ones. A "RequestID" that is required must hold exactly 16 bytes.

// Integer "DTA", "CO", Bytes "RID", Integer "QRT", then Integer "REC0" ... per kind. Read: "DTA",
// "QRT" (both required members), "RID" (optional; anything but 16 bytes gives all zero), "CO"
// (optional; refused when negative or beyond the parameters of the block), every "REC" required.
class TCommCommandGetSystemObjects : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandGetSystemObjects)
  TTUID RequestID;
  TSystemObjectTypeArray Objects;
  TSystemObjectQueryType QueryType = TSystemObjectQueryType::sqRegistration;
  TSystemObjectRegistrationGetSystemObjectsDataType DataType =
      TSystemObjectRegistrationGetSystemObjectsDataType::odNoData;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Bytes "RequestID", Bytes "Objects" (the list's block, compressed; optional on reading).
class TCommCommandSystemObjects : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSystemObjects)
  TTUID RequestID;
  TSystemObjectDataList Objects;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetSystemObjects : public TCommCommandSystemObjects {
  ROAMLENS_COMMAND_NAME(TCommCommandSetSystemObjects)
};

class TCommCommandDelSystemObjects : public TCommCommandSystemObjects {
  ROAMLENS_COMMAND_NAME(TCommCommandDelSystemObjects)
};

// Bytes "RequestID", Integer "QueryType", Integer "ObjectType", Bytes "Objects" (not compressed).
// Read: "QueryType", "ObjectType", "RequestID" (all required), "Objects" (optional).
class TCommCommandGetSystemObject : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandGetSystemObject)
  TTUID RequestID;
  TSystemObjectQueryType QueryType = TSystemObjectQueryType::sqRegistration;
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  TSystemObjectIDList Objects;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Bytes "RequestID", Bytes "Objects" (compressed), Integer "RegistrationError". Read:
// "RegistrationError", "RequestID" (both required), "Objects" (optional).
class TCommCommandSystemObject : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandSystemObject)
  TTUID RequestID;
  TSystemObjectDataList Objects;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Bytes "RequestID", String "ObjectName", Integer "RegistrationError"; all required on reading,
// in the order "ObjectName", "RegistrationError", "RequestID".
class TCommCommandSystemObjectRegistrationResult : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandSystemObjectRegistrationResult)
  TTUID RequestID;
  std::string ObjectName;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Class form: String "GroupType" (the member's name).
class TCommCommandGetSystemObjectGroups : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetSystemObjectGroups, TCommCommand, GroupType)
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
};

// Integer "GroupType" (required), Bytes "Groups" (compressed; optional).
class TCommCommandSystemObjectGroups : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSystemObjectGroups)
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  TSystemObjectGroupDataList Groups;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandSetSystemObjectGroups : public TCommCommandSystemObjectGroups {
  ROAMLENS_COMMAND_NAME(TCommCommandSetSystemObjectGroups)
};

// Class form: String "GroupType", String "GroupID" (text form).
class TCommCommandGetSystemObjectGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetSystemObjectGroup, TCommCommand, GroupType, GroupID)
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  TTUID GroupID;
};

// Bytes "Data" (the group's block), Integer "RegistrationError". Read: "RegistrationError"
// (required), then "Data" (optional), whose decoding is the result.
class TCommCommandSystemObjectGroup : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandSystemObjectGroup)
  TSystemObjectGroupData Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Class form: String "GroupType", String "TUIDs".
class TCommCommandDelSystemObjectGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandDelSystemObjectGroup, TCommCommand, GroupType, TUIDs)
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  std::string TUIDs;
};

// Integer "GroupType", Integer "RegistrationError"; both required, in that order.
class TCommCommandSystemObjectGroupOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandSystemObjectGroupOK)
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Integer "CO", then Integer "REC0" ... per kind. "CO" optional (refused when negative or beyond
// the parameters of the block), every "REC" required.
class TCommCommandSetSystemObjectUpdateMonitor : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetSystemObjectUpdateMonitor)
  TSystemObjectTypeArray Items;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Class form: Bytes "SystemObject" (the object field by field), String "UpdateType", Bytes
// "CustomData".
class TCommCommandSystemObjectUpdateNotification : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSystemObjectUpdateNotification, TCommCommand, SystemObject, UpdateType, CustomData)
  TSystemObjectData SystemObject;
  TSystemObjectUpdateType UpdateType = TSystemObjectUpdateType::souNone;
  TBytes CustomData;
};

// The module's command classes, in registration order.
using TSystemObjectsCommands = TCommandList<
    TCommCommandGetSystemObjects,
    TCommCommandSystemObjects,
    TCommCommandGetSystemObject,
    TCommCommandSystemObject,
    TCommCommandSetSystemObjects,
    TCommCommandDelSystemObjects,
    TCommCommandSystemObjectRegistrationResult,
    TCommCommandGetSystemObjectGroups,
    TCommCommandSystemObjectGroups,
    TCommCommandGetSystemObjectGroup,
    TCommCommandSystemObjectGroup,
    TCommCommandSetSystemObjectGroups,
    TCommCommandDelSystemObjectGroup,
    TCommCommandSystemObjectGroupOK,
    TCommCommandSetSystemObjectUpdateMonitor,
    TCommCommandSystemObjectUpdateNotification>;

// Registers the 16 command classes, requests before their replies.
void RegisterSystemObjectsCommands();
// Puts RegisterSystemObjectsCommands on the command registration list.
void RegisterSystemObjectsLibraryStartup();

}  // namespace roamlens
