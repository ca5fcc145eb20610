#include "UTAnalyticsNetworkClient.h"

namespace roamlens {

std::string TCustomAnalyticsNetworkClient::LoginAuth(const std::string& Separator, const std::string& NOnce,
                                                     const std::string& CNOnce) const {
  return AnalyticsLoginAuth(Separator, NOnce, CNOnce);
}

bool TCustomAnalyticsNetworkClient::HandleCommCommand(TCommCommand& Command) {
  if (HandleLoginCommand(Command)) return true;
  if (auto* created = dynamic_cast<TCommCommandAnalyticsCreateSessionResponse*>(&Command)) {
    DoCreateSessionResponse(created->Name, created->ResponseCode, created->SessionErrorCode);
  } else if (auto* deleted = dynamic_cast<TCommCommandAnalyticsDeleteSessionResponse*>(&Command)) {
    DoDeleteSessionResponse(deleted->Name, deleted->OK);
  } else if (auto* cleared = dynamic_cast<TCommCommandAnalyticsClearSessionsResponse*>(&Command)) {
    DoClearSessionsResponse(cleared->OK);
  } else if (auto* ready = dynamic_cast<TCommCommandAnalyticsSessionReady*>(&Command)) {
    DoSessionReady(ready->Name);
  } else if (auto* late = dynamic_cast<TCommCommandAnalyticsSessionStartTimeout*>(&Command)) {
    DoSessionStartTimeout(late->Name);
  } else if (auto* input = dynamic_cast<TCommCommandAnalyticsSessionInputDataResponse*>(&Command)) {
    DoSessionInputDataResponse(input->Name, input->ResponseCode, input->SessionErrorCode);
  } else if (auto* objects = dynamic_cast<TCommCommandAnalyticsObjectsList*>(&Command)) {
    DoObjectsList(objects->Name, objects->List);
  } else if (auto* counters = dynamic_cast<TCommCommandAnalyticsCounterList*>(&Command)) {
    DoCounterList(counters->Name, counters->List);
  } else if (auto* zones = dynamic_cast<TCommCommandAnalyticsZoneList*>(&Command)) {
    DoZoneList(zones->Name, zones->List);
  } else if (auto* event = dynamic_cast<TCommCommandAnalyticsEvent*>(&Command)) {
    // An event whose type has no class arrives without an event object: there is nothing to report.
    if (event->Event) DoEvent(event->Name, *event->Event);
  } else {
    return false;
  }
  return true;
}

void TCustomAnalyticsNetworkClient::CreateAnalyticsSession(TAnalyticsEngineType, const std::string& Name,
                                                           const TAnalyticsEngineConfigurationData& Data) {
  TCommCommandAnalyticsCreateSession command(Name, Data);
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::DeleteAnalyticsSession(const std::string& Name) {
  TCommCommandAnalyticsDeleteSession command(Name);
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::ClearAnalyticsSessions() {
  SendCommCommand(TCommCommandAnalyticsClearSessions::ClassRef());
}

void TCustomAnalyticsNetworkClient::AnalyticsSessionInputVideoFrame(const std::string& Name,
                                                                    const TVideoFrame& VideoFrame) {
  TCommCommandAnalyticsSessionInputData command(Name, VideoFrame.Timestamp, VideoFrame.FrameType,
                                                CopyFrameBytes(VideoFrame.Data, VideoFrame.Len));
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::AnalyticsSessionSetCounter(const std::string& Name, int32_t ID, uint32_t Value) {
  TCommCommandAnalyticsSessionSetCounter command(Name, ID, Value);
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::DoCreateSessionResponse(const std::string& Name,
                                                            TAnalyticsCreateSessionResponseCode ResponseCode,
                                                            TAnalyticsSessionError SessionErrorCode) {
  if (OnCreateSessionResponse) OnCreateSessionResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomAnalyticsNetworkClient::DoDeleteSessionResponse(const std::string& Name, bool OK) {
  if (OnDeleteSessionResponse) OnDeleteSessionResponse(this, Name, OK);
}
void TCustomAnalyticsNetworkClient::DoClearSessionsResponse(bool OK) {
  if (OnClearSessionsResponse) OnClearSessionsResponse(this, OK);
}
void TCustomAnalyticsNetworkClient::DoSessionReady(const std::string& Name) {
  if (OnSessionReady) OnSessionReady(this, Name);
}
void TCustomAnalyticsNetworkClient::DoSessionStartTimeout(const std::string& Name) {
  if (OnSessionStartTimeout) OnSessionStartTimeout(this, Name);
}
void TCustomAnalyticsNetworkClient::DoSessionInputDataResponse(const std::string& Name,
                                                               TAnalyticsSessionInputDataResponseCode ResponseCode,
                                                               TAnalyticsSessionError SessionErrorCode) {
  if (OnSessionInputDataResponse) OnSessionInputDataResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomAnalyticsNetworkClient::DoObjectsList(const std::string& Name, const TAnalyticsObjectsList& List) {
  if (OnObjectsList) OnObjectsList(this, Name, List);
}
void TCustomAnalyticsNetworkClient::DoCounterList(const std::string& Name, const TAnalyticsCounterList& List) {
  if (OnCounterList) OnCounterList(this, Name, List);
}
void TCustomAnalyticsNetworkClient::DoZoneList(const std::string& Name, const TAnalyticsZoneList& List) {
  if (OnZoneList) OnZoneList(this, Name, List);
}
void TCustomAnalyticsNetworkClient::DoEvent(const std::string& Name, const TAnalyticsEvent& Event) {
  if (OnEvent) OnEvent(this, Name, Event);
}

}  // namespace roamlens
