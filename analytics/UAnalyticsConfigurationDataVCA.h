#pragma once
// The configuration of the VCA analytics engine: advanced tracker settings, tamper detection, camera
// calibration, detection zones with their thirteen rules and object-class filters, counters fed by
// (zone, rule) pairs, and the object classes. Each record is a compact engine block
// (UAnalyticsEngineBlocks.h); a new record is all zero, SetDefaults gives the defaults. The units of
// the times, angles, speeds and widths are the engine's: this module only carries the numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "UAnalyticsEngineBlocks.h"
#include "UAnalyticsTypes.h"
#include "UAnalyticsVCASections.h"

namespace roamlens {

ROAMLENS_ENUM(TAnalyticsVCATrackerDetectionPoint, tdpDefault, tdpCentroid, tdpMidbottom)
ROAMLENS_ENUM(TAnalyticsVCAObjectClassLogic, vclInclude, vclExclude)
ROAMLENS_ENUM(TAnalyticsVCATailgatingTriggerType, vttTracker, vttLine)
// The rule a sub-counter counts; the ordinals are the engine's own numbering of its rules.
ROAMLENS_ENUM(TAnalyticsVCARuleType, vcrNone, vcrPresence, vcrEnter, vcrExit, vcrAppear, vcrDisappear, vcrStop,
              vcrDwell, vcrDirection, vcrSpeed, vcrArea, vcrTailgating, vcrCountingLineA, vcrCountingLineB,
              vcrAbandonedObjects, vcrRemovedObjects)

// ---- Advanced settings ----------------------------------------------------------------------

struct TAnalyticsVCAFeatures {
  bool ObjectTracking = false;
  bool AbRmObjects = false;  // abandoned and removed objects
  bool CountingLine = false;
  bool CameraShakeCancellation = false;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("OBT", S.ObjectTracking);
    B("ARO", S.AbRmObjects);
    B("CTL", S.CountingLine);
    B("CSC", S.CameraShakeCancellation);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCATracker {
  int32_t MinimumObjectSize = 0;
  int32_t ObjectHoldOnTime = 0;
  TAnalyticsVCATrackerDetectionPoint DetectionPoint = TAnalyticsVCATrackerDetectionPoint::tdpDefault;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("MOS", S.MinimumObjectSize);
    B("OHT", S.ObjectHoldOnTime);
    B("TDP", S.DetectionPoint);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The tracker is read only when the features read, the events only when the tracker read.
struct TAnalyticsVCAAdvanced {
  TAnalyticsVCAFeatures Features;
  TAnalyticsVCATracker Tracker;
  TAnalyticsVCAEvents Events;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("FTR", S.Features);
    B.Section("TRK", S.Tracker);
    B.Section("EVT", S.Events);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// ---- Rules ----------------------------------------------------------------------------------

// What every rule of a zone but the counting line carries: activation and rearm time first, the
// event actions last, the rule's own fields between them.
struct TAnalyticsVCARule {
  bool Active = false;
  int32_t RearmTime = 0;
  TEventActions EventActions;

  template <class Self, class Block, class Extras>
  static void VisitRule(Self& S, Block& B, Extras VisitExtras) {
    B("ACT", S.Active);
    B("RTM", S.RearmTime);
    VisitExtras();
    B.EventActions(S.EventActions);
  }

  void SetDefaults();
};

// A rule with no fields of its own; each such rule is a type of its own all the same.
struct TAnalyticsVCARuleSimple : TAnalyticsVCARule {
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [] {});
  }

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCARulePresence : TAnalyticsVCARuleSimple {};
struct TAnalyticsVCARuleEnter : TAnalyticsVCARuleSimple {};
struct TAnalyticsVCARuleExit : TAnalyticsVCARuleSimple {};
struct TAnalyticsVCARuleAppear : TAnalyticsVCARuleSimple {};
struct TAnalyticsVCARuleDisappear : TAnalyticsVCARuleSimple {};

// Declares a rule's own defaults and block codec.
#define ROAMLENS_VCA_RULE_OPERATIONS \
  void SetDefaults();                \
  TBytes Serialize() const;          \
  bool Deserialize(const TBytes& Data);

struct TAnalyticsVCARuleStopped : TAnalyticsVCARule {
  int32_t StoppedTime = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] { B("STM", S.StoppedTime); });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

struct TAnalyticsVCARuleDirectionFilter : TAnalyticsVCARule {
  int32_t Direction = 0;
  int32_t AcceptanceAngle = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] {
      B("DTN", S.Direction);
      B("AGL", S.AcceptanceAngle);
    });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

struct TAnalyticsVCARuleSpeedFilter : TAnalyticsVCARule {
  int32_t LowerBound = 0;
  int32_t UpperBound = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] {
      B("LBD", S.LowerBound);
      B("UBD", S.UpperBound);
    });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

struct TAnalyticsVCARuleLoitering : TAnalyticsVCARule {
  int32_t LoiteringTime = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] { B("LTT", S.LoiteringTime); });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

struct TAnalyticsVCARuleTailgating : TAnalyticsVCARule {
  TAnalyticsVCATailgatingTriggerType Trigger = TAnalyticsVCATailgatingTriggerType::vttTracker;
  int32_t Threshold = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] {
      B("TRG", S.Trigger);
      B("THR", S.Threshold);
    });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

struct TAnalyticsVCARuleAbandonedObjects : TAnalyticsVCARule {
  int32_t AbandonedTime = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] { B("ATM", S.AbandonedTime); });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

struct TAnalyticsVCARuleRemovedObjects : TAnalyticsVCARule {
  int32_t RemovedTime = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    VisitRule(S, B, [&] { B("RMT", S.RemovedTime); });
  }
  ROAMLENS_VCA_RULE_OPERATIONS
};

#undef ROAMLENS_VCA_RULE_OPERATIONS

// The counting line has no activation, rearm time or event actions of its own: it feeds counters.
struct TAnalyticsVCARuleCountingLine {
  bool DirectionA = false;
  bool DirectionB = false;
  bool UseCalibration = false;
  double Width = 0;
  bool ShadowFilter = false;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("DRA", S.DirectionA);
    B("DRB", S.DirectionB);
    B("UCB", S.UseCalibration);
    B("WID", S.Width);
    B("SHW", S.ShadowFilter);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The thirteen rules of a zone, each read only when every rule before it read.
struct TAnalyticsVCARules {
  TAnalyticsVCARulePresence Presence;
  TAnalyticsVCARuleEnter Enter;
  TAnalyticsVCARuleExit Exit;
  TAnalyticsVCARuleAppear Appear;
  TAnalyticsVCARuleDisappear Disappear;
  TAnalyticsVCARuleStopped Stopped;
  TAnalyticsVCARuleDirectionFilter DirectionFilter;
  TAnalyticsVCARuleSpeedFilter SpeedFilter;
  TAnalyticsVCARuleLoitering Loitering;
  TAnalyticsVCARuleTailgating Tailgating;
  TAnalyticsVCARuleCountingLine CountingLine;
  TAnalyticsVCARuleAbandonedObjects AbandonedObjects;
  TAnalyticsVCARuleRemovedObjects RemovedObjects;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("PSC", S.Presence);
    B.Section("ETR", S.Enter);
    B.Section("EXT", S.Exit);
    B.Section("APP", S.Appear);
    B.Section("DPP", S.Disappear);
    B.Section("STP", S.Stopped);
    B.Section("DFT", S.DirectionFilter);
    B.Section("SFT", S.SpeedFilter);
    B.Section("LTR", S.Loitering);
    B.Section("TLG", S.Tailgating);
    B.Section("CTL", S.CountingLine);
    B.Section("ABO", S.AbandonedObjects);
    B.Section("RMO", S.RemovedObjects);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// ---- Zones ----------------------------------------------------------------------------------

// The object classes a zone's rules apply to (Include) or ignore (Exclude), by class identifier.
struct TAnalyticsVCAObjectsClass {
  TAnalyticsVCAObjectClassLogic Logic = TAnalyticsVCAObjectClassLogic::vclInclude;
  std::vector<int32_t> TrackObjs;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("LO", S.Logic);
    B.Array("ID", S.TrackObjs);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// A detection zone: its outline in the coordinates of a picture of XWidthRef by YHeightRef, its
// rules, and its object-class filter (read only when the rules read).
struct TAnalyticsVCAZone {
  int32_t ID = 0;
  std::string Name;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TAnalyticsVCAZoneType ZoneType = TAnalyticsVCAZoneType::vztDetection;
  TAnalyticsZoneStyle ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  int32_t XWidthRef = 0;
  int32_t YHeightRef = 0;
  TAnalyticsPointList Points;
  TAnalyticsVCARules Rules;
  TAnalyticsVCAObjectsClass ClassObject;

  // The point count is written before the zone type and read with the points after the size.
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ID", S.ID);
    B("NAM", S.Name);
    B("CLR", S.Color);
    B.PointCount(S.Points);
    B("ZTP", S.ZoneType);
    B("ZSL", S.ZoneStyle);
    B("XWR", S.XWidthRef);
    B("YHR", S.YHeightRef);
    B.Points(S.Points);
    B.Section("RLS", S.Rules);
    B.Section("COB", S.ClassObject);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCAZones {
  std::vector<TAnalyticsVCAZone> Zones;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("ZN", S.Zones);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// ---- Counters -------------------------------------------------------------------------------

// One source of a counter: a rule of a zone. Defaults to no zone (-1) and no rule, but a block
// without "ZID" or "RTP" reads as zone 0 or no rule: stored blocks have always been read that way.
struct TAnalyticsVCASubCounter {
  int32_t ZoneID = 0;
  TAnalyticsVCARuleType RuleType = TAnalyticsVCARuleType::vcrNone;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ZID", S.ZoneID);
    B("RTP", S.RuleType);
  }

  void SetDefaults();
  TBytes Serialize() const;
  // Always true.
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCASubCounters {
  std::vector<TAnalyticsVCASubCounter> SubCounters;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("SUB", S.SubCounters);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// A counter shown at Position (in the coordinates of a picture of XWidthRef by YHeightRef); its
// value goes up, goes down, or is set, by the events of its three lists of sources. A damaged
// position keeps the corners read so far and the counter still reads; the source lists are read in
// order, each only when the one before it read.
struct TAnalyticsVCACounter {
  int32_t ID = 0;
  std::string Description;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TRect Position;
  int32_t XWidthRef = 0;
  int32_t YHeightRef = 0;
  TAnalyticsVCASubCounters SubCountersIncrement;
  TAnalyticsVCASubCounters SubCountersDecrement;
  TAnalyticsVCASubCounters SubCountersInstant;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ID", S.ID);
    B("DES", S.Description);
    B("CLR", S.Color);
    B("POS", S.Position);
    B("RFW", S.XWidthRef);
    B("RFH", S.YHeightRef);
    B.Section("SCI", S.SubCountersIncrement);
    B.Section("SCD", S.SubCountersDecrement);
    B.Section("SCO", S.SubCountersInstant);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCACounters {
  std::vector<TAnalyticsVCACounter> Counters;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("CT", S.Counters);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// ---- The engine configuration ---------------------------------------------------------------

// The engine configuration block of the VCA engine; its sections are read in order, each only when
// every one before it read.
struct TAnalyticsConfigurationDataVCA {
  TAnalyticsVCAAdvanced Advanced;
  TAnalyticsVCATamper Tamper;
  TAnalyticsVCACalibration CameraCalibration;
  TAnalyticsVCAZones Zones;
  TAnalyticsVCACounters Counters;
  TAnalyticsVCAClassObjects ClassObjects;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("ADV", S.Advanced);
    B.Section("TMP", S.Tamper);
    B.Section("CCL", S.CameraCalibration);
    B.Section("ZNS", S.Zones);
    B.Section("CNT", S.Counters);
    B.Section("CSO", S.ClassObjects);
  }

  // No zones, no counters, the three default object classes.
  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

}  // namespace roamlens
