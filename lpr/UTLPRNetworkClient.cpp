#include "UTLPRNetworkClient.h"

namespace roamlens {

std::string TCustomLPRNetworkClient::LoginAuth(const std::string& Separator, const std::string& NOnce,
                                               const std::string& CNOnce) const {
  return LPRLoginAuth(APIKey, Separator, NOnce, CNOnce);
}

bool TCustomLPRNetworkClient::HandleCommCommand(TCommCommand& Command) {
  if (HandleLoginCommand(Command)) return true;
  if (auto* created = dynamic_cast<TCommCommandLPRCreateSessionResponse*>(&Command)) {
    DoCreateSessionResponse(created->Name, created->ResponseCode, created->SessionErrorCode);
  } else if (auto* deleted = dynamic_cast<TCommCommandLPRDeleteSessionResponse*>(&Command)) {
    DoDeleteSessionResponse(deleted->Name, deleted->OK);
  } else if (auto* cleared = dynamic_cast<TCommCommandLPRClearSessionsResponse*>(&Command)) {
    DoClearSessionsResponse(cleared->OK);
  } else if (auto* ready = dynamic_cast<TCommCommandLPRSessionReady*>(&Command)) {
    DoSessionReady(ready->Name);
  } else if (auto* input = dynamic_cast<TCommCommandLPRSessionInputDataResponse*>(&Command)) {
    DoSessionInputDataResponse(input->Name, input->ResponseCode, input->SessionErrorCode);
  } else if (auto* plate = dynamic_cast<TCommCommandLPRLicensePlateData*>(&Command)) {
    // A frame whose record did not load carries no plate to report.
    if (plate->Data) DoLicensePlateData(plate->Name, *plate->Data);
  } else if (auto* single = dynamic_cast<TCommCommandLPRProcessSingleFrameResponse*>(&Command)) {
    DoProcessSingleFrameResponse(single->Name, single->RequestID, single->ErrorCode, single->PlateList.get());
  } else {
    return false;
  }
  return true;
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
