#include "UTAnalyticsNetworkClient.h"

#include "UProcessingSessionReplies.h"

namespace roamlens {

const char* const AnalyticsServiceName = "Telvaris Analytics Distributed Processing Service";

std::string TCustomAnalyticsNetworkClient::LoginAuth(const std::string& Separator, const std::string& NOnce,
                                                     const std::string& CNOnce) const {
  return AnalyticsLoginAuth(Separator, NOnce, CNOnce);
}

void TCustomAnalyticsNetworkClient::FillCommandTable(TProcessingCommandTable<TCustomAnalyticsNetworkClient>& Table) {
  using Self = TCustomAnalyticsNetworkClient;
  Table.On<TCommCommandAnalyticsCreateSessionResponse>(
      [](Self& Client, const TCommCommandAnalyticsCreateSessionResponse& C) {
        Client.DoCreateSessionResponse(C.Name, C.ResponseCode, ReplySessionError(C, TAnalyticsSessionError::seError));
      });
  Table.On<TCommCommandAnalyticsDeleteSessionResponse>(
      [](Self& Client, const TCommCommandAnalyticsDeleteSessionResponse& C) {
        Client.DoDeleteSessionResponse(C.Name, C.OK);
      });
  Table.On<TCommCommandAnalyticsClearSessionsResponse>(
      [](Self& Client, const TCommCommandAnalyticsClearSessionsResponse& C) { Client.DoClearSessionsResponse(C.OK); });
  Table.On<TCommCommandAnalyticsSessionReady>(
      [](Self& Client, const TCommCommandAnalyticsSessionReady& C) { Client.DoSessionReady(C.Name); });
  Table.On<TCommCommandAnalyticsSessionStartTimeout>(
      [](Self& Client, const TCommCommandAnalyticsSessionStartTimeout& C) { Client.DoSessionStartTimeout(C.Name); });
  Table.On<TCommCommandAnalyticsSessionInputDataResponse>(
      [](Self& Client, const TCommCommandAnalyticsSessionInputDataResponse& C) {
        Client.DoSessionInputDataResponse(C.Name, C.ResponseCode, ReplySessionError(C, TAnalyticsSessionError::seError));
      });
  Table.On<TCommCommandAnalyticsObjectsList>(
      [](Self& Client, const TCommCommandAnalyticsObjectsList& C) { Client.DoObjectsList(C.Name, C.List); });
  Table.On<TCommCommandAnalyticsCounterList>(
      [](Self& Client, const TCommCommandAnalyticsCounterList& C) { Client.DoCounterList(C.Name, C.List); });
  Table.On<TCommCommandAnalyticsZoneList>(
      [](Self& Client, const TCommCommandAnalyticsZoneList& C) { Client.DoZoneList(C.Name, C.List); });
  Table.On<TCommCommandAnalyticsEvent>([](Self& Client, const TCommCommandAnalyticsEvent& C) {
    // An event whose type has no class arrives without an event object: there is nothing to report.
    if (C.Event) Client.DoEvent(C.Name, *C.Event);
  });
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
