/*
 * Encodes the analytics commands whose parameters are more than plain fields. Session creation and
 * events each carry an object whose class depends on the payload. They save a name, an integer
 * ordinal that picks the class, and that object's serialized bytes. Loading reads the ordinal,
 * builds a fresh object through a factory and hands it the bytes. The result-list commands send
 * their list compressed. The reply loads also record whether their codes or "OK" could be read.
 * Registration adds every command class to the command registry so that received frames can be
 * decoded.
 */
#include "UAnalyticsNetworkCommands.h"

#include "UCommandParamNames.h"
#include "UEnumParams.h"
#include "ULPRNetworkCommands.h"
#include "UProcessingSessionReplies.h"
#include "UTConfig.h"
#include "USerializableLists.h"

namespace roamlens {

const char* const SInvalidEngineType = "Invalid engine type";

namespace {
const char* const SNameParam = "Name";
const char* const SEngineTypeParam = "EngineType";
}  // namespace

std::string ReadAnalyticsLoginSeparator() {
  return ReadRegistryString(AnalyticsLoginSeparatorKey, AnalyticsLoginSeparatorValue, "");
}

std::string AnalyticsLoginAuth(std::string_view Separator, std::string_view NOnce, std::string_view CNOnce) {
  // The LPR digest with no API key in front is exactly this one.
  return LPRLoginAuth("", Separator, NOnce, CNOnce);
}

bool TCommCommandAnalyticsLoginResponse::LoadParams(TCommParams& Params) {
  const bool result = TCommCommandStringOK::LoadParams(Params);
  // Set whatever the base load returned, so a reply whose string "OK" failed to load can still
  // report whether it gave one.
  OKGiven = ReadableOKGiven(Params);
  return result;
}

bool TCommCommandAnalyticsCreateSessionResponse::LoadParams(TCommParams& Params) {
  // The creation and input-data replies share this loader, which also fills CodesValid.
  return LoadSessionReplyCodes(*this, Params);
}

bool TCommCommandAnalyticsSessionInputDataResponse::LoadParams(TCommParams& Params) {
  return LoadSessionReplyCodes(*this, Params);
}

TCommCommandAnalyticsCreateSession::TCommCommandAnalyticsCreateSession(std::string AName,
                                                                       const TAnalyticsEngineConfigurationData& AData)
    : Name(std::move(AName)), Data(CreateEngineConfigurationData(AData.EngineType())) {
  // A null factory result means the engine type has no configuration class.
  if (!Data) throw EInvalidEngineType(SInvalidEngineType);
  Data->Assign(AData);
}

bool TCommCommandAnalyticsCreateSession::SaveParams(TCommParams& Params) const {
  // A command made by the registry and never loaded has no configuration, so there is nothing to
  // save.
  if (!Data) return false;
  return Guarded([&] {
    Params.CreateStringParam(SNameParam, Name);
    CreateEnumOrdinalParam(Params, SEngineTypeParam, Data->EngineType());
    Params.CreateBytesParam(SDataParam, Data->Serialize());
    return true;
  });
}

bool TCommCommandAnalyticsCreateSession::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    Name = Params.ReadStringParam(SNameParam);
    const int32_t engineType = Params.ReadIntegerParam(SEngineTypeParam);
    // Data is replaced before the check, so an unknown engine type leaves the command with no
    // configuration rather than the previous one.
    Data = CreateEngineConfigurationData(engineType);
    if (!Data) return false;
    // The whole load succeeds only when the configuration accepts the bytes.
    return Data->Deserialize(Params.ReadBytesParam(SDataParam, true));
  });
}

template <class TList>
bool TCommCommandAnalyticsListOf<TList>::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    Params.CreateStringParam(SNameParam, Name);
    return SaveCompressedList(Params, SListParam, List);
  });
}

template <class TList>
bool TCommCommandAnalyticsListOf<TList>::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // Here "Name" is optional, unlike for session creation and events.
    Name = Params.ReadStringParam(SNameParam, true);
    return LoadCompressedList(Params, SListParam, List);
  });
}

// The template bodies live in this file, so the three list commands' bases must be instantiated
// here.
template class TCommCommandAnalyticsListOf<TAnalyticsObjectsList>;
template class TCommCommandAnalyticsListOf<TAnalyticsCounterList>;
template class TCommCommandAnalyticsListOf<TAnalyticsZoneList>;

bool TCommCommandAnalyticsEvent::SaveParams(TCommParams& Params) const {
  if (!Event) return false;
  return Guarded([&] {
    Params.CreateStringParam(SNameParam, Name);
    CreateEnumOrdinalParam(Params, SAnalyticsEventTypeParam, Event->EventType());
    Params.CreateBytesParam(SDataParam, Event->Serialize());
    return true;
  });
}

bool TCommCommandAnalyticsEvent::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    Name = Params.ReadStringParam(SNameParam);
    const int32_t eventType = Params.ReadIntegerParam(SAnalyticsEventTypeParam);
    // The old event is dropped first, so any failure below leaves the command with no event.
    Event.reset();
    // An ordinal from outside is checked before it becomes a type: the factory then refuses aeNone.
    TAnalyticsEventType type{};
    if (!EnumFromOrdinal(eventType, type)) return false;
    Event = CreateAnalyticsEvent(type);
    if (!Event) return false;
    return Event->Deserialize(Params.ReadBytesParam(SDataParam, true));
  });
}

void RegisterAnalyticsNetworkCommands() { TAnalyticsNetworkCommands::Register(); }

// Registration is deferred: the procedure only runs when the registration list is processed.
void RegisterAnalyticsNetworkCommandsStartup() { AddCommandRegistrationProc(RegisterAnalyticsNetworkCommands); }

}  // namespace roamlens
