#pragma once
// The device-driver base of licence-plate recognition: what a camera's LPR configuration talks to,
// whatever performs the recognition. It keeps the connection record, the sockets it made, and a
// status (idle, connection, data, error) with the tick that its timeout counts from. The module
// also holds the threaded factories that build drivers on worker threads: one family for the
// built-in driver, made from an LPR configuration, and one for edge drivers, made from a connection
// record and chosen from the media device and edge server catalogues.
//
// Driver classes are referenced as device-driver classes (the media device catalogue) and as LPR
// driver classes (the edge server catalogue). ROAMLENS_LPR_DRIVER_CLASS(Class, Parent) declares
// both for a class with a constructor from a TLPRConnectionData and ties them together, so that a
// device-driver class found in the media catalogue can be created from a connection record.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "UCommunicationLibrary.h"
#include "UDeviceDriver.h"
#include "ULPRData.h"
#include "ULPREdgeServersData.h"
#include "ULPRLibrary.h"
#include "ULPRTypes.h"
#include "UObjectFactory.h"
#include "UProcessingDriver.h"
#include "UTUID.h"
#include "UTypes.h"
#include "UTypesProtocolo.h"
#include "UWSocket.h"

namespace roamlens {

class THTTPProtocol;

// Status types and the data timeout: those of the processing drivers.
namespace LPRDriverStatus = ProcessingDriverStatus;
inline constexpr uint32_t LPRDriverDataTimeout = ProcessingDriverDataTimeout;

// The LPR texts of the driver status.
extern const TProcessingDriverTexts LPRDriverTexts;

// Ties a device-driver class to its LPR driver class (done once by ROAMLENS_LPR_DRIVER_CLASS).
void RegisterLPRDriverClass(TDeviceDriverClass DeviceClass, TLPRDriverClass LPRClass);
// The LPR driver class behind a device-driver class, or nullptr.
TLPRDriverClass LPRDriverClassOf(TDeviceDriverClass DeviceClass);

#define ROAMLENS_LPR_DRIVER_CLASS(Class, ParentClass)                                                          \
  ROAMLENS_PROCESSING_DRIVER_CLASS(Class, ParentClass, ::roamlens::TLPRDriverClassInfo, LPRClassRef,            \
                                   ::roamlens::TLPRDriver, ::roamlens::TLPRConnectionData,                      \
                                   ::roamlens::RegisterLPRDriverClass)

class TLPRDriver : public TProcessingDriver {
  ROAMLENS_LPR_DRIVER_CLASS(TLPRDriver, TDeviceDriver)

public:
  using TNotifyEvent = std::function<void(TLPRDriver* Sender)>;
  using TLicensePlateDataEvent = std::function<void(TLPRDriver* Sender, const TLPRLicensePlateData& Data)>;
  using TProcessSingleFrameResponseEvent =
      std::function<void(TLPRDriver* Sender, const TTUID& RequestID, TLPRSessionError ErrorCode,
                         const TLPRLicensePlateDataList* PlateList)>;

  // Copies the record.
  explicit TLPRDriver(const TLPRConnectionData& AConnectionData);

  const TLPRConnectionData ConnectionData;

  // The host part of the connection's address.
  void GetHost(std::string& Host) const override;
  // A socket to the connection's port (see TProcessingDriver::CreateSocket).
  TTCPSocket* CreateSocket() override;
  // A new HTTP client for the connection; ConnectionMode 0 "Close", 1 "Keep-Alive".
  virtual std::unique_ptr<THTTPProtocol> CreateHTTPClient(uint8_t ConnectionMode);

  virtual void InputVideoFrame(const TVideoFrame& VideoFrame);
  virtual void LPRRecognizeLicensePlate();
  virtual void LPRExternalSensorControl(TLPRExternalSensorAction Action);
  virtual void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame);
  virtual TLPRServerStatus GetOperationStatus();
  virtual int32_t GetLostFramesCount();
  static TLPRFeatures GetLPRFeatures() { return {}; }

  // After every status change, outside the driver's lock.
  TNotifyEvent OnStatusChanged;
  TLicensePlateDataEvent OnLPRLicensePlateData;
  TProcessSingleFrameResponseEvent OnLPRProcessSingleFrameResponse;

protected:
  void DoStatusChanged() override;
};

// The status text: the message itself for the idle status, else the translated pattern of the
// status type with its "%s" replaced by the message.
std::string LPRDriverStatusText(uint8_t StatusType, const std::string& Message);

// An edge driver for the connection (lpEdge: the media device catalogue's LPR driver class of the
// model and firmware; lpEdgeServer: the edge server catalogue's driver class of the model and
// version); nullptr for any other processing type, an unknown model or a class that makes no LPR
// driver.
std::unique_ptr<TLPRDriver> CreateEdgeLPRDriver(const TLPRConnectionData& ConnectionData);

// ---- Factories ----------------------------------------------------------------------------------

extern const char* const TelvarisLPRDriverThreadedFactoryName;  // "Telvaris LPR Driver Threaded Factory"
extern const char* const EdgeLPRDriverThreadedFactoryName;      // "Edge LPR Driver Threaded Factory"

// Thread counts of both factory families, read at library start; at least 1, at most the cap.
inline constexpr int32_t LPRDriverThreadsDefault = FactoryThreadsDefault;
inline constexpr int32_t LPRDriverThreadsMax = FactoryThreadsMax;
extern std::atomic<int32_t> TelvarisLPRDriverThreads;
extern std::atomic<int32_t> EdgeLPRDriverThreads;
int32_t ClampLPRDriverThreads(int32_t Value);

class TTelvarisLPRDriverThreadedFactory : public TObjectThreadedFactory<TLPRDriver, TLPRConfigurationData> {
public:
  using TObjectThreadedFactory::TObjectThreadedFactory;
  ~TTelvarisLPRDriverThreadedFactory() override { Stop(); }
  // A TLPRDriverTelvaris1 for the configuration.
  std::unique_ptr<TLPRDriver> CreateObject(const TLPRConfigurationData& Data) override;
};

class TTelvarisLPRDriverMultiThreadedFactory
    : public TObjectMultiThreadedFactory<TLPRDriver, TLPRConfigurationData> {
public:
  using TObjectMultiThreadedFactory::TObjectMultiThreadedFactory;
};

class TTelvarisLPRDriverMultiThreadedLazyFactory
    : public TSingletonLazyFactory<TTelvarisLPRDriverMultiThreadedFactory, TTelvarisLPRDriverMultiThreadedLazyFactory> {
public:
  // TelvarisLPRDriverThreads factories, in creation order.
  static std::unique_ptr<TTelvarisLPRDriverMultiThreadedFactory> CreateObj();
};

class TEdgeLPRDriverThreadedFactory : public TObjectThreadedFactory<TLPRDriver, TLPRConnectionData> {
public:
  using TObjectThreadedFactory::TObjectThreadedFactory;
  ~TEdgeLPRDriverThreadedFactory() override { Stop(); }
  // CreateEdgeLPRDriver for the connection.
  std::unique_ptr<TLPRDriver> CreateObject(const TLPRConnectionData& Data) override;
};

class TEdgeLPRDriverMultiThreadedFactory : public TObjectMultiThreadedFactory<TLPRDriver, TLPRConnectionData> {
public:
  using TObjectMultiThreadedFactory::TObjectMultiThreadedFactory;
};

class TEdgeLPRDriverMultiThreadedLazyFactory
    : public TSingletonLazyFactory<TEdgeLPRDriverMultiThreadedFactory, TEdgeLPRDriverMultiThreadedLazyFactory> {
public:
  // EdgeLPRDriverThreads factories, in creation order.
  static std::unique_ptr<TEdgeLPRDriverMultiThreadedFactory> CreateObj();
};

// Start-up: the thread counts from "Software\Telvaris\Drivers\LPR" ("TelvarisLPRDriverThreads",
// "EdgeLPRDriverThreads", the current values as defaults). Shutdown: both lazy factories released.
void LoadLPRDriverSettings();
void ReleaseLPRDriverFactories();
void RegisterLPRDriverStartup();

}  // namespace roamlens
