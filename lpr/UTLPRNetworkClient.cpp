/*
 * Supplies the LPR-specific half of a processing server connection. It computes the login answer
 * from APIKey and builds the command table that turns plate and single-frame replies into calls of
 * the virtual Do methods. It also has one request method per LPR command, each building that
 * command and sending it at once. Subclasses override the Do methods to see replies before the
 * events fire.
 */
#include "UTLPRNetworkClient.h"

namespace roamlens {

std::string TCustomLPRNetworkClient::LoginAuth(const std::string& Separator, const std::string& NOnce,
                                               const std::string& CNOnce) const {
  // The key is combined with the server's NOnce, this side's CNOnce and the separator read for
  // this connection attempt.
  return LPRLoginAuth(APIKey, Separator, NOnce, CNOnce);
}

void TCustomLPRNetworkClient::FillCommandTable(TProcessingCommandTable<TCustomLPRNetworkClient>& Table) {
  using Self = TCustomLPRNetworkClient;
  // Session replies are registered before the LPR-specific ones, giving the table the shared
  // creation, deletion and input handling.
  FillSessionReplies(Table);
  Table.On<TCommCommandLPRLicensePlateData>([](Self& Client, const TCommCommandLPRLicensePlateData& C) {
    // A frame whose record did not load carries no plate to report.
    if (C.Data) Client.DoLicensePlateData(C.Name, *C.Data);
  });
  Table.On<TCommCommandLPRProcessSingleFrameResponse>(
      [](Self& Client, const TCommCommandLPRProcessSingleFrameResponse& C) {
        // The plate list is only borrowed from the command: it may be null and lives only for the
        // handler call, so receivers copy what they keep.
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
  // The request ID travels with the frame so that the response can be matched to its caller.
  TCommCommandLPRSessionProcessSingleFrame command(Name, RequestID, VideoFrame.Timestamp.Value(),
                                                   VideoFrame.FrameType, CopyFrameBytes(VideoFrame.Data, VideoFrame.Len));
  SendCommCommand(command);
}

void TCustomLPRNetworkClient::DoLicensePlateData(const std::string& Name, const TLPRLicensePlateData& Data) {
  // Raised for every plate of any session on this connection; choosing which ones count is left to
  // the receiver.
  if (OnLicensePlateData) OnLicensePlateData(this, Name, Data);
}
void TCustomLPRNetworkClient::DoProcessSingleFrameResponse(const std::string& Name, const TTUID& RequestID,
                                                           TLPRSessionError ErrorCode,
                                                           const TLPRLicensePlateDataList* PlateList) {
  if (OnProcessSingleFrameResponse) OnProcessSingleFrameResponse(this, Name, RequestID, ErrorCode, PlateList);
}

}  // namespace roamlens
