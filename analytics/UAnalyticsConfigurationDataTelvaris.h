#pragma once
// The configuration of the built-in analytics engine: a face-detection switch and a list of zones,
// each with an abandoned-objects rule (with the size window of the objects that count) and a
// removed-objects rule. Each record is a compact engine block (UAnalyticsEngineBlocks.h); a new
// record is all zero, SetDefaults gives the defaults. The units of the times and the meaning of
// IntersectArea are the engine's.

#include <cstdint>
#include <string>
#include <vector>

#include "UAnalyticsEngineBlocks.h"

namespace roamlens {

struct TAnalyticsTelvarisFaceDetect {
  bool Active = false;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ACT", S.Active);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The size window of the objects that count as abandoned; both rectangles are mandatory on reading.
struct TTelvarisAnalyticsSizeObjects {
  TRect Max;
  TRect Min;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("MAX", S.Max, TSectionPresence::Mandatory);
    B.Section("MIN", S.Min, TSectionPresence::Mandatory);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsTelvarisRuleAbandonedObjects {
  bool Active = false;
  int32_t RearmTime = 0;
  int32_t AbandonedObjectsTime = 0;
  bool IntersectArea = false;
  TTelvarisAnalyticsSizeObjects ObjectSize;
  TEventActions EventActions;

  // Written with the size window before the event actions; read with it after them.
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ACT", S.Active);
    B("RTM", S.RearmTime);
    B("FTM", S.AbandonedObjectsTime);
    B("ITA", S.IntersectArea);
    B.Section("OSZ", S.ObjectSize);
    B.EventActions(S.EventActions);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsTelvarisRuleRemovedObjects {
  bool Active = false;
  int32_t RearmTime = 0;
  int32_t AlarmTime = 0;
  TEventActions EventActions;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ACT", S.Active);
    B("RTM", S.RearmTime);
    B("ATM", S.AlarmTime);
    B.EventActions(S.EventActions);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The removed-objects rule is read only when the abandoned-objects rule read.
struct TAnalyticsTelvarisRules {
  TAnalyticsTelvarisRuleAbandonedObjects AbandonedObjectsRule;
  TAnalyticsTelvarisRuleRemovedObjects RemovedObjectsRule;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("FOJ", S.AbandonedObjectsRule);
    B.Section("MOJ", S.RemovedObjectsRule);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// A zone of the built-in engine: its outline in the coordinates of a picture of XWidthRef by
// YHeightRef, and its rules. It has no zone type, style or object-class filter.
struct TAnalyticsTelvarisZone {
  int32_t ID = 0;
  std::string Name;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  int32_t XWidthRef = 0;
  int32_t YHeightRef = 0;
  TAnalyticsPointList Points;
  TAnalyticsTelvarisRules Rules;

  // The point count is written before the reference size and read with the points after it.
  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ID", S.ID);
    B("NAM", S.Name);
    B("CLR", S.Color);
    B.PointCount(S.Points);
    B("XWR", S.XWidthRef);
    B("YHR", S.YHeightRef);
    B.Points(S.Points);
    B.Section("RLS", S.Rules);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsTelvarisZones {
  std::vector<TAnalyticsTelvarisZone> Zones;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("ZN", S.Zones);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The engine configuration block of the built-in engine; the zones are read only when the face
// detection read.
struct TAnalyticsConfigurationDataTelvaris {
  TAnalyticsTelvarisFaceDetect FaceDetect;
  TAnalyticsTelvarisZones Zones;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Section("FCD", S.FaceDetect);
    B.Section("ZNS", S.Zones);
  }

  // Face detection off, no zones.
  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

}  // namespace roamlens
