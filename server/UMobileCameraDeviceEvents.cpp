/*
 * Fans device events out to per-consumer queues. NotifyEvent offers each event, under the manager
 * lock, to every notificator. A notificator keeps a clone only when the device name matches,
 * appends it to its FIFO and signals its wake-up object if one is set. The consumer drains the
 * queue oldest first with GetBufferedEvent, then hands the notificator back through
 * ReleaseNotificator. Locks are always taken manager first, then notificator.
 */
#include "UMobileCameraDeviceEvents.h"

#include <algorithm>

#include "UText.h"

namespace roamlens {

std::unique_ptr<TMobileCameraDeviceEvent> TMobileCameraDeviceEvent::Clone() const {
  // Uses the protected copy constructor, so the copy is exactly of the base class; each subclass
  // overrides Clone to keep its own class.
  return std::unique_ptr<TMobileCameraDeviceEvent>(new TMobileCameraDeviceEvent(*this));
}

std::unique_ptr<TMobileCameraDeviceEvent> TMobileCameraDeviceEventStartStreaming::Clone() const {
  return std::make_unique<TMobileCameraDeviceEventStartStreaming>(*this);
}

void TMobileCameraDeviceEventStartStreaming::Assign(const TMobileCameraDeviceEvent& source) {
  TMobileCameraDeviceEvent::Assign(source);
  // A source of another class leaves Coordinates unchanged, and only the device name is copied.
  if (const auto* start = dynamic_cast<const TMobileCameraDeviceEventStartStreaming*>(&source))
    Coordinates = start->Coordinates;
}

std::unique_ptr<TMobileCameraDeviceEvent> TMobileCameraDeviceEventEndStreaming::Clone() const {
  return std::make_unique<TMobileCameraDeviceEventEndStreaming>(*this);
}

void TMobileCameraDeviceEventNotificator::AddEvent(const TMobileCameraDeviceEvent& event) {
  if (!AnsiSameText(event.DeviceName, FDeviceName)) return;
  // The clone is made before the lock is taken, so its allocation does not delay GetBufferedEvent
  // or QueuedCount on other threads.
  auto copy = event.Clone();
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FEvents.push_back(std::move(copy));
  if (FWakeUp != nullptr) FWakeUp->Signal();
}

void TMobileCameraDeviceEventNotificator::SetWakeUp(std::shared_ptr<TWorkSignal> Signal) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FWakeUp = std::move(Signal);
}

std::unique_ptr<TMobileCameraDeviceEvent> TMobileCameraDeviceEventNotificator::GetBufferedEvent() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (FEvents.empty()) return nullptr;
  auto oldest = std::move(FEvents.front());
  FEvents.pop_front();
  return oldest;
}

size_t TMobileCameraDeviceEventNotificator::QueuedCount() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FEvents.size();
}

TMobileCameraDeviceEventNotificator* TMobileCameraDeviceEventManager::CreateNotificator(const std::string& deviceName) {
  auto notificator = std::make_unique<TMobileCameraDeviceEventNotificator>(deviceName);
  TMobileCameraDeviceEventNotificator* result = notificator.get();
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FNotificators.push_back(std::move(notificator));
  return result;
}

void TMobileCameraDeviceEventManager::ReleaseNotificator(TMobileCameraDeviceEventNotificator*& notificator) {
  std::unique_ptr<TMobileCameraDeviceEventNotificator> released;
  {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const auto it = std::find_if(FNotificators.begin(), FNotificators.end(),
                                 [&](const auto& n) { return n.get() == notificator; });
    if (it == FNotificators.end()) return;
    // The notificator is moved out, so it and its queue are destroyed when this function returns,
    // after the manager lock is released. A pointer that is not found returns early above and is
    // left unchanged.
    released = std::move(*it);
    FNotificators.erase(it);
  }
  notificator = nullptr;
}

void TMobileCameraDeviceEventManager::NotifyEvent(const TMobileCameraDeviceEvent& event) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  for (const auto& n : FNotificators) n->AddEvent(event);
}

size_t TMobileCameraDeviceEventManager::NotificatorCount() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FNotificators.size();
}

}  // namespace roamlens
