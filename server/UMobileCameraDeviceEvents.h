#pragma once
// Device events (start and end of streaming) and their fan-out to the consumers that watch a device:
// each MonitorEvents request owns one notificator, whose queue the event manager fills.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ULatLng.h"
#include "UWakeSignal.h"

namespace roamlens {

// An event concerning one device. Copies keep the class of the event copied (Clone).
class TMobileCameraDeviceEvent {
public:
  explicit TMobileCameraDeviceEvent(std::string deviceName) : DeviceName(std::move(deviceName)) {}
  virtual ~TMobileCameraDeviceEvent() = default;

  // The virtual copy constructor: a new event of this event's class, filled through Assign.
  virtual std::unique_ptr<TMobileCameraDeviceEvent> Clone() const;
  virtual void Assign(const TMobileCameraDeviceEvent& source) { DeviceName = source.DeviceName; }

  std::string DeviceName;

protected:
  TMobileCameraDeviceEvent(const TMobileCameraDeviceEvent&) = default;
  TMobileCameraDeviceEvent& operator=(const TMobileCameraDeviceEvent&) = default;
};

// A device began streaming; the coordinates are those of the position that started it, or both 0.
class TMobileCameraDeviceEventStartStreaming : public TMobileCameraDeviceEvent {
public:
  TMobileCameraDeviceEventStartStreaming(std::string deviceName, TLatLngValues coordinates)
      : TMobileCameraDeviceEvent(std::move(deviceName)), Coordinates(coordinates) {}

  std::unique_ptr<TMobileCameraDeviceEvent> Clone() const override;
  void Assign(const TMobileCameraDeviceEvent& source) override;

  TLatLngValues Coordinates;
};

// A device that had begun streaming has gone.
class TMobileCameraDeviceEventEndStreaming : public TMobileCameraDeviceEvent {
public:
  using TMobileCameraDeviceEvent::TMobileCameraDeviceEvent;
  std::unique_ptr<TMobileCameraDeviceEvent> Clone() const override;
};

// First-in, first-out queue that owns its events.
using TMobileCameraDeviceEventList = std::deque<std::unique_ptr<TMobileCameraDeviceEvent>>;

// One consumer of the events of one device.
class TMobileCameraDeviceEventNotificator {
public:
  explicit TMobileCameraDeviceEventNotificator(std::string deviceName) : FDeviceName(std::move(deviceName)) {}

  const std::string& DeviceName() const { return FDeviceName; }
  // Queues a copy when the event concerns this notificator's device (names compared ignoring case).
  void AddEvent(const TMobileCameraDeviceEvent& event);
  // The oldest queued event, now owned by the caller, or nullptr when none is queued.
  std::unique_ptr<TMobileCameraDeviceEvent> GetBufferedEvent();
  // How many events wait in the queue.
  size_t QueuedCount();
  // Set whenever an event is queued; null: none. The notificator holds it from then on.
  void SetWakeUp(std::shared_ptr<TWorkSignal> Signal);

private:
  const std::string FDeviceName;
  std::recursive_mutex FLock;
  std::shared_ptr<TWorkSignal> FWakeUp;
  TMobileCameraDeviceEventList FEvents;
};

// Owns every notificator and offers each event to all of them.
class TMobileCameraDeviceEventManager {
public:
  TMobileCameraDeviceEventManager() = default;
  TMobileCameraDeviceEventManager(const TMobileCameraDeviceEventManager&) = delete;
  TMobileCameraDeviceEventManager& operator=(const TMobileCameraDeviceEventManager&) = delete;

  // The manager keeps ownership; give it back with ReleaseNotificator.
  TMobileCameraDeviceEventNotificator* CreateNotificator(const std::string& deviceName);
  // Frees the notificator with its queue; the pointer becomes nullptr when it was found.
  void ReleaseNotificator(TMobileCameraDeviceEventNotificator*& notificator);
  // Offers the event to every notificator in creation order; the caller keeps the event.
  void NotifyEvent(const TMobileCameraDeviceEvent& event);
  // How many notificators exist.
  size_t NotificatorCount();

private:
  std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TMobileCameraDeviceEventNotificator>> FNotificators;
};

}  // namespace roamlens
