/*
 * Implements the base driver's class-info record, the ancestry test over Parent links, and
 * coordinate storage that notifies only on a real change.
 */
#include "UDeviceDriver.h"

namespace roamlens {

bool TDeviceDriverClassInfo::InheritsFrom(const TDeviceDriverClassInfo* Other) const {
  // Walks up the Parent links until the root's null, so a class also counts as inheriting from
  // itself.
  for (const TDeviceDriverClassInfo* c = this; c; c = c->Parent)
    if (c == Other) return true;
  return false;
}

TDeviceDriverClass TDeviceDriver::ClassRef() {
  static const TDeviceDriverClassInfo info{
      ClassName,
      nullptr,
      []() -> std::unique_ptr<TDeviceDriver> { return std::make_unique<TDeviceDriver>(); },
      &TDeviceDriver::SupportsCoordinates,
      &TDeviceDriver::GetExtraConnectionPorts,
      &TDeviceDriver::GetExtraParameters};
  return &info;
}

void TDeviceDriver::SetCoordinates(TLatLngValue Latitude, TLatLngValue Longitude) {
  // Compared before assigning, so setting equal values again fires nothing.
  const bool changed = FLatitude.Value != Latitude.Value || FLongitude.Value != Longitude.Value;
  FLatitude = Latitude;
  FLongitude = Longitude;
  if (changed) DoCoordinatesChanged();
}

void TDeviceDriver::DoCoordinatesChanged() {
  if (OnCoordinatesChanged) OnCoordinatesChanged(*this);
}

}  // namespace roamlens
