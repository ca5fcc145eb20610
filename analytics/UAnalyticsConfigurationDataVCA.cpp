/*
 * Gives each record of the VCA engine configuration its defaults, each followed by the block codec
 * macro for the same record. The configuration's reset cascades through advanced settings, tamper,
 * calibration, zones, counters and object classes. The rules share one base reset, which each rule
 * with fields of its own calls before setting those fields. Only the sub-counter has a
 * hand-written reader, so that a stored block missing its entries reads as zone 0 rather than the
 * -1 of its defaults.
 */
#include "UAnalyticsConfigurationDataVCA.h"

namespace roamlens {

// These differ from a new record, which has every feature off: only camera shake cancellation
// stays off here.
void TAnalyticsVCAFeatures::SetDefaults() {
  ObjectTracking = true;
  AbRmObjects = true;
  CountingLine = true;
  CameraShakeCancellation = false;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAFeatures)

void TAnalyticsVCATracker::SetDefaults() {
  MinimumObjectSize = 10;
  ObjectHoldOnTime = 60;
  DetectionPoint = TAnalyticsVCATrackerDetectionPoint::tdpDefault;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCATracker)

void TAnalyticsVCAAdvanced::SetDefaults() {
  Features.SetDefaults();
  Tracker.SetDefaults();
  Events.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAAdvanced)

void TAnalyticsVCARule::SetDefaults() {
  Active = false;
  RearmTime = 0;
  EventActions.SetDefaults();
}

// One codec serves the five simple rules, which add no fields, so their blocks are laid out alike.
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleSimple)

void TAnalyticsVCARuleStopped::SetDefaults() {
  // The base reset must come first. Without it, the old activation, rearm time and event actions
  // would survive while only this rule's own field returned to its default.
  TAnalyticsVCARule::SetDefaults();
  StoppedTime = 5;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleStopped)

void TAnalyticsVCARuleDirectionFilter::SetDefaults() {
  TAnalyticsVCARule::SetDefaults();
  Direction = 90;
  AcceptanceAngle = 180;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleDirectionFilter)

void TAnalyticsVCARuleSpeedFilter::SetDefaults() {
  TAnalyticsVCARule::SetDefaults();
  LowerBound = 0;
  UpperBound = 200;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleSpeedFilter)

void TAnalyticsVCARuleLoitering::SetDefaults() {
  TAnalyticsVCARule::SetDefaults();
  LoiteringTime = 20;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleLoitering)

void TAnalyticsVCARuleTailgating::SetDefaults() {
  TAnalyticsVCARule::SetDefaults();
  Trigger = TAnalyticsVCATailgatingTriggerType::vttTracker;
  Threshold = 5;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleTailgating)

void TAnalyticsVCARuleAbandonedObjects::SetDefaults() {
  TAnalyticsVCARule::SetDefaults();
  AbandonedTime = 20;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleAbandonedObjects)

void TAnalyticsVCARuleRemovedObjects::SetDefaults() {
  TAnalyticsVCARule::SetDefaults();
  RemovedTime = 20;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleRemovedObjects)

void TAnalyticsVCARuleCountingLine::SetDefaults() {
  DirectionA = false;
  DirectionB = false;
  UseCalibration = true;
  Width = 6.1;
  ShadowFilter = false;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARuleCountingLine)

void TAnalyticsVCARules::SetDefaults() {
  Presence.SetDefaults();
  Enter.SetDefaults();
  Exit.SetDefaults();
  Appear.SetDefaults();
  Disappear.SetDefaults();
  Stopped.SetDefaults();
  DirectionFilter.SetDefaults();
  SpeedFilter.SetDefaults();
  Loitering.SetDefaults();
  Tailgating.SetDefaults();
  CountingLine.SetDefaults();
  AbandonedObjects.SetDefaults();
  RemovedObjects.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCARules)

void TAnalyticsVCAObjectsClass::SetDefaults() {
  Logic = TAnalyticsVCAObjectClassLogic::vclInclude;
  TrackObjs.clear();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAObjectsClass)

void TAnalyticsVCAZone::SetDefaults() {
  ID = 0;
  Name.clear();
  Color = TAnalyticsColor::caNone;
  ZoneType = TAnalyticsVCAZoneType::vztDetection;
  ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  XWidthRef = 0;
  YHeightRef = 0;
  Points.clear();
  Rules.SetDefaults();
  ClassObject.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAZone)

void TAnalyticsVCAZones::SetDefaults() { Zones.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAZones)

void TAnalyticsVCASubCounter::SetDefaults() {
  // Only SetDefaults gives -1 for no zone. A stored block without a zone entry reads as 0 instead.
  ZoneID = -1;
  RuleType = TAnalyticsVCARuleType::vcrNone;
}

TBytes TAnalyticsVCASubCounter::Serialize() const { return SerializeEngineBlock(*this); }

bool TAnalyticsVCASubCounter::Deserialize(const TBytes& Data) {
  // Read as a block whose absent entries stand at zero, not at the defaults.
  TAnalyticsVCASubCounter absent;
  TEngineBlockReader reader(Data);
  // Reading into a fresh record rather than into this one means no earlier value of this record
  // survives the read.
  VisitBlock(absent, reader);
  *this = absent;
  return true;
}

void TAnalyticsVCASubCounters::SetDefaults() { SubCounters.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCASubCounters)

void TAnalyticsVCACounter::SetDefaults() {
  // Like the sub-counter, the counter defaults to -1 for no identifier. The position becomes an
  // empty rectangle and all three source lists are emptied.
  ID = -1;
  Description.clear();
  Color = TAnalyticsColor::caNone;
  Position = TRect();
  XWidthRef = 0;
  YHeightRef = 0;
  SubCountersIncrement.SetDefaults();
  SubCountersDecrement.SetDefaults();
  SubCountersInstant.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACounter)

void TAnalyticsVCACounters::SetDefaults() { Counters.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACounters)

void TAnalyticsConfigurationDataVCA::SetDefaults() {
  Advanced.SetDefaults();
  Tamper.SetDefaults();
  CameraCalibration.SetDefaults();
  Zones.SetDefaults();
  Counters.SetDefaults();
  ClassObjects.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsConfigurationDataVCA)

}  // namespace roamlens
