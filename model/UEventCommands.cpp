/*
 * Writes and reads the parameter-block forms of the event notification records, the event commands
 * and a virtual I/O device's port data. Each record's Serialize builds a fresh TCommParams, nests
 * its members' own blocks as Bytes parameters and returns the set's bytes. Each Deserialize resets
 * to defaults first and then decodes through ReadNotificationBlock, so an exception anywhere
 * becomes false. The action records share the Active/Data layout through the SerializeAction,
 * ReadAction and DeserializeAction templates; the two records with an extra byte field write that
 * layout themselves and then add the field. The commands carry the notification payload or the
 * compressed event array in their single parameter.
 */
#include "UEventCommands.h"

#include <exception>

#include "UCommandParamNames.h"
#include "UFuncoes.h"

namespace roamlens {

namespace {

// Key of the Boolean flag that every action record writes beside its settings block.
const char* const SActiveParam = "Active";

// Decodes Block (bytes that are no block give an empty set) and hands the set to Read; an exception
// (a required parameter missing or of another kind) gives false.
template <class F>
bool ReadNotificationBlock(const TBytes& Block, F&& Read) {
  try {
    TCommParams params;
    params.Deserialize(Block);
    return Read(params);
  } catch (const std::exception&) {
    return false;
  }
}

// Writes the common action layout: the flag, then the settings record's own block nested as Bytes.
// ShowObjects, ShowPlaybackLoop, ShowMessage and RequestAck use it unchanged.
template <class Action>
TBytes SerializeAction(const Action& Member) {
  TCommParams params;
  params.CreateBooleanParam(SActiveParam, Member.Active);
  params.CreateBytesParam(SDataParam, Member.Data.Serialize());
  return params.Serialize();
}

// Active is read first, so it keeps its new value even when the settings block then fails to
// decode. The result is the settings record's own reading result.
template <class Action>
bool ReadAction(Action& Member, TCommParams& Params) {
  Member.Active = Params.ReadBooleanParam(SActiveParam);
  return Member.Data.Deserialize(Params.ReadBytesParam(SDataParam, true));
}

// Resets first, so every field that a failed read does not reach keeps its default.
template <class Action>
bool DeserializeAction(Action& Member, const TBytes& Block) {
  Member.SetDefaults();
  return ReadNotificationBlock(Block, [&](TCommParams& params) { return ReadAction(Member, params); });
}

}  // namespace

// Keys of the single parameter of the event-list command and of the notification command.
const char* const SEventListParam = "Events";
const char* const SEventNotificationParam = "Data";

// ---- Client notification records ------------------------------------------------------------

void TClientEventNotificationDataEventObject::SetDefaults() {
  TUID.Clear();
  Name.clear();
  Description.clear();
  ObjType = TSystemObjectType::soUnknown;
}

TBytes TClientEventNotificationDataEventObject::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("TUID", TUID.ToBytes());
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  // The enum is stored by its ordinal, narrowed to 8 bits.
  params.CreateIntegerParam("ObjType", static_cast<uint8_t>(ObjType));
  return params.Serialize();
}

bool TClientEventNotificationDataEventObject::Deserialize(const TBytes& Block) {
  SetDefaults();
  return ReadNotificationBlock(Block, [&](TCommParams& params) {
    TUID.FromBytes(params.ReadBytesParam("TUID"));
    Name = params.ReadStringParam("Name");
    Description = params.ReadStringParam("Description");
    // Only the low 8 bits of the stored Integer are kept, and no range is checked. For example,
    // 259 reads as 3 (soIODevice), and an ordinal beyond the last kind is taken as it is.
    ObjType = static_cast<TSystemObjectType>(static_cast<uint8_t>(params.ReadIntegerParam("ObjType")));
    return true;
  });
}

void TClientEventNotificationDataEvent::SetDefaults() {
  Data.SetDefaults();
  Obj.SetDefaults();
  // -1 is the default of the stored form, unlike the member's initializer of 0.
  ID = -1;
  Timestamp = TDateTime();
  Msg.clear();
}

TBytes TClientEventNotificationDataEvent::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Data", Data.Serialize());
  params.CreateBytesParam("Obj", Obj.Serialize());
  params.CreateIntegerParam("ID", ID);
  params.CreateDateTimeParam("Timestamp", Timestamp);
  params.CreateStringParam("Msg", Msg);
  return params.Serialize();
}

bool TClientEventNotificationDataEvent::Deserialize(const TBytes& Block) {
  SetDefaults();
  return ReadNotificationBlock(Block, [&](TCommParams& params) {
    // The nested blocks are fetched before the required keys but decoded only after them. So a
    // missing ID, Timestamp or Msg throws before Data and Obj move from their defaults.
    const TBytes data = params.ReadBytesParam("Data", true);
    const TBytes obj = params.ReadBytesParam("Obj", true);
    ID = params.ReadIntegerParam("ID");
    Timestamp = params.ReadDateTimeParam("Timestamp");
    Msg = params.ReadStringParam("Msg");
    // && stops at Data: when Data fails, Obj stays at its defaults.
    return Data.Deserialize(data) && Obj.Deserialize(obj);
  });
}

TBytes TClientEventNotificationDataShowObjects::Serialize() const { return SerializeAction(*this); }
bool TClientEventNotificationDataShowObjects::Deserialize(const TBytes& Block) { return DeserializeAction(*this, Block); }

TBytes TClientEventNotificationDataShowPlaybackLoop::Serialize() const { return SerializeAction(*this); }
bool TClientEventNotificationDataShowPlaybackLoop::Deserialize(const TBytes& Block) {
  return DeserializeAction(*this, Block);
}

void TClientEventNotificationDataShowSnapshots::SetDefaults() {
  TClientEventNotificationDataAction::SetDefaults();
  Snapshots.clear();
}

TBytes TClientEventNotificationDataShowSnapshots::Serialize() const {
  TCommParams params;
  params.CreateBooleanParam(SActiveParam, Active);
  params.CreateBytesParam(SDataParam, Data.Serialize());
  // Stored as raw bytes, not as a nested block.
  params.CreateBytesParam("Snapshots", Snapshots);
  return params.Serialize();
}

bool TClientEventNotificationDataShowSnapshots::Deserialize(const TBytes& Block) {
  SetDefaults();
  return ReadNotificationBlock(Block, [&](TCommParams& params) {
    // The action part's result is kept, but Snapshots is still read, so a failed settings block
    // does not leave Snapshots empty.
    const bool result = ReadAction(*this, params);
    Snapshots = params.ReadBytesParam("Snapshots", true);
    return result;
  });
}

void TClientEventNotificationDataPlaySound::SetDefaults() {
  TClientEventNotificationDataAction::SetDefaults();
  SoundData.clear();
}

TBytes TClientEventNotificationDataPlaySound::Serialize() const {
  TCommParams params;
  params.CreateBooleanParam(SActiveParam, Active);
  params.CreateBytesParam(SDataParam, Data.Serialize());
  params.CreateBytesParam("SoundData", SoundData);
  return params.Serialize();
}

bool TClientEventNotificationDataPlaySound::Deserialize(const TBytes& Block) {
  SetDefaults();
  return ReadNotificationBlock(Block, [&](TCommParams& params) {
    const bool result = ReadAction(*this, params);
    // Unlike Snapshots, this key is required: if it is absent the read throws and the whole read
    // gives false, even though Active and Data are already set.
    SoundData = params.ReadBytesParam("SoundData");
    return result;
  });
}

TBytes TClientEventNotificationDataShowMessage::Serialize() const { return SerializeAction(*this); }
bool TClientEventNotificationDataShowMessage::Deserialize(const TBytes& Block) { return DeserializeAction(*this, Block); }

TBytes TClientEventNotificationDataRequestAck::Serialize() const { return SerializeAction(*this); }
bool TClientEventNotificationDataRequestAck::Deserialize(const TBytes& Block) { return DeserializeAction(*this, Block); }

void TClientEventNotificationData::SetDefaults() {
  Event.SetDefaults();
  ShowObjects.SetDefaults();
  ShowPlaybackLoop.SetDefaults();
  ShowSnapshots.SetDefaults();
  PlaySound.SetDefaults();
  ShowMessage.SetDefaults();
  RequestAck.SetDefaults();
}

TBytes TClientEventNotificationData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Event", Event.Serialize());
  params.CreateBytesParam("ShowObjects", ShowObjects.Serialize());
  params.CreateBytesParam("ShowPlaybackLoop", ShowPlaybackLoop.Serialize());
  params.CreateBytesParam("ShowSnapshots", ShowSnapshots.Serialize());
  params.CreateBytesParam("PlaySound", PlaySound.Serialize());
  params.CreateBytesParam("ShowMessage", ShowMessage.Serialize());
  params.CreateBytesParam("RequestAck", RequestAck.Serialize());
  return params.Serialize();
}

bool TClientEventNotificationData::Deserialize(const TBytes& Block) {
  SetDefaults();
  return ReadNotificationBlock(Block, [&](TCommParams& params) {
    return Event.Deserialize(params.ReadBytesParam("Event", true)) &&
           ShowObjects.Deserialize(params.ReadBytesParam("ShowObjects", true)) &&
           ShowPlaybackLoop.Deserialize(params.ReadBytesParam("ShowPlaybackLoop", true)) &&
           ShowSnapshots.Deserialize(params.ReadBytesParam("ShowSnapshots", true)) &&
           PlaySound.Deserialize(params.ReadBytesParam("PlaySound", true)) &&
           ShowMessage.Deserialize(params.ReadBytesParam("ShowMessage", true)) &&
           RequestAck.Deserialize(params.ReadBytesParam("RequestAck", true));
  });
}

// ---- Commands --------------------------------------------------------------------------------

bool TCommCommandEventList::SaveParams(TCommParams& Params) const {
  try {
    // The array is turned into one block and then compressed. A throw from either step becomes
    // false instead of escaping the command's save.
    Params.CreateBytesParam(SEventListParam, CompressBytes(SerializeEventDataArray(Events)));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandEventList::LoadParams(TCommParams& Params) {
  try {
    // The inflated size is capped: a small frame cannot make the reader allocate without bound.
    return DeserializeEventDataArray(Events, DecompressBytes(Params.ReadBytesParam(SEventListParam, true)));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandEventNotification::SaveParams(TCommParams& Params) const {
  // There is no exception handling here, so a throw from Serialize reaches the caller; otherwise
  // the result is true.
  Params.CreateBytesParam(SEventNotificationParam, Data.Serialize());
  return true;
}

bool TCommCommandEventNotification::LoadParams(TCommParams& Params) {
  try {
    // Any exception from reading the parameter or decoding the payload becomes false.
    return Data.Deserialize(Params.ReadBytesParam(SEventNotificationParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterEventCommands() { TEventCommands::Register(); }

void RegisterEventCommandsStartup() { AddCommandRegistrationProc(RegisterEventCommands); }

// ---- Virtual I/O data ------------------------------------------------------------------------

void TVirtualIOData::SaveParams(TCommParams& Params, const std::string& Prefix) const {
  // The key is the prefix joined directly to the field name: prefix "IO" gives
  // "IODigitalPortCount".
  Params.CreateIntegerParam(Prefix + "DigitalPortCount", DigitalPortCount);
  Params.CreateIntegerParam(Prefix + "DigitalPortState", DigitalPortState);
}

void TVirtualIOData::ReadParams(TCommParams& Params, const std::string& Prefix) {
  DigitalPortCount = Params.ReadIntegerParam(Prefix + "DigitalPortCount", true, 0);
  // The default state on absence is 1, not the member initializer's 0. A stored 255 reads back as
  // -1, and SaveParams then writes -1.
  DigitalPortState = static_cast<int8_t>(Params.ReadIntegerParam(Prefix + "DigitalPortState", true, 1));
}

}  // namespace roamlens
