#pragma once
// The sections that the configurations of the VCA and VCACore engines share: camera tamper
// detection, the event retrigger time, camera calibration and the object classes the engine assigns
// to tracked objects. Each is a compact engine block (UAnalyticsEngineBlocks.h); a new record is all
// zero, SetDefaults gives the defaults.

#include <cstdint>
#include <string>
#include <vector>

#include "UAnalyticsEngineBlocks.h"

namespace roamlens {

// Whether the engine raises events for objects inside a zone or ignores them there; shared by the
// zones of the VCA and VCACore engines.
ROAMLENS_ENUM(TAnalyticsVCAZoneType, vztDetection, vztNonDetection)

// Camera tamper detection.
struct TAnalyticsVCATamper {
  bool Active = false;
  int32_t RearmTime = 0;
  int32_t TamperTime = 0;
  int32_t TamperAreaPercent = 0;
  bool ChangeLights = false;
  TEventActions EventActions;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ACT", S.Active);
    B("RTM", S.RearmTime);
    B("TTM", S.TamperTime);
    B("TAR", S.TamperAreaPercent);
    B("LGT", S.ChangeLights);
    B.EventActions(S.EventActions);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCAEvents {
  int32_t RetriggerTime = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ART", S.RetriggerTime);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Camera calibration; the units are the engine's.
struct TAnalyticsVCACalibration {
  double Height = 0;
  double Tilt = 0;
  double Pan = 0;
  double Roll = 0;
  double FOV = 0;
  uint32_t HeightUnits = 0;
  uint32_t SpeedUnits = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("HGT", S.Height);
    B("TLT", S.Tilt);
    B("PAN", S.Pan);
    B("RLL", S.Roll);
    B("FOV", S.FOV);
    B("HUN", S.HeightUnits);
    B("SUN", S.SpeedUnits);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCAArea {
  int32_t AreaLo = 0;
  int32_t AreaUp = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ALO", S.AreaLo);
    B("AUP", S.AreaUp);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

struct TAnalyticsVCASpeed {
  int32_t SpeedLo = 0;
  int32_t SpeedUp = 0;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("SLO", S.SpeedLo);
    B("SUP", S.SpeedUp);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// An object class that the engine can assign to tracked objects, with its size and speed windows.
struct TAnalyticsVCAClassObject {
  bool Enable = false;
  std::string Name;
  int32_t ClsObjectId = 0;
  TAnalyticsVCAArea AreaSetting;
  TAnalyticsVCASpeed SpeedSetting;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B("ENB", S.Enable);
    B("NAM", S.Name);
    B("CID", S.ClsObjectId);
    B.Section("AST", S.AreaSetting, TSectionPresence::Mandatory);
    B.Section("SST", S.SpeedSetting, TSectionPresence::Mandatory);
  }

  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Translation identifiers of the names of the three default object classes.
extern const char* const SVCAClassPerson;       // "IDS_41011"
extern const char* const SVCAClassPeopleGroup;  // "IDS_41012"
extern const char* const SVCAClassVehicle;      // "IDS_41013"

struct TAnalyticsVCAClassObjects {
  std::vector<TAnalyticsVCAClassObject> ClassObjects;

  template <class Self, class Block>
  static void VisitBlock(Self& S, Block& B) {
    B.Array("CL", S.ClassObjects);
  }

  // Not empty: the three default classes (person, group of people, vehicle), named in the language
  // active at the time of the call.
  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

}  // namespace roamlens
