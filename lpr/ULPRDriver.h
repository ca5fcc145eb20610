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
#include "UTUID.h"
#include "UTypes.h"
#include "UTypesProtocolo.h"
#include "UWSocket.h"

namespace roamlens {

class THTTPProtocol;

// Status types.
namespace LPRDriverStatus {
constexpr uint8_t Idle = 0;
constexpr uint8_t Connection = 1;
constexpr uint8_t Data = 2;
constexpr uint8_t Error = 3;
}  // namespace LPRDriverStatus

// A data status older than this counts as timed out.
inline constexpr uint32_t LPRDriverDataTimeout = 15000;

// Ties a device-driver class to its LPR driver class (done once by ROAMLENS_LPR_DRIVER_CLASS).
void RegisterLPRDriverClass(TDeviceDriverClass DeviceClass, TLPRDriverClass LPRClass);
// The LPR driver class behind a device-driver class, or nullptr.
TLPRDriverClass LPRDriverClassOf(TDeviceDriverClass DeviceClass);

#define ROAMLENS_LPR_DRIVER_CLASS(Class, ParentClass)                                                  \
public:                                                                                                \
  static constexpr std::string_view ClassName = #Class;                                                \
  static ::roamlens::TLPRDriverClass LPRClassRef() {                                                   \
    static const ::roamlens::TLPRDriverClassInfo info{                                                 \
        ClassName, [](const ::roamlens::TLPRConnectionData& Data) -> std::unique_ptr<::roamlens::TLPRDriver> { \
          return std::make_unique<Class>(Data);                                                        \
        }};                                                                                            \
    return &info;                                                                                      \
  }                                                                                                    \
  static ::roamlens::TDeviceDriverClass ClassRef() {                                                   \
    static const ::roamlens::TDeviceDriverClassInfo info{                                              \
        ClassName,                                                                                     \
        ParentClass::ClassRef(),                                                                       \
        []() -> std::unique_ptr<::roamlens::TDeviceDriver> {                                           \
          return std::make_unique<Class>(::roamlens::TLPRConnectionData{});                            \
        },                                                                                             \
        &Class::SupportsCoordinates,                                                                   \
        &Class::GetExtraConnectionPorts,                                                               \
        &Class::GetExtraParameters};                                                                   \
    static const bool registered = (::roamlens::RegisterLPRDriverClass(&info, LPRClassRef()), true);   \
    static_cast<void>(registered);                                                                     \
    return &info;                                                                                      \
  }                                                                                                    \
  ::roamlens::TDeviceDriverClass ClassType() const override { return ClassRef(); }

class TLPRDriver : public TDeviceDriver {
  ROAMLENS_LPR_DRIVER_CLASS(TLPRDriver, TDeviceDriver)

public:
  using TNotifyEvent = std::function<void(TLPRDriver* Sender)>;
  using TLicensePlateDataEvent = std::function<void(TLPRDriver* Sender, const TLPRLicensePlateData& Data)>;
  using TProcessSingleFrameResponseEvent =
      std::function<void(TLPRDriver* Sender, const TTUID& RequestID, TLPRSessionError ErrorCode,
                         const TLPRLicensePlateDataList* PlateList)>;

  // Copies the record.
  explicit TLPRDriver(const TLPRConnectionData& AConnectionData);
  // Frees every socket it made.
  ~TLPRDriver() override;

  const TLPRConnectionData ConnectionData;

  // The host part of the connection's address.
  virtual void GetHost(std::string& Host) const;
  std::string Host() const;
  // A new socket without pool to the connection's host and port (TLS as the connection says); its
  // errors are ignored and a background failure leaves it open. The driver keeps it until
  // ReleaseSocket or its end. Create, use and release it on the driver's thread.
  virtual TTCPSocket* CreateSocket();
  // Frees a socket this driver made; any other pointer is left alone.
  virtual void ReleaseSocket(TTCPSocket* Socket);
  // A new HTTP client for the connection; ConnectionMode 0 "Close", 1 "Keep-Alive".
  virtual std::unique_ptr<THTTPProtocol> CreateHTTPClient(uint8_t ConnectionMode);
  virtual void RestartTimeout();

  virtual void Start();
  virtual void Stop();
  virtual void InputVideoFrame(const TVideoFrame& VideoFrame);
  virtual void LPRRecognizeLicensePlate();
  virtual void LPRExternalSensorControl(TLPRExternalSensorAction Action);
  virtual void LPRProcessSingleFrame(const TTUID& RequestID, const TVideoFrame& VideoFrame);
  virtual TLPRServerStatus GetOperationStatus();
  virtual int32_t GetLostFramesCount();
  // Not receiving data, or the last data status is LPRDriverDataTimeout ms old.
  virtual bool TimedOut();
  // How long it has been timed out: 0 when it is not; for connection and error statuses the time
  // since the status tick, for a data status the time beyond LPRDriverDataTimeout.
  virtual uint32_t TimedOutTime();
  static TLPRFeatures GetLPRFeatures() { return {}; }

  // The status, from any thread.
  void SetStatus(uint8_t StatusType, const std::string& Message);
  void SetStatusProcessing();
  void SetStatusSearchingServer();
  void ClearStatus();

  bool Started() const;
  uint8_t StatusType() const;
  std::string StatusMessage() const;
  std::string StatusText() const;
  uint32_t StatusTick() const;
  int32_t SocketCount() const { return FSockets.Count(); }

  // After every status change, outside the driver's lock.
  TNotifyEvent OnStatusChanged;
  TLicensePlateDataEvent OnLPRLicensePlateData;
  TProcessSingleFrameResponseEvent OnLPRProcessSingleFrameResponse;

protected:
  // The lock of the started flag, the status and whatever state derived drivers keep beside them.
  std::recursive_mutex& DriverLock() const { return FLock; }
  // With the lock held: the status change; true when OnStatusChanged is due (fire it with
  // DoStatusChanged once the lock is released).
  bool SetStatusLocked(uint8_t AStatusType, const std::string& Message);
  void SetStartedLocked(bool Value) { FStarted = Value; }
  void DoStatusChanged();

private:
  mutable std::recursive_mutex FLock;
  TTCPSocketList FSockets;
  bool FStarted = false;
  uint8_t FStatusType = LPRDriverStatus::Idle;
  std::string FStatusMessage;
  std::string FStatusText;
  uint32_t FStatusTick = 0;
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
