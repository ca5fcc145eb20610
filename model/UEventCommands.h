#pragma once
// The event commands of the command protocol (a client asks for events of chosen kinds, the server
// answers with the list and notifies a client of an event with the operator-side actions to
// perform), the notification records they carry, and the digital port state of a virtual I/O
// device. The service registers the commands so that it can decode them; it neither sends nor
// handles them.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommunicationLibrary.h"
#include "UEventActions.h"
#include "UEventsLibrary.h"
#include "UTUID.h"

namespace roamlens {

// ---- Client notification records ------------------------------------------------------------
// Each reader applies the defaults first; a required parameter that is missing or of another kind,
// or a member that does not decode, makes it answer false.

// The object an event concerns. Every key is required.
struct TClientEventNotificationDataEventObject {
  TTUID TUID;            // "TUID", Bytes of 16
  std::string Name;
  std::string Description;
  TSystemObjectType ObjType = TSystemObjectType::soUnknown;  // "ObjType", Integer ordinal

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The event: "ID", "Timestamp" and "Msg" are required; "Data" and "Obj" may be absent but must
// then decode as empty blocks do.
struct TClientEventNotificationDataEvent {
  TEventData Data;
  TClientEventNotificationDataEventObject Obj;
  int32_t ID = 0;
  TDateTime Timestamp;
  std::string Msg;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// An operator-side action: Boolean "Active" (required) and Bytes "Data" holding its settings.
template <class Settings>
struct TClientEventNotificationDataAction {
  bool Active = false;
  Settings Data;

  void SetDefaults() {
    Active = false;
    Data.SetDefaults();
  }
};

struct TClientEventNotificationDataShowObjects : TClientEventNotificationDataAction<TEventActionShowObjectsData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TClientEventNotificationDataShowPlaybackLoop
    : TClientEventNotificationDataAction<TEventActionShowPlaybackLoopData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Also Bytes "Snapshots" (empty when absent).
struct TClientEventNotificationDataShowSnapshots : TClientEventNotificationDataAction<TEventActionShowSnapshotsData> {
  TBytes Snapshots;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Also Bytes "SoundData" (required).
struct TClientEventNotificationDataPlaySound : TClientEventNotificationDataAction<TEventActionPlaySoundData> {
  TBytes SoundData;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TClientEventNotificationDataShowMessage : TClientEventNotificationDataAction<TEventActionSendMessageData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TClientEventNotificationDataRequestAck
    : TClientEventNotificationDataAction<TEventActionRequestAcknowledgeData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The notification payload: one Bytes parameter per member, decoded in order until one fails (the
// later members keep their defaults).
struct TClientEventNotificationData {
  TClientEventNotificationDataEvent Event;
  TClientEventNotificationDataShowObjects ShowObjects;
  TClientEventNotificationDataShowPlaybackLoop ShowPlaybackLoop;
  TClientEventNotificationDataShowSnapshots ShowSnapshots;
  TClientEventNotificationDataPlaySound PlaySound;
  TClientEventNotificationDataShowMessage ShowMessage;
  TClientEventNotificationDataRequestAck RequestAck;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// ---- Commands --------------------------------------------------------------------------------

// Asks for the events of the chosen kinds; each field travels as the String "True"/"False".
class TCommCommandGetEventList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetEventList, TCommCommand, CameraEvents, IODeviceEvents, ScheduledEvents,
                   GlobalEvents, AnalyticsEvents, LPREvents, FailoverMonitors, ServerEvents)
  bool CameraEvents = false;
  bool IODeviceEvents = false;
  bool ScheduledEvents = false;
  bool GlobalEvents = false;
  bool AnalyticsEvents = false;
  bool LPREvents = false;
  bool FailoverMonitors = false;
  bool ServerEvents = false;
};

extern const char* const SEventListParam;  // "Events"

// The events: Bytes "Events" holding the zlib stream of the array's block.
class TCommCommandEventList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandEventList, TCommCommand, Events)
  TEventDataArray Events;

  bool SaveParams(TCommParams& Params) const override;
  // The array's reading result; an empty "Events" (or one that does not inflate) reads as no events.
  bool LoadParams(TCommParams& Params) override;
};

extern const char* const SEventNotificationParam;  // "Data"

// An event with the actions an operator's client performs: Bytes "Data".
class TCommCommandEventNotification : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandEventNotification, TCommCommand, Data)
  TClientEventNotificationData Data;

  TCommCommandEventNotification() { Data.SetDefaults(); }
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TEventCommands = TCommandList<
    TCommCommandGetEventList,
    TCommCommandEventList,
    TCommCommandEventNotification>;

// Registers the three event commands, in this order.
void RegisterEventCommands();
// Puts RegisterEventCommands on the command-registration list; part of the program's start-up
// registration.
void RegisterEventCommandsStartup();

// ---- Virtual I/O data ------------------------------------------------------------------------

// The digital ports of a virtual I/O device, stored by camera and I/O device records under a key
// prefix (joined without a separator).
struct TVirtualIOData {
  int32_t DigitalPortCount = 0;
  int8_t DigitalPortState = 0;

  // Integer Prefix+"DigitalPortCount", Integer Prefix+"DigitalPortState" (sign-extended).
  void SaveParams(TCommParams& Params, const std::string& Prefix) const;
  // Count 0 and state 1 when absent; the state keeps the low 8 bits.
  void ReadParams(TCommParams& Params, const std::string& Prefix);
};

}  // namespace roamlens
