/*
 * Driver configuration class references are implemented here: creating an object through the
 * stored creator, loading it from bytes, and walking the parent chain. The base class also gets a
 * table hook that does nothing.
 */
#include "UTAnalyticsDriverConfiguration.h"

namespace roamlens {

std::unique_ptr<TAnalyticsDriverConfiguration> TAnalyticsDriverConfigurationClassInfo::Create() const {
  return CreateInstance ? CreateInstance() : nullptr;
}

std::unique_ptr<TAnalyticsDriverConfiguration> TAnalyticsDriverConfigurationClassInfo::Create(
    const TBytes& Data) const {
  auto configuration = Create();
  if (configuration) configuration->Load(Data);
  return configuration;
}

bool TAnalyticsDriverConfigurationClassInfo::InheritsFrom(const TAnalyticsDriverConfigurationClassInfo* Other) const {
  // The walk starts at this class and climbs the Parent links, so a class inherits from itself. A
  // null Other never matches, because the loop stops at the first null.
  for (const TAnalyticsDriverConfigurationClassInfo* c = this; c; c = c->Parent)
    if (c == Other) return true;
  return false;
}

TAnalyticsDriverConfigurationClass TAnalyticsDriverConfiguration::ClassRef() {
  // The base reference has no parent and no creator, so Create on it always gives nullptr.
  static const TAnalyticsDriverConfigurationClassInfo info{ClassName, nullptr, nullptr};
  return &info;
}

bool TAnalyticsDriverConfiguration::GetEventAlarmActionList(TAnalyticsDriverConfigurationEventAlarmActionDataList&) {
  return false;
}

void TAnalyticsDriverConfiguration::SetEventAlarmActionList(
    const TAnalyticsDriverConfigurationEventAlarmActionDataList&) {}

}  // namespace roamlens
