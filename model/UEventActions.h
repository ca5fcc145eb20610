#pragma once
// Event actions: what an object of the surveillance system does when one of its events fires (send
// an e-mail, show objects to operators, play a sound, call presets, switch outputs, make HTTP
// requests, ...), each with its settings record, its weekly schedule and the users who receive the
// operator-side actions. Settings records travel as parameter blocks under fixed keys; lists of
// records as "Count" with "Item1", "Item2", ... (counted from 1).
//
// Records start all zero, like the stored forms they mirror; SetDefaults gives the defaults.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEnumNames.h"
#include "UEventsLibrary.h"
#include "UExceptions.h"
#include "UFieldTable.h"
#include "UStringArraySplitter.h"

namespace roamlens {

// The action kinds; the ordinal is what is stored.
ROAMLENS_ENUM(TEventActionType, eaNone, eaSendEmail, eaShowObjects, eaShowPlaybackLoop, eaShowSnapshots,
              eaPlaySound, eaSendMessage, eaRequestAck, eaSendToVirtualMatrix, eaSendPushNotification,
              eaSendAudioClip, eaCallPreset, eaActivateOutput, eaTriggerGlobalEvent, eaObjectActivation,
              eaHTTPRequest, eaCreateBookmark, eaDownloadMedia, eaCreateTimer)

// The type name an action record carries ("SEND_EMAIL", ...); empty for eaNone and for any value
// outside the known kinds.
std::string ActionTypeName(TEventActionType ActionType);

// Raised by the older alarm-action text reader for a number it cannot do without.
ROAMLENS_DECLARE_EXCEPTION(EEventActionsConversionError, Exception);

// ---- Settings records ----------------------------------------------------------------------

ROAMLENS_ENUM(TEventActionSendEmailSMSType, smDefault, smPersonalized)

// The playback server a mail links to when it is not this one. The password is stored as given.
struct TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer {
  bool UseCustomServer = false;
  std::string Address;
  int32_t Port = 0;
  bool AutoLogin = false;
  std::string Username;
  std::string Password;

  void SetDefaults();
  TBytes Serialize() const;
};

struct TEventActionSendEmailAttachCameraImageDataPlaybackLink {
  bool AddPlaybackLink = false;
  TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer CustomServer;

  void SetDefaults();
  TBytes Serialize() const;
};

struct TEventActionSendEmailAttachCameraImageData {
  bool AttachCameraImage = false;
  int32_t NumberOfImages = 0;
  std::string Cameras;
};

struct TEventActionSendEmailData {
  std::string EmailGroup;
  std::string MessageText;
  TEventActionSendEmailAttachCameraImageData AttachCameraImage;  // written flat into the block
  bool AttachEventImage = false;
  TEventActionSendEmailAttachCameraImageDataPlaybackLink Playback;
  TEventActionSendEmailSMSType SMSType = TEventActionSendEmailSMSType::smDefault;

  void SetDefaults();
  TBytes Serialize() const;
};

struct TEventActionShowObjectsData {
  std::string Objects;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TEventActionShowPlaybackLoopData {
  std::string Cameras;
  int32_t SecondsBefore = 0;
  int32_t SecondsAfter = 0;
  bool EdgePlayback = false;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TEventActionShowSnapshotsData {
  std::string Objects;
  int32_t NumberOfImages = 0;
  bool IncludeEventSnapshot = false;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

ROAMLENS_ENUM(TEventActionPlaySoundRepeatType, srTime, srLoop)

// "Alarm" + the number in at least two digits + ".wav": 7 gives "Alarm07.wav".
std::string AlarmSoundFileName(int32_t SoundIndex);

struct TEventActionPlaySoundData {
  std::string Filename;
  TEventActionPlaySoundRepeatType RepeatType = TEventActionPlaySoundRepeatType::srTime;
  int32_t PlayTime = 0;

  void SetDefaults();
  TBytes Serialize() const;
  // Also takes the older Integer "SoundIndex": when present it names the file and "Filename" is not
  // read.
  bool Deserialize(const TBytes& Data);
};

struct TEventActionSendMessageData {
  std::string MessageText;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TEventActionRequestAcknowledgeData {
  bool Mandatory = false;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TEventActionCallPresetRecord {
  std::string Camera;
  int32_t Preset = 0;

  TBytes Serialize() const;
};
using TEventActionCallPresetRecordArray = std::vector<TEventActionCallPresetRecord>;

struct TEventActionCallPresetData {
  TBytes Presets;  // the list form of the preset records

  TBytes Serialize() const;
  void SetPresets(const TEventActionCallPresetRecordArray& Array);
};

struct TEventActionActivateOutputRecord {
  std::string DeviceName;
  TSystemObjectType DeviceType = TSystemObjectType::soUnknown;  // travels as "ObjectType"
  std::string Output;

  TBytes Serialize() const;
};
using TEventActionActivateOutputRecordArray = std::vector<TEventActionActivateOutputRecord>;

struct TEventActionActivateOutputData {
  TBytes Outputs;  // the list form of the output records

  TBytes Serialize() const;
  void SetOutputs(const TEventActionActivateOutputRecordArray& Array);
};

ROAMLENS_ENUM(TEventActionHTTPRequestMethod, rqHTTPGet, rqHTTPPost, rqHTTPPut, rqHTTPPatch, rqHTTPDelete,
              rqHTTPSubscribe, rqHTTPUnsubscribe, rqHTTPRenew)

// One HTTP request; the settings of an HTTP request action. The password is stored as given.
struct TEventActionHTTPRequestItem {
  TEventActionHTTPRequestMethod HTTPMethod = TEventActionHTTPRequestMethod::rqHTTPGet;
  std::string Name;
  std::string Description;
  std::string URL;
  std::string Username;
  std::string Password;
  std::string Data;
  std::string ExtraHeaders;

  void SetDefaults();
  TBytes Serialize() const;
};

struct TEventActionHTTPRequestData {
  TBytes HTTPRequests;
};

struct TEventActionCreateTimerData {
  std::string Timers;

  void SetDefaults();
  TBytes Serialize() const;
};

// Settings records whose parameter form this system never writes or reads.
ROAMLENS_ENUM(TEventActionSendToVirtualMatrixActionType, atSingleObject, atView)

struct TEventActionSendToVirtualMatrixRecord {
  std::string Name;
  std::string Description;
  std::string SystemObject;
  TStringArray Monitors;
  TEventActionSendToVirtualMatrixActionType ActionType = TEventActionSendToVirtualMatrixActionType::atSingleObject;
  int32_t ScreenStyleID = 0;
  int32_t SpotSelected = 0;
};

struct TEventActionSendToVirtualMatrixData {
  TBytes Records;
};

ROAMLENS_ENUM(TEventActionSendPushNotificationAction, naPlayback, naLive)

struct TEventActionSendPushNotificationData {
  std::string Group;
  std::string CustomMessage;
  std::string CustomObjects;
  TEventActionSendPushNotificationAction Action = TEventActionSendPushNotificationAction::naPlayback;
};

struct TEventActionSendAudioClipData {
  std::string AudioFile;
  std::string Devices;
  bool Loop = false;
  int32_t LoopTimes = 0;
};

struct TEventActionTriggerGlobalEventData {
  std::string GlobalEvents;
};

struct TEventActionObjectActivationData {
  std::string ActivateObjects;
  std::string DeactivateObjects;
};

struct TEventActionCreateBookmarkData {
  std::string Cameras;
  int32_t StartTime = 0;
  std::string Title;
  int32_t Color = 0;
  bool LockRecordings = false;
  bool LockExpiration = false;
  int32_t LockExpirationDays = 0;
};

struct TEventActionDownloadMediaData {
  int32_t Seconds = 0;
  std::string Cameras;
};

// ---- Action records and lists --------------------------------------------------------------

// One action: its kind, its serialized settings record and its schedule (a block with the String
// parameters "Monday" ... "Sunday").
struct TEventActionRecord {
  TEventActionType ActionType = TEventActionType::eaNone;
  TBytes ActionData;
  TBytes Schedule;

  // String "ActionType" (the type name), Bytes "ActionData", Bytes "Schedule".
  TBytes Serialize() const;
};
using TEventActionRecordArray = std::vector<TEventActionRecord>;

extern const char* const SEventActionListCount;  // "Count"
extern const char* const SEventActionListItem;   // "Item", followed by the number from 1

// A block with Integer "Count" and "Item1", "Item2", ... holding the items' bytes.
TBytes EventActionListToBytes(const std::vector<TBytes>& Items);

// The index of the first record of that kind, -1 when there is none.
int32_t IndexOfActionType(const TEventActionRecordArray& Array, TEventActionType ActionType);
// Replaces the data and schedule of the record of that kind, or appends one.
void AddOrSetAction(TEventActionRecordArray& Array, TEventActionType ActionType, const TBytes& ActionData,
                    const TBytes& Schedule);

struct TEventActionsReceivers {
  std::string UserGroups;
  std::string Users;
  ROAMLENS_FIELDS(UserGroups, Users)

  void SetDefaults();
};

// The actions of one event with the users who receive their operator-side parts.
struct TEventActions {
  TBytes Actions;  // the list form of the action records
  TEventActionsReceivers Receivers;
  ROAMLENS_FIELDS(Actions, Receivers)

  void SetDefaults();
  // Actions := the list form of Array (an empty array gives a block with "Count" 0).
  void SetActions(const TEventActionRecordArray& Array);

  // Bytes Prefix+"Actions", String Prefix+"ReceiversUserGroups", String Prefix+"ReceiversUsers".
  void SaveParams(TCommParams& Params, std::string Prefix) const;
  // SetDefaults, then the same keys, each cleared when absent.
  void ReadParams(TCommParams& Params, std::string Prefix);

  TBytes Serialize() const;
  // A block that does not decode reads as an empty set. False on an exception.
  bool Deserialize(const TBytes& Data);
  // The older alarm-action text (unpacked first when Decompress is set) converted into this form,
  // replacing the whole value. Raises EEventActionsConversionError for an output entry whose device
  // type is no number, leaving the value cleared.
  bool Deserialize(std::string_view OldText, bool Decompress);
  // NewData when it holds any byte, otherwise the older text.
  bool Deserialize(const TBytes& NewData, std::string_view OldText, bool DecompressOldText);
};

// ---- The older alarm-action text -----------------------------------------------------------

struct TAcaoAlarmePosicionarPTZReg {
  std::string Camera;
  int32_t Preset = 0;
};
struct TListaAcaoAlarmePosicionarPTZReg {
  std::vector<TAcaoAlarmePosicionarPTZReg> Presets;
};

struct TAcaoAlarmeAcionarSaidaReg {
  std::string Nome;
  TSystemObjectType Tipo = TSystemObjectType::soUnknown;
  std::string Saida;
};
struct TListaAcaoAlarmeAcionarSaidaReg {
  std::vector<TAcaoAlarmeAcionarSaidaReg> Saidas;
};

// The object type of an older device type number (only its low 8 bits count); soUnknown for a
// number it does not know.
TSystemObjectType MapLegacyObjectType(int32_t Number);
// The older schedule (weekdays under "SG" ... "DM") as a block with "Monday" ... "Sunday".
TBytes ConvertLegacySchedule(std::string_view ScheduleText, bool Decompress);
// The nested lists: "CO" entries "REG0", "REG1", ...; False when an entry failed or the count does
// not fit the text (which gives an empty list).
bool ReadLegacyPresetList(std::string_view Text, TListaAcaoAlarmePosicionarPTZReg& List);
bool ReadLegacyOutputList(std::string_view Text, TListaAcaoAlarmeAcionarSaidaReg& List);

}  // namespace roamlens
