/*
 * Tests a per-device event queue. The manager creates notificators keyed by device name, and
 * NotifyEvent copies an event into every notificator whose name matches, ignoring case.
 * GetBufferedEvent pops events in arrival order and returns null once the queue is empty.
 * ReleaseNotificator nulls the caller's pointer only for notificators the manager created, and
 * events can be copied through Clone and Assign.
 */
#include "UMobileCameraDeviceEvents.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

TLatLngValues Position(float lat, float lng) {
  TLatLngValues v;
  v.Lat = lat;
  v.Lng = lng;
  return v;
}

TEST(DeviceEvents, EachNotificatorGetsTheEventsOfItsDeviceInOrder) {
  TMobileCameraDeviceEventManager manager;
  auto* a = manager.CreateNotificator("Phone");
  // "Phone" and "PHONE" are separate notificators for the same device, and each must receive its
  // own copy of every event.
  auto* b = manager.CreateNotificator("PHONE");
  auto* other = manager.CreateNotificator("Tablet");

  manager.NotifyEvent(TMobileCameraDeviceEventStartStreaming("phone", Position(38.5f, -9.25f)));
  manager.NotifyEvent(TMobileCameraDeviceEventEndStreaming("Phone"));

  for (auto* n : {a, b}) {
    auto first = n->GetBufferedEvent();
    ASSERT_NE(first, nullptr);
    auto* start = dynamic_cast<TMobileCameraDeviceEventStartStreaming*>(first.get());
    ASSERT_NE(start, nullptr);
    // The event keeps the name it was sent with, "phone", not the notificator's spelling.
    EXPECT_EQ(start->DeviceName, "phone");
    EXPECT_FLOAT_EQ(start->Coordinates.Lat, 38.5f);
    EXPECT_FLOAT_EQ(start->Coordinates.Lng, -9.25f);
    auto second = n->GetBufferedEvent();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(dynamic_cast<TMobileCameraDeviceEventEndStreaming*>(second.get()), nullptr);
    // A third pop returns null, so each queue held exactly the two events.
    EXPECT_EQ(n->GetBufferedEvent(), nullptr);
  }
  EXPECT_EQ(other->GetBufferedEvent(), nullptr);
}

TEST(DeviceEvents, NamesMatchIgnoringCaseBeyondAscii) {
  // Â and â differ only by case, so the match must fold case outside ASCII.
  TMobileCameraDeviceEventNotificator n("C\u00E2mera");
  n.AddEvent(TMobileCameraDeviceEventEndStreaming("C\u00C2MERA"));
  EXPECT_NE(n.GetBufferedEvent(), nullptr);
}

TEST(DeviceEvents, ReleasingANotificatorDropsItsQueueAndClearsThePointer) {
  TMobileCameraDeviceEventManager manager;
  auto* n = manager.CreateNotificator("Phone");
  manager.NotifyEvent(TMobileCameraDeviceEventEndStreaming("Phone"));
  manager.ReleaseNotificator(n);
  EXPECT_EQ(n, nullptr);
  TMobileCameraDeviceEventNotificator stranger("x");
  TMobileCameraDeviceEventNotificator* unknown = &stranger;
  // A notificator the manager did not create is ignored, and the caller's pointer is left
  // unchanged.
  manager.ReleaseNotificator(unknown);
  EXPECT_EQ(unknown, &stranger);
  manager.NotifyEvent(TMobileCameraDeviceEventEndStreaming("Phone"));  // nobody left to receive it
}

TEST(DeviceEvents, CopiesKeepClassAndCoordinates) {
  const TMobileCameraDeviceEventStartStreaming start("d", Position(1.5f, 2.5f));
  auto copy = start.Clone();
  auto* s = dynamic_cast<TMobileCameraDeviceEventStartStreaming*>(copy.get());
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->Coordinates.Lng, 2.5f);
  const TMobileCameraDeviceEventEndStreaming end("d");
  EXPECT_NE(dynamic_cast<TMobileCameraDeviceEventEndStreaming*>(end.Clone().get()), nullptr);
  TMobileCameraDeviceEventStartStreaming target("x", Position(0, 0));
  // Assigning from an end-streaming event copies its name, and the coordinates end up zeroed,
  // since that event carries no position.
  target.Assign(end);
  EXPECT_EQ(target.DeviceName, "d");
  EXPECT_TRUE(target.Coordinates.IsZeroed());
}

}  // namespace
}  // namespace roamlens
