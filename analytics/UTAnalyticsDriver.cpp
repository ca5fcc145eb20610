/*
 * Keeps a map from device driver classes to analytics driver classes. Defines the base analytics
 * driver, which ignores input, reports only its host and forwards results to its events. Edge
 * drivers are created from the model and firmware or version named in the connection data. Two
 * lazily built multithreaded factories take their thread counts from the registry; the settings
 * are loaded at library initialization and the factories are released at finalization.
 */
#include "UTAnalyticsDriver.h"

#include "UAnalyticsDriversTelvaris.h"
#include "UAnalyticsNetworkCommands.h"
#include "ULibrary.h"
#include "UMediaDevicesData.h"
#include "UTConfig.h"
#include "UURLUtils.h"

namespace roamlens {

// ---- Class references ---------------------------------------------------------------------------

namespace {
// A function-local static is built on first use, so registration from other files' static
// initializers does not depend on initialization order.
TDriverClassMap<TAnalyticsDriverClass>& ClassMap() {
  static TDriverClassMap<TAnalyticsDriverClass> map;
  return map;
}
}  // namespace

void RegisterAnalyticsDriverClass(TDeviceDriverClass DeviceClass, TAnalyticsDriverClass AnalyticsClass) {
  ClassMap().Register(DeviceClass, AnalyticsClass);
}

TAnalyticsDriverClass AnalyticsDriverClassOf(TDeviceDriverClass DeviceClass) { return ClassMap().Of(DeviceClass); }

// ---- TAnalyticsDriver ---------------------------------------------------------------------------

const TProcessingDriverTexts AnalyticsDriverTexts{"IDS_39001", "IDS_39002", "IDS_39003", "IDS_39016", "IDS_39017"};

TAnalyticsDriver::TAnalyticsDriver(const TAnalyticsConnectionData& AConnectionData)
    : TProcessingDriver(AnalyticsDriverTexts), ConnectionData(AConnectionData) {}

// Only the host part of the configured address URL is used.
void TAnalyticsDriver::GetHost(std::string& Host) const { Host = GetURLHost(ConnectionData.Address); }

TTCPSocket* TAnalyticsDriver::CreateSocket() { return MakeSocket(ConnectionData.Port, ConnectionData.UseSSL); }

// The base driver ignores video frames and counter values.
void TAnalyticsDriver::InputVideoFrame(const TVideoFrame&) {}
void TAnalyticsDriver::SetCounterValue(int32_t, int32_t) {}

// The base status carries only the host address; all frame counters stay zero.
TAnalyticsServerStatus TAnalyticsDriver::GetOperationStatus() {
  TAnalyticsServerStatus status;
  status.SetDefaults();
  status.Address = Host();
  return status;
}

int32_t TAnalyticsDriver::GetLostFramesCount() { return 0; }

void TAnalyticsDriver::DoStatusChanged() {
  // A copy: the handler may free the driver, and with it the event.
  const TNotifyEvent handler = OnStatusChanged;
  if (handler) handler(this);
}

void TAnalyticsDriver::ForwardObjectsList(const TAnalyticsObjectsList& List) {
  // Without property resolution the received list is forwarded unchanged, with no copy.
  if (!ResolveObjectProperties) {
    if (OnAnalyticsObjectsList) OnAnalyticsObjectsList(this, List);
    return;
  }
  // The received list belongs to its command: the resolver works on a copy.
  TAnalyticsObjectsList resolved;
  // The copy keeps the frame dimensions, so object coordinates keep their reference size.
  resolved.Width = List.Width;
  resolved.Height = List.Height;
  // Each object is deep-copied into the new list, so the resolver changes only the copies and
  // never the received command's objects.
  for (int32_t i = 0; i < List.Count(); ++i) resolved.Add(std::make_unique<TAnalyticsObject>(*List.Item(i)));
  PropertyResolver.ResolveProperties(resolved);
  if (OnAnalyticsObjectsList) OnAnalyticsObjectsList(this, resolved);
}

void TAnalyticsDriver::ForwardCounterList(const TAnalyticsCounterList& List) {
  if (OnAnalyticsCounterList) OnAnalyticsCounterList(this, List);
}

void TAnalyticsDriver::ForwardZoneList(const TAnalyticsZoneList& List) {
  if (OnAnalyticsZoneList) OnAnalyticsZoneList(this, List);
}

void TAnalyticsDriver::ForwardEvent(const TAnalyticsEvent& Event) {
  if (OnAnalyticsEvent) OnAnalyticsEvent(this, Event);
}

// ---- Edge drivers -------------------------------------------------------------------------------

std::unique_ptr<TAnalyticsDriver> CreateEdgeAnalyticsDriver(const TAnalyticsConnectionData& ConnectionData) {
  TAnalyticsDriverClass driverClass = nullptr;
  // For edge processing the firmware's analytics driver class is accepted only if it inherits from
  // TAnalyticsDriver; the mapped analytics class is then looked up from it.
  if (ConnectionData.ProcessingType == static_cast<int32_t>(TAnalyticsProcessingType::apEdge)) {
    TMediaDeviceModel* model = nullptr;
    TFirmwareInfo* firmware = nullptr;
    if (LocateMediaDeviceModelFirmware(ConnectionData.Model, ConnectionData.Firmware, model, firmware) &&
        firmware->AnalyticsDriverClass != nullptr &&
        firmware->AnalyticsDriverClass->InheritsFrom(TAnalyticsDriver::ClassRef()))
      driverClass = AnalyticsDriverClassOf(firmware->AnalyticsDriverClass);
  } else if (ConnectionData.ProcessingType == static_cast<int32_t>(TAnalyticsProcessingType::apEdgeServer)) {
    TAnalyticsEdgeServerModel* model = nullptr;
    TAnalyticsEdgeServerVersionInfo* version = nullptr;
    // An analytics driver class makes TAnalyticsDriver descendants only.
    if (LocateAnalyticsEdgeServerModelVersion(ConnectionData.Model, ConnectionData.Firmware, model, version))
      driverClass = version->DriverClass;
  }
  // Any other processing type, a model or firmware that cannot be found, or a class without a
  // Create function gives nullptr.
  if (driverClass == nullptr || driverClass->Create == nullptr) return nullptr;
  return driverClass->Create(ConnectionData);
}

// ---- Factories ----------------------------------------------------------------------------------

const char* const TelvarisAnalyticsDriverThreadedFactoryName = "Telvaris Analytics Driver Threaded Factory";
const char* const EdgeAnalyticsDriverThreadedFactoryName = "Edge Analytics Driver Threaded Factory";

// These are atomic because settings loading writes them while the lazy factories may read them
// when they build.
std::atomic<int32_t> TelvarisAnalyticsDriverThreads{FactoryThreadsDefault};
std::atomic<int32_t> EdgeAnalyticsDriverThreads{FactoryThreadsDefault};

std::unique_ptr<TAnalyticsDriver> TTelvarisAnalyticsDriverThreadedFactory::CreateObject(
    const TAnalyticsDriverTelvarisData& Data) {
  return std::make_unique<TAnalyticsDriverTelvaris1>(Data);
}

std::unique_ptr<TAnalyticsDriver> TEdgeAnalyticsDriverThreadedFactory::CreateObject(
    const TAnalyticsConnectionData& Data) {
  return CreateEdgeAnalyticsDriver(Data);
}

std::unique_ptr<TTelvarisAnalyticsDriverMultiThreadedFactory> TTelvarisAnalyticsDriverMultiThreadedLazyFactory::CreateObj() {
  // The thread count in effect when the factory is first built is the one it uses.
  return BuildMultiThreadedFactory<TTelvarisAnalyticsDriverMultiThreadedFactory, TTelvarisAnalyticsDriverThreadedFactory>(
      TelvarisAnalyticsDriverThreads.load(), TelvarisAnalyticsDriverThreadedFactoryName);
}

std::unique_ptr<TEdgeAnalyticsDriverMultiThreadedFactory> TEdgeAnalyticsDriverMultiThreadedLazyFactory::CreateObj() {
  return BuildMultiThreadedFactory<TEdgeAnalyticsDriverMultiThreadedFactory, TEdgeAnalyticsDriverThreadedFactory>(
      EdgeAnalyticsDriverThreads.load(), EdgeAnalyticsDriverThreadedFactoryName);
}

void LoadAnalyticsDriverSettings() {
  // The current value is the registry default, so a missing entry keeps it; the value read is then
  // clamped.
  TelvarisAnalyticsDriverThreads = ClampFactoryThreads(ReadRegistryInteger(
      AnalyticsDriversKey, "TelvarisAnalyticsDriverThreads", TelvarisAnalyticsDriverThreads.load()));
  EdgeAnalyticsDriverThreads = ClampFactoryThreads(
      ReadRegistryInteger(AnalyticsDriversKey, "EdgeAnalyticsDriverThreads", EdgeAnalyticsDriverThreads.load()));
}

void ReleaseAnalyticsDriverFactories() {
  TTelvarisAnalyticsDriverMultiThreadedLazyFactory::ReleaseObj();
  TEdgeAnalyticsDriverMultiThreadedLazyFactory::ReleaseObj();
}

// Pairs the loading of the settings at library initialization with the release of both factories
// at finalization.
void RegisterAnalyticsDriverStartup() {
  AddLibraryInitialization(&LoadAnalyticsDriverSettings);
  AddLibraryFinalization(&ReleaseAnalyticsDriverFactories);
}

}  // namespace roamlens
