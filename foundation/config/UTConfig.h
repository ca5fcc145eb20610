#pragma once
// The one way the system reads and writes settings: TConfig over a registry key or an INI file,
// the HKEY_LOCAL_MACHINE-then-HKEY_CURRENT_USER single-value readers, and the move of keys that an
// older 32-bit installation left in the 32-bit registry view.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "URegistry.h"

namespace roamlens {

class TIniFile;

enum class TConfigType { ctRegistry, ctIniFile };

// Accessor of one registry key (64-bit view) or INI file with one level of sections below it.
// Reads never fail (they answer the caller's default); writes ignore failures. Not shared
// between threads.
class TConfig {
public:
  explicit TConfig(TConfigType configType);
  ~TConfig();
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  TConfigType ConfigType() const { return FConfigType; }
  // HKEY_LOCAL_MACHINE unless changed; no effect for INI files. Takes effect at the next Open.
  void SetRootKey(TRegistryRoot key);

  // Closes whatever is open and opens the key at Path (registry) or the file Path (INI),
  // creating it when CanCreate. One trailing delimiter is ignored; an empty path gives false.
  bool Open(std::string_view path, bool canCreate);
  // Forgets the path and section; an INI file is written out. An update left open is undone.
  void Close();
  // Registry: re-opens the base key (creating it when it has gone), then its child Section by
  // its literal name. INI: remembers Section. False when nothing is open.
  bool OpenSection(std::string_view section, bool canCreate);

  bool IsOpen() const { return FOpen; }
  bool IsSectionOpen() const { return FSectionOpen; }

  // The value in the open section (registry: the base key while no section is open), or the
  // default when nothing is open, the value is missing or it is of another type.
  std::string ReadString(std::string_view name, std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view name, int32_t defaultValue) const;
  bool ReadBoolean(std::string_view name, bool defaultValue) const;

  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, int32_t value);
  void WriteBoolean(std::string_view name, bool value);

  // Clears List, then fills it with the children of the open key, or the INI's section names.
  void ReadSectionNames(std::vector<std::string>& list) const;
  // Only while open and no section is open: deletes the child Section with everything below it.
  void DeleteSection(std::string_view section);
  // Only while open and no section is open; false otherwise.
  bool SectionExists(std::string_view section) const;

  // A checked batch: the writes, creations and deletions between BeginUpdate and EndUpdate land
  // together or not at all, and EndUpdate tells which (registry: one transaction on the root's
  // store; INI: the file is written at EndUpdate). BeginUpdate is false when no batch could start.
  bool BeginUpdate();
  bool EndUpdate();

private:
  void CloseKeys();
  // The key to read: a deferred one is opened once its store exists (another writer made it).
  TRegistryKey* ReadableKey() const;
  // The key to write to: a deferred one is created now (with the store when it does not exist yet).
  TRegistryKey* WritableKey();

  TConfigType FConfigType;
  TRegistryRoot FRootKey = HKEY_LOCAL_MACHINE;
  // The base key while no section is open, else the section's key.
  mutable std::unique_ptr<TRegistryKey> FKey;
  // Registry: opened with creation allowed while the root's store does not exist. Reads find
  // nothing and create nothing; the first write creates the store and the key.
  mutable bool FKeyDeferred = false;
  std::unique_ptr<TIniFile> FIniFile;
  std::string FPath;
  bool FOpen = false;
  std::string FSection;
  bool FSectionOpen = false;
  std::shared_ptr<TRegistryStore> FUpdateStore;
  std::unique_ptr<TRegistryTransaction> FUpdate;
  bool FIniUpdate = false;
};

// Single-value readers of product-wide settings: Path under HKEY_LOCAL_MACHINE (created when
// missing), else under HKEY_CURRENT_USER; then Name with TConfig's default rules.
bool ReadRegistryBoolean(std::string_view path, std::string_view name, bool defaultValue);
int32_t ReadRegistryInteger(std::string_view path, std::string_view name, int32_t defaultValue);
std::string ReadRegistryString(std::string_view path, std::string_view name, std::string_view defaultValue);

// Moves a key from the 32-bit view into the 64-bit view.
class T64BitCompatMoveKeys {
public:
  // When SourceWOW6432 exists below RootKey, copies it whole into Destination (64-bit view,
  // created when missing, merged with what is there) and deletes it, all in one transaction: the
  // source is deleted only when the copy succeeded. True when the key was moved.
  static bool Convert32To64Bit(TRegistryRoot rootKey, std::string_view sourceWOW6432, std::string_view destination);
};

}  // namespace roamlens
