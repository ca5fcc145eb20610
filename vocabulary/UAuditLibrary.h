#pragma once
// The audit trail: one audited action (who, from where, what, on which object, with which
// details), lists of them, and the commands that insert an entry and run a simple or filtered
// audit search whose results arrive in batches per server. The service registers these commands
// and handles none of them.

#include <string>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "USerializableLists.h"

namespace roamlens {

ROAMLENS_ENUM(TAuditEvent, aeNone, aeAdded, aeConnected, aeDisconnected, aeBlocked, aeUnblocked, aeReset, aeModified,
              aeDeleted, aeCreated, aeActivated, aeDeactivated, aeStarted, aeGrantedRight, aeDeniedRight, aeViewed,
              aeLogin, aeError, aeStartControl, aeLogout, aeEnded)
ROAMLENS_ENUM(TAuditCategory, acNone, acUserAction, acServerConnection)
ROAMLENS_ENUM(TAuditEventType, etNone, etInfo, etWarning, etError)
// The spellings aoWebServerCofiguration and aoAchiving are the names that travel.
ROAMLENS_ENUM(TAuditObjectType, aoNone, aoServerConfiguration, aoDirectory, aoAlertContact, aoAlertGroup, aoUser,
              aoCamera, aoLogServerConfiguration, aoWebServerCofiguration, aoIPFilter, aoScreenStyle,
              aoEventLogConfiguration, aoView, aoDiskLimit, aoAdvancedSearch, aoMediaPlayback, aoAchiving,
              aoIODevice, aoUserGroup, aoIP, aoNetworkUnit, aoMap, aoPlaybackView, aoMediaProfile,
              aoAlarmOutputAction, aoScheduledEvent, aoLPRList, aoGlobalEvent, aoAnalyticsConfiguration,
              aoLPRConfiguration, aoServer, aoPublicView, aoCameraPrivacyMode, aoAudioOutputDeviceGroup,
              aoRTSPInterface, aoRTSPInterfaceConfiguration, aoCameraPTZ, aoLPREvent, aoLPRPlate,
              aoMediaPlaybackExportation, aoBookmark, aoFailoverServerMonitor, aoLPRPlateCategoryGroup, aoWebPage,
              aoEdgeRecordingSettings, aoAnalyticsConfigurationsOptions, aoLPRConfigurationsOptions,
              aoReportAuthenticationSettings, aoUsersOptions, aoCameraGroup, aoOperationalMap, aoAudioClip,
              aoRecordingLock, aoLPRZone, aoLPRZoneGroup, aoRecordings, aoOperationalMapCustomObject)

// One audit entry.
struct TAuditData {
  TDateTime DateTime;
  std::string User;
  std::string IP;
  TAuditEvent Event = TAuditEvent::aeNone;
  TAuditObjectType ObjectType = TAuditObjectType::aoNone;
  std::string ObjectName;
  // Details, such as the field-by-field change text of an edited record.
  std::string Complement;
  TAuditEventType EventType = TAuditEventType::etNone;
  TAuditCategory Category = TAuditCategory::acNone;

  ROAMLENS_FIELDS(DateTime, User, IP, Event, ObjectType, ObjectName, Complement, EventType, Category)
};

// Entries in insertion order.
class TAuditList : public TSerializableSimpleDataList<TAuditData> {};

// A simple search: period, category and keyword (Exact: the keyword must match exactly).
struct TAuditSearchData {
  TDateTime InitialDateTime;
  TDateTime FinalDateTime;
  TAuditCategory Category = TAuditCategory::acNone;
  std::string Keyword;
  bool Exact = false;

  ROAMLENS_FIELDS(InitialDateTime, FinalDateTime, Category, Keyword, Exact)
};

// A filtered query; each criterion is carried unchanged.
struct TAuditQueryFilter {
  TBytes DateTime;
  TBytes EventType;
  TBytes Category;
  TBytes Event;
  TBytes ObjectType;
  TBytes Keyword;

  ROAMLENS_FIELDS(DateTime, EventType, Category, Event, ObjectType, Keyword)
};

// The filter choices a server offers, carried unchanged.
struct TAuditQueryAvailableFilter {
  TBytes Event;
  TBytes ObjectType;

  ROAMLENS_FIELDS(Event, ObjectType)
};

class TCommCommandAuditInsert : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditInsert, TCommCommand, Event, ObjectType, ObjectName, Details, Category)
  TAuditEvent Event = TAuditEvent::aeNone;
  TAuditObjectType ObjectType = TAuditObjectType::aoNone;
  std::string ObjectName;
  std::string Details;
  // A severity, not a category: "Category" travels as a name such as "etInfo".
  TAuditEventType Category = TAuditEventType::etNone;
};

class TCommCommandAuditStartSearch : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditStartSearch, TCommCommand, SearchData)
  TAuditSearchData SearchData;
};

class TCommCommandAuditQueryStartSearch : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditQueryStartSearch, TCommCommand, Filter)
  TAuditQueryFilter Filter;
};

class TCommCommandAuditQueryGetAvailableFilters : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditQueryGetAvailableFilters, TCommCommand)
};

class TCommCommandAuditQueryAvailableFilters : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditQueryAvailableFilters, TCommCommand, Data)
  TAuditQueryAvailableFilter Data;
};

class TCommCommandAuditSearchComplete : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditSearchComplete, TCommCommand)
};

// String "ServerID", Bytes "List": the block of RecordList, compressed. A missing "List" gives an
// empty list; the list's own result is the result.
class TCommCommandAuditSearchData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandAuditSearchData)
  std::string ServerID;
  TAuditList RecordList;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandAuditSearchStop : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditSearchStop, TCommCommand)
};

class TCommCommandAuditSearchFetchNext : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditSearchFetchNext, TCommCommand)
};

class TCommCommandAuditSearchError : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandAuditSearchError, TCommCommand, ServerID)
  std::string ServerID;
};

// The module's command classes, in registration order.
using TAuditCommands = TCommandList<
    TCommCommandAuditInsert,
    TCommCommandAuditStartSearch,
    TCommCommandAuditQueryStartSearch,
    TCommCommandAuditQueryGetAvailableFilters,
    TCommCommandAuditQueryAvailableFilters,
    TCommCommandAuditSearchComplete,
    TCommCommandAuditSearchData,
    TCommCommandAuditSearchStop,
    TCommCommandAuditSearchFetchNext,
    TCommCommandAuditSearchError>;

// Registers the ten command classes above, in that order.
void RegisterAuditCommands();
// Puts RegisterAuditCommands on the command registration list.
void RegisterAuditLibraryStartup();

}  // namespace roamlens
