#pragma once
// The base of device drivers (the LPR and video-analytics drivers of the product family): it keeps
// the device's coordinates, tells a listener when they change, and lets each driver class declare
// the extra connection ports and extra parameters it needs.
//
// Driver classes are referenced through TDeviceDriverClass, a class-info record with the class's
// name, its creator, its class functions and its parent, so that catalogues can name driver classes
// of higher libraries and callers can ask whether one descends from another. A derived class
// declares its record with ROAMLENS_DEVICE_DRIVER_CLASS(Class, Parent) and hides the class functions
// it changes with static functions of the same names.

#include <functional>
#include <memory>
#include <string_view>

#include "UDeviceDriverTypes.h"
#include "ULatLng.h"

namespace roamlens {

class TDeviceDriver;

struct TDeviceDriverClassInfo {
  std::string_view Name;
  const TDeviceDriverClassInfo* Parent;  // nullptr for TDeviceDriver itself
  std::unique_ptr<TDeviceDriver> (*Create)();
  bool (*SupportsCoordinates)();
  TDeviceDriverExtraConnectionPortArray (*GetExtraConnectionPorts)();
  TDeviceDriverExtraParametersArray (*GetExtraParameters)();

  // Whether this class is Other or descends from it.
  bool InheritsFrom(const TDeviceDriverClassInfo* Other) const;
};
using TDeviceDriverClass = const TDeviceDriverClassInfo*;

#define ROAMLENS_DEVICE_DRIVER_CLASS(Class, ParentClass)                                                \
public:                                                                                                \
  static constexpr std::string_view ClassName = #Class;                                                \
  static ::roamlens::TDeviceDriverClass ClassRef() {                                                   \
    static const ::roamlens::TDeviceDriverClassInfo info{                                              \
        ClassName,                                                                                     \
        ParentClass::ClassRef(),                                                                       \
        []() -> std::unique_ptr<::roamlens::TDeviceDriver> { return std::make_unique<Class>(); },      \
        &Class::SupportsCoordinates,                                                                   \
        &Class::GetExtraConnectionPorts,                                                               \
        &Class::GetExtraParameters};                                                                   \
    return &info;                                                                                      \
  }                                                                                                    \
  ::roamlens::TDeviceDriverClass ClassType() const override { return ClassRef(); }

class TDeviceDriver {
public:
  using TCoordinatesChangedEvent = std::function<void(TDeviceDriver& Driver)>;

  static constexpr std::string_view ClassName = "TDeviceDriver";
  static TDeviceDriverClass ClassRef();

  TDeviceDriver() = default;
  virtual ~TDeviceDriver() = default;
  TDeviceDriver(const TDeviceDriver&) = delete;
  TDeviceDriver& operator=(const TDeviceDriver&) = delete;

  // The class-info record of the object's actual class.
  virtual TDeviceDriverClass ClassType() const { return ClassRef(); }

  // Stores both values; fires OnCoordinatesChanged when either differs from the stored one.
  virtual void SetCoordinates(TLatLngValue Latitude, TLatLngValue Longitude);
  virtual void StartCoordinatesMonitoring() {}
  virtual void StopCoordinatesMonitoring() {}

  static bool SupportsCoordinates() { return false; }
  static TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() { return {}; }
  static TDeviceDriverExtraParametersArray GetExtraParameters() { return {}; }

  TLatLngValue Latitude() const { return FLatitude; }
  TLatLngValue Longitude() const { return FLongitude; }

  TCoordinatesChangedEvent OnCoordinatesChanged;

protected:
  void DoCoordinatesChanged();

  TLatLngValue FLatitude;
  TLatLngValue FLongitude;
};

}  // namespace roamlens
