/*
 * Turns user and group records, per-object rights lists and the users commands into bytes and
 * packed text, and reads them back. A rights list becomes a packed text of named elements: a count
 * element, then one element per entry whose value is itself packed with the right, identifiers and
 * names, optionally compressed to Base64. Reading unpacks the text once into a case-insensitive
 * map (TPackedNamedValues), takes the count, then fetches each entry by its 1-based position
 * through RightFrom. The extended info records carry that text, compressed, as a String parameter,
 * and the command Save/Load pairs hand their members to shared parameter helpers.
 */
#include "UUsersLibrary.h"

#include <string>
#include <unordered_map>

#include "UCommandParamNames.h"
#include "UEnumParams.h"
#include "UFuncoes.h"
#include "UIntegerText.h"
#include "UPackedStrings.h"
#include "URecordSerialization.h"
#include "USimpleLists.h"
#include "UText.h"

namespace roamlens {

namespace {
// Element and item names of the rights text; SRightsRecord is only a prefix, completed by the
// entry's position ("REC1", "REC2", ...).
const char* const SRightsCount = "CO";
const char* const SRightsRecord = "REC";
const char* const SRightType = "RT";
const char* const SRightObjectIds = "OD";
const char* const SRightObjectNames = "ON";
constexpr char SNameSeparator = ':';

// Parameter names of the frames built below.
const char* const SGroupParam = "Group";
const char* const SSystemObjectsRightsParam = "SystemObjectsRights";
const char* const SUsersParam = "Users";
const char* const SExtendedInfoParam = "ExtendedInfo";
const char* const SErrorParam = "Error";

// WithName("CO", "3") gives "CO:3"; Value may hold further ':' characters, since readers split at
// the first one only.
std::string WithName(std::string_view Name, std::string_view Value) {
  std::string item(Name);
  item += SNameSeparator;
  item += Value;
  return item;
}

// The elements of a packed text by name (the text before the first ':', letter case of A-Z
// ignored), each with the text after that ':'; the first of equal names wins. Unpacked once, so
// that looking up every entry of a large text stays linear.
class TPackedNamedValues {
public:
  explicit TPackedNamedValues(std::string_view Packed) {
    TStringArray items(static_cast<size_t>(PackedStringsCount(Packed)));
    UnpackStrings(Packed, items, static_cast<int32_t>(items.size()) - 1);
    // Counts every element, including those without ':' that the map skips, so it bounds how many
    // entries the text can hold.
    FElementCount = items.size();
    for (std::string& item : items) {
      const size_t colon = item.find(SNameSeparator);
      if (colon == std::string::npos) continue;
      // emplace leaves an existing key in place, which is how the first of equal names wins.
      FValues.emplace(item.substr(0, colon), item.substr(colon + 1));
    }
  }

  // The value of the named element, or "" when there is none.
  const std::string& Value(const std::string& Name) const {
    // A static empty string, so that a miss still returns a reference that outlives the call.
    static const std::string empty;
    const auto found = FValues.find(Name);
    return found == FValues.end() ? empty : found->second;
  }
  size_t ElementCount() const { return FElementCount; }

private:
  std::unordered_map<std::string, std::string, TTextNoCaseHash, TTextNoCaseEqual> FValues;
  size_t FElementCount = 0;
};

// Positions start at 1: RecordElementName(3) is "REC3".
std::string RecordElementName(int32_t Position) { return SRightsRecord + std::to_string(Position); }

// A missing or non-numeric count reads as 0, so such a text reads as an empty list.
int32_t CountFrom(const TPackedNamedValues& Elements) { return StrToIntDef(Elements.Value(SRightsCount), 0); }

bool RightFrom(const TPackedNamedValues& Elements, int32_t Position, TSystemObjectRightsData& Entry) {
  const std::string& element = Elements.Value(RecordElementName(Position));
  // An element present but empty counts as missing.
  if (element.empty()) return false;
  const TPackedNamedValues items(element);
  const std::optional<int32_t> right = TryStrToInt(items.Value(SRightType));
  // Entry is written only after "RT" parses, so every false return leaves it unchanged. Only the
  // low byte of the integer is kept: 257 reads as 1.
  if (!right) return false;
  // The byte as it came: kinds this side does not know are kept, not refused.
  Entry.Right = static_cast<TUserRightType>(static_cast<uint8_t>(*right));
  Entry.ObjTUIDs = items.Value(SRightObjectIds);
  Entry.ObjNames = items.Value(SRightObjectNames);
  return true;
}

}  // namespace

// ---- User and group records ----------------------------------------------------------------

TBytes TDadosUsuario::Serialize() const { return TRecordSerialization::SerializeRecord(*this); }
bool TDadosUsuario::Deserialize(const TBytes& Data) { return TRecordSerialization::DeserializeRecord(*this, Data); }

TBytes TUserGroupData::Serialize() const { return TRecordSerialization::SerializeRecord(*this); }
bool TUserGroupData::Deserialize(const TBytes& Data) { return TRecordSerialization::DeserializeRecord(*this, Data); }

int TDomainUserDataList::Compare(const TDomainUserData& Left, const TDomainUserData& Right) const {
  // Case-insensitive ordering by UserName, used only when the list is sorted.
  return AnsiCompareText(Left.UserName, Right.UserName);
}

// ---- Per-object rights ---------------------------------------------------------------------

std::string SystemObjectsRightsToText(const TSystemObjectsRightsList& List, bool Compress) {
  TStringArray elements;
  elements.reserve(List.Rights.size() + 1);
  // The count element comes first. With two entries the elements are "CO:2", "REC1:...",
  // "REC2:...".
  elements.push_back(WithName(SRightsCount, std::to_string(List.Rights.size())));
  for (size_t k = 0; k < List.Rights.size(); ++k) {
    const TSystemObjectRightsData& entry = List.Rights[k];
    // The ordinal is written unsigned, so a raw byte kept on reading travels back unchanged.
    const std::string items =
        PackStrings({WithName(SRightType, std::to_string(static_cast<uint32_t>(entry.Right))),
                     WithName(SRightObjectIds, entry.ObjTUIDs), WithName(SRightObjectNames, entry.ObjNames)});
    // k + 1 gives the 1-based names that RightFrom looks up.
    elements.push_back(WithName(RecordElementName(static_cast<int32_t>(k + 1)), items));
  }
  const std::string text = PackStrings(elements);
  // Readers must pass the matching Decompress flag; compressed text is not detected on its own.
  return Compress ? CompressTextToBase64(text) : text;
}

bool SystemObjectsRightsFromText(std::string_view Text, bool Decompress, TSystemObjectsRightsList& List) {
  try {
    const std::string text = Decompress ? DecompressTextFromBase64(Text) : std::string(Text);
    const TPackedNamedValues elements(text);
    const int32_t count = CountFrom(elements);
    // A negative count is refused before List is touched.
    if (count < 0) return false;
    // Every entry needs an element of its own: a count beyond the elements present cannot be met,
    // and is refused before it sizes anything.
    if (static_cast<size_t>(count) > elements.ElementCount()) {
      List.Rights.clear();
      return false;
    }
    // assign resets every slot to a default entry first, so when an entry fails, the earlier slots
    // are filled and the later ones stay default.
    List.Rights.assign(static_cast<size_t>(count), TSystemObjectRightsData{});
    for (int32_t k = 1; k <= count; ++k)
      if (!RightFrom(elements, k, List.Rights[static_cast<size_t>(k - 1)])) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Nothing is inflated here; the caller passes uncompressed text.
int32_t SystemObjectsRightsCountFromText(std::string_view Text) { return CountFrom(TPackedNamedValues(Text)); }

bool SystemObjectRightFromText(std::string_view Text, int32_t Position, TSystemObjectRightsData& Entry) {
  // A temporary map is built for each call, so reading many positions this way unpacks the text
  // each time.
  return RightFrom(TPackedNamedValues(Text), Position, Entry);
}

TBytes TExtendedUserInfo::Serialize() const {
  try {
    // The rights text is always compressed here, matching the true passed to
    // SystemObjectsRightsFromText in Deserialize. Any std::exception yields empty bytes.
    TCommParams params;
    params.CreateStringParam(SUserParam, User);
    params.CreateStringParam(SGroupsParam, Groups);
    params.CreateStringParam(SSystemObjectsRightsParam, SystemObjectsRightsToText(SystemObjectsRights, true));
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TExtendedUserInfo::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    // User and Groups are assigned before the rights are read, so a failed rights text still
    // leaves them set.
    User = params.ReadStringParam(SUserParam, true);
    Groups = params.ReadStringParam(SGroupsParam, true);
    return SystemObjectsRightsFromText(params.ReadStringParam(SSystemObjectsRightsParam, true), true,
                                       SystemObjectsRights);
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TExtendedUserGroupInfo::Serialize() const {
  try {
    TCommParams params;
    // Same layout as the user record without "Groups"; the rights text is compressed here too.
    params.CreateStringParam(SGroupParam, Group);
    params.CreateStringParam(SSystemObjectsRightsParam, SystemObjectsRightsToText(SystemObjectsRights, true));
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TExtendedUserGroupInfo::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    // Group is set before the rights are read, as in the user record.
    Group = params.ReadStringParam(SGroupParam, true);
    return SystemObjectsRightsFromText(params.ReadStringParam(SSystemObjectsRightsParam, true), true,
                                       SystemObjectsRights);
  } catch (const std::exception&) {
    return false;
  }
}

int TExtendedUserInfoList::Compare(const TExtendedUserInfo& Left, const TExtendedUserInfo& Right) const {
  // Drives the loSorted option set in the list's constructor: by User, ignoring case.
  return AnsiCompareText(Left.User, Right.User);
}

int TExtendedUserGroupInfoList::Compare(const TExtendedUserGroupInfo& Left, const TExtendedUserGroupInfo& Right) const {
  return AnsiCompareText(Left.Group, Right.Group);
}

// ---- Commands ------------------------------------------------------------------------------

namespace {

// "Data" then the Integer "RegistrationError"; read back in the other order.
template <class Record>
bool SaveRecordWithResult(const TCommCommandRegistrationResult& Command, const Record& Data, TCommParams& Params) {
  try {
    // Data is serialized into the params before the registration result is added; an exception
    // from either step gives false.
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    return Command.SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

template <class Record>
bool LoadRecordWithResult(TCommCommandRegistrationResult& Command, Record& Data, TCommParams& Params) {
  try {
    // The result is read first, and a failure returns false without touching Data.
    if (!Command.LoadRegistrationResult(Params)) return false;
    // Data is deserialized only after the registration result has loaded.
    return Data.Deserialize(Params.ReadBytesParam(SDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool TCommCommandUserDataList::SaveParams(TCommParams& Params) const {
  // The user list travels as one compressed parameter under "Users".
  return SaveCompressedList(Params, SUsersParam, Users);
}
bool TCommCommandUserDataList::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SUsersParam, Users);
}

bool TCommCommandUserExtendedInfo::SaveParams(TCommParams& Params) const {
  // The list goes through SaveObjectParam, which the header marks as not compressed.
  return SaveObjectParam(Params, SExtendedInfoParam, ExtendedInfo);
}
bool TCommCommandUserExtendedInfo::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SExtendedInfoParam, ExtendedInfo);
}

bool TCommCommandUserGroupExtendedInfo::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SExtendedInfoParam, ExtendedInfo);
}
bool TCommCommandUserGroupExtendedInfo::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SExtendedInfoParam, ExtendedInfo);
}

// Both record commands share the templates above and differ only in the record type.
bool TCommCommandUser::SaveParams(TCommParams& Params) const { return SaveRecordWithResult(*this, Data, Params); }
bool TCommCommandUser::LoadParams(TCommParams& Params) { return LoadRecordWithResult(*this, Data, Params); }

bool TCommCommandSetUsers::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SUsersParam, Users);
}
bool TCommCommandSetUsers::LoadParams(TCommParams& Params) { return LoadCompressedList(Params, SUsersParam, Users); }

bool TCommCommandUserGroupDataList::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SGroupsParam, Groups);
}
bool TCommCommandUserGroupDataList::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SGroupsParam, Groups);
}

bool TCommCommandUserGroup::SaveParams(TCommParams& Params) const { return SaveRecordWithResult(*this, Data, Params); }
bool TCommCommandUserGroup::LoadParams(TCommParams& Params) { return LoadRecordWithResult(*this, Data, Params); }

bool TCommCommandSetUserGroups::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SGroupsParam, Groups);
}
bool TCommCommandSetUserGroups::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SGroupsParam, Groups);
}

bool TCommCommandDomainUserDataList::SaveParams(TCommParams& Params) const {
  try {
    // Error is written as its enum ordinal before List. Load reads in the same order, so a failure
    // on Error throws and is caught before List is read.
    CreateEnumOrdinalParam(Params, SErrorParam, Error);
    return SaveCompressedList(Params, SListParam, List);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandDomainUserDataList::LoadParams(TCommParams& Params) {
  try {
    // An exception from reading the ordinal ends the load with false, and List is left unread.
    Error = ReadEnumOrdinalParam<TActiveDirectoryError>(Params, SErrorParam);
    return LoadCompressedList(Params, SListParam, List);
  } catch (const std::exception&) {
    return false;
  }
}

// Registers the classes of TUsersCommands in their listed order.
void RegisterUsersCommands() { TUsersCommands::Register(); }

// Registration does not happen here; RegisterUsersCommands is only added to the list of
// registration procedures.
void RegisterUsersLibraryStartup() { AddCommandRegistrationProc(RegisterUsersCommands); }

}  // namespace roamlens
