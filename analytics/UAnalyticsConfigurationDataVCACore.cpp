/*
 * Maps the core engine's observable types to their text names and back, gives each core
 * configuration record its defaults, and serializes the observable list by hand. The observables
 * block is a flat parameter set: a count under one key, then for each index a type name and a data
 * entry, under keys built from a prefix and that index. Reading trusts neither the count nor the
 * names. It stops at the last index the block holds a key for and drops names it cannot map. The
 * other records use the block codec.
 */
#include "UAnalyticsConfigurationDataVCACore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <string_view>

#include "UText.h"

namespace roamlens {

// These are the count key and the two key prefixes of the observables block. ItemKey joins a
// prefix with an index on writing; ItemKeyIndex takes the index back off on reading.
const char* const SVCACoreObservableCount = "OCO";
const char* const SVCACoreObservableType = "OBT";
const char* const SVCACoreObservableData = "OBD";

namespace {

// In the order of TAnalyticsVCACoreObservableType.
constexpr std::array<std::string_view, 29> ObservableNames = {
    "",
    "vca.observable.Abandoned",
    "vca.observable.And",
    "vca.observable.Or",
    "vca.observable.Not",
    "vca.observable.Appear",
    "vca.observable.Continuously",
    "vca.observable.Dwell",
    "vca.observable.Counter",
    "vca.observable.Direction",
    "vca.observable.Disappear",
    "vca.observable.Enter",
    "vca.observable.Exit",
    "vca.observable.ObjectFilter",
    "vca.observable.ColourFilter",
    "vca.observable.Speed",
    "vca.observable.Presence",
    "vca.observable.Presence",
    "vca.observable.Previous",
    "vca.observable.Stopped",
    "vca.observable.Tailgating",
    "vca.observable.Line_Counter",
    "vca.observable.Fall",
    "vca.observable.Repeatedly",
    "vca.observable.Retrigger",
    "vca.observable.DirectionalCrossing",
    "vca.observable.AggressiveBehaviour",
    "vca.observable.HandsUp",
    "vca.observable.Removed",
};
// This keeps the name table in step with the enumeration: a type without a name, or a name without
// a type, stops the build.
static_assert(ObservableNames.size() == EnumCount<TAnalyticsVCACoreObservableType>());

}  // namespace

std::string_view VCACoreObservableTypeToName(TAnalyticsVCACoreObservableType Type) {
  const size_t ordinal = static_cast<size_t>(Type);
  // An ordinal past the table, which only a value cast from outside the enumeration can have,
  // gives an empty view.
  return ordinal < ObservableNames.size() ? ObservableNames[ordinal] : std::string_view();
}

bool VCACoreObservableNameToType(std::string_view Name, TAnalyticsVCACoreObservableType& Type) {
  // Names match regardless of case, and the first match wins: a name listed twice in the table
  // always maps back to its earlier ordinal.
  for (size_t i = 0; i < ObservableNames.size(); ++i) {
    if (SameTextNoLocale(ObservableNames[i], Name)) {
      Type = static_cast<TAnalyticsVCACoreObservableType>(i);
      return true;
    }
  }
  return false;
}

void TAnalyticsVCACoreZone::SetDefaults() {
  ID = 0;
  Name.clear();
  Color = TAnalyticsColor::caNone;
  ZoneType = TAnalyticsVCAZoneType::vztDetection;
  ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  XWidthRef = 0;
  YHeightRef = 0;
  Points.clear();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreZone)

void TAnalyticsVCACoreZones::SetDefaults() { Zones.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreZones)

void TAnalyticsVCACoreIntegerList::SetDefaults() { Items.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreIntegerList)

void TAnalyticsVCACoreCounter::SetDefaults() {
  ID = -1;
  Description.clear();
  Color = TAnalyticsColor::caNone;
  Position = TRect();
  XWidthRef = 0;
  YHeightRef = 0;
  SubCountersIncrement.SetDefaults();
  SubCountersDecrement.SetDefaults();
  SubCountersOccupancy.SetDefaults();
  SubCountersReset.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreCounter)

void TAnalyticsVCACoreCounters::SetDefaults() { Counters.clear(); }
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreCounters)

void TAnalyticsVCACoreCalibration::SetDefaults() {
  // Calibration is active by default, unlike a new record, where it is off.
  Activate = true;
  Data.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreCalibration)

void TAnalyticsVCACoreTracker::SetDefaults() {
  StationaryTime = 5;
  StationaryHoldOnTime = 60;
  MinimumObjectSize = 10;
  MaximumObjectSize = 21600;
  RequireInitialMovement = true;
  DetectionPoint = TAnalyticsVCACoreTrackerDetectionPoint::dpAutomatic;
  SensitivityThreshold = 4;
  DeepLearningClassifier = false;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreTracker)

void TAnalyticsVCACoreSceneChange::SetDefaults() {
  DetectionType = TAnalyticsVCACoreSceneChangeDetectionType::scAutomatic;
  TimeThreshold = 10;
  AreaThreshold = 50;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreSceneChange)

void TAnalyticsVCACoreAdvanced::SetDefaults() {
  TrackingEngine = TAnalyticsVCACoreTrackingEngine::teObjectTracker;
  Tracker.SetDefaults();
  Events.SetDefaults();
  SceneChange.SetDefaults();
  CalibrationFiltering = false;
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsVCACoreAdvanced)

namespace {

// The index of Name when it is Prefix followed by an index in decimal as the writer spells it
// (ignoring case, as keys are looked up); -1 otherwise.
int64_t ItemKeyIndex(std::string_view Name, std::string_view Prefix) {
  // A name no longer than the prefix has no index. For example, "OBT" alone gives -1, while
  // "OBT12" with prefix "OBT" leaves the digits "12" and gives 12.
  if (Name.size() <= Prefix.size() || !SameTextNoLocale(Name.substr(0, Prefix.size()), Prefix)) return -1;
  const std::string_view digits = Name.substr(Prefix.size());
  // Only the writer's spelling counts, so "OBT07" is not taken for index 7. A lone "0" still gives
  // index 0.
  if (digits.size() > 1 && digits.front() == '0') return -1;
  int64_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // Overflow, trailing characters such as "OBT1x", and a minus sign such as "OBT-3" all give -1.
  if (error != std::errc() || end != digits.data() + digits.size() || index < 0) return -1;
  return index;
}

// The highest observable index with a name or data key in the block; -1 when there is none.
int64_t LastObservableIndex(const TCommParams& Params) {
  int64_t last = -1;
  for (size_t i = 0; i < Params.Count(); ++i) {
    const std::string& name = Params.Param(i).Name();
    // Both prefixes are tried on every key. A key that is neither, such as the count key, gives -1
    // for both and leaves last unchanged.
    last = std::max({last, ItemKeyIndex(name, SVCACoreObservableType), ItemKeyIndex(name, SVCACoreObservableData)});
  }
  return last;
}

}  // namespace

void TAnalyticsVCACoreObservables::SetDefaults() { Observables.clear(); }

TBytes TAnalyticsVCACoreObservables::Serialize() const {
  TCommParams params;
  params.CreateIntegerParam(SVCACoreObservableCount, static_cast<int32_t>(Observables.size()));
  for (size_t i = 0; i < Observables.size(); ++i) {
    const TAnalyticsVCACoreObservable& item = Observables[i];
    params.CreateStringParam(engine_block_detail::ItemKey(SVCACoreObservableType, i),
                             std::string(VCACoreObservableTypeToName(item.ObservableType)));
    params.CreateBytesParam(engine_block_detail::ItemKey(SVCACoreObservableData, i), item.ObservableData);
  }
  return params.Serialize();
}

bool TAnalyticsVCACoreObservables::Deserialize(const TBytes& Data) {
  // Clearing first means no observable from before the call is kept, whatever the outcome.
  Observables.clear();
  try {
    TCommParams params;
    // A damaged block reads as one without parameters: no observable.
    params.Deserialize(Data);
    // An absent name still gives an observable, so the count alone would append without bound:
    // the indexes read end at the last one the block carries a key for.
    const int64_t count = std::min<int64_t>(params.ReadIntegerParam(SVCACoreObservableCount, true, 0),
                                            LastObservableIndex(params) + 1);
    // Examples: a count of 1000 with keys up to index 2 reads indexes 0 to 2 only; a count of 2
    // with keys up to index 5 reads 0 and 1; a count of zero or below reads nothing.
    for (int64_t i = 0; i < count; ++i) {
      const size_t index = static_cast<size_t>(i);
      const std::string name =
          params.ReadStringParam(engine_block_detail::ItemKey(SVCACoreObservableType, index), true);
      TAnalyticsVCACoreObservable item;
      // Types this side does not know are left out.
      if (!VCACoreObservableNameToType(name, item.ObservableType)) continue;
      item.ObservableData = params.ReadBytesParam(engine_block_detail::ItemKey(SVCACoreObservableData, index), true);
      // Kept items are packed, so once an earlier one is dropped, an observable's position in the
      // list is lower than its index in the block.
      Observables.push_back(std::move(item));
    }
    return true;
  } catch (const std::exception&) {
    // Any std::exception during the read gives false. Observables then holds the items appended
    // before the throw.
    return false;
  }
}

void TAnalyticsConfigurationDataVCACore::SetDefaults() {
  Zones.SetDefaults();
  Counters.SetDefaults();
  Observables.SetDefaults();
  Tamper.SetDefaults();
  Calibration.SetDefaults();
  ClassObjects.SetDefaults();
  Advanced.SetDefaults();
}
ROAMLENS_ENGINE_BLOCK_CODEC(TAnalyticsConfigurationDataVCACore)

}  // namespace roamlens
