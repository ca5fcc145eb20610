#pragma once
// Filled analytics results that the command suites send: a tracked object and an event holding one.

#include <memory>
#include <string>

#include "UAnalyticsTypes.h"

namespace roamlens::testkit {

inline std::unique_ptr<TAnalyticsObject> SampleAnalyticsObject(const std::string& ID) {
  auto object = std::make_unique<TAnalyticsObject>();
  object->ID = ID;
  object->Rect = Rect(10, 20, 110, 220);
  object->Trail = {{1, 2}, {3, -4}};
  return object;
}

// A loitering event with its object ("p-1") and a snapshot.
inline std::unique_ptr<TAnalyticsEvent> SampleAnalyticsEvent() {
  std::unique_ptr<TAnalyticsEvent> event = CreateAnalyticsEvent(TAnalyticsEventType::aeLoitering);
  event->ID = 17;
  event->RuleName = "gate";
  event->StartTime = TDateTime(46000.25);
  event->ZoneName = "yard";
  event->Object = SampleAnalyticsObject("p-1");
  event->JPEGData = {0xFF, 0xD8, 0xFF, 0xD9};
  return event;
}

}  // namespace roamlens::testkit
