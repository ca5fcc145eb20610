/*
 * Wraps an LPR processing client as a device driver. The constructor turns the configuration
 * record into engine data and a configured client, re-raises the client's plate and single-frame
 * events as the driver's own, and hands client and engine data to the base as one pair. Later
 * requests become closures passed to PostToClient, and a single-frame request copies the frame's
 * bytes first so that its closure owns them.
 */
#include "ULPRDriversTelvaris.h"

#include <vector>

namespace roamlens {

const char* const KMsgErrorCreatingConfigurationData = "Error creating configuration data";

// Each call returns the address of the same function-local static record, built on first use, with
// TLPRDriver's record as its parent.
TDeviceDriverClass TLPRDriverTelvaris1::ClassRef() {
  static const TDeviceDriverClassInfo info{ClassName,
                                           TLPRDriver::ClassRef(),
                                           []() -> std::unique_ptr<TDeviceDriver> { return nullptr; },
                                           &TLPRDriverTelvaris1::SupportsCoordinates,
                                           &TLPRDriverTelvaris1::GetExtraConnectionPorts,
                                           &TLPRDriverTelvaris1::GetExtraParameters};
  return &info;
}

namespace {
// The base needs a connection record at construction, and this driver passes one reset through
// Clear.
TLPRConnectionData ClearedConnectionData() {
  TLPRConnectionData data;
  data.Clear();
  return data;
}
}  // namespace

TLPRDriverTelvaris1::TLPRDriverTelvaris1(const TLPRConfigurationData& AConfigurationData, TSharedTimerEngine* Engine)
    : TProcessingClientDriver(ClearedConnectionData()) {
  const TLPRConfigurationServerData& server = AConfigurationData.ServerData;
  std::unique_ptr<TLPRConfigurationEngineData> engineData = TLPRConfigurationEngineData::Create(server.Engine);
  if (!engineData) throw Exception(KMsgErrorCreatingConfigurationData);
  // Deserialize resets to the engine's defaults before reading, so sections missing from
  // EngineData keep those defaults.
  engineData->Deserialize(AConfigurationData.EngineData);
  auto client = std::make_unique<TLPRClient>(AConfigurationData.Name, server.Engine, *engineData, Engine);
  client->SetNetwork(server.Network);
  client->SSL = server.UseSSL;
  client->SetAPIKey(server.APIKey);
  // OnLPRLicensePlateData is tested each time an event arrives, so a handler set or cleared after
  // construction takes effect. The client pointer and the string are dropped, and the driver
  // becomes the sender.
  client->OnLicensePlateData = FromClient([this](TLPRClient*, const std::string&, const TLPRLicensePlateData& Data) {
    if (OnLPRLicensePlateData) OnLPRLicensePlateData(this, Data);
  });
  client->OnProcessSingleFrameResponse =
      FromClient([this](TLPRClient*, const std::string&, const TTUID& RequestID, TLPRSessionError ErrorCode,
                        const TLPRLicensePlateDataList* PlateList) {
        if (OnLPRProcessSingleFrameResponse) OnLPRProcessSingleFrameResponse(this, RequestID, ErrorCode, PlateList);
      });
  // The client refers to the engine data: both go together.
  AttachClient(std::move(client), std::shared_ptr<TLPRConfigurationEngineData>(std::move(engineData)));
}

void TLPRDriverTelvaris1::LPRRecognizeLicensePlate() {
  PostToClient([](TLPRClient& Client) { Client.LPRRecognizeLicensePlate(); });
}

// Action is captured by value, so the closure does not depend on this call's arguments after the
// call returns.
void TLPRDriverTelvaris1::LPRExternalSensorControl(TLPRExternalSensorAction Action) {
  PostToClient([Action](TLPRClient& Client) { Client.LPRExternalSensorControl(Action); });
}

// The frame header is captured by value and its bytes are copied into a vector the closure owns,
// since the closure can run after this call returns.
void TLPRDriverTelvaris1::LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame) {
  std::vector<uint8_t> copy;
  // Null Data, or a Len of 0 or less, leaves the copy empty, and the client then gets Data nullptr
  // with Len 0. A Len of 1024 gives a 1024-byte copy and a Len of 1024 again.
  if (VideoFrame.Data != nullptr && VideoFrame.Len > 0) {
    const auto* bytes = static_cast<const uint8_t*>(VideoFrame.Data);
    copy.assign(bytes, bytes + VideoFrame.Len);
  }
  PostToClient([RequestID, VideoFrame, copy = std::move(copy)](TLPRClient& Client) {
    TVideoFrame frame = VideoFrame;
    // Data and Len are taken from the closure's own copy when it runs, so the client reads bytes
    // that live as long as the closure does.
    frame.Data = copy.empty() ? nullptr : copy.data();
    frame.Len = static_cast<int32_t>(copy.size());
    Client.LPRProcessSingleFrame(RequestID, frame);
  });
}

}  // namespace roamlens
