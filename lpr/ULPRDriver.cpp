#include "ULPRDriver.h"

#include <algorithm>
#include <unordered_map>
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

struct TLPRDriverClassRegistry {
  std::mutex Lock;
  std::unordered_map<TDeviceDriverClass, TLPRDriverClass> Classes;
};

TLPRDriverClassRegistry& ClassRegistry() {
  static TLPRDriverClassRegistry registry;
  return registry;
}

}  // namespace

void RegisterLPRDriverClass(TDeviceDriverClass DeviceClass, TLPRDriverClass LPRClass) {
  if (DeviceClass == nullptr || LPRClass == nullptr) return;
  TLPRDriverClassRegistry& registry = ClassRegistry();
  std::lock_guard guard(registry.Lock);
  registry.Classes[DeviceClass] = LPRClass;
}

TLPRDriverClass LPRDriverClassOf(TDeviceDriverClass DeviceClass) {
  TLPRDriverClassRegistry& registry = ClassRegistry();
  std::lock_guard guard(registry.Lock);
  const auto found = registry.Classes.find(DeviceClass);
  return found == registry.Classes.end() ? nullptr : found->second;
}

// ---- TLPRDriver ---------------------------------------------------------------------------------

std::string LPRDriverStatusText(uint8_t StatusType, const std::string& Message) {
  const char* id = nullptr;
  switch (StatusType) {
    case LPRDriverStatus::Connection: id = "IDS_209001"; break;
    case LPRDriverStatus::Data: id = "IDS_209002"; break;
    case LPRDriverStatus::Error: id = "IDS_209003"; break;
    default: return Message;
  }
  // Text substitution, never a format: a message may carry '%' of its own.
  std::string text = GetTranslatedText(id);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, Message);
  return text;
}

TLPRDriver::TLPRDriver(const TLPRConnectionData& AConnectionData) : ConnectionData(AConnectionData) {}

TLPRDriver::~TLPRDriver() {
  while (FSockets.Count() > 0) {
    std::unique_ptr<TTCPSocket> socket(FSockets.GetItem(FSockets.Count() - 1));
    FSockets.Delete(FSockets.Count() - 1);
  }
}

void TLPRDriver::GetHost(std::string& Host) const { Host = GetURLHost(ConnectionData.Address); }

std::string TLPRDriver::Host() const {
  std::string host;
  GetHost(host);
  return host;
}

TTCPSocket* TLPRDriver::CreateSocket() {
  auto socket = std::make_unique<TTCPSocket>(nullptr);
  socket->Addr = Host();
  socket->Port = std::to_string(ConnectionData.Port);
  socket->SetSslEnable(ConnectionData.UseSSL);
  socket->OnError = [](TBaseSocket*) {};
  socket->OnBgException = [](TBaseSocket*, const std::exception&, bool& CanClose) { CanClose = false; };
  FSockets.Add(socket.get());
  return socket.release();  // held by the socket list until ReleaseSocket or the driver's end
}

void TLPRDriver::ReleaseSocket(TTCPSocket* Socket) {
  const int32_t index = FSockets.IndexOf(Socket);
  if (index < 0) return;
  FSockets.Delete(index);
  std::unique_ptr<TTCPSocket> released(Socket);
}

std::unique_ptr<THTTPProtocol> TLPRDriver::CreateHTTPClient(uint8_t ConnectionMode) {
  auto client = std::make_unique<THTTPProtocol>(THTTPSocketType::hsNormal);
  client->SetHost(Host());
  client->SetPort(ConnectionData.Port);
  client->SetUsername(ConnectionData.User);
  client->SetPassword(ConnectionData.Password);
  client->SetUseSSL(ConnectionData.UseSSL);
  client->ConnectionMode = ConnectionMode;
  return client;
}

void TLPRDriver::RestartTimeout() {
  std::lock_guard guard(FLock);
  FStatusTick = GetTickCount();
}

void TLPRDriver::Start() {
  std::lock_guard guard(FLock);
  FStarted = true;
}

void TLPRDriver::Stop() {
  bool changed;
  {
    std::lock_guard guard(FLock);
    FStarted = false;
    changed = SetStatusLocked(LPRDriverStatus::Idle, "");
  }
  if (changed) DoStatusChanged();
}

void TLPRDriver::InputVideoFrame(const TVideoFrame&) {}
void TLPRDriver::LPRRecognizeLicensePlate() {}
void TLPRDriver::LPRExternalSensorControl(TLPRExternalSensorAction) {}
void TLPRDriver::LPRProcessSingleFrame(const TTUID&, const TVideoFrame&) {}

TLPRServerStatus TLPRDriver::GetOperationStatus() {
  TLPRServerStatus status;
  status.SetDefaults();
  status.Address = Host();
  return status;
}

int32_t TLPRDriver::GetLostFramesCount() { return 0; }

bool TLPRDriver::TimedOut() {
  std::lock_guard guard(FLock);
  return FStatusType != LPRDriverStatus::Data || GetTickCount() - FStatusTick >= LPRDriverDataTimeout;
}

uint32_t TLPRDriver::TimedOutTime() {
  std::lock_guard guard(FLock);
  if (!TimedOut()) return 0;
  const uint32_t elapsed = GetTickCount() - FStatusTick;
  switch (FStatusType) {
    case LPRDriverStatus::Connection:
    case LPRDriverStatus::Error: return elapsed;
    case LPRDriverStatus::Data: return elapsed - LPRDriverDataTimeout;
    default: return 0;
  }
}

bool TLPRDriver::SetStatusLocked(uint8_t AStatusType, const std::string& Message) {
  if (AStatusType == LPRDriverStatus::Connection || AStatusType == LPRDriverStatus::Data ||
      (AStatusType == LPRDriverStatus::Error && FStatusType != LPRDriverStatus::Error))
    FStatusTick = GetTickCount();
  // An error stays until a connection or data status replaces it.
  if (AStatusType == LPRDriverStatus::Idle && FStatusType == LPRDriverStatus::Error) return false;
  FStatusType = AStatusType;
  FStatusMessage = Message;
  FStatusText = LPRDriverStatusText(AStatusType, Message);
  return true;
}

void TLPRDriver::DoStatusChanged() {
  if (OnStatusChanged) OnStatusChanged(this);
}

void TLPRDriver::SetStatus(uint8_t AStatusType, const std::string& Message) {
  bool changed;
  {
    std::lock_guard guard(FLock);
    changed = SetStatusLocked(AStatusType, Message);
  }
  if (changed) DoStatusChanged();
}

void TLPRDriver::SetStatusProcessing() { SetStatus(LPRDriverStatus::Data, GetTranslatedText("IDS_209016")); }
void TLPRDriver::SetStatusSearchingServer() {
  SetStatus(LPRDriverStatus::Connection, GetTranslatedText("IDS_209015"));
}
void TLPRDriver::ClearStatus() { SetStatus(LPRDriverStatus::Idle, ""); }

bool TLPRDriver::Started() const {
  std::lock_guard guard(FLock);
  return FStarted;
}
uint8_t TLPRDriver::StatusType() const {
  std::lock_guard guard(FLock);
  return FStatusType;
}
std::string TLPRDriver::StatusMessage() const {
  std::lock_guard guard(FLock);
  return FStatusMessage;
}
std::string TLPRDriver::StatusText() const {
  std::lock_guard guard(FLock);
  return FStatusText;
}
uint32_t TLPRDriver::StatusTick() const {
  std::lock_guard guard(FLock);
  return FStatusTick;
}

// ---- Edge drivers -------------------------------------------------------------------------------

std::unique_ptr<TLPRDriver> CreateEdgeLPRDriver(const TLPRConnectionData& ConnectionData) {
  TLPRDriverClass driverClass = nullptr;
  if (ConnectionData.ProcessingType == static_cast<int32_t>(TLPRProcessingType::lpEdge)) {
    TMediaDeviceModel* model = nullptr;
    TFirmwareInfo* firmware = nullptr;
    if (LocateMediaDeviceModelFirmware(ConnectionData.Model, ConnectionData.Firmware, model, firmware) &&
        firmware->LPRDriverClass != nullptr && firmware->LPRDriverClass->InheritsFrom(TLPRDriver::ClassRef()))
      driverClass = LPRDriverClassOf(firmware->LPRDriverClass);
  } else if (ConnectionData.ProcessingType == static_cast<int32_t>(TLPRProcessingType::lpEdgeServer)) {
    TLPREdgeServerModel* model = nullptr;
    TLPREdgeServerVersionInfo* version = nullptr;
    if (LocateLPREdgeServerModelVersion(ConnectionData.Model, ConnectionData.Firmware, model, version))
      driverClass = version->DriverClass;
  }
  if (driverClass == nullptr || driverClass->Create == nullptr) return nullptr;
  return driverClass->Create(ConnectionData);
}

// ---- Factories ----------------------------------------------------------------------------------

const char* const TelvarisLPRDriverThreadedFactoryName = "Telvaris LPR Driver Threaded Factory";
const char* const EdgeLPRDriverThreadedFactoryName = "Edge LPR Driver Threaded Factory";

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
  return BuildMultiThreadedFactory<TTelvarisLPRDriverMultiThreadedFactory, TTelvarisLPRDriverThreadedFactory>(
      TelvarisLPRDriverThreads.load(), TelvarisLPRDriverThreadedFactoryName);
}

std::unique_ptr<TEdgeLPRDriverMultiThreadedFactory> TEdgeLPRDriverMultiThreadedLazyFactory::CreateObj() {
  return BuildMultiThreadedFactory<TEdgeLPRDriverMultiThreadedFactory, TEdgeLPRDriverThreadedFactory>(
      EdgeLPRDriverThreads.load(), EdgeLPRDriverThreadedFactoryName);
}

void LoadLPRDriverSettings() {
  TelvarisLPRDriverThreads = ClampLPRDriverThreads(
      ReadRegistryInteger(LPRLoginSeparatorKey, "TelvarisLPRDriverThreads", TelvarisLPRDriverThreads.load()));
  EdgeLPRDriverThreads = ClampLPRDriverThreads(
      ReadRegistryInteger(LPRLoginSeparatorKey, "EdgeLPRDriverThreads", EdgeLPRDriverThreads.load()));
}

void ReleaseLPRDriverFactories() {
  TTelvarisLPRDriverMultiThreadedLazyFactory::ReleaseObj();
  TEdgeLPRDriverMultiThreadedLazyFactory::ReleaseObj();
}

void RegisterLPRDriverStartup() {
  AddLibraryInitialization(&LoadLPRDriverSettings);
  AddLibraryFinalization(&ReleaseLPRDriverFactories);
}

}  // namespace roamlens
