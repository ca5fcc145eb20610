/*
 * The analytics side of the processing client is implemented here. Each session request becomes
 * one analytics command sent to the server. Each command the server pushes is routed through the
 * command table to a Do method, which raises the matching event when one is assigned. Login
 * authentication is handed to the analytics login helper.
 */
#include "UTAnalyticsNetworkClient.h"

namespace roamlens {

const char* const AnalyticsServiceName = "Telvaris Analytics Distributed Processing Service";

std::string TCustomAnalyticsNetworkClient::LoginAuth(const std::string& Separator, const std::string& NOnce,
                                                     const std::string& CNOnce) const {
  // The separator and both nonces go unchanged to AnalyticsLoginAuth, and its result is the login
  // answer.
  return AnalyticsLoginAuth(Separator, NOnce, CNOnce);
}

void TCustomAnalyticsNetworkClient::FillCommandTable(TProcessingCommandTable<TCustomAnalyticsNetworkClient>& Table) {
  using Self = TCustomAnalyticsNetworkClient;
  // Session replies are registered first, then the analytics pushed commands. Each handler unpacks
  // the command's session name and payload and calls the client's Do method.
  FillSessionReplies(Table);
  Table.On<TCommCommandAnalyticsSessionStartTimeout>(
      [](Self& Client, const TCommCommandAnalyticsSessionStartTimeout& C) { Client.DoSessionStartTimeout(C.Name); });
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
  // Clearing needs no arguments, so the command is sent by its class reference rather than as a
  // built object.
  SendCommCommand(TCommCommandAnalyticsClearSessions::ClassRef());
}

void TCustomAnalyticsNetworkClient::AnalyticsSessionInputVideoFrame(const std::string& Name,
                                                                    const TVideoFrame& VideoFrame) {
  // The timestamp, the frame type and the Len bytes at Data are packed into one input command for
  // the named session.
  TCommCommandAnalyticsSessionInputData command(Name, VideoFrame.Timestamp, VideoFrame.FrameType,
                                                CopyFrameBytes(VideoFrame.Data, VideoFrame.Len));
  SendCommCommand(command);
}

void TCustomAnalyticsNetworkClient::AnalyticsSessionSetCounter(const std::string& Name, int32_t ID, uint32_t Value) {
  TCommCommandAnalyticsSessionSetCounter command(Name, ID, Value);
  SendCommCommand(command);
}

// Each Do method is a virtual hook that subclasses may override. The base calls the assigned event
// and does nothing when none is set.
void TCustomAnalyticsNetworkClient::DoSessionStartTimeout(const std::string& Name) {
  if (OnSessionStartTimeout) OnSessionStartTimeout(this, Name);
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
