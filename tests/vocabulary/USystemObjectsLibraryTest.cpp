/*
 * Tests the system objects command module: that its sixteen classes and its startup hook register,
 * that each command's save layout round trips, and that damaged blocks are refused. It also covers
 * optional parameters, raw object kinds, the type texts and sort keys, and the camera-group index
 * kept by TSystemObjectDataList. Fixed TTUIDs built from text, together with the Camera and
 * CameraGroup helpers, give every case the same objects. That keeps expected strings such as
 * ToString results and sort keys stable across tests.
 */
#include "USystemObjectsLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "UServerInfoLibrary.h"

namespace roamlens {
namespace {

using namespace testkit;

// The classes of the server information module come first in the fuzz target's class list.
constexpr size_t SystemObjectsSeedOffset = 20;

// Builds a TTUID from its text form, so the identifiers below have fixed values.
TTUID Id(const char* Text) { return TTUID::CreateNew(Text); }

const TTUID CameraId = Id("11111111-2222-3333-4444-555555555555");
const TTUID GroupId = Id("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const TTUID ParentId = Id("01020304-0506-0708-090A-0B0C0D0E0F10");
const TTUID RequestId = Id("FEDCBA98-7654-3210-FEDC-BA9876543210");

// A camera filed under GroupId, with a description and three data bytes, so every field of the
// record is non-empty.
TSystemObjectData Camera(const TTUID& Tuid, const std::string& Name) {
  return {TSystemObjectType::soCamera, Tuid, Name, "entrance", GroupId, TBytes{1, 2, 3}};
}

// A camera group whose own TUID is the key in the list's CameraGroups index and whose ObjectGroup
// is ParentId. The camera-group index test reads that back as the group's Parent.
TSystemObjectData CameraGroup(const TTUID& Tuid, const std::string& Name) {
  return {TSystemObjectType::soCameraGroup, Tuid, Name, "", ParentId, TBytes()};
}

class SystemObjectsLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureRegistered(RegisterSystemObjectsCommands, TCommCommandSystemObjectUpdateNotification::ClassName);
  }
};

// Replies follow their requests in the table order checked here.
TEST_F(SystemObjectsLibrary, RegistersRequestsBeforeReplies) {
  ExpectModuleRegistration<TSystemObjectsCommands>(
      RegisterSystemObjectsCommands,
      {"TCommCommandGetSystemObjects", "TCommCommandSystemObjects", "TCommCommandGetSystemObject",
       "TCommCommandSystemObject", "TCommCommandSetSystemObjects", "TCommCommandDelSystemObjects",
       "TCommCommandSystemObjectRegistrationResult", "TCommCommandGetSystemObjectGroups",
       "TCommCommandSystemObjectGroups", "TCommCommandGetSystemObjectGroup", "TCommCommandSystemObjectGroup",
       "TCommCommandSetSystemObjectGroups", "TCommCommandDelSystemObjectGroup", "TCommCommandSystemObjectGroupOK",
       "TCommCommandSetSystemObjectUpdateMonitor", "TCommCommandSystemObjectUpdateNotification"});

  // ReleaseObj clears the lazy factory, so after the startup hook it must hold exactly one
  // procedure, this module's. The second ReleaseObj leaves the factory empty again.
  TCommandMapListLazyFactory::ReleaseObj();
  RegisterSystemObjectsLibraryStartup();
  const auto& procs = TCommandMapListLazyFactory::Singleton();
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0], &RegisterSystemObjectsCommands);
  TCommandMapListLazyFactory::ReleaseObj();
}

TEST_F(SystemObjectsLibrary, EveryCommandRoundTripsThroughTheRegistry) {
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  // One camera and one camera group, so the object lists carry both kinds. The cases that use it
  // capture it by reference.
  const auto fillObjects = [](TSystemObjectDataList& List) {
    List.Add(Camera(CameraId, "Gate"));
    List.Add(CameraGroup(GroupId, "Perimeter"));
  };
  const std::vector<Case> cases = {
      {[] {
         // This request writes short parameter names. It puts its kinds as one Integer REC entry
         // per kind after CO, and the request identifier as RID after the count.
         auto c = std::make_unique<TCommCommandGetSystemObjects>();
         c->RequestID = RequestId;
         c->Objects = {TSystemObjectType::soCamera, TSystemObjectType::soOperationalMapCustomObj};
         c->QueryType = TSystemObjectQueryType::sqUser;
         c->DataType = TSystemObjectRegistrationGetSystemObjectsDataType::odExtendedColumns;
         return c;
       },
       "DTA:Integer CO:Integer RID:Bytes QRT:Integer REC0:Integer REC1:Integer"},
      {[&] {
         auto c = std::make_unique<TCommCommandSystemObjects>();
         c->RequestID = RequestId;
         fillObjects(c->Objects);
         return c;
       },
       "RequestID:Bytes Objects:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandGetSystemObject>();
         c->RequestID = RequestId;
         c->QueryType = TSystemObjectQueryType::sqUser;
         c->ObjectType = TSystemObjectType::soLPRZoneGroup;
         c->Objects.Add({CameraId, "Gate"});
         return c;
       },
       "RequestID:Bytes QueryType:Integer ObjectType:Integer Objects:Bytes"},
      {[&] {
         auto c = std::make_unique<TCommCommandSystemObject>();
         c->RequestID = RequestId;
         fillObjects(c->Objects);
         // The reply adds an Integer RegistrationError after the list.
         c->RegistrationError = reNoRights;
         return c;
       },
       "RequestID:Bytes Objects:Bytes RegistrationError:Integer"},
      {[&] {
         auto c = std::make_unique<TCommCommandSetSystemObjects>();
         c->RequestID = RequestId;
         fillObjects(c->Objects);
         return c;
       },
       "RequestID:Bytes Objects:Bytes"},
      {[&] {
         auto c = std::make_unique<TCommCommandDelSystemObjects>();
         c->RequestID = RequestId;
         c->Objects.Add(Camera(CameraId, "Gate"));
         return c;
       },
       "RequestID:Bytes Objects:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandSystemObjectRegistrationResult>();
         c->RequestID = RequestId;
         c->ObjectName = "Gate";
         c->RegistrationError = reObjectAlreadyExists;
         return c;
       },
       "RequestID:Bytes ObjectName:String RegistrationError:Integer"},
      {[] {
         // This request writes GroupType as a String, while the SystemObjectGroups reply and
         // SetSystemObjectGroups write it as an Integer. Each command keeps its own kind.
         auto c = std::make_unique<TCommCommandGetSystemObjectGroups>();
         c->GroupType = TSystemObjectType::soCameraGroup;
         return c;
       },
       "GroupType:String"},
      {[] {
         auto c = std::make_unique<TCommCommandSystemObjectGroups>();
         c->GroupType = TSystemObjectType::soCameraGroup;
         c->Groups.Add({GroupId, "Perimeter", ParentId});
         return c;
       },
       "GroupType:Integer Groups:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandGetSystemObjectGroup>();
         c->GroupType = TSystemObjectType::soLPRZoneGroup;
         c->GroupID = GroupId;
         return c;
       },
       "GroupType:String GroupID:String"},
      {[] {
         auto c = std::make_unique<TCommCommandSystemObjectGroup>();
         c->Data = TSystemObjectGroupData::Create(GroupId, "Perimeter", ParentId);
         c->RegistrationError = reObjectNotFound;
         return c;
       },
       "Data:Bytes RegistrationError:Integer"},
      {[] {
         auto c = std::make_unique<TCommCommandSetSystemObjectGroups>();
         c->GroupType = TSystemObjectType::soUserGroup;
         // A group with an empty parent identifier, so a zero TUID also round trips.
         c->Groups.Add({GroupId, "Operators", TTUID()});
         return c;
       },
       "GroupType:Integer Groups:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandDelSystemObjectGroup>();
         c->GroupType = TSystemObjectType::soCameraGroup;
         // Several group identifiers travel as one comma-joined String.
         c->TUIDs = GroupId.ToString() + "," + ParentId.ToString();
         return c;
       },
       "GroupType:String TUIDs:String"},
      {[] {
         auto c = std::make_unique<TCommCommandSystemObjectGroupOK>();
         c->GroupType = TSystemObjectType::soCameraGroup;
         c->RegistrationError = reErrorDeletingObject;
         return c;
       },
       "GroupType:Integer RegistrationError:Integer"},
      {[] {
         auto c = std::make_unique<TCommCommandSetSystemObjectUpdateMonitor>();
         // Three kinds give CO plus REC0 to REC2, each an Integer.
         c->Items = {TSystemObjectType::soUser, TSystemObjectType::soCameraGroup, TSystemObjectType::soMap};
         return c;
       },
       "CO:Integer REC0:Integer REC1:Integer REC2:Integer"},
      {[] {
         auto c = std::make_unique<TCommCommandSystemObjectUpdateNotification>();
         c->SystemObject = Camera(CameraId, "Gate");
         c->UpdateType = TSystemObjectUpdateType::souModified;
         c->CustomData = TBytes{9, 8, 7};
         return c;
       },
       "SystemObject:Bytes UpdateType:String CustomData:Bytes"},
  };
  // Must match the sixteen names registered in the first test.
  ASSERT_EQ(cases.size(), 16u);
  ForEachListedRow<TSystemObjectsCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  // Seeds are placed after the twenty of the server information module.
  for (const Case& c : cases) WriteVocabularySeed(RegisterSystemObjectsCommands, SystemObjectsSeedOffset, *c.make());
  EnsureRegistered(RegisterSystemObjectsCommands, TCommCommandSystemObjectUpdateNotification::ClassName);

  // The notification carries the object field by field; the lists carry it in its own form.
  TCommCommandSystemObjectUpdateNotification notification;
  notification.SystemObject = Camera(CameraId, "Gate");
  TCommParams params;
  ASSERT_TRUE(notification.SaveParams(params));
  TCommParams object;
  ASSERT_TRUE(object.Deserialize(params.ReadBytesParam("SystemObject")));
  // In the notification, every field except ObjectData is text. ObjectType is its member name and
  // the TUIDs are their string forms.
  EXPECT_EQ(Layout(object),
            "ObjectType:String ObjectTUID:String ObjectName:String ObjectDescription:String ObjectGroup:String "
            "ObjectData:Bytes");
  EXPECT_EQ(object.ReadStringParam("ObjectType"), "soCamera");
  EXPECT_EQ(object.ReadStringParam("ObjectTUID"), CameraId.ToString());
  EXPECT_EQ(params.ReadStringParam("UpdateType"), "souNone");

  // The object's own codec instead writes ObjectType as an Integer and both TUIDs as Bytes.
  EXPECT_EQ(Layout(Camera(CameraId, "Gate").Serialize()),
            "ObjectType:Integer ObjectTUID:Bytes ObjectName:String ObjectDescription:String ObjectGroup:Bytes "
            "ObjectData:Bytes");
  // Group data writes all three fields as Strings, the TUIDs included.
  EXPECT_EQ(Layout(TSystemObjectGroupData::Create(GroupId, "g", ParentId).Serialize()),
            "TUID:String Name:String Parent:String");
  EXPECT_EQ(Layout(TSystemObjectID{CameraId, "Gate"}.Serialize()), "ObjectTUID:String ObjectName:String");

  // Identifier lists travel as they are, object lists compressed.
  TCommCommandGetSystemObject get;
  get.Objects.Add({CameraId, "Gate"});
  TCommParams getParams;
  ASSERT_TRUE(get.SaveParams(getParams));
  // The identifier list is read directly, without decompression, and holds the count plus one
  // record per entry.
  EXPECT_EQ(Layout(getParams.ReadBytesParam("Objects")), "CO:Integer REC0:Bytes");
  TCommCommandSystemObjects objects;
  TCommParams objectParams;
  ASSERT_TRUE(objects.SaveParams(objectParams));
  // Even an empty object list is compressed. Inflated, it holds only CO with the value 0.
  EXPECT_EQ(Layout(DecompressBytes(objectParams.ReadBytesParam("Objects"))), "CO:Integer");
  TCommParams emptyList;
  ASSERT_TRUE(emptyList.Deserialize(DecompressBytes(objectParams.ReadBytesParam("Objects"))));
  EXPECT_EQ(emptyList.ReadIntegerParam("CO"), 0);
}

TEST_F(SystemObjectsLibrary, DamagedBlocksAreRefused) {
  // A request identifier of the proper length. The cases of 15 and 17 bytes show that other
  // lengths are refused in these commands.
  const TBytes rid = RequestId.ToBytes();
  // Two camera groups of one identifier.
  TBlockBuilder twoGroups;
  twoGroups.Integer("CO", 2).Bytes("REC0", CameraGroup(GroupId, "a").Serialize()).Bytes(
      "REC1", CameraGroup(GroupId, "b").Serialize());
  const TBytes twoGroupsBlock = twoGroups.Block();

  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCommCommand>()> make;
    TBytes block;
  };
  const auto getObjects = [] { return std::make_unique<TCommCommandGetSystemObjects>(); };
  const auto objects = [] { return std::make_unique<TCommCommandSystemObjects>(); };
  const auto monitor = [] { return std::make_unique<TCommCommandSetSystemObjectUpdateMonitor>(); };
  // Missing DTA or QRT is refused, and so are a DTA of 3, a text QRT, a count larger than the
  // entries present, 2147483647 and -1. Missing RegistrationError or RequestID, or a
  // RegistrationError of 11, are refused too.
  const std::vector<Case> cases = {
      {"list without DTA", getObjects, TBlockBuilder().Integer("QRT", 0).Block()},
      {"list without QRT", getObjects, TBlockBuilder().Integer("DTA", 0).Block()},
      {"list data type of no member", getObjects, TBlockBuilder().Integer("DTA", 3).Integer("QRT", 0).Block()},
      {"list query type as text", getObjects, TBlockBuilder().Integer("DTA", 0).String("QRT", "sqUser").Block()},
      {"list short of its count", getObjects,
       TBlockBuilder().Integer("DTA", 0).Integer("QRT", 0).Integer("CO", 2).Integer("REC0", 1).Block()},
      {"list of a huge count", getObjects,
       TBlockBuilder().Integer("DTA", 0).Integer("QRT", 0).Integer("CO", 2147483647).Block()},
      {"list of a negative count", getObjects,
       TBlockBuilder().Integer("DTA", 0).Integer("QRT", 0).Integer("CO", -1).Block()},
      {"objects without RequestID", objects, TBlockBuilder().Block()},
      {"objects with a short RequestID", objects, TBlockBuilder().Bytes("RequestID", TBytes(15, 1)).Block()},
      {"objects with two groups of one identifier", objects,
       TBlockBuilder().Bytes("RequestID", rid).Bytes("Objects", CompressBytes(twoGroupsBlock)).Block()},
      {"object without its name", objects,
       TBlockBuilder()
           .Bytes("RequestID", rid)
           .Bytes("Objects", CompressBytes(TBlockBuilder()
                                               .Integer("CO", 1)
                                               .Bytes("REC0", TBlockBuilder()
                                                                  .From(Camera(CameraId, "x").Serialize(),
                                                                        {"ObjectName"})
                                                                  .Block())
                                               .Block()))
           .Block()},
      {"get object without ObjectType", [] { return std::make_unique<TCommCommandGetSystemObject>(); },
       TBlockBuilder().Bytes("RequestID", rid).Integer("QueryType", 0).Block()},
      {"get object with a long RequestID", [] { return std::make_unique<TCommCommandGetSystemObject>(); },
       TBlockBuilder().Bytes("RequestID", TBytes(17, 1)).Integer("QueryType", 0).Integer("ObjectType", 1).Block()},
      {"object reply without RegistrationError", [] { return std::make_unique<TCommCommandSystemObject>(); },
       TBlockBuilder().Bytes("RequestID", rid).Block()},
      {"object reply error beyond the table", [] { return std::make_unique<TCommCommandSystemObject>(); },
       TBlockBuilder().Bytes("RequestID", rid).Integer("RegistrationError", 11).Block()},
      {"registration result without RequestID",
       [] { return std::make_unique<TCommCommandSystemObjectRegistrationResult>(); },
       TBlockBuilder().String("ObjectName", "x").Integer("RegistrationError", 0).Block()},
      {"registration result without ObjectName",
       [] { return std::make_unique<TCommCommandSystemObjectRegistrationResult>(); },
       TBlockBuilder().Bytes("RequestID", rid).Integer("RegistrationError", 0).Block()},
      {"groups with GroupType as text", [] { return std::make_unique<TCommCommandSystemObjectGroups>(); },
       TBlockBuilder().String("GroupType", "soCameraGroup").Block()},
      {"group OK without RegistrationError", [] { return std::make_unique<TCommCommandSystemObjectGroupOK>(); },
       TBlockBuilder().Integer("GroupType", 22).Block()},
      {"group without RegistrationError", [] { return std::make_unique<TCommCommandSystemObjectGroup>(); },
       TBlockBuilder().Bytes("Data", TSystemObjectGroupData().Serialize()).Block()},
      {"monitor short of its count", monitor, TBlockBuilder().Integer("CO", 1).Block()},
      {"monitor of a huge count", monitor, TBlockBuilder().Integer("CO", 2147483647).Block()},
      {"monitor entry as text", monitor, TBlockBuilder().Integer("CO", 1).String("REC0", "soUser").Block()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(c.block));
    // Each block parses as parameters, so every refusal comes from LoadParams.
    EXPECT_FALSE(c.make()->LoadParams(params));
  }

  // The count rule never refuses what could load: one parameter per entry fits.
  TCommCommandSetSystemObjectUpdateMonitor exact;
  TCommParams exactParams;
  TBlockBuilder().Integer("CO", 2).Integer("REC0", 6).Integer("REC1", 7).Into(exactParams);
  ASSERT_TRUE(exact.LoadParams(exactParams));
  EXPECT_EQ(exact.Items, (TSystemObjectTypeArray{TSystemObjectType::soUser, TSystemObjectType::soUserGroup}));
}

TEST_F(SystemObjectsLibrary, OptionalParametersAndRawKinds) {
  // "RID" may be missing (or of any other length): the identifier is all zero.
  for (const TBytes& rid : {TBytes(), TBytes(3, 7)}) {
    TCommCommandGetSystemObjects get;
    get.RequestID = RequestId;
    TBlockBuilder block;
    block.Integer("DTA", 1).Integer("QRT", 1);
    if (!rid.empty()) block.Bytes("RID", rid);
    TCommParams params;
    block.Into(params);
    ASSERT_TRUE(get.LoadParams(params));
    EXPECT_TRUE(get.RequestID.IsEmpty());
    EXPECT_TRUE(get.Objects.empty());
  }

  // Object kinds keep their raw byte everywhere: unknown kinds of newer servers do not fail.
  TCommCommandSetSystemObjectUpdateMonitor monitor;
  TCommParams monitorParams;
  TBlockBuilder().Integer("CO", 2).Integer("REC0", 300).Integer("REC1", 27).Into(monitorParams);
  ASSERT_TRUE(monitor.LoadParams(monitorParams));
  EXPECT_EQ(static_cast<int>(monitor.Items[0]), 44);
  EXPECT_EQ(monitor.Items[1], TSystemObjectType::soOperationalMapCustomObj);

  // ObjectType 200 lies beyond the known kinds, yet it deserializes and is kept as 200. The
  // notification can still save such an object.
  TSystemObjectData unknown;
  ASSERT_TRUE(unknown.Deserialize(
      TBlockBuilder().From(Camera(CameraId, "x").Serialize(), {"ObjectType"}).Integer("ObjectType", 200).Block()));
  EXPECT_EQ(static_cast<int>(unknown.ObjectType), 200);
  TCommCommandSystemObjectUpdateNotification notification;
  notification.SystemObject = unknown;
  TCommParams params;
  EXPECT_TRUE(notification.SaveParams(params));

  // Identifiers of the wrong length read as zero; the group is read after the data.
  TSystemObjectData odd;
  // An 8-byte ObjectTUID loads as the empty identifier. No ObjectGroup parameter is given, so the
  // group stays empty too.
  ASSERT_TRUE(odd.Deserialize(TBlockBuilder()
                                  .Integer("ObjectType", 1)
                                  .Bytes("ObjectTUID", TBytes(8, 1))
                                  .String("ObjectName", "n")
                                  .String("ObjectDescription", "d")
                                  .Bytes("ObjectData", TBytes{5})
                                  .Block()));
  EXPECT_TRUE(odd.ObjectTUID.IsEmpty());
  EXPECT_TRUE(odd.ObjectGroup.IsEmpty());
  // The object is dropped of its ObjectData, so the load fails. Name and TUID have already been
  // overwritten with the new values, while ObjectData keeps the old bytes {1, 2, 3}.
  TSystemObjectData partial = Camera(CameraId, "old");
  EXPECT_FALSE(partial.Deserialize(
      TBlockBuilder().From(Camera(GroupId, "new").Serialize(), {"ObjectData"}).Block()));
  EXPECT_EQ(partial.ObjectName, "new");
  EXPECT_EQ(partial.ObjectTUID, GroupId);
  EXPECT_EQ(partial.ObjectData, (TBytes{1, 2, 3}));

  // A list or group that does not inflate reads as empty.
  TCommCommandSystemObjectGroups groups;
  groups.Groups.Add({GroupId, "kept", ParentId});
  TCommParams groupParams;
  // Groups bytes that do not inflate still load successfully. The kept group is dropped, leaving
  // the list empty, and GroupType 22 reads as soCameraGroup.
  TBlockBuilder().Integer("GroupType", 22).Bytes("Groups", TBytes{1, 2, 3}).Into(groupParams);
  ASSERT_TRUE(groups.LoadParams(groupParams));
  EXPECT_EQ(groups.Groups.Count(), 0);
  EXPECT_EQ(groups.GroupType, TSystemObjectType::soCameraGroup);
}

TEST_F(SystemObjectsLibrary, TypeTextsAndSortKeys) {
  // soUnknown and out-of-table values such as 28 and 255 all give the empty text.
  EXPECT_EQ(SystemObjectTypeToString(TSystemObjectType::soUnknown), "");
  EXPECT_EQ(SystemObjectTypeToString(TSystemObjectType::soCamera), "CAMERA");
  EXPECT_EQ(SystemObjectTypeToString(TSystemObjectType::soWebPage), "WEBPAGE");
  EXPECT_EQ(SystemObjectTypeToString(TSystemObjectType::soTelvarisServer), "SERVER");
  EXPECT_EQ(SystemObjectTypeToString(TSystemObjectType::soOperationalMapCustomObj), "OPERATIONAL_MAP_CUSTOM_OBJECT");
  EXPECT_EQ(SystemObjectTypeToString(static_cast<TSystemObjectType>(28)), "");
  EXPECT_EQ(SystemObjectTypeToString(static_cast<TSystemObjectType>(255)), "");
  EXPECT_EQ(TSystemObjectTypes::StorageSize, 4u);

  // The sort key is the type text followed by the TUID string. The name is left out when the TUID
  // is set: "Gate" does not appear, and type 200 gives the bare TUID string.
  EXPECT_EQ(Camera(CameraId, "Gate").GetSortingIdent(), "CAMERA" + CameraId.ToString());
  // With a zero TUID, the key is the type text, empty here, then the zero TUID string, then the
  // name.
  EXPECT_EQ(TSystemObjectData::GetSortingIdent(TSystemObjectType::soUnknown, TTUID(), "Lobby"),
            "00000000-0000-0000-0000-000000000000Lobby");
  EXPECT_EQ(TSystemObjectData::GetSortingIdent(static_cast<TSystemObjectType>(200), CameraId, "x"),
            CameraId.ToString());

  // Sorted, two cameras of one identifier compare equal whatever their names; objects without
  // identifier sort by name, ignoring case.
  TSystemObjectDataList list{TSimpleDataListOptions{TSimpleDataListOption::loSorted}};
  list.Add({TSystemObjectType::soUser, TTUID(), "bob", "", TTUID(), {}});
  list.Add({TSystemObjectType::soUser, TTUID(), "Alice", "", TTUID(), {}});
  list.Add(Camera(CameraId, "Zed"));
  // Both cameras have the key "CAMERA" plus CameraId, so the second compares equal to the first.
  // Add returns the index where it landed.
  const int32_t twin = list.Add(Camera(CameraId, "Able"));
  // The two cameras take indices 0 and 1, and the two users follow at 2 and 3.
  EXPECT_EQ(list.GetItem(0).ObjectType, TSystemObjectType::soCamera);
  EXPECT_EQ(list.GetItem(twin).ObjectTUID, CameraId);
  EXPECT_EQ(list.GetItem(2).ObjectName, "Alice");
  EXPECT_EQ(list.GetItem(3).ObjectName, "bob");
}

TEST_F(SystemObjectsLibrary, CameraGroupIndex) {
  TSystemObjectDataList list;
  list.Add(Camera(CameraId, "Gate"));
  list.Add(CameraGroup(GroupId, "Perimeter"));
  ASSERT_EQ(list.CameraGroups().Count(), 1);
  // The index is keyed by the group object's own TUID and holds its name and its ObjectGroup as
  // Parent.
  const TSystemObjectGroupData* group = list.CameraGroups().Find(GroupId);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Name, "Perimeter");
  EXPECT_EQ(group->Parent, ParentId);

  // Out of range: nothing changes.
  list.Delete(-1);
  list.Delete(list.Count());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.CameraGroups().Count(), 1);

  // A duplicate group raises after it joined the list.
  EXPECT_THROW(list.Add(CameraGroup(GroupId, "Again")), EListError);
  EXPECT_EQ(list.Count(), 3);
  list.Delete(2);

  // Deleting the group frees its identifier.
  list.Delete(1);
  EXPECT_EQ(list.CameraGroups().Count(), 0);
  EXPECT_NO_THROW(list.Add(CameraGroup(GroupId, "Perimeter 2")));
  EXPECT_EQ(list.CameraGroups().Find(GroupId)->Name, "Perimeter 2");

  // Clear empties the group index along with the items.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CameraGroups().Count(), 0);

  // Assign copies the index and restores a sorted flag, also when an Add raises.
  TSystemObjectDataList source;
  source.Add(Camera(CameraId, "Gate"));
  source.Add(CameraGroup(GroupId, "Perimeter"));
  TSystemObjectDataList copy{TSimpleDataListOptions{TSimpleDataListOption::loSorted}};
  // Assign keeps the target's sorted flag, and copies items and group index from source; the
  // camera again sorts first.
  copy.Assign(&source);
  EXPECT_TRUE(copy.Sorted());
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetItem(0).ObjectType, TSystemObjectType::soCamera);
  EXPECT_EQ(copy.CameraGroups().Count(), 1);

  // A plain TSimpleDataList has no group index, so it accepts two groups of one identifier.
  TSimpleDataList<TSystemObjectData> twins;
  twins.Add(CameraGroup(GroupId, "a"));
  twins.Add(CameraGroup(GroupId, "b"));
  // Assigning the twins raises on the duplicate, yet the sorted flag is still set afterwards and
  // the count is 2.
  EXPECT_THROW(copy.Assign(&twins), EListError);
  EXPECT_TRUE(copy.Sorted());
  EXPECT_EQ(copy.Count(), 2);

  // Assign with nullptr leaves the list and its index empty.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.CameraGroups().Count(), 0);

  // Received: the second group of one identifier fails the list, the first stays.
  TSystemObjectDataList received;
  // Deserialize returns false on the second group of the shared identifier, and the index keeps
  // the first.
  EXPECT_FALSE(received.Deserialize(TBlockBuilder()
                                        .Integer("CO", 2)
                                        .Bytes("REC0", CameraGroup(GroupId, "a").Serialize())
                                        .Bytes("REC1", CameraGroup(GroupId, "b").Serialize())
                                        .Block()));
  EXPECT_EQ(received.CameraGroups().Count(), 1);
}

}  // namespace
}  // namespace roamlens
