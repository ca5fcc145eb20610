/*
 * Gives each record of the built-in engine's configuration its defaults, each followed by the
 * block codec macro for the same record. Resetting the whole configuration cascades down: face
 * detection off and an empty zone list. The zone and rule defaults below apply only when a zone or
 * rule is itself reset, since clearing the list leaves no zones to reset.
 */
#include "UAnalyticsConfigurationDataTelvaris.h"

namespace roamlens {

void TAnalyticsTelvarisFaceDetect::SetDefaults() { Active = false; }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsTelvarisFaceDetect)

void TTelvarisAnalyticsSizeObjects::SetDefaults() {
  Max = TRect();
  Min = TRect();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TTelvarisAnalyticsSizeObjects)

void TAnalyticsTelvarisRuleAbandonedObjects::SetDefaults() {
  Active = false;
  RearmTime = 0;
  // The two rule times are the only nonzero defaults in this file, 20 each. Rearm times, flags and
  // the size window stay at zero.
  AbandonedObjectsTime = 20;
  IntersectArea = false;
  ObjectSize.SetDefaults();
  EventActions.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsTelvarisRuleAbandonedObjects)

void TAnalyticsTelvarisRuleRemovedObjects::SetDefaults() {
  Active = false;
  RearmTime = 0;
  AlarmTime = 20;
  EventActions.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsTelvarisRuleRemovedObjects)

void TAnalyticsTelvarisRules::SetDefaults() {
  AbandonedObjectsRule.SetDefaults();
  RemovedObjectsRule.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsTelvarisRules)

void TAnalyticsTelvarisZone::SetDefaults() {
  ID = 0;
  Name.clear();
  Color = TAnalyticsColor::caNone;
  XWidthRef = 0;
  YHeightRef = 0;
  Points.clear();
  Rules.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsTelvarisZone)

void TAnalyticsTelvarisZones::SetDefaults() { Zones.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsTelvarisZones)

void TAnalyticsConfigurationDataTelvaris::SetDefaults() {
  FaceDetect.SetDefaults();
  Zones.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsConfigurationDataTelvaris)

}  // namespace roamlens
