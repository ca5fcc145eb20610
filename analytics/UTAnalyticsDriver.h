#pragma once
// The device-driver base of video analytics: what a camera's analytics configuration talks to,
// whatever performs the analysis. It keeps the connection record, the sockets it made and the
// processing drivers' status, and passes the results of the analysed video on (objects lists
// through the property resolver when asked to). The module also holds the threaded factories that
// build drivers on worker threads: one family for the built-in driver, made from an analytics
// configuration, and one for edge drivers, made from a connection record and chosen from the media
// device and edge analytics server catalogues.
//
// Driver classes are referenced as device-driver classes (the media device catalogue) and as
// analytics driver classes (the edge server catalogue). ROAMLENS_ANALYTICS_DRIVER_CLASS(Class,
// Parent) declares both for a class with a constructor from a TAnalyticsConnectionData and ties
// them together, so that a device-driver class found in the media catalogue can be created from a
// connection record.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UAnalyticsEdgeServersData.h"
#include "UAnalyticsLibrary.h"
#include "UAnalyticsTypes.h"
#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UObjectFactory.h"
#include "UProcessingDriver.h"
#include "USimpleLists.h"
#include "UTAnalyticsClientsManager.h"
#include "UTAnalyticsDriverConfiguration.h"
#include "UTypesProtocolo.h"

namespace roamlens {

// The analytics texts of the driver status.
extern const TProcessingDriverTexts AnalyticsDriverTexts;

// Ties a device-driver class to its analytics driver class (done once by
// ROAMLENS_ANALYTICS_DRIVER_CLASS).
void RegisterAnalyticsDriverClass(TDeviceDriverClass DeviceClass, TAnalyticsDriverClass AnalyticsClass);
// The analytics driver class behind a device-driver class, or nullptr.
TAnalyticsDriverClass AnalyticsDriverClassOf(TDeviceDriverClass DeviceClass);

#define ROAMLENS_ANALYTICS_DRIVER_CLASS(Class, ParentClass)                                                  \
  ROAMLENS_PROCESSING_DRIVER_CLASS(Class, ParentClass, ::roamlens::TAnalyticsDriverClassInfo, AnalyticsClassRef, \
                                   ::roamlens::TAnalyticsDriver, ::roamlens::TAnalyticsConnectionData,        \
                                   ::roamlens::RegisterAnalyticsDriverClass)

struct TAnalyticsEventData {
  int32_t ID = 0;
  TDateTime StartTime;
};

// Sorted by ID ascending; equal IDs compare equal.
class TAnalyticsEventDataList : public TSimpleDataList<TAnalyticsEventData> {
public:
  TAnalyticsEventDataList() : TSimpleDataList({TSimpleDataListOption::loSorted}) {}

protected:
  int Compare(const TAnalyticsEventData& Left, const TAnalyticsEventData& Right) const override {
    return Left.ID < Right.ID ? -1 : (Left.ID > Right.ID ? 1 : 0);
  }
};

class TAnalyticsDriver : public TProcessingDriver {
  ROAMLENS_ANALYTICS_DRIVER_CLASS(TAnalyticsDriver, TDeviceDriver)

public:
  using TNotifyEvent = std::function<void(TAnalyticsDriver* Sender)>;
  template <class TResult>
  using TResultEvent = std::function<void(TAnalyticsDriver* Sender, const TResult& Result)>;

  // Copies the record.
  explicit TAnalyticsDriver(const TAnalyticsConnectionData& AConnectionData);

  const TAnalyticsConnectionData ConnectionData;

  // The host part of the connection's address.
  void GetHost(std::string& Host) const override;
  // A socket to the connection's port (see TProcessingDriver::CreateSocket).
  TTCPSocket* CreateSocket() override;

  virtual void InputVideoFrame(const TVideoFrame& VideoFrame);
  virtual void SetCounterValue(int32_t ID, int32_t Value);
  virtual TAnalyticsServerStatus GetOperationStatus();
  virtual int32_t GetLostFramesCount();
  // The driver's configuration class; none for the base.
  static TAnalyticsDriverConfigurationClass DriverConfigurationClass() { return nullptr; }

  // Pass every objects list through PropertyResolver before it is reported; set on the driver's thread.
  bool ResolveObjectProperties = false;
  TAnalyticsEventDataList EventDataList;
  TAnalyticsObjectPropertyResolver PropertyResolver;

  // After every status change, outside the driver's lock.
  TNotifyEvent OnStatusChanged;
  // Results of the analysed video; they live only for the call.
  TResultEvent<TAnalyticsEvent> OnAnalyticsEvent;
  TResultEvent<TAnalyticsObjectsList> OnAnalyticsObjectsList;
  TResultEvent<TAnalyticsCounterList> OnAnalyticsCounterList;
  TResultEvent<TAnalyticsZoneList> OnAnalyticsZoneList;

protected:
  void DoStatusChanged() override;
  // Result forwarding: an objects list goes through PropertyResolver first (a resolved copy is
  // reported) when ResolveObjectProperties is set; the others are reported as received.
  void ForwardObjectsList(const TAnalyticsObjectsList& List);
  void ForwardCounterList(const TAnalyticsCounterList& List);
  void ForwardZoneList(const TAnalyticsZoneList& List);
  void ForwardEvent(const TAnalyticsEvent& Event);
};

// The creation data of the built-in driver: the configuration and the engine's configuration,
// which must be a TAnalyticsEngineConfigurationData (the driver's client keeps a copy of it).
struct TAnalyticsDriverTelvarisData {
  TAnalyticsConfigurationData Data;
  std::shared_ptr<const TSerializableObject> EngineData;
};

// An edge driver for the connection (apEdge: the media device catalogue's analytics driver class
// of the model and firmware; apEdgeServer: the edge server catalogue's driver class of the model
// and version); nullptr for any other processing type, an unknown model or a class that makes no
// analytics driver.
std::unique_ptr<TAnalyticsDriver> CreateEdgeAnalyticsDriver(const TAnalyticsConnectionData& ConnectionData);

// ---- Factories ----------------------------------------------------------------------------------

extern const char* const TelvarisAnalyticsDriverThreadedFactoryName;  // "Telvaris Analytics Driver Threaded Factory"
extern const char* const EdgeAnalyticsDriverThreadedFactoryName;      // "Edge Analytics Driver Threaded Factory"

// Thread counts of both factory families, read at library start; at least 1, at most the cap.
extern std::atomic<int32_t> TelvarisAnalyticsDriverThreads;
extern std::atomic<int32_t> EdgeAnalyticsDriverThreads;

class TTelvarisAnalyticsDriverThreadedFactory
    : public TObjectThreadedFactory<TAnalyticsDriver, TAnalyticsDriverTelvarisData> {
public:
  using TObjectThreadedFactory::TObjectThreadedFactory;
  ~TTelvarisAnalyticsDriverThreadedFactory() override { Stop(); }
  // A TAnalyticsDriverTelvaris1 for the configuration.
  std::unique_ptr<TAnalyticsDriver> CreateObject(const TAnalyticsDriverTelvarisData& Data) override;
};

class TTelvarisAnalyticsDriverMultiThreadedFactory
    : public TObjectMultiThreadedFactory<TAnalyticsDriver, TAnalyticsDriverTelvarisData> {
public:
  using TObjectMultiThreadedFactory::TObjectMultiThreadedFactory;
};

class TTelvarisAnalyticsDriverMultiThreadedLazyFactory
    : public TSingletonLazyFactory<TTelvarisAnalyticsDriverMultiThreadedFactory,
                                   TTelvarisAnalyticsDriverMultiThreadedLazyFactory> {
public:
  // TelvarisAnalyticsDriverThreads factories, in creation order.
  static std::unique_ptr<TTelvarisAnalyticsDriverMultiThreadedFactory> CreateObj();
};

class TEdgeAnalyticsDriverThreadedFactory : public TObjectThreadedFactory<TAnalyticsDriver, TAnalyticsConnectionData> {
public:
  using TObjectThreadedFactory::TObjectThreadedFactory;
  ~TEdgeAnalyticsDriverThreadedFactory() override { Stop(); }
  // CreateEdgeAnalyticsDriver for the connection.
  std::unique_ptr<TAnalyticsDriver> CreateObject(const TAnalyticsConnectionData& Data) override;
};

class TEdgeAnalyticsDriverMultiThreadedFactory
    : public TObjectMultiThreadedFactory<TAnalyticsDriver, TAnalyticsConnectionData> {
public:
  using TObjectMultiThreadedFactory::TObjectMultiThreadedFactory;
};

class TEdgeAnalyticsDriverMultiThreadedLazyFactory
    : public TSingletonLazyFactory<TEdgeAnalyticsDriverMultiThreadedFactory,
                                   TEdgeAnalyticsDriverMultiThreadedLazyFactory> {
public:
  // EdgeAnalyticsDriverThreads factories, in creation order.
  static std::unique_ptr<TEdgeAnalyticsDriverMultiThreadedFactory> CreateObj();
};

// Start-up: the thread counts from "Software\Telvaris\Drivers\Analytics"
// ("TelvarisAnalyticsDriverThreads", "EdgeAnalyticsDriverThreads", the current values as defaults).
// Shutdown: both lazy factories released.
void LoadAnalyticsDriverSettings();
void ReleaseAnalyticsDriverFactories();
void RegisterAnalyticsDriverStartup();

}  // namespace roamlens
