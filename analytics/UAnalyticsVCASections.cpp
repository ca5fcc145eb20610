/*
 * Gives each section shared by the VCA engines its default values and declares its codec. The
 * class-objects section builds its default list from a fixed table: one class per row, with its
 * translated name, its index as id, and its area and speed windows.
 */
#include "UAnalyticsVCASections.h"

#include "UTraducao.h"

namespace roamlens {

const char* const SVCAClassPerson = "IDS_41011";
const char* const SVCAClassPeopleGroup = "IDS_41012";
const char* const SVCAClassVehicle = "IDS_41013";

// Tamper detection starts inactive; the nested event actions are reset with the record, so no
// earlier action settings survive.
void TAnalyticsVCATamper::SetDefaults() {
  Active = false;
  RearmTime = 0;
  TamperTime = 20;
  TamperAreaPercent = 50;
  ChangeLights = false;
  EventActions.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCATamper)

void TAnalyticsVCAEvents::SetDefaults() { RetriggerTime = 5; }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAEvents)

void TAnalyticsVCACalibration::SetDefaults() {
  Height = 10.0;
  Tilt = 30.0;
  Pan = 0.0;
  Roll = 0.0;
  FOV = 40.0;
  HeightUnits = 0;
  SpeedUnits = 0;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACalibration)

void TAnalyticsVCAArea::SetDefaults() {
  AreaLo = 0;
  AreaUp = 2000;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAArea)

void TAnalyticsVCASpeed::SetDefaults() {
  SpeedLo = 0;
  SpeedUp = 200;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCASpeed)

void TAnalyticsVCAClassObject::SetDefaults() {
  Enable = true;
  Name.clear();
  ClsObjectId = 0;
  AreaSetting.SetDefaults();
  SpeedSetting.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAClassObject)

void TAnalyticsVCAClassObjects::SetDefaults() {
  struct TDefaultClass {
    const char* NameID;
    int32_t AreaLo, AreaUp, SpeedLo, SpeedUp;
  };
  // The area windows follow one another without overlap: 5..20, then 21..39, then 40..1000.
  static const TDefaultClass classes[] = {
      {SVCAClassPerson, 5, 20, 0, 20},
      {SVCAClassPeopleGroup, 21, 39, 0, 20},
      {SVCAClassVehicle, 40, 1000, 0, 200},
  };
  // Clearing first makes a repeated call give exactly three classes instead of appending three
  // more.
  ClassObjects.clear();
  for (const TDefaultClass& c : classes) {
    TAnalyticsVCAClassObject item;
    // Starting from SetDefaults gives each default class Enable = true.
    item.SetDefaults();
    // The name is translated at call time, so it follows the language active then, not at startup.
    item.Name = GetTranslatedText(c.NameID);
    // The id is the item's position: person 0, group of people 1, vehicle 2.
    item.ClsObjectId = static_cast<int32_t>(ClassObjects.size());
    item.AreaSetting = {c.AreaLo, c.AreaUp};
    item.SpeedSetting = {c.SpeedLo, c.SpeedUp};
    ClassObjects.push_back(std::move(item));
  }
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCAClassObjects)

}  // namespace roamlens
