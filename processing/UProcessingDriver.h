#pragma once
// What the device drivers of the LPR and analytics families share: the sockets a driver made, the
// started flag, and the status (idle, connection, data, error) with the tick its timeout counts
// from and the text users see, made from the family's own translated texts. Also the map that ties
// a device-driver class to the family's class record, the declaration of such a class, and the
// frame queue that carries frames from any thread to the driver's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "UDeviceDriver.h"
#include "UMediaBuffers.h"
#include "UWSocket.h"

namespace roamlens {

// Status types.
namespace ProcessingDriverStatus {
constexpr uint8_t Idle = 0;
constexpr uint8_t Connection = 1;
constexpr uint8_t Data = 2;
constexpr uint8_t Error = 3;
}  // namespace ProcessingDriverStatus

// A data status older than this counts as timed out.
inline constexpr uint32_t ProcessingDriverDataTimeout = 15000;

// The text ids of a family's statuses: the patterns of the connection, data and error statuses
// (each with one "%s") and the messages of the search for a server and of processing.
struct TProcessingDriverTexts {
  const char* Connection;
  const char* Data;
  const char* Error;
  const char* SearchingServer;
  const char* Processing;
};

// The status text: the message itself for the idle status, else the translated pattern of the
// status type with its "%s" replaced by the message (never used as a format).
std::string ProcessingDriverStatusText(const TProcessingDriverTexts& Texts, uint8_t StatusType,
                                       const std::string& Message);

// The base of both families' drivers. The status and the started flag are kept under the driver's
// lock and may be read and set from any thread; sockets belong to the driver's thread.
class TProcessingDriver : public TDeviceDriver {
public:
  // Texts must outlive the driver (a family's constant).
  explicit TProcessingDriver(const TProcessingDriverTexts& Texts) : FTexts(Texts) {}
  // Frees every socket it made.
  ~TProcessingDriver() override;

  // The host part of the connection's address.
  virtual void GetHost(std::string& Host) const = 0;
  std::string Host() const;
  // A new socket without pool to the connection's host and port (TLS as the connection says); its
  // errors are ignored and a background failure leaves it open. The driver keeps it until
  // ReleaseSocket or its end. Create, use and release it on the driver's thread.
  virtual TTCPSocket* CreateSocket() = 0;
  // Frees a socket this driver made; any other pointer is left alone.
  virtual void ReleaseSocket(TTCPSocket* Socket);
  virtual void RestartTimeout();

  virtual void Start();
  virtual void Stop();
  // Not receiving data, or the last data status is ProcessingDriverDataTimeout ms old.
  virtual bool TimedOut();
  // How long it has been timed out: 0 when it is not; for connection and error statuses the time
  // since the status tick, for a data status the time beyond ProcessingDriverDataTimeout.
  virtual uint32_t TimedOutTime();

  // The status, from any thread. An error is kept by the idle status and keeps its first tick.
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
  const TProcessingDriverTexts& Texts() const { return FTexts; }

protected:
  // The lock of the started flag, the status and whatever state derived drivers keep beside them.
  std::recursive_mutex& DriverLock() const { return FLock; }
  // With the lock held: the status change; true when the status event is due (fire it with
  // DoStatusChanged once the lock is released).
  bool SetStatusLocked(uint8_t AStatusType, const std::string& Message);
  void SetStartedLocked(bool Value) { FStarted = Value; }
  // The family's OnStatusChanged; called outside the driver's lock.
  virtual void DoStatusChanged() = 0;
  // For the family's CreateSocket.
  TTCPSocket* MakeSocket(int32_t Port, bool UseSSL);

private:
  const TProcessingDriverTexts& FTexts;
  mutable std::recursive_mutex FLock;
  TTCPSocketList FSockets;
  bool FStarted = false;
  uint8_t FStatusType = ProcessingDriverStatus::Idle;
  std::string FStatusMessage;
  std::string FStatusText;
  uint32_t FStatusTick = 0;
};

// Device-driver class to the family's class record of the same class; filled as class records are
// first asked for, read from any thread.
template <class TFamilyClass>
class TDriverClassMap {
public:
  void Register(TDeviceDriverClass DeviceClass, TFamilyClass FamilyClass) {
    if (DeviceClass == nullptr || FamilyClass == nullptr) return;
    std::lock_guard guard(FLock);
    FClasses[DeviceClass] = FamilyClass;
  }
  // nullptr when the device-driver class has no record of the family.
  TFamilyClass Of(TDeviceDriverClass DeviceClass) const {
    std::lock_guard guard(FLock);
    const auto found = FClasses.find(DeviceClass);
    return found == FClasses.end() ? nullptr : found->second;
  }

private:
  mutable std::mutex FLock;
  std::unordered_map<TDeviceDriverClass, TFamilyClass> FClasses;
};

// Declares both records of a driver class with a constructor from the family's connection record:
// the family's (FamilyRef, of type FamilyInfo) and the device driver's, tied together by Register so
// that a device-driver class found in the media catalogue can be created from a connection record.
#define ROAMLENS_PROCESSING_DRIVER_CLASS(Class, ParentClass, FamilyInfo, FamilyRef, FamilyBase, ConnectionType, \
                                         Register)                                                          \
public:                                                                                                     \
  static constexpr std::string_view ClassName = #Class;                                                     \
  static const FamilyInfo* FamilyRef() {                                                                    \
    static const FamilyInfo info{ClassName,                                                                 \
                                 [](const ConnectionType& Data) -> std::unique_ptr<FamilyBase> {            \
                                   return std::make_unique<Class>(Data);                                    \
                                 }};                                                                        \
    return &info;                                                                                           \
  }                                                                                                         \
  static ::roamlens::TDeviceDriverClass ClassRef() {                                                        \
    static const ::roamlens::TDeviceDriverClassInfo info{                                                   \
        ClassName,                                                                                          \
        ParentClass::ClassRef(),                                                                            \
        []() -> std::unique_ptr<::roamlens::TDeviceDriver> { return std::make_unique<Class>(ConnectionType{}); }, \
        &Class::SupportsCoordinates,                                                                        \
        &Class::GetExtraConnectionPorts,                                                                    \
        &Class::GetExtraParameters};                                                                        \
    static const bool registered = (Register(&info, FamilyRef()), true);                                    \
    static_cast<void>(registered);                                                                          \
    return &info;                                                                                           \
  }                                                                                                         \
  ::roamlens::TDeviceDriverClass ClassType() const override { return ClassRef(); }

// What the frame queue below holds at most, in frames and in payload bytes: a driver thread that
// falls behind or stalls drops frames rather than growing without end (a lone frame larger than the
// byte cap is still taken into an empty queue).
inline constexpr int32_t DriverFrameQueueMaxFrames = 250;
inline constexpr int32_t DriverFrameQueueMaxBytes = 32 * 1024 * 1024;

// Frames on their way from any thread to the driver's: Push copies a frame in under the queue's
// lock; Drain, on the driver's thread, takes everything queued so far in one batch and hands the
// frames on in order outside that lock, so that producers are not held while frames are sent.
// A frame that would pass a cap drops everything queued, and frames are then refused until one that
// starts a picture sequence: the frames after a gap would refer to pictures that never arrived.
class TDriverFrameQueue {
public:
  // False when the frame was refused: a bad descriptor, or dropped while waiting for a sequence start.
  bool Push(const TVideoFrame& VideoFrame);
  // Nothing when the queue is empty.
  void Drain(const std::function<void(const TVideoFrame&)>& Forward);
  // Frames dropped by the caps since the queue was made, from any thread.
  uint64_t DroppedFrames();

private:
  TMediaFrameBuffer FInput;
  TMediaFrameBuffer FWork;
  // Both under FInput's lock.
  bool FAwaitingSequenceStart = false;
  uint64_t FDropped = 0;
};

}  // namespace roamlens
