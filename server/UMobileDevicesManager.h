#pragma once
// The registry of mobile devices: the device record, the device object with its streaming state,
// and the locked, name-sorted list of every registered device, stored under the service's key.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UExceptions.h"
#include "ULatLng.h"
#include "URecordSerialization.h"
#include "URegistrationResults.h"
#include "USimpleLists.h"

namespace roamlens {

inline constexpr const char* MobileDevicesKey = "Software\\Telvaris Mobile Camera Server\\MobileDevices";
inline constexpr const char* SErrorLoadingMobileDevice = "Error loading mobile device configurations";
inline constexpr const char* SInvalidMobileDevice = "Invalid mobile device configurations";
inline constexpr const char* SMobileDeviceNotStored = "The mobile device configurations could not be stored";
inline constexpr const char* SMobileDeviceNotDeleted = "The mobile device configurations could not be deleted";

ROAMLENS_DECLARE_EXCEPTION(EMobileDevice, Exception);

// What identifies and describes a device. Password is the encrypted form an administration client
// sends (empty: no password).
struct TMobileDeviceDataGeneral {
  std::string Name;
  std::string Description;
  std::string Password;
  bool Active = true;
  ROAMLENS_FIELDS(Name, Description, Password, Active)

  void SetDefaults();
  // True when Name is not blank.
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// A device record as it travels: one Bytes parameter "General".
struct TMobileDeviceData {
  TMobileDeviceDataGeneral General;

  void SetDefaults();
  bool Validate() const;
  // Empty bytes when anything fails.
  TBytes Serialize() const;
  // Starts from the defaults; false for damaged data or a missing "General".
  bool Deserialize(const TBytes& Data);
};

// One registered device with its streaming state. It has no lock of its own: every call is made
// under the lock of the manager that owns it.
class TMobileDevice {
public:
  // Takes AData, unless the registry already holds the device, whose stored record then wins
  // (raises SErrorLoadingMobileDevice when that one is invalid). A device not yet stored is stored
  // (raises SInvalidMobileDevice for an invalid AData, SMobileDeviceNotStored when the store
  // refuses it).
  explicit TMobileDevice(const TMobileDeviceData& AData);
  TMobileDevice(const TMobileDevice&) = delete;
  TMobileDevice& operator=(const TMobileDevice&) = delete;

  const TMobileDeviceData& Data() const { return FData; }
  const std::string& Name() const { return FData.General.Name; }
  bool InUse() const { return FInUse; }
  int32_t StreamerID() const { return FStreamerID; }
  const TLatLngValues& Position() const { return FPosition; }

  // Stores AData (a validated record) and takes it over only when the store accepted it.
  bool Update(const TMobileDeviceData& AData);
  // Deletes the device's registry subkey; raises SMobileDeviceNotDeleted when the store refuses.
  void DeleteObject();

  // True when the device has no password (any digest passes, the empty one included) or Hash is
  // the login digest of its password.
  bool ValidateAuthentication(std::string_view Hash) const;
  // Marks the device held by the stream connection StreamerID; a device already in use stays with
  // its holder.
  void SetInUse(int32_t AStreamerID);
  // Releases the device when StreamerID holds it: position cleared, StreamerID -1. False otherwise.
  bool SetAtRest(int32_t AStreamerID);
  // The position the streaming connection reported last.
  void SetPosition(const TLatLngValues& APosition) { FPosition = APosition; }

private:
  // Writes the record in one transaction; false when it did not land.
  static bool Store(const TMobileDeviceData& Value);

  TMobileDeviceData FData;
  bool FInUse = false;
  int32_t FStreamerID = 0;
  TLatLngValues FPosition;
};

// The devices, owned and sorted by name ignoring case (AnsiCompareText).
class TMobileDeviceList : public TSimpleObjectOwnerList<TMobileDevice> {
public:
  TMobileDeviceList() { SetSorted(true); }

  // The index of the device named Name ignoring case, or -1.
  int32_t Locate(std::string_view Name) const;

protected:
  int Compare(const std::unique_ptr<TMobileDevice>& Left, const std::unique_ptr<TMobileDevice>& Right) const override;
};

// Every registered device, guarded by one re-entrant lock. Callers outside this class that read or
// change a device (stream server, HTTP API) hold the lock while they do: Lock/Unlock, or a
// std::lock_guard / std::unique_lock on the manager itself. The lock is taken after the stream
// connection manager's and before the device event manager's.
class TMobileDevicesManager {
public:
  TMobileDevicesManager() = default;
  ~TMobileDevicesManager();
  TMobileDevicesManager(const TMobileDevicesManager&) = delete;
  TMobileDevicesManager& operator=(const TMobileDevicesManager&) = delete;

  // Loads every device from the registry.
  void Initialize() { LoadAll(); }

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // The device named Name ignoring case, or nullptr. Takes no lock: the caller holds it.
  TMobileDevice* Locate(std::string_view Name) const;
  // Take no lock.
  int32_t Count() const { return FDevices.Count(); }
  TMobileDevice* GetDevice(int32_t Index) const;

  // Replaces the list by the devices stored in the registry; subkeys that do not form a valid
  // device are skipped.
  void LoadAll();
  void ClearAll();
  // Updates the device of that name or adds a new one. False for an invalid record, a name that
  // holds "\" (it cannot be one registry key), a store that refuses the write, or a stored record
  // that cannot be loaded; nothing in memory changes then.
  bool AddOrUpdate(const TMobileDeviceData& Data);
  // False when no device has that name; raises SMobileDeviceNotDeleted when the store refuses (the
  // device then stays). A device in use is deleted all the same.
  bool Delete(std::string_view Name);
  // One entry per device in name order: empty identifier, name, description, no extra columns.
  void GetDescriptionList(TSerializableObjectDescriptionList& List) const;

  // A name that can be a device: the registry keeps it as one subkey.
  static bool IsStorableName(std::string_view Name);

private:
  mutable std::recursive_mutex FLock;
  TMobileDeviceList FDevices;
};

}  // namespace roamlens
