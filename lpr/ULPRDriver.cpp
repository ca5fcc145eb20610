/*
 * Implements the LPR driver base, an edge-driver chooser and the two threaded factory families. A
 * registry maps device-driver classes to LPR driver classes; CreateEdgeLPRDriver uses it to turn a
 * media-catalogue firmware entry into a driver, while edge-server versions supply their class
 * directly. The base driver builds sockets and HTTP clients from its copied connection record and
 * leaves the recognition hooks empty for subclasses. RegisterLPRDriverStartup hooks the
 * thread-count load into library initialization and the release of both lazy factories into
 * finalization.
 */
#include "ULPRDriver.h"

#include <algorithm>
#include <vector>

#include "UHTTPProtocolClient.h"
#include "ULPRDriversTelvaris.h"
#include "ULPRNetworkCommands.h"
#include "ULibrary.h"
#include "UMediaDevicesData.h"
#include "UTConfig.h"
#include "UTicks.h"
#include "UTraducao.h"
#include "UURLUtils.h"

namespace roamlens {

// ---- Class references ---------------------------------------------------------------------------

namespace {
// The map is a function-local static, so it exists whenever RegisterLPRDriverClass first runs,
// even during static initialization of other units.
TDriverClassMap<TLPRDriverClass>& ClassMap() {
  static TDriverClassMap<TLPRDriverClass> map;
  return map;
}
}  // namespace

void RegisterLPRDriverClass(TDeviceDriverClass DeviceClass, TLPRDriverClass LPRClass) {
  ClassMap().Register(DeviceClass, LPRClass);
}

TLPRDriverClass LPRDriverClassOf(TDeviceDriverClass DeviceClass) { return ClassMap().Of(DeviceClass); }

// ---- TLPRDriver ---------------------------------------------------------------------------------

const TProcessingDriverTexts LPRDriverTexts{"IDS_209001", "IDS_209002", "IDS_209003", "IDS_209015", "IDS_209016"};

std::string LPRDriverStatusText(uint8_t StatusType, const std::string& Message) {
  return ProcessingDriverStatusText(LPRDriverTexts, StatusType, Message);
}

TLPRDriver::TLPRDriver(const TLPRConnectionData& AConnectionData)
    : TProcessingDriver(LPRDriverTexts), ConnectionData(AConnectionData) {}

void TLPRDriver::GetHost(std::string& Host) const { Host = GetURLHost(ConnectionData.Address); }

TTCPSocket* TLPRDriver::CreateSocket() { return MakeSocket(ConnectionData.Port, ConnectionData.UseSSL); }

std::unique_ptr<THTTPProtocol> TLPRDriver::CreateHTTPClient(uint8_t ConnectionMode) {
  // Each call returns a new, unshared client, set up from the stored connection record and the
  // requested mode.
  auto client = std::make_unique<THTTPProtocol>(THTTPSocketType::hsNormal);
  client->SetHost(Host());
  client->SetPort(ConnectionData.Port);
  client->SetUsername(ConnectionData.User);
  client->SetPassword(ConnectionData.Password);
  client->SetUseSSL(ConnectionData.UseSSL);
  client->ConnectionMode = ConnectionMode;
  return client;
}

// These base hooks do nothing; subclasses that recognise plates override them.
void TLPRDriver::InputVideoFrame(const TVideoFrame&) {}
void TLPRDriver::LPRRecognizeLicensePlate() {}
void TLPRDriver::LPRExternalSensorControl(TLPRExternalSensorAction) {}
void TLPRDriver::LPRProcessSingleFrame(const TTUID&, const TVideoFrame&) {}

// The base driver reports only the defaults and its host address.
TLPRServerStatus TLPRDriver::GetOperationStatus() {
  TLPRServerStatus status;
  status.SetDefaults();
  status.Address = Host();
  return status;
}

int32_t TLPRDriver::GetLostFramesCount() { return 0; }

void TLPRDriver::DoStatusChanged() {
  // A copy: the handler may free the driver, and with it the event.
  const TNotifyEvent handler = OnStatusChanged;
  if (handler) handler(this);
}

// ---- Edge drivers -------------------------------------------------------------------------------

std::unique_ptr<TLPRDriver> CreateEdgeLPRDriver(const TLPRConnectionData& ConnectionData) {
  TLPRDriverClass driverClass = nullptr;
  // For lpEdge, the firmware's driver class must exist and inherit from TLPRDriver before it is
  // mapped through the registry.
  if (ConnectionData.ProcessingType == static_cast<int32_t>(TLPRProcessingType::lpEdge)) {
    TMediaDeviceModel* model = nullptr;
    TFirmwareInfo* firmware = nullptr;
    if (LocateMediaDeviceModelFirmware(ConnectionData.Model, ConnectionData.Firmware, model, firmware) &&
        firmware->LPRDriverClass != nullptr && firmware->LPRDriverClass->InheritsFrom(TLPRDriver::ClassRef()))
      driverClass = LPRDriverClassOf(firmware->LPRDriverClass);
  } else if (ConnectionData.ProcessingType == static_cast<int32_t>(TLPRProcessingType::lpEdgeServer)) {
    TLPREdgeServerModel* model = nullptr;
    TLPREdgeServerVersionInfo* version = nullptr;
    // For lpEdgeServer, the version entry supplies the LPR driver class directly, with no registry
    // lookup.
    if (LocateLPREdgeServerModelVersion(ConnectionData.Model, ConnectionData.Firmware, model, version))
      driverClass = version->DriverClass;
  }
  // A class without a Create function counts as no driver, as does an unknown model or any other
  // processing type.
  if (driverClass == nullptr || driverClass->Create == nullptr) return nullptr;
  return driverClass->Create(ConnectionData);
}

// ---- Factories ----------------------------------------------------------------------------------

const char* const TelvarisLPRDriverThreadedFactoryName = "Telvaris LPR Driver Threaded Factory";
const char* const EdgeLPRDriverThreadedFactoryName = "Edge LPR Driver Threaded Factory";

// These are atomic because the start-up load writes them while CreateObj may read them on another
// thread.
std::atomic<int32_t> TelvarisLPRDriverThreads{LPRDriverThreadsDefault};
std::atomic<int32_t> EdgeLPRDriverThreads{LPRDriverThreadsDefault};

int32_t ClampLPRDriverThreads(int32_t Value) { return ClampFactoryThreads(Value); }

std::unique_ptr<TLPRDriver> TTelvarisLPRDriverThreadedFactory::CreateObject(const TLPRConfigurationData& Data) {
  return std::make_unique<TLPRDriverTelvaris1>(Data);
}

std::unique_ptr<TLPRDriver> TEdgeLPRDriverThreadedFactory::CreateObject(const TLPRConnectionData& Data) {
  return CreateEdgeLPRDriver(Data);
}

std::unique_ptr<TTelvarisLPRDriverMultiThreadedFactory> TTelvarisLPRDriverMultiThreadedLazyFactory::CreateObj() {
  // The thread count is read at the moment CreateObj runs.
  return BuildMultiThreadedFactory<TTelvarisLPRDriverMultiThreadedFactory, TTelvarisLPRDriverThreadedFactory>(
      TelvarisLPRDriverThreads.load(), TelvarisLPRDriverThreadedFactoryName);
}

std::unique_ptr<TEdgeLPRDriverMultiThreadedFactory> TEdgeLPRDriverMultiThreadedLazyFactory::CreateObj() {
  return BuildMultiThreadedFactory<TEdgeLPRDriverMultiThreadedFactory, TEdgeLPRDriverThreadedFactory>(
      EdgeLPRDriverThreads.load(), EdgeLPRDriverThreadedFactoryName);
}

void LoadLPRDriverSettings() {
  // The current value is the default, so a missing registry value keeps it; the result is then
  // clamped.
  TelvarisLPRDriverThreads = ClampLPRDriverThreads(
      ReadRegistryInteger(LPRDriversKey, "TelvarisLPRDriverThreads", TelvarisLPRDriverThreads.load()));
  EdgeLPRDriverThreads = ClampLPRDriverThreads(
      ReadRegistryInteger(LPRDriversKey, "EdgeLPRDriverThreads", EdgeLPRDriverThreads.load()));
}

void ReleaseLPRDriverFactories() {
  TTelvarisLPRDriverMultiThreadedLazyFactory::ReleaseObj();
  TEdgeLPRDriverMultiThreadedLazyFactory::ReleaseObj();
}

void RegisterLPRDriverStartup() {
  // Settings load at library initialization, and both lazy factories are released at finalization.
  AddLibraryInitialization(&LoadLPRDriverSettings);
  AddLibraryFinalization(&ReleaseLPRDriverFactories);
}

}  // namespace roamlens
