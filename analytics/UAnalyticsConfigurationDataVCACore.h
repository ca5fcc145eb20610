#pragma once
// The configuration of the VCACore analytics engine: zone outlines, counters fed by lists of the
// engine's integer sources, observables (the engine's rule, filter and logic elements, each a named
// type with a data block of the engine's own), tamper detection, calibration with an activation
// switch, object classes and the advanced tracker settings with scene-change detection. Each record
// is a compact engine block (UAnalyticsEngineBlocks.h) except the observables, which have a block
// form of their own; a new record is all zero, SetDefaults gives the defaults.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UAnalyticsEngineBlocks.h"
#include "UAnalyticsTypes.h"
#include "UAnalyticsVCASections.h"

namespace roamlens {

// A zone outline in the coordinates of a picture of XWidthRef by YHeightRef.
struct TAnalyticsVCACoreZone {
  int32_t ID = 0;
  std::string Name;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TAnalyticsVCAZoneType ZoneType = TAnalyticsVCAZoneType::vztDetection;
  TAnalyticsZoneStyle ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  int32_t XWidthRef = 0;
  int32_t YHeightRef = 0;
  TAnalyticsPointList Points;

  // The point count is written before the zone type and read with the points after the reference
  // size.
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
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCACoreZones {
  std::vector<TAnalyticsVCACoreZone> Zones;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("ZN", S.Zones);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The identifiers of the engine's sources that move a counter; what they refer to is the engine's.
struct TAnalyticsVCACoreIntegerList {
  std::vector<int32_t> Items;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("SUB", S.Items);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// A counter of the engine, shown at Position in the coordinates of a picture of XWidthRef by
// YHeightRef. The result of reading the position is not consulted; the four source lists are read
// in order, each only after the one before it read.
struct TAnalyticsVCACoreCounter {
  int32_t ID = 0;
  std::string Description;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TRect Position;
  int32_t XWidthRef = 0;
  int32_t YHeightRef = 0;
  TAnalyticsVCACoreIntegerList SubCountersIncrement;
  TAnalyticsVCACoreIntegerList SubCountersDecrement;
  TAnalyticsVCACoreIntegerList SubCountersOccupancy;
  TAnalyticsVCACoreIntegerList SubCountersReset;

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
    B.Section("SCO", S.SubCountersOccupancy);
    B.Section("SCR", S.SubCountersReset);
  }

  // ID -1: not yet known to the engine.
  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCACoreCounters {
  std::vector<TAnalyticsVCACoreCounter> Counters;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("CT", S.Counters);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Calibration with its switch; the record reads as its calibration block reads.
struct TAnalyticsVCACoreCalibration {
  bool Activate = false;
  TAnalyticsVCACalibration Data;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ACT", S.Activate);
    B.Section("CLB", S.Data);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

ROAMLENS_ENUM(TAnalyticsVCACoreTrackingEngine, teObjectTracker, teDeepLearningPeopleTracker,
              teDeepLearningObjectTracker, teDeepLearningSkeletonTracker, teHandObjectTracker)

// The point of an object's outline that the engine tests against zones and lines.
ROAMLENS_ENUM(TAnalyticsVCACoreTrackerDetectionPoint, dpAutomatic, dpCentre, dpBottomMid)

struct TAnalyticsVCACoreTracker {
  int32_t StationaryTime = 0;
  int32_t StationaryHoldOnTime = 0;
  int32_t MinimumObjectSize = 0;
  int32_t MaximumObjectSize = 0;
  bool RequireInitialMovement = false;
  TAnalyticsVCACoreTrackerDetectionPoint DetectionPoint = TAnalyticsVCACoreTrackerDetectionPoint::dpAutomatic;
  int32_t SensitivityThreshold = 0;
  bool DeepLearningClassifier = false;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("STT", S.StationaryTime);
    B("SHT", S.StationaryHoldOnTime);
    B("MOS", S.MinimumObjectSize);
    B("MAX", S.MaximumObjectSize);
    B("RIM", S.RequireInitialMovement);
    B("DPT", S.DetectionPoint);
    B("STH", S.SensitivityThreshold);
    B("DLC", S.DeepLearningClassifier);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

ROAMLENS_ENUM(TAnalyticsVCACoreSceneChangeDetectionType, scDisabled, scAutomatic, scManual, scAdaptive)

struct TAnalyticsVCACoreSceneChange {
  TAnalyticsVCACoreSceneChangeDetectionType DetectionType = TAnalyticsVCACoreSceneChangeDetectionType::scDisabled;
  int32_t TimeThreshold = 0;
  int32_t AreaThreshold = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("SDT", S.DetectionType);
    B("STT", S.TimeThreshold);
    B("SAT", S.AreaThreshold);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The tracker settings; the calibration-filtering switch is written last but read with the tracking
// engine, before the sections.
struct TAnalyticsVCACoreAdvanced {
  TAnalyticsVCACoreTrackingEngine TrackingEngine = TAnalyticsVCACoreTrackingEngine::teObjectTracker;
  TAnalyticsVCACoreTracker Tracker;
  TAnalyticsVCAEvents Events;
  TAnalyticsVCACoreSceneChange SceneChange;
  bool CalibrationFiltering = false;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("TEG", S.TrackingEngine);
    B.Section("TRK", S.Tracker);
    B.Section("EVT", S.Events);
    B.Section("SCH", S.SceneChange);
    B("CBF", S.CalibrationFiltering);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The engine's rule, filter and logic elements. vcoDLPresence shares its name with vcoPresence, so
// it reads back as vcoPresence.
ROAMLENS_ENUM(TAnalyticsVCACoreObservableType, vcoNone, vcoAbandoned, vcoLogicalAnd, vcoLogicalOr, vcoLogicalNot,
              vcoAppear, vcoContinuously, vcoDwell, vcoCounter, vcoDirection, vcoDisappear, vcoEnter, vcoExit,
              vcoObjectFilter, vcoColourFilter, vcoSpeedFilter, vcoPresence, vcoDLPresence, vcoPrevious, vcoStopped,
              vcoTailgating, vcoCountingLine, vcoFall, vcoRepeatedly, vcoRetriggerFilter, vcoDirectionalCrossing,
              vcoFight, vcoHandsUp, vcoRemoved)

// The engine's name of an observable type ("vca.observable.Abandoned"...); empty for vcoNone and
// for a value outside the enumeration.
std::string_view VCACoreObservableTypeToName(TAnalyticsVCACoreObservableType Type);
// The first type, from vcoNone on, whose name equals Name ignoring case; false when there is none.
// An empty name is vcoNone's.
bool VCACoreObservableNameToType(std::string_view Name, TAnalyticsVCACoreObservableType& Type);

// One observable: its type and its data block, carried unchanged.
struct TAnalyticsVCACoreObservable {
  TAnalyticsVCACoreObservableType ObservableType = TAnalyticsVCACoreObservableType::vcoNone;
  TBytes ObservableData;
};

extern const char* const SVCACoreObservableCount;  // "OCO"
extern const char* const SVCACoreObservableType;   // "OBT", followed by the index from 0
extern const char* const SVCACoreObservableData;   // "OBD", followed by the index from 0

// The observables travel as Integer "OCO", then for each i from 0 the String "OBT" i (the type's
// name) and the Bytes "OBD" i (its data). Reading skips an index whose name is no type's; no key is
// mandatory (an absent name reads as vcoNone, absent data as empty), and reading never fails: the
// indexes read run up to the count or to the last index the block carries a key for, whichever is
// lower, so a count beyond what the block holds reads what is there.
struct TAnalyticsVCACoreObservables {
  std::vector<TAnalyticsVCACoreObservable> Observables;

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// What the engine keeps in an observable's data block. Nothing here writes or reads it: the block
// travels unchanged.
struct TVCACoreObservableData {
  int32_t ID = 0;
  std::string Name;
  bool EventsActivated = false;
  int32_t Input = 0;
  std::vector<int32_t> Dependents;
  TEventActions EventActions;
};

// The engine configuration block of the VCACore engine; its sections are read in table order, each
// only after the one before it read.
struct TAnalyticsConfigurationDataVCACore {
  TAnalyticsVCACoreZones Zones;
  TAnalyticsVCACoreCounters Counters;
  TAnalyticsVCACoreObservables Observables;
  TAnalyticsVCATamper Tamper;
  TAnalyticsVCACoreCalibration Calibration;
  TAnalyticsVCAClassObjects ClassObjects;
  TAnalyticsVCACoreAdvanced Advanced;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("ZNS", S.Zones);
    B.Section("CNT", S.Counters);
    B.Section("OBS", S.Observables);
    B.Section("TMP", S.Tamper);
    B.Section("CCL", S.Calibration);
    B.Section("CSO", S.ClassObjects);
    B.Section("ADV", S.Advanced);
  }

  // No zones, counters or observables; the three default object classes; every other section at
  // its defaults.
  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

}  // namespace roamlens
