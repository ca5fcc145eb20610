/*
 * Keeps the mobile devices both in memory and in the registry under MobileDevicesKey, with one
 * subkey per device holding Description, Password and Active. TMobileDeviceData travels as a
 * TCommParams block with one Bytes parameter that wraps the serialized general record.
 * TMobileDevicesManager owns a TMobileDeviceList sorted by name ignoring case. A new device goes
 * through the TMobileDevice constructor, which prefers the registry copy, and a change goes
 * through Store before memory is touched. The changing methods take the recursive lock; Locate and
 * GetDevice expect the caller to hold it.
 */
#include "UMobileDevicesManager.h"

#include "UCommParams.h"
#include "UMobileDevicePasswordManager.h"
#include "UTConfig.h"
#include "UText.h"

namespace roamlens {

namespace {

const char* const SDeviceGeneralParam = "General";
const char* const SValueDescription = "Description";
const char* const SValuePassword = "Password";
const char* const SValueActive = "Active";

constexpr int32_t NoStreamer = -1;

}  // namespace

// ---- Records -------------------------------------------------------------------------------

void TMobileDeviceDataGeneral::SetDefaults() { *this = TMobileDeviceDataGeneral(); }
bool TMobileDeviceDataGeneral::Validate() const { return !Trim(Name).empty(); }
TBytes TMobileDeviceDataGeneral::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileDeviceDataGeneral::Deserialize(const TBytes& Data) { return TRecordSerialization::Deserialize(*this, Data); }

void TMobileDeviceData::SetDefaults() { General.SetDefaults(); }
bool TMobileDeviceData::Validate() const { return General.Validate(); }

// Any exception from building or serializing the parameters turns into empty bytes.
TBytes TMobileDeviceData::Serialize() const {
  try {
    TCommParams params;
    params.CreateBytesParam(SDeviceGeneralParam, General.Serialize());
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TMobileDeviceData::Deserialize(const TBytes& Data) {
  // Defaults first, so a failure at any later step leaves a default record rather than a half-read
  // one.
  SetDefaults();
  TCommParams params;
  if (!params.Deserialize(Data)) return false;
  TBytes general;
  try {
    general = params.ReadBytesParam(SDeviceGeneralParam);
  } catch (const std::exception&) {
    return false;
  }
  return General.Deserialize(general);
}

// ---- TMobileDevice -------------------------------------------------------------------------

TMobileDevice::TMobileDevice(const TMobileDeviceData& AData) : FData(AData) {
  // When the subkey exists, the caller's record is discarded except for its Name, and each missing
  // value falls back to its default.
  TConfig config(TConfigType::ctRegistry);
  if (config.Open(MobileDevicesKey, true) && config.SectionExists(FData.General.Name)) {
    TMobileDeviceData stored;
    stored.SetDefaults();
    stored.General.Name = FData.General.Name;
    if (config.OpenSection(stored.General.Name, false)) {
      stored.General.Description = config.ReadString(SValueDescription, stored.General.Description);
      stored.General.Password = config.ReadString(SValuePassword, stored.General.Password);
      stored.General.Active = config.ReadBoolean(SValueActive, stored.General.Active);
    }
    // Validity rests on the name alone, so this fails only for a blank name.
    if (!stored.Validate()) throw EMobileDevice(SErrorLoadingMobileDevice);
    FData = std::move(stored);
    return;
  }
  // A new device is stored before the object exists, so a device that cannot be stored is never
  // built.
  if (!FData.Validate()) throw EMobileDevice(SInvalidMobileDevice);
  if (!Store(FData)) throw EMobileDevice(SMobileDeviceNotStored);
}

bool TMobileDevice::Store(const TMobileDeviceData& Value) {
  TConfig config(TConfigType::ctRegistry);
  if (!config.Open(MobileDevicesKey, true) || !config.BeginUpdate()) return false;
  // The subkey is the name taken literally; the three values land together or not at all.
  if (!config.OpenSection(Value.General.Name, true)) return false;
  config.WriteString(SValueDescription, Value.General.Description);
  config.WriteString(SValuePassword, Value.General.Password);
  config.WriteBoolean(SValueActive, Value.General.Active);
  return config.EndUpdate();
}

bool TMobileDevice::Update(const TMobileDeviceData& AData) {
  // The record in memory follows the store, never runs ahead of it: a device changed only in
  // memory would turn back at the next start.
  if (!Store(AData)) return false;
  FData = AData;
  return true;
}

void TMobileDevice::DeleteObject() {
  TConfig config(TConfigType::ctRegistry);
  if (!config.Open(MobileDevicesKey, true)) throw EMobileDevice(SMobileDeviceNotDeleted);
  // A subkey that is already gone is not an error.
  if (!config.SectionExists(Name())) return;
  if (!config.BeginUpdate()) throw EMobileDevice(SMobileDeviceNotDeleted);
  config.DeleteSection(Name());
  if (!config.EndUpdate()) throw EMobileDevice(SMobileDeviceNotDeleted);
}

bool TMobileDevice::ValidateAuthentication(std::string_view Hash) const {
  // The stored password is the encrypted form; CompareHashPassword decrypts it with the key of the
  // device's name before it takes the digest.
  if (FData.General.Password.empty()) return true;
  return TMobileDevicePasswordManager::CompareHashPassword(FData.General.Name, FData.General.Password, Hash);
}

void TMobileDevice::SetInUse(int32_t AStreamerID) {
  // The first holder keeps the device; a call from a second streamer changes nothing and reports
  // nothing.
  if (FInUse) return;
  FInUse = true;
  FStreamerID = AStreamerID;
}

bool TMobileDevice::SetAtRest(int32_t AStreamerID) {
  // Only the holder releases: with the device held by 7, SetAtRest(8) returns false and
  // SetAtRest(7) releases it.
  if (!FInUse || AStreamerID != FStreamerID) return false;
  FPosition.Clear();
  FInUse = false;
  FStreamerID = NoStreamer;
  return true;
}

// ---- TMobileDeviceList ---------------------------------------------------------------------

int TMobileDeviceList::Compare(const std::unique_ptr<TMobileDevice>& Left,
                               const std::unique_ptr<TMobileDevice>& Right) const {
  // Same comparison as Locate, so the binary search agrees with the sort order.
  return AnsiCompareText(Left->Name(), Right->Name());
}

int32_t TMobileDeviceList::Locate(std::string_view Name) const {
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  while (lo <= hi) {
    // A midpoint written this way cannot overflow; with five devices the first probe is index 2.
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = AnsiCompareText(Object(mid)->Name(), Name);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// ---- TMobileDevicesManager -----------------------------------------------------------------

TMobileDevicesManager::~TMobileDevicesManager() { ClearAll(); }

TMobileDevice* TMobileDevicesManager::Locate(std::string_view Name) const {
  const int32_t index = FDevices.Locate(Name);
  return index < 0 ? nullptr : FDevices.Object(index);
}

TMobileDevice* TMobileDevicesManager::GetDevice(int32_t Index) const {
  if (Index < 0 || Index >= FDevices.Count()) return nullptr;
  return FDevices.Object(Index);
}

void TMobileDevicesManager::ClearAll() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FDevices.Clear();
}

void TMobileDevicesManager::LoadAll() {
  // Each name then goes through AddOrUpdate with a default record. The subkey exists, so the
  // TMobileDevice constructor reads the stored values, and an invalid stored record throws and is
  // skipped.
  ClearAll();
  std::vector<std::string> names;
  TConfig config(TConfigType::ctRegistry);
  if (config.Open(MobileDevicesKey, true)) config.ReadSectionNames(names);
  for (const auto& name : names) {
    TMobileDeviceData data;
    data.SetDefaults();
    data.General.Name = name;
    AddOrUpdate(data);
  }
}

bool TMobileDevicesManager::IsStorableName(std::string_view Name) {
  // A backslash would make the registry read the name as a path of nested subkeys.
  return Name.find('\\') == std::string_view::npos;
}

bool TMobileDevicesManager::AddOrUpdate(const TMobileDeviceData& Data) {
  // Checked before the lock is taken, since these checks touch no shared state.
  if (!Data.Validate() || !IsStorableName(Data.General.Name)) return false;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  try {
    // The device is built before Add, so a throwing constructor leaves the list unchanged.
    if (TMobileDevice* device = Locate(Data.General.Name)) return device->Update(Data);
    FDevices.Add(std::make_unique<TMobileDevice>(Data));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TMobileDevicesManager::Delete(std::string_view Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const int32_t index = FDevices.Locate(Name);
  if (index < 0) return false;
  // The registry entry goes first: if DeleteObject throws, the exception leaves here and the
  // device stays in the list.
  FDevices.Object(index)->DeleteObject();
  FDevices.Delete(index);
  return true;
}

void TMobileDevicesManager::GetDescriptionList(TSerializableObjectDescriptionList& List) const {
  // Cleared before the lock is taken; the entries follow the list's sorted order.
  List.Clear();
  std::lock_guard<std::recursive_mutex> guard(FLock);
  for (const auto& device : FDevices) {
    TSerializableObjectDescriptionListRecord entry;
    List.Add(entry.SetData(TTUID::Empty(), device->Name(), device->Data().General.Description, TBytes()));
  }
}

}  // namespace roamlens
