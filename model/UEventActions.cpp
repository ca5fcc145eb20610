/*
 * Turns event-action settings into parameter blocks and back, and converts the older packed
 * alarm-action text into the same form. Each settings record serializes to bytes, which become the
 * ActionData of a TEventActionRecord. The records then go through EventActionListToBytes into the
 * Actions bytes of TEventActions, next to the receivers. Readers call SetDefaults first and pass
 * each current value as the default, so an absent key keeps its default. The legacy reader splits
 * the packed text into sections and builds one record per enabled section with AddOrSetAction,
 * storing the result only at the end through SetActions.
 */
#include "UEventActions.h"

#include <array>
#include <charconv>
#include <exception>
#include <iterator>
#include <optional>

#include "UFuncoes.h"
#include "UIntegerText.h"
#include "UPackedStrings.h"

namespace roamlens {

namespace {

// Indexed by the enum ordinal, so the order must follow TEventActionType exactly. Slot 0 is
// eaNone, whose name is empty.
constexpr std::array<std::string_view, 19> ActionTypeNames = {
    "",
    "SEND_EMAIL",
    "SHOW_OBJECTS",
    "SHOW_PLAYBACK_LOOP",
    "SHOW_SNAPSHOTS",
    "PLAY_SOUND",
    "SEND_MESSAGE",
    "REQUEST_ACK",
    "SEND_TO_VIRTUAL_MATRIX",
    "SEND_PUSH_NOTIFICATION",
    "SEND_AUDIO_CLIP",
    "CALL_PRESET",
    "ACTIVATE_OUTPUT",
    "TRIGGER_GLOBAL_EVENT",
    "OBJECT_ACTIVATION",
    "HTTP_REQUEST",
    "CREATE_BOOKMARK",
    "DOWNLOAD_MEDIA",
    "CREATE_TIMER",
};
// Only the count is checked here; a reordered entry would still compile and give the wrong name.
static_assert(ActionTypeNames.size() == EnumCount<TEventActionType>());

// 24 characters hold any int64, whose longest form is 20 characters with the sign, so to_chars
// cannot run out of room.
std::string DecimalText(int64_t Value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), Value);
  return std::string(digits, result.ptr);
}

// An enumeration stored as its Integer ordinal: the low byte is kept as it is, known or not.
template <class E>
E OrdinalToEnum(int32_t Value) {
  // Only the low byte survives: 258 reads as ordinal 2, and an ordinal the enum does not name is
  // kept, not rejected.
  return static_cast<E>(static_cast<uint8_t>(Value));
}
template <class E>
int32_t EnumToOrdinal(E Value) {
  return static_cast<int32_t>(static_cast<uint8_t>(Value));
}

const char* const SActionTypeParam = "ActionType";
const char* const SActionDataParam = "ActionData";
const char* const SScheduleParam = "Schedule";
const char* const SActionsParam = "Actions";
const char* const SReceiversUserGroupsParam = "ReceiversUserGroups";
const char* const SReceiversUsersParam = "ReceiversUsers";

constexpr int32_t DefaultCustomServerPort = 8600;
constexpr int32_t DefaultSoundIndex = 1;

}  // namespace

const char* const SEventActionListCount = "Count";
const char* const SEventActionListItem = "Item";

// Bounds-checked by the ordinal, so a value such as 19, past the last kind, gives an empty name
// instead of reading past the table.
std::string ActionTypeName(TEventActionType ActionType) {
  const auto ordinal = static_cast<size_t>(ActionType);
  return ordinal < ActionTypeNames.size() ? std::string(ActionTypeNames[ordinal]) : std::string();
}

// ---- Settings records ----------------------------------------------------------------------

void TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer::SetDefaults() {
  UseCustomServer = false;
  Address.clear();
  // A custom server starts on port 8600, not the all-zero value the record is declared with.
  Port = DefaultCustomServerPort;
  AutoLogin = false;
  Username.clear();
  Password.clear();
}

TBytes TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer::Serialize() const {
  TCommParams params;
  params.CreateBooleanParam("UseCustomServer", UseCustomServer);
  params.CreateStringParam("Address", Address);
  params.CreateIntegerParam("Port", Port);
  params.CreateBooleanParam("AutoLogin", AutoLogin);
  params.CreateStringParam("Username", Username);
  params.CreateStringParam("Password", Password);
  return params.Serialize();
}

void TEventActionSendEmailAttachCameraImageDataPlaybackLink::SetDefaults() {
  AddPlaybackLink = true;
  CustomServer.SetDefaults();
}

TBytes TEventActionSendEmailAttachCameraImageDataPlaybackLink::Serialize() const {
  TCommParams params;
  params.CreateBooleanParam("AddPlaybackLink", AddPlaybackLink);
  // The nested record travels as one Bytes parameter holding its own block.
  params.CreateBytesParam("CustomServer", CustomServer.Serialize());
  return params.Serialize();
}

void TEventActionSendEmailData::SetDefaults() {
  EmailGroup.clear();
  MessageText.clear();
  // The image part has no SetDefaults of its own, so its fields are reset here; one image is the
  // default.
  AttachCameraImage.AttachCameraImage = false;
  AttachCameraImage.NumberOfImages = 1;
  AttachCameraImage.Cameras.clear();
  AttachEventImage = false;
  Playback.SetDefaults();
  SMSType = TEventActionSendEmailSMSType::smDefault;
}

TBytes TEventActionSendEmailData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("EmailGroup", EmailGroup);
  params.CreateStringParam("MessageText", MessageText);
  params.CreateBooleanParam("AttachCameraImage", AttachCameraImage.AttachCameraImage);
  // The nested image fields are written flat into this block, with the count under
  // "AttachCameraImageQuantity".
  params.CreateIntegerParam("AttachCameraImageQuantity", AttachCameraImage.NumberOfImages);
  params.CreateStringParam("AttachCameraImageCameras", AttachCameraImage.Cameras);
  params.CreateBooleanParam("AttachEventImage", AttachEventImage);
  params.CreateBytesParam("Playback", Playback.Serialize());
  // Stored as the low-byte ordinal, the form that OrdinalToEnum reads back.
  params.CreateIntegerParam("SMSType", EnumToOrdinal(SMSType));
  return params.Serialize();
}

void TEventActionShowObjectsData::SetDefaults() { Objects.clear(); }

TBytes TEventActionShowObjectsData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Objects", Objects);
  return params.Serialize();
}

bool TEventActionShowObjectsData::Deserialize(const TBytes& Data) {
  // Defaults first: the read gets the current value as its fallback, so a block without "Objects"
  // leaves it empty. The result is ReadRecordBlock's.
  SetDefaults();
  return ReadRecordBlock(Data,
                         [&](TCommParams& params) { Objects = params.ReadStringParam("Objects", true, Objects); });
}

void TEventActionShowPlaybackLoopData::SetDefaults() {
  Cameras.clear();
  // Ten seconds on each side of the event unless the stored block says otherwise.
  SecondsBefore = 10;
  SecondsAfter = 10;
  EdgePlayback = false;
}

TBytes TEventActionShowPlaybackLoopData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Cameras", Cameras);
  params.CreateIntegerParam("SecondsBefore", SecondsBefore);
  params.CreateIntegerParam("SecondsAfter", SecondsAfter);
  params.CreateBooleanParam("EdgePlayback", EdgePlayback);
  return params.Serialize();
}

bool TEventActionShowPlaybackLoopData::Deserialize(const TBytes& Data) {
  SetDefaults();
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    Cameras = params.ReadStringParam("Cameras", true, Cameras);
    SecondsBefore = params.ReadIntegerParam("SecondsBefore", true, SecondsBefore);
    SecondsAfter = params.ReadIntegerParam("SecondsAfter", true, SecondsAfter);
    EdgePlayback = params.ReadBooleanParam("EdgePlayback", true, EdgePlayback);
  });
}

void TEventActionShowSnapshotsData::SetDefaults() {
  Objects.clear();
  NumberOfImages = 1;
  IncludeEventSnapshot = true;
}

TBytes TEventActionShowSnapshotsData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Objects", Objects);
  params.CreateIntegerParam("NumberOfImages", NumberOfImages);
  params.CreateBooleanParam("IncludeEventSnapshot", IncludeEventSnapshot);
  return params.Serialize();
}

bool TEventActionShowSnapshotsData::Deserialize(const TBytes& Data) {
  SetDefaults();
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    Objects = params.ReadStringParam("Objects", true, Objects);
    NumberOfImages = params.ReadIntegerParam("NumberOfImages", true, NumberOfImages);
    IncludeEventSnapshot = params.ReadBooleanParam("IncludeEventSnapshot", true, IncludeEventSnapshot);
  });
}

std::string AlarmSoundFileName(int32_t SoundIndex) {
  // The number's digits, zero-padded to two, after its sign: -3 gives "Alarm-03.wav".
  const int64_t value = SoundIndex;
  // Widened to 64 bits before negating, so INT32_MIN does not overflow: -2147483648 gives
  // "Alarm-2147483648.wav".
  std::string digits = DecimalText(value < 0 ? -value : value);
  // Pads only up to two digits: 7 becomes "07", while 123 stays "123".
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return std::string("Alarm") + (value < 0 ? "-" : "") + digits + ".wav";
}

void TEventActionPlaySoundData::SetDefaults() {
  // Index 1, so the default file is "Alarm01.wav".
  Filename = AlarmSoundFileName(DefaultSoundIndex);
  RepeatType = TEventActionPlaySoundRepeatType::srTime;
  PlayTime = 5;
}

TBytes TEventActionPlaySoundData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Filename", Filename);
  params.CreateIntegerParam("RepeatType", EnumToOrdinal(RepeatType));
  params.CreateIntegerParam("PlayTime", PlayTime);
  return params.Serialize();
}

bool TEventActionPlaySoundData::Deserialize(const TBytes& Data) {
  SetDefaults();
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    // SoundIndex 12 gives "Alarm12.wav". When the key is absent, the file name falls back to
    // "Filename" and then to the default set above.
    if (params.ParamExists("SoundIndex"))
      Filename = AlarmSoundFileName(params.ReadIntegerParam("SoundIndex", true, DefaultSoundIndex));
    else
      Filename = params.ReadStringParam("Filename", true, Filename);
    // The current value goes in as an ordinal fallback, so an absent key keeps srTime, and the
    // read value is cut to its low byte.
    RepeatType = OrdinalToEnum<TEventActionPlaySoundRepeatType>(
        params.ReadIntegerParam("RepeatType", true, EnumToOrdinal(RepeatType)));
    PlayTime = params.ReadIntegerParam("PlayTime", true, PlayTime);
  });
}

void TEventActionSendMessageData::SetDefaults() { MessageText.clear(); }

TBytes TEventActionSendMessageData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("MessageText", MessageText);
  return params.Serialize();
}

bool TEventActionSendMessageData::Deserialize(const TBytes& Data) {
  SetDefaults();
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    MessageText = params.ReadStringParam("MessageText", true, MessageText);
  });
}

void TEventActionRequestAcknowledgeData::SetDefaults() { Mandatory = false; }

TBytes TEventActionRequestAcknowledgeData::Serialize() const {
  TCommParams params;
  params.CreateBooleanParam("Mandatory", Mandatory);
  return params.Serialize();
}

bool TEventActionRequestAcknowledgeData::Deserialize(const TBytes& Data) {
  SetDefaults();
  return ReadRecordBlock(Data,
                         [&](TCommParams& params) { Mandatory = params.ReadBooleanParam("Mandatory", true, Mandatory); });
}

TBytes TEventActionCallPresetRecord::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Camera", Camera);
  params.CreateIntegerParam("Preset", Preset);
  return params.Serialize();
}

TBytes TEventActionCallPresetData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Presets", Presets);
  return params.Serialize();
}

void TEventActionCallPresetData::SetPresets(const TEventActionCallPresetRecordArray& Array) {
  std::vector<TBytes> items;
  items.reserve(Array.size());
  // Each record is serialized on its own and then wrapped in the Count/ItemN list. SetOutputs and
  // SetActions follow the same pattern.
  for (const auto& record : Array) items.push_back(record.Serialize());
  Presets = EventActionListToBytes(items);
}

TBytes TEventActionActivateOutputRecord::Serialize() const {
  TCommParams params;
  params.CreateStringParam("DeviceName", DeviceName);
  params.CreateIntegerParam("ObjectType", EnumToOrdinal(DeviceType));
  params.CreateStringParam("Output", Output);
  return params.Serialize();
}

TBytes TEventActionActivateOutputData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Outputs", Outputs);
  return params.Serialize();
}

void TEventActionActivateOutputData::SetOutputs(const TEventActionActivateOutputRecordArray& Array) {
  std::vector<TBytes> items;
  items.reserve(Array.size());
  for (const auto& record : Array) items.push_back(record.Serialize());
  Outputs = EventActionListToBytes(items);
}

// Assigns a value-initialized item, so the defaults are the member initializers: rqHTTPGet and
// empty strings.
void TEventActionHTTPRequestItem::SetDefaults() { *this = TEventActionHTTPRequestItem(); }

TBytes TEventActionHTTPRequestItem::Serialize() const {
  TCommParams params;
  params.CreateIntegerParam("HTTPMethod", EnumToOrdinal(HTTPMethod));
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  params.CreateStringParam("URL", URL);
  params.CreateStringParam("Username", Username);
  params.CreateStringParam("Password", Password);
  params.CreateStringParam("Data", Data);
  params.CreateStringParam("ExtraHeaders", ExtraHeaders);
  return params.Serialize();
}

void TEventActionCreateTimerData::SetDefaults() { Timers.clear(); }

TBytes TEventActionCreateTimerData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Timers", Timers);
  return params.Serialize();
}

// ---- Action records and lists --------------------------------------------------------------

TBytes TEventActionRecord::Serialize() const {
  TCommParams params;
  // The kind is stored by name, not by ordinal. eaNone and any unknown ordinal both write an empty
  // name.
  params.CreateStringParam(SActionTypeParam, ActionTypeName(ActionType));
  params.CreateBytesParam(SActionDataParam, ActionData);
  params.CreateBytesParam(SScheduleParam, Schedule);
  return params.Serialize();
}

TBytes EventActionListToBytes(const std::vector<TBytes>& Items) {
  TCommParams params;
  params.CreateIntegerParam(SEventActionListCount, static_cast<int32_t>(Items.size()));
  for (size_t i = 0; i < Items.size(); ++i)
    params.CreateBytesParam(SEventActionListItem + DecimalText(static_cast<int64_t>(i) + 1), Items[i]);
  return params.Serialize();
}

int32_t IndexOfActionType(const TEventActionRecordArray& Array, TEventActionType ActionType) {
  // A linear scan that stops at the first match, so a duplicate kind further on is never found.
  for (size_t i = 0; i < Array.size(); ++i)
    if (Array[i].ActionType == ActionType) return static_cast<int32_t>(i);
  return -1;
}

void AddOrSetAction(TEventActionRecordArray& Array, TEventActionType ActionType, const TBytes& ActionData,
                    const TBytes& Schedule) {
  // Updating in place keeps the record's position. As long as every add goes through here, each
  // kind appears at most once.
  const int32_t index = IndexOfActionType(Array, ActionType);
  if (index >= 0) {
    Array[static_cast<size_t>(index)].ActionData = ActionData;
    Array[static_cast<size_t>(index)].Schedule = Schedule;
  } else {
    Array.push_back(TEventActionRecord{ActionType, ActionData, Schedule});
  }
}

void TEventActionsReceivers::SetDefaults() {
  UserGroups.clear();
  Users.clear();
}

void TEventActions::SetDefaults() {
  Actions.clear();
  Receivers.SetDefaults();
}

void TEventActions::SetActions(const TEventActionRecordArray& Array) {
  std::vector<TBytes> items;
  items.reserve(Array.size());
  for (const auto& record : Array) items.push_back(record.Serialize());
  Actions = EventActionListToBytes(items);
}

void TEventActions::SaveParams(TCommParams& Params, std::string Prefix) const {
  Params.DottedParamPrefix(Prefix);
  Params.CreateBytesParam(Prefix + SActionsParam, Actions);
  Params.CreateStringParam(Prefix + SReceiversUserGroupsParam, Receivers.UserGroups);
  Params.CreateStringParam(Prefix + SReceiversUsersParam, Receivers.Users);
}

void TEventActions::ReadParams(TCommParams& Params, std::string Prefix) {
  // Cleared first, so a key the block lacks reads as empty rather than keeping an older value.
  SetDefaults();
  Params.DottedParamPrefix(Prefix);
  Actions = Params.ReadBytesParam(Prefix + SActionsParam, true);
  Receivers.UserGroups = Params.ReadStringParam(Prefix + SReceiversUserGroupsParam, true);
  Receivers.Users = Params.ReadStringParam(Prefix + SReceiversUsersParam, true);
}

TBytes TEventActions::Serialize() const {
  TCommParams params;
  // An empty prefix gives the bare keys "Actions", "ReceiversUserGroups" and "ReceiversUsers".
  SaveParams(params, std::string());
  return params.Serialize();
}

bool TEventActions::Deserialize(const TBytes& Data) {
  // Reads through ReadParams with the same empty prefix that Serialize writes, so the two
  // round-trip.
  return ReadRecordBlock(Data, [this](TCommParams& params) { ReadParams(params, std::string()); });
}

bool TEventActions::Deserialize(const TBytes& NewData, std::string_view OldText, bool DecompressOldText) {
  // Chosen only by emptiness: any non-empty NewData wins, even when the older text is present too.
  if (!NewData.empty()) return Deserialize(NewData);
  return Deserialize(OldText, DecompressOldText);
}

// ---- The older alarm-action text -----------------------------------------------------------

namespace {

TStringArray SplitPacked(std::string_view Text) {
  // Sized from the count of packed strings, then filled up to the last index, size minus one.
  TStringArray items(static_cast<size_t>(PackedStringsCount(Text)));
  UnpackStrings(Text, items, static_cast<int32_t>(items.size()) - 1);
  return items;
}

// The nested list's announced count (0 when absent or no number), or nullopt when the list's text
// cannot hold that many entries.
std::optional<int32_t> LegacyListCount(const TStringArray& Items) {
  // The count comes from "CO"; text that is not a number counts as 0, which gives an empty list.
  const int32_t count = StrToIntDef(GetNamedItemValue(Items, "CO"), 0);
  // The count comes from stored or received text: it never sizes the list beyond the items the
  // text holds.
  if (!ListCountFits(count, Items.size())) return std::nullopt;
  return count;
}

// Entries are named from 0: the first one is "REG0", unlike the new lists, which start at "Item1".
std::string LegacyEntryName(int32_t Index) { return "REG" + DecimalText(Index); }

struct TLegacyWeekday {
  const char* OldKey;
  const char* NewKey;
};
// Maps each older two-letter key to the new weekday key. Their order is also the order in which
// the days are written.
constexpr TLegacyWeekday LegacyWeekdays[] = {
    {"SG", "Monday"}, {"TE", "Tuesday"},  {"QU", "Wednesday"}, {"QT", "Thursday"},
    {"SX", "Friday"}, {"SB", "Saturday"}, {"DM", "Sunday"},
};

int32_t LegacyIntegerOrRaise(const std::string& Text) {
  // Raises instead of returning false, so one bad number ends the whole conversion in progress.
  const auto value = TryStrToInt(Text);
  if (!value) throw EEventActionsConversionError("'" + Text + "' is not a valid integer value");
  return *value;
}

}  // namespace

TSystemObjectType MapLegacyObjectType(int32_t Number) {
  // The position in this table is the older number: 0 is soCamera and 10 is soLPRZoneGroup.
  static constexpr TSystemObjectType Types[] = {
      TSystemObjectType::soCamera,         TSystemObjectType::soIODevice,
      TSystemObjectType::soTelvarisServer, TSystemObjectType::soScheduledEvent,
      TSystemObjectType::soGlobalEvent,    TSystemObjectType::soAnalyticsConfiguration,
      TSystemObjectType::soLPREvent,       TSystemObjectType::soFailoverMonitor,
      TSystemObjectType::soLPRConfiguration, TSystemObjectType::soLPRZone,
      TSystemObjectType::soLPRZoneGroup,
  };
  const auto code = static_cast<uint8_t>(Number);
  // Only the low byte counts, so 256 maps like 0 to soCamera, while 11 and above give soUnknown.
  return code < std::size(Types) ? Types[code] : TSystemObjectType::soUnknown;
}

TBytes ConvertLegacySchedule(std::string_view ScheduleText, bool Decompress) {
  const std::string text = Decompress ? DecompressTextFromBase64(ScheduleText) : std::string(ScheduleText);
  const TStringArray items = SplitPacked(text);
  TCommParams params;
  // All seven days are written whatever the text holds, each with the value found under its older
  // key.
  for (const auto& day : LegacyWeekdays) params.CreateStringParam(day.NewKey, GetNamedItemValue(items, day.OldKey));
  return params.Serialize();
}

bool ReadLegacyPresetList(std::string_view Text, TListaAcaoAlarmePosicionarPTZReg& List) {
  List.Presets.clear();
  const TStringArray items = SplitPacked(Text);
  const auto count = LegacyListCount(items);
  if (!count) return false;
  // Sized to the announced count before any entry is read. A later failure returns false with that
  // size kept.
  List.Presets.resize(static_cast<size_t>(*count));
  for (int32_t i = 0; i < *count; ++i) {
    const std::string entryText = GetNamedItemValue(items, LegacyEntryName(i));
    if (entryText.empty()) return false;
    const TStringArray entry = SplitPacked(entryText);
    auto& preset = List.Presets[static_cast<size_t>(i)];
    preset.Camera = GetNamedItemValue(entry, "CAM");
    const auto id = TryStrToInt(GetNamedItemValue(entry, "ID"));
    // The preset is stored only when ID is numeric. The camera has already been read, so both
    // fields are set before the check.
    if (id) preset.Preset = *id;
    if (!id || preset.Camera.empty()) return false;
  }
  return true;
}

bool ReadLegacyOutputList(std::string_view Text, TListaAcaoAlarmeAcionarSaidaReg& List) {
  List.Saidas.clear();
  const TStringArray items = SplitPacked(Text);
  const auto count = LegacyListCount(items);
  if (!count) return false;
  List.Saidas.resize(static_cast<size_t>(*count));
  for (int32_t i = 0; i < *count; ++i) {
    const std::string entryText = GetNamedItemValue(items, LegacyEntryName(i));
    if (entryText.empty()) return false;
    const TStringArray entry = SplitPacked(entryText);
    auto& output = List.Saidas[static_cast<size_t>(i)];
    const std::string camera = GetNamedItemValue(entry, "CAM");
    // A CAM value marks a camera output. Otherwise the entry names a device under NO, with its
    // type number under TP.
    if (!camera.empty()) {
      output.Nome = camera;
      output.Tipo = TSystemObjectType::soCamera;
    } else {
      output.Nome = GetNamedItemValue(entry, "NO");
      // Kept as stored texts expect: a device entry without a numeric type ends the whole conversion.
      output.Tipo = MapLegacyObjectType(LegacyIntegerOrRaise(GetNamedItemValue(entry, "TP")));
    }
    output.Saida = GetNamedItemValue(entry, "ID");
    // An entry needs both a name and an output ID; the first one missing either stops the read.
    if (output.Nome.empty() || output.Saida.empty()) return false;
  }
  return true;
}

bool TEventActions::Deserialize(std::string_view OldText, bool Decompress) {
  // Base64 text is unpacked first when asked; the sections are then found by key within the packed
  // list.
  const std::string text = Decompress ? DecompressTextFromBase64(OldText) : std::string(OldText);
  const TStringArray sections = SplitPacked(text);
  // Each section is itself packed text stored under its key, so it is split a second time.
  auto section = [&](const char* Key) { return SplitPacked(GetNamedItemValue(sections, Key)); };

  // Cleared before any section is read. Records gather in a local array and reach Actions only
  // through SetActions at the end.
  SetDefaults();
  TEventActionRecordArray actions;
  auto convert = [&](const char* Key, TEventActionType ActionType, auto&& Build) {
    const TStringArray items = section(Key);
    // Only "1" enables a section; any other value, or none, means no record of that kind is made.
    if (GetNamedItemValue(items, "AT") != "1") return;
    const TBytes settings = Build(items);
    // The schedule under "AG" is read as plain packed text, never unpacked from base64.
    AddOrSetAction(actions, ActionType, settings, ConvertLegacySchedule(GetNamedItemValue(items, "AG"), false));
  };

  convert("EM", TEventActionType::eaSendEmail, [](const TStringArray& items) {
    TEventActionSendEmailData data;
    data.SetDefaults();
    data.EmailGroup = GetNamedItemValue(items, "DGR");
    data.MessageText = GetNamedItemValue(items, "DME");
    // Only "1" counts as true; anything else leaves attachments off.
    data.AttachCameraImage.AttachCameraImage = GetNamedItemValue(items, "ACIA") == "1";
    data.AttachCameraImage.Cameras = GetNamedItemValue(items, "ACIC");
    // Applied only when SMS is numeric, keeping its low byte; otherwise smDefault stays.
    if (const auto sms = TryStrToInt(GetNamedItemValue(items, "SMS")))
      data.SMSType = OrdinalToEnum<TEventActionSendEmailSMSType>(*sms);
    return data.Serialize();
  });
  convert("IM", TEventActionType::eaShowObjects, [](const TStringArray& items) {
    TEventActionShowObjectsData data;
    data.SetDefaults();
    data.Objects = GetNamedItemValue(items, "DCA");
    return data.Serialize();
  });
  convert("SM", TEventActionType::eaPlaySound, [](const TStringArray& items) {
    TEventActionPlaySoundData data;
    data.SetDefaults();
    // A DID that is not a number falls back to index 1, giving "Alarm01.wav". PlayTime stays 5
    // unless DDR is numeric.
    data.Filename = AlarmSoundFileName(StrToIntDef(GetNamedItemValue(items, "DID"), DefaultSoundIndex));
    if (const auto playTime = TryStrToInt(GetNamedItemValue(items, "DDR"))) data.PlayTime = *playTime;
    return data.Serialize();
  });
  convert("ME", TEventActionType::eaSendMessage, [](const TStringArray& items) {
    TEventActionSendMessageData data;
    data.SetDefaults();
    data.MessageText = GetNamedItemValue(items, "DME");
    return data.Serialize();
  });
  convert("SC", TEventActionType::eaRequestAck, [](const TStringArray& items) {
    TEventActionRequestAcknowledgeData data;
    data.SetDefaults();
    data.Mandatory = GetNamedItemValue(items, "DSO") == "1";
    return data.Serialize();
  });
  convert("PR", TEventActionType::eaCallPreset, [](const TStringArray& items) {
    TListaAcaoAlarmePosicionarPTZReg list;
    // The list reader's result is not checked, so whatever entries the list holds are converted.
    ReadLegacyPresetList(GetNamedItemValue(items, "DPR"), list);
    TEventActionCallPresetRecordArray presets;
    for (const auto& entry : list.Presets) presets.push_back({entry.Camera, entry.Preset});
    TEventActionCallPresetData data;
    data.SetPresets(presets);
    return data.Serialize();
  });
  convert("SA", TEventActionType::eaActivateOutput, [](const TStringArray& items) {
    TListaAcaoAlarmeAcionarSaidaReg list;
    // Same as the preset section: every slot of the list becomes an output record, whatever the
    // reader returned.
    ReadLegacyOutputList(GetNamedItemValue(items, "DSA"), list);
    TEventActionActivateOutputRecordArray outputs;
    for (const auto& entry : list.Saidas) outputs.push_back({entry.Nome, entry.Tipo, entry.Saida});
    TEventActionActivateOutputData data;
    data.SetOutputs(outputs);
    return data.Serialize();
  });
  convert("HR", TEventActionType::eaHTTPRequest, [](const TStringArray& items) {
    // The HTTP item itself is the settings record; Name, Description and ExtraHeaders stay empty.
    TEventActionHTTPRequestItem item;
    item.SetDefaults();
    if (const auto method = TryStrToInt(GetNamedItemValue(items, "DMT")))
      item.HTTPMethod = OrdinalToEnum<TEventActionHTTPRequestMethod>(*method);
    item.URL = GetNamedItemValue(items, "DUR");
    item.Username = GetNamedItemValue(items, "DUS");
    item.Password = GetNamedItemValue(items, "DPW");
    item.Data = GetNamedItemValue(items, "DDT");
    return item.Serialize();
  });
  convert("TI", TEventActionType::eaCreateTimer, [](const TStringArray& items) {
    TEventActionCreateTimerData data;
    data.SetDefaults();
    data.Timers = GetNamedItemValue(items, "DTI");
    return data.Serialize();
  });

  // With no section enabled this still writes a list block with Count 0.
  SetActions(actions);
  const TStringArray receivers = section("AR");
  // The receivers come from the "AR" section, which is read whether or not any action was enabled.
  Receivers.UserGroups = GetNamedItemValue(receivers, "UGR");
  Receivers.Users = GetNamedItemValue(receivers, "USR");
  // True on every return. A failure shows only as the exception raised from an output entry.
  return true;
}

}  // namespace roamlens
