#include "UTLPRNetworkClient.h"

#include "UProcessingSessionReplies.h"

namespace roamlens {

std::string TCustomLPRNetworkClient::LoginAuth(const std::string& Separator, const std::string& NOnce,
                                               const std::string& CNOnce) const {
  return LPRLoginAuth(APIKey, Separator, NOnce, CNOnce);
}

void TCustomLPRNetworkClient::FillCommandTable(TProcessingCommandTable<TCustomLPRNetworkClient>& Table) {
  using Self = TCustomLPRNetworkClient;
  Table.On<TCommCommandLPRCreateSessionResponse>([](Self& Client, const TCommCommandLPRCreateSessionResponse& C) {
    Client.DoCreateSessionResponse(C.Name, C.ResponseCode, ReplySessionError(C, TLPRSessionError::lsError));
  });
  Table.On<TCommCommandLPRDeleteSessionResponse>([](Self& Client, const TCommCommandLPRDeleteSessionResponse& C) {
    Client.DoDeleteSessionResponse(C.Name, C.OK);
  });
  Table.On<TCommCommandLPRClearSessionsResponse>(
      [](Self& Client, const TCommCommandLPRClearSessionsResponse& C) { Client.DoClearSessionsResponse(C.OK); });
  Table.On<TCommCommandLPRSessionReady>(
      [](Self& Client, const TCommCommandLPRSessionReady& C) { Client.DoSessionReady(C.Name); });
  Table.On<TCommCommandLPRSessionInputDataResponse>(
      [](Self& Client, const TCommCommandLPRSessionInputDataResponse& C) {
        Client.DoSessionInputDataResponse(C.Name, C.ResponseCode, ReplySessionError(C, TLPRSessionError::lsError));
      });
  Table.On<TCommCommandLPRLicensePlateData>([](Self& Client, const TCommCommandLPRLicensePlateData& C) {
    // A frame whose record did not load carries no plate to report.
    if (C.Data) Client.DoLicensePlateData(C.Name, *C.Data);
  });
  Table.On<TCommCommandLPRProcessSingleFrameResponse>(
      [](Self& Client, const TCommCommandLPRProcessSingleFrameResponse& C) {
        Client.DoProcessSingleFrameResponse(C.Name, C.RequestID, C.ErrorCode, C.PlateList.get());
      });
}

void TCustomLPRNetworkClient::CreateLPRSession(const std::string& Name, TLPREngineType EngineType,
                                               const TLPRConfigurationEngineData& Data) {
  TCommCommandLPRCreateSession command(Name, EngineType, Data);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::DeleteLPRSession(const std::string& Name) {
  TCommCommandLPRDeleteSession command(Name);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::ClearLPRSessions() { SendCommCommand(TCommCommandLPRClearSessions::ClassRef()); }

void TCustomLPRNetworkClient::LPRSessionInputVideoFrame(const std::string& Name, const TVideoFrame& VideoFrame) {
  TCommCommandLPRSessionInputData command(Name, VideoFrame.Timestamp.Value(), VideoFrame.FrameType,
                                          CopyFrameBytes(VideoFrame.Data, VideoFrame.Len));
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::LPRSessionRecognizeLicensePlate(const std::string& Name) {
  TCommCommandLPRSessionRecognizeLicensePlate command(Name);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::LPRSessionExtenalSensorControl(const std::string& Name,
                                                             TLPRExternalSensorAction Action) {
  TCommCommandLPRSessionExternalSensorControl command(Name, Action);
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::LPRSessionProcessSingleFrame(const std::string& Name, const TTUID& RequestID,
                                                           const TVideoFrame& VideoFrame) {
  TCommCommandLPRSessionProcessSingleFrame command(Name, RequestID, VideoFrame.Timestamp.Value(),
                                                   VideoFrame.FrameType, CopyFrameBytes(VideoFrame.Data, VideoFrame.Len));
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::DoCreateSessionResponse(const std::string& Name,
                                                      TLPRCreateSessionResponseCode ResponseCode,
                                                      TLPRSessionError SessionErrorCode) {
  if (OnCreateSessionResponse) OnCreateSessionResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomLPRNetworkClient::DoDeleteSessionResponse(const std::string& Name, bool OK) {
  if (OnDeleteSessionResponse) OnDeleteSessionResponse(this, Name, OK);
}
void TCustomLPRNetworkClient::DoClearSessionsResponse(bool OK) {
  if (OnClearSessionsResponse) OnClearSessionsResponse(this, OK);
}
void TCustomLPRNetworkClient::DoSessionReady(const std::string& Name) {
  if (OnSessionReady) OnSessionReady(this, Name);
}
void TCustomLPRNetworkClient::DoSessionInputDataResponse(const std::string& Name,
                                                         TLPRSessionInputDataResponseCode ResponseCode,
                                                         TLPRSessionError SessionErrorCode) {
  if (OnSessionInputDataResponse) OnSessionInputDataResponse(this, Name, ResponseCode, SessionErrorCode);
}
void TCustomLPRNetworkClient::DoLicensePlateData(const std::string& Name, const TLPRLicensePlateData& Data) {
  if (OnLicensePlateData) OnLicensePlateData(this, Name, Data);
}
void TCustomLPRNetworkClient::DoProcessSingleFrameResponse(const std::string& Name, const TTUID& RequestID,
                                                           TLPRSessionError ErrorCode,
                                                           const TLPRLicensePlateDataList* PlateList) {
  if (OnProcessSingleFrameResponse) OnProcessSingleFrameResponse(this, Name, RequestID, ErrorCode, PlateList);
}

}  // namespace roamlens
