#pragma once
// What an analytics engine reports about one video frame: the tracked objects with their typed
// properties, the per-frame lists of objects, counters and zones, and the events it raises (one
// class per kind of event), each with its parameter-block form. Also the resolver that fills in,
// for every tracked object, the properties an earlier frame reported and a later one left out.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEnumNames.h"
#include "UEventsLibrary.h"
#include "ULPRData.h"
#include "URect.h"
#include "URecordSerialization.h"
#include "USerializableLists.h"

namespace roamlens {

// The parameter that carries an analytics event's type in both command sets.
inline constexpr const char* SAnalyticsEventTypeParam = "EventType";

// ---- Engines --------------------------------------------------------------------------------

// Which engine analyses a camera, where the analysis runs and when it is active. They travel as
// their ordinals, or by name in the field-by-field forms.
ROAMLENS_ENUM(TAnalyticsEngineType, atNone, atTelvaris, atVCA, atVCACore)
ROAMLENS_ENUM(TAnalyticsProcessingType, apNone, apServer, apEdge, apEdgeServer)
ROAMLENS_ENUM(TAnalyticsActivationType, aaNone, aaContinuous, aaConditionalByPreset)

// ---- Object properties --------------------------------------------------------------------

// Travels as its Integer ordinal; a property keeps the low 8 bits it receives, a member or not.
ROAMLENS_ENUM(TAnalyticsObjectPropertyUnitSystem, asMetric, asImperial)

ROAMLENS_ENUM(TAnalyticsObjectPropertyPersonFeatureType, apfGenderMale, apfGenderFemale, apfNeutral, apfHappy,
              apfSadness, apfAnger, apfSmile, apfLaugh, apfSurprise, apfFear, apfDisgust, apfConfused, apfScream,
              apfHairStyleLong, apfHairStyleShort, apfHairStylePonyTail, apfHairStyleUpDo, apfHairStyleHidden,
              apfHasBeard, apfHeadCover, apfHeadCoverHat, apfHeadCoverCap, apfHeadCoverHelmet,
              apfClothesUpperPatternPureColor, apfClothesUpperPatternStripe, apfClothesUpperPatternPattern,
              apfClothesUpperPatternGap, apfClothesUpperPatternGrid, apfClothesLongSleeve, apfClothesShortSleeve,
              apfClothesLongPants, apfClothesShortPants, apfClothesSkirt, apfMask, apfGlasses, apfGlassesSun,
              apfGlassesBlackFrame, apfUmbrella, apfBag, apfBagHandBag, apfBagShoulderBag, apfBagKnapsack,
              apfBagDrawBarBox, apfOccluded)

using TAnalyticsObjectPropertyPersonFeatureTypes = TEnumSet<TAnalyticsObjectPropertyPersonFeatureType>;

// The wire text of a feature ("GENDER_MALE", ...); empty for an ordinal that names none.
std::string_view PersonFeatureTypeToText(TAnalyticsObjectPropertyPersonFeatureType Value);
// The feature whose text equals Text ignoring case; nothing when none does.
std::optional<TAnalyticsObjectPropertyPersonFeatureType> TextToPersonFeatureType(std::string_view Text);

class TAnalyticsObjectProperty;
// How a property class is made: its plain constructor.
using TAnalyticsObjectPropertyClass = std::unique_ptr<TAnalyticsObjectProperty> (*)();

template <class T>
std::unique_ptr<TAnalyticsObjectProperty> NewAnalyticsObjectProperty() {
  return std::make_unique<T>();
}

// One typed property of a tracked object; Value is its display text. Each kind writes its own
// parameters, then "Value", and reads them back in the same order.
class TAnalyticsObjectProperty : public TSerializableObject {
public:
  TAnalyticsObjectProperty() = default;
  explicit TAnalyticsObjectProperty(std::string AValue) : Value(std::move(AValue)) {}
  TAnalyticsObjectProperty(const TAnalyticsObjectProperty&) = delete;
  TAnalyticsObjectProperty& operator=(const TAnalyticsObjectProperty&) = delete;

  bool SaveParams(TCommParams& Params) const override;
  // "Value", empty when absent; true unless it raises.
  bool LoadParams(TCommParams& Params) override;

  // The kind code; -1 for this base class.
  virtual int8_t PropertyType() const { return -1; }
  virtual TAnalyticsObjectPropertyClass ClassType() const { return &NewAnalyticsObjectProperty<TAnalyticsObjectProperty>; }
  // A new property of the same class with the same contents, owned by the caller.
  std::unique_ptr<TAnalyticsObjectProperty> Clone() const;

  std::string Value;
};

// The part every kind shares: its code and its class.
template <class Self, int8_t Kind>
class TAnalyticsObjectPropertyKind : public TAnalyticsObjectProperty {
public:
  static constexpr int8_t KindCode = Kind;
  using TAnalyticsObjectProperty::TAnalyticsObjectProperty;
  int8_t PropertyType() const override { return Kind; }
  TAnalyticsObjectPropertyClass ClassType() const override { return &NewAnalyticsObjectProperty<Self>; }
};

class TAnalyticsObjectPropertySpeed : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertySpeed, 0> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  int32_t Speed = 0;
  TAnalyticsObjectPropertyUnitSystem UnitSystem = TAnalyticsObjectPropertyUnitSystem::asMetric;
};

class TAnalyticsObjectPropertyArea : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyArea, 1> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  float Area = 0;
  TAnalyticsObjectPropertyUnitSystem UnitSystem = TAnalyticsObjectPropertyUnitSystem::asMetric;
};

class TAnalyticsObjectPropertyHeight : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyHeight, 2> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  float Height = 0;
  TAnalyticsObjectPropertyUnitSystem UnitSystem = TAnalyticsObjectPropertyUnitSystem::asMetric;
};

class TAnalyticsObjectPropertyClassification
    : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyClassification, 3> {
public:
  TAnalyticsObjectPropertyClassification() = default;
  // Both ObjClassName and Value take the class name.
  explicit TAnalyticsObjectPropertyClassification(const std::string& AObjClassName)
      : TAnalyticsObjectPropertyKind(AObjClassName), ObjClassName(AObjClassName) {}
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  std::string ObjClassName;
};

class TAnalyticsObjectPropertyAge : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyAge, 4> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  int32_t Age = 0;
};

// "Features" travels as the features' texts in ordinal order joined by commas; texts that name no
// feature are skipped on reading.
class TAnalyticsObjectPropertyPersonFeatures
    : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyPersonFeatures, 5> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  TAnalyticsObjectPropertyPersonFeatureTypes Features;
};

class TAnalyticsObjectPropertyColorSignature
    : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyColorSignature, 6> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  uint32_t Color = 0;
  float Proportion = 0;
  std::string Description;
};

class TAnalyticsObjectPropertyVehicleInfo : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyVehicleInfo, 7> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  std::string VehicleType;
  std::string VehicleMake;
  std::string VehicleModel;
};

class TAnalyticsObjectPropertyLicensePlate
    : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyLicensePlate, 8> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
  std::string PlateNumber;
  std::string Country;
};

// Free parameters: a whole parameter set, travelling as its block.
class TAnalyticsObjectPropertyParams : public TAnalyticsObjectPropertyKind<TAnalyticsObjectPropertyParams, 9> {
public:
  using TAnalyticsObjectPropertyKind::TAnalyticsObjectPropertyKind;
  bool SaveParams(TCommParams& Params) const override;
  // False, "Value" unread, when "Params" is absent, of another kind or no block.
  bool LoadParams(TCommParams& Params) override;
  const std::unique_ptr<TCommParams> Params = std::make_unique<TCommParams>();
};

class TAnalyticsObjectPropertyFactory {
public:
  static std::unique_ptr<TAnalyticsObjectProperty> CreateProperty(TAnalyticsObjectPropertyClass PropertyClass);
  // The kinds 0 to 9; nothing for any other code.
  static std::unique_ptr<TAnalyticsObjectProperty> CreateProperty(int8_t PropertyType);
  // A new property of Prop's class, filled from Prop's block.
  static std::unique_ptr<TAnalyticsObjectProperty> Clone(const TAnalyticsObjectProperty& Prop);
};

// The properties of one object, owned, in the order added. Each item travels as a block with
// Integer "PropertyType" and Bytes "Data".
class TAnalyticsObjectPropertyList : public TSerializableSimpleDataList<std::unique_ptr<TAnalyticsObjectProperty>> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

  TAnalyticsObjectProperty* Item(int32_t Index) const { return GetItem(Index).get(); }
  // Clears the list, then adds a clone of every property of Source in order.
  void Assign(const TAnalyticsObjectPropertyList& Source);
  // The first property of that kind code, or nullptr; the list keeps it.
  TAnalyticsObjectProperty* GetProperty(int8_t PropertyType) const;

  TBytes ItemToBytes(const std::unique_ptr<TAnalyticsObjectProperty>& Item) const override;
  bool BytesToItem(std::unique_ptr<TAnalyticsObjectProperty>& Item, const TBytes& Data) const override;
  // A block that fails in the current numbering is read once more with the older one, whose kind
  // codes were one higher; a list that fell back once keeps the older numbering.
  bool LoadParams(TCommParams& Params) override;

  // Added to every kind code read; 0, or -1 once the older numbering was met.
  int8_t TypeOffset = 0;
};

// ---- Objects --------------------------------------------------------------------------------

// One tracked object in one frame.
class TAnalyticsObject : public TSerializableObject {
public:
  TAnalyticsObject() = default;
  TAnalyticsObject(const TAnalyticsObject& Source) : TSerializableObject() { Assign(Source); }
  TAnalyticsObject& operator=(const TAnalyticsObject& Source) {
    Assign(Source);
    return *this;
  }

  void Assign(const TAnalyticsObject& Source);
  // "ID", "Rect", "CustomColor", "Alarmed", "Trail_v2", "Properties"; always true.
  bool SaveParams(TCommParams& Params) const override;
  // Also reads the two older forms (an Integer "ID", the record "Position", the point list
  // "Trail", the calibrated values). False when the rectangle, the trail or the properties do not
  // read; the older calibrated values are added whatever the result.
  bool LoadParams(TCommParams& Params) override;

  std::string ID;
  TRect Rect;
  int32_t CustomColor = -1;  // -1: none
  bool Alarmed = false;
  TPointArray Trail;
  TAnalyticsObjectPropertyList Properties;
};

// Items that lie in the coordinates of one picture of Width x Height, owned. The block is "Width"
// and "Height" (both required on reading), then "CO" and the "REC" items, each a block whose one
// Bytes "Data" holds the item's own block.
template <class T>
class TAnalyticsPictureItemList : public TSerializableSimpleDataList<std::unique_ptr<T>> {
public:
  using TSerializableSimpleDataList<std::unique_ptr<T>>::TSerializableSimpleDataList;

  T* Item(int32_t Index) const { return this->GetItem(Index).get(); }

  TBytes ItemToBytes(const std::unique_ptr<T>& Item) const override {
    TCommParams block;
    block.CreateBytesParam(SListItemData, Item->Serialize());
    return block.Serialize();
  }
  bool BytesToItem(std::unique_ptr<T>& Item, const TBytes& Data) const override {
    try {
      TCommParams block;
      if (!block.Deserialize(Data)) return false;
      auto item = std::make_unique<T>();
      if (!item->Deserialize(block.ReadBytesParam(SListItemData, true))) return false;
      Item = std::move(item);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  bool SaveParams(TCommParams& Params) const override {
    try {
      Params.CreateIntegerParam(SWidth, Width);
      Params.CreateIntegerParam(SHeight, Height);
    } catch (const std::exception&) {
      return false;
    }
    return TSerializableSimpleDataList<std::unique_ptr<T>>::SaveParams(Params);
  }
  bool LoadParams(TCommParams& Params) override {
    try {
      Width = Params.ReadIntegerParam(SWidth);
      Height = Params.ReadIntegerParam(SHeight);
    } catch (const std::exception&) {
      return false;
    }
    return TSerializableSimpleDataList<std::unique_ptr<T>>::LoadParams(Params);
  }

  int32_t Width = 0;
  int32_t Height = 0;

private:
  static constexpr const char* SWidth = "Width";
  static constexpr const char* SHeight = "Height";
};

// The objects of one frame. Sorted or not, the objects are found by ID ignoring case.
class TAnalyticsObjectsList : public TAnalyticsPictureItemList<TAnalyticsObject> {
public:
  using TAnalyticsPictureItemList::TAnalyticsPictureItemList;

  // A binary search when sorted, else the first in list order; -1 when none.
  int32_t IndexOf(std::string_view ID) const;
  TAnalyticsObject* Locate(std::string_view ID) const;

protected:
  int Compare(const std::unique_ptr<TAnalyticsObject>& Left, const std::unique_ptr<TAnalyticsObject>& Right) const override;
};

// Keeps, for every object identifier still in view, the latest value of every kind of property
// reported for it, and gives each new frame's objects what their frame left out.
class TAnalyticsObjectPropertyResolver {
public:
  TAnalyticsObjectPropertyResolver();
  TAnalyticsObjectPropertyResolver(const TAnalyticsObjectPropertyResolver&) = delete;
  TAnalyticsObjectPropertyResolver& operator=(const TAnalyticsObjectPropertyResolver&) = delete;

  // Objects of List that were seen before gain the stored properties of the kinds they lack, and
  // the store takes their newer values; objects no longer in List are forgotten.
  void ResolveProperties(TAnalyticsObjectsList& List);

  const TAnalyticsObjectsList& Store() const { return FStore; }

private:
  TAnalyticsObjectsList FStore;
};

// ---- Counters and zones ---------------------------------------------------------------------

class TAnalyticsCounter : public TSerializableObject {
public:
  // "ID", "Name", "Value", "Rect", "Color"; always true.
  bool SaveParams(TCommParams& Params) const override;
  // Also reads the older record "Position" in place of "Rect"; false without a readable rectangle,
  // the other fields read already.
  bool LoadParams(TCommParams& Params) override;

  int32_t ID = 0;
  std::string Name;
  int32_t Value = 0;
  TRect Rect;
  int32_t Color = 0;
};

ROAMLENS_ENUM(TAnalyticsZoneStyle, azsNotDefined, azsTripwire, azsPolygon)

class TAnalyticsZone : public TSerializableObject {
public:
  // "ID", "Name", "Color", "ZoneStyle", "Area"; always true.
  bool SaveParams(TCommParams& Params) const override;
  // Also reads the older point list "Position" in place of "Area". "ZoneStyle" keeps its low 8 bits,
  // a style or not, and is written back as held. False when the points do not read.
  bool LoadParams(TCommParams& Params) override;

  int32_t ID = 0;
  std::string Name;
  int32_t Color = 0;
  TAnalyticsZoneStyle ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  TPointArray Area;
};

class TAnalyticsCounterList : public TAnalyticsPictureItemList<TAnalyticsCounter> {
public:
  using TAnalyticsPictureItemList::TAnalyticsPictureItemList;
};

class TAnalyticsZoneList : public TAnalyticsPictureItemList<TAnalyticsZone> {
public:
  using TAnalyticsPictureItemList::TAnalyticsPictureItemList;
};

// ---- Events ---------------------------------------------------------------------------------

ROAMLENS_ENUM(TAnalyticsEventType, aeNone, aePresence, aeEnter, aeExit, aeAppear, aeDisappear, aeStopped,
              aeLoitering, aeDirectionFilter, aeSpeedFilter, aeCameraTampering, aeAbandonedObjects,
              aeRemovedObjects, aeFaceDetection, aeTailgating, aeCountingLineA, aeCountingLineB, aeSmoke, aeFire,
              aeObjectConditionChange, aeFollowingRoute, aeSimilarity, aeOccupancy, aeVideoSynopsis, aeDetection,
              aeNonDetection, aeSoundClassification, aeQueue, aeWrongDirection, aeIllegalParking,
              aeIllegalConversion, aeVehicleDetection, aeVehicleOverCrossLane, aeLaneChange, aeLogicalRule,
              aeThermal, aeFaceRecognition, aeSceneChange, aeCounter, aeCountingLine, aeObjectFilter,
              aeColorFilter, aeContinuously, aePedestrianDetection, aeRoadBlocked, aePrevious,
              aeDeepLearningFilter, aeSmartTracking, aeSocialDistancing, aeIllegalVehicleDetection,
              aeTrafficAccident, aeIrregularConstruction, aeIrregularParking, aeParkingState,
              aeTrafficCongestion, aeFall, aeFogDetection, aeRunning, aeFight, aeHandsUp, aeDirectionalCrossing,
              aeRetriggerFilter, aeRepeatedly)

using TAnalyticsEventTypes = TEnumSet<TAnalyticsEventType>;

// One analytics event. Every kind carries the same data; the class names the kind.
class TAnalyticsEvent : public TSerializableObject {
public:
  TAnalyticsEvent() = default;
  // A copy of CopyFrom, its snapshot and rectangle included (Assign with AssignMetadata).
  TAnalyticsEvent(const TAnalyticsEvent& CopyFrom) : TSerializableObject() { Assign(CopyFrom, true); }
  TAnalyticsEvent& operator=(const TAnalyticsEvent&) = delete;

  virtual std::string_view ClassName() const { return "TAnalyticsEvent"; }
  // aeNone for this base class.
  virtual TAnalyticsEventType EventType() const { return TAnalyticsEventType::aeNone; }

  // "ID", "RuleName", "StartTime", "EndTime", "ZoneName", "ObjectClass", "Status", "EventMetadata",
  // "Metadata" and, with an object, "Object"; always true.
  bool SaveParams(TCommParams& Params) const override;
  // An object block that does not read leaves the object as its own reading left it. False only
  // when a required parameter is missing or of another kind.
  bool LoadParams(TCommParams& Params) override;

  // Empty bytes without snapshot and rectangle; else a block with Bytes "JPEGData" when there is a
  // snapshot and the record "Rect" when the rectangle is not empty.
  virtual TBytes SaveMetadata() const;
  // JPEGData from "JPEGData" (empty when absent); ObjRect only when "Rect" is present.
  virtual void LoadMetadata(const TBytes& Metadata);
  // Copies the fields and the event metadata, the snapshot and rectangle only with AssignMetadata,
  // and the source's object when it has one (a source without one leaves this event's object).
  virtual void Assign(const TAnalyticsEvent& Source, bool AssignMetadata);

  int32_t ID = 0;
  std::string RuleName;
  TDateTime StartTime;
  TDateTime EndTime;
  std::string ZoneName;
  std::string ObjectClass;
  uint8_t Status = 0;
  std::unique_ptr<TAnalyticsObject> Object;  // nullptr: the event has none
  TEventMetadata EventMetadata;
  TBytes JPEGData;
  TRect ObjRect;
};

// The 62 event classes, one per event type from 1: class name and type.
#define ROAMLENS_ANALYTICS_EVENT_CLASSES(X)                                         \
  X(TAnalyticsEventPresence, aePresence)                                            \
  X(TAnalyticsEventEnter, aeEnter)                                                  \
  X(TAnalyticsEventExit, aeExit)                                                    \
  X(TAnalyticsEventAppear, aeAppear)                                                \
  X(TAnalyticsEventDisappear, aeDisappear)                                          \
  X(TAnalyticsEventStopped, aeStopped)                                              \
  X(TAnalyticsEventLoitering, aeLoitering)                                          \
  X(TAnalyticsEventDirectionFilter, aeDirectionFilter)                              \
  X(TAnalyticsEventSpeedFilter, aeSpeedFilter)                                      \
  X(TAnalyticsEventCameraTampering, aeCameraTampering)                              \
  X(TAnalyticsEventAbandonedObject, aeAbandonedObjects)                             \
  X(TAnalyticsEventRemovedObject, aeRemovedObjects)                                 \
  X(TAnalyticsEventFaceDetection, aeFaceDetection)                                  \
  X(TAnalyticsEventTailgating, aeTailgating)                                        \
  X(TAnalyticsEventCountingLineA, aeCountingLineA)                                  \
  X(TAnalyticsEventCountingLineB, aeCountingLineB)                                  \
  X(TAnalyticsEventSmoke, aeSmoke)                                                  \
  X(TAnalyticsEventFire, aeFire)                                                    \
  X(TAnalyticsEventObjectConditionChange, aeObjectConditionChange)                  \
  X(TAnalyticsEventFollowingRoute, aeFollowingRoute)                                \
  X(TAnalyticsEventSimilarity, aeSimilarity)                                        \
  X(TAnalyticsEventOccupancy, aeOccupancy)                                          \
  X(TAnalyticsEventVideoSynopsis, aeVideoSynopsis)                                  \
  X(TAnalyticsEventDetection, aeDetection)                                          \
  X(TAnalyticsEventNonDetection, aeNonDetection)                                    \
  X(TAnalyticsEventSoundClassification, aeSoundClassification)                      \
  X(TAnalyticsEventQueue, aeQueue)                                                  \
  X(TAnalyticsEventWrongDirection, aeWrongDirection)                                \
  X(TAnalyticsEventIllegalParking, aeIllegalParking)                                \
  X(TAnalyticsEventIllegalConversion, aeIllegalConversion)                          \
  X(TAnalyticsEventVehicleDetection, aeVehicleDetection)                            \
  X(TAnalyticsEventVehicleOverCrossLane, aeVehicleOverCrossLane)                    \
  X(TAnalyticsEventLaneChange, aeLaneChange)                                        \
  X(TAnalyticsEventLogicalRule, aeLogicalRule)                                      \
  X(TAnalyticsEventThermal, aeThermal)                                              \
  X(TAnalyticsEventFaceRecognition, aeFaceRecognition)                              \
  X(TAnalyticsEventSceneChange, aeSceneChange)                                      \
  X(TAnalyticsEventCounter, aeCounter)                                              \
  X(TAnalyticsEventCountingLine, aeCountingLine)                                    \
  X(TAnalyticsEventObjectFilter, aeObjectFilter)                                    \
  X(TAnalyticsEventColorFilter, aeColorFilter)                                      \
  X(TAnalyticsEventContinuously, aeContinuously)                                    \
  X(TAnalyticsEventPedestrianDetection, aePedestrianDetection)                      \
  X(TAnalyticsEventRoadBlocked, aeRoadBlocked)                                      \
  X(TAnalyticsEventPrevious, aePrevious)                                            \
  X(TAnalyticsEventDeepLearningFilter, aeDeepLearningFilter)                        \
  X(TAnalyticsEventSmartTracking, aeSmartTracking)                                  \
  X(TAnalyticsEventSocialDistancing, aeSocialDistancing)                            \
  X(TAnalyticsEventIllegalVehicleDetection, aeIllegalVehicleDetection)              \
  X(TAnalyticsEventTrafficAccident, aeTrafficAccident)                              \
  X(TAnalyticsEventIrregularConstruction, aeIrregularConstruction)                  \
  X(TAnalyticsEventIrregularParking, aeIrregularParking)                            \
  X(TAnalyticsEventParkingState, aeParkingState)                                    \
  X(TAnalyticsEventTrafficCongestion, aeTrafficCongestion)                          \
  X(TAnalyticsEventFall, aeFall)                                                    \
  X(TAnalyticsEventFogDetection, aeFogDetection)                                    \
  X(TAnalyticsEventRunning, aeRunning)                                              \
  X(TAnalyticsEventFight, aeFight)                                                  \
  X(TAnalyticsEventHandsUp, aeHandsUp)                                              \
  X(TAnalyticsEventDirectionalCrossing, aeDirectionalCrossing)                      \
  X(TAnalyticsEventRetriggerFilter, aeRetriggerFilter)                              \
  X(TAnalyticsEventRepeatedly, aeRepeatedly)

#define ROAMLENS_ANALYTICS_EVENT_CLASS(Name, Type)                                                        \
  class Name : public TAnalyticsEvent {                                                                   \
  public:                                                                                                 \
    Name() = default;                                                                                     \
    explicit Name(const TAnalyticsEvent& CopyFrom) : TAnalyticsEvent(CopyFrom) {}                         \
    std::string_view ClassName() const override { return #Name; }                                        \
    TAnalyticsEventType EventType() const override { return TAnalyticsEventType::Type; }                 \
  };
ROAMLENS_ANALYTICS_EVENT_CLASSES(ROAMLENS_ANALYTICS_EVENT_CLASS)
#undef ROAMLENS_ANALYTICS_EVENT_CLASS

// A new event of the class of EventType (1 to 62), owned by the caller; nullptr for aeNone and
// any value beyond the last type.
std::unique_ptr<TAnalyticsEvent> CreateAnalyticsEvent(TAnalyticsEventType EventType);

}  // namespace roamlens
