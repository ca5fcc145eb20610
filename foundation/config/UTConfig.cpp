/*
 * Implements TConfig as one front over two stores: a registry key held as a TRegistryKey, or a
 * TIniFile loaded into memory and written back on close or at EndUpdate. Open sets the base path,
 * and OpenSection moves to a child key or remembers a section name. Each read or write goes to the
 * registry key when there is one, else to the INI file. When a registry store does not exist yet,
 * the key is deferred: reads see nothing until the store appears, and the first write creates it.
 * The free readers and the 32-bit move are built on the same registry calls.
 */
#include "UTConfig.h"

#include "UFileSystem.h"
#include "UIniFile.h"

namespace roamlens {

namespace {

constexpr char IniPathDelimiter = '/';

// Strips one delimiter only: "a//" becomes "a/".
std::string_view WithoutTrailingDelimiter(std::string_view path, char delimiter) {
  if (!path.empty() && path.back() == delimiter) path.remove_suffix(1);
  return path;
}

}  // namespace

TConfig::TConfig(TConfigType configType) : FConfigType(configType) {}

TConfig::~TConfig() { Close(); }

void TConfig::SetRootKey(TRegistryRoot key) { FRootKey = key; }

bool TConfig::Open(std::string_view path, bool canCreate) {
  Close();
  if (FConfigType == TConfigType::ctRegistry) {
    path = WithoutTrailingDelimiter(path, RegistryPathDelimiter);
    if (path.empty()) return false;
    // A store not made yet that could be: the key is there to read (empty) and made by the first write.
    if (canCreate && !TRegistryStore::Exists(FRootKey) && TRegistryStore::Creatable(FRootKey)) {
      FKeyDeferred = true;
    } else {
      FKey = OpenRegistryKey(FRootKey, path, canCreate);
      if (!FKey) return false;
    }
  } else {
    path = WithoutTrailingDelimiter(path, IniPathDelimiter);
    if (path.empty()) return false;
    const std::string fileName(path);
    // A missing file is created empty only when canCreate, and a failed creation gives false.
    if (!FileExistsEx(fileName) && !(canCreate && CreateEmptyFile(fileName))) return false;
    // A file that cannot be read is not opened: writing it out later would lose what it held.
    auto iniFile = std::make_unique<TIniFile>(fileName);
    if (!iniFile->Load()) return false;
    FIniFile = std::move(iniFile);
  }
  // FPath keeps the path without its trailing delimiter; OpenSection and WritableKey reopen the
  // base key from it.
  FPath = path;
  FOpen = true;
  return true;
}

void TConfig::CloseKeys() {
  FKey.reset();
  FKeyDeferred = false;
  // While an INI batch is open the file is not written here, so the batch's changes are lost with
  // the object. Otherwise UpdateFile writes any unwritten changes.
  if (FIniFile && !FIniUpdate) FIniFile->UpdateFile();
  FIniFile.reset();
  FIniUpdate = false;
}

void TConfig::Close() {
  // The transaction is reset before the store it was built on.
  FUpdate.reset();
  FUpdateStore.reset();
  // An INI update left open is dropped with the file object, unwritten.
  CloseKeys();
  FPath.clear();
  FOpen = false;
  FSection.clear();
  FSectionOpen = false;
}

bool TConfig::OpenSection(std::string_view section, bool canCreate) {
  if (!FOpen) return false;
  // On failure no section stays open; for the registry, FKey may by then hold the reopened base
  // key, which later reads then use.
  FSectionOpen = false;
  FSection.clear();
  if (FConfigType == TConfigType::ctRegistry) {
    if (FKeyDeferred && !TRegistryStore::Exists(FRootKey)) {
      // Nothing to open below a key that is not there yet; a section allowed to be created waits too.
      if (!canCreate) return false;
    } else {
      FKeyDeferred = false;
      // The base key is reopened from FPath rather than opened below FKey, which may be an earlier
      // section, so a second OpenSection selects a sibling and not a grandchild.
      FKey = OpenRegistryKey(FRootKey, FPath, true);
      if (!FKey) return false;
      auto child = FKey->OpenChild(section, canCreate);
      if (!child) return false;
      FKey = std::move(child);
    }
  }
  FSection = section;
  FSectionOpen = true;
  return true;
}

std::string TConfig::ReadString(std::string_view name, std::string_view defaultValue) const {
  if (const TRegistryKey* key = ReadableKey()) {
    // A registry value that is missing or of another type falls through to the default below.
    if (auto value = key->ReadString(name)) return std::move(*value);
  } else if (FIniFile && FSectionOpen) {
    return FIniFile->ReadString(FSection, name, defaultValue);
  }
  return std::string(defaultValue);
}

int32_t TConfig::ReadInteger(std::string_view name, int32_t defaultValue) const {
  if (const TRegistryKey* key = ReadableKey()) {
    // DWORD values are reinterpreted as signed: 0xFFFFFFFF reads as -1.
    if (const auto value = key->ReadDWord(name)) return static_cast<int32_t>(*value);
  } else if (FIniFile && FSectionOpen) {
    return FIniFile->ReadInteger(FSection, name, defaultValue);
  }
  return defaultValue;
}

bool TConfig::ReadBoolean(std::string_view name, bool defaultValue) const {
  if (const TRegistryKey* key = ReadableKey()) {
    if (const auto value = key->ReadDWord(name)) return *value != 0;
  } else if (FIniFile && FSectionOpen) {
    return FIniFile->ReadBool(FSection, name, defaultValue);
  }
  return defaultValue;
}

void TConfig::WriteString(std::string_view name, std::string_view value) {
  if (TRegistryKey* key = WritableKey())
    key->WriteString(name, value);
  else if (FIniFile && FSectionOpen)
    FIniFile->WriteString(FSection, name, value);
}

void TConfig::WriteInteger(std::string_view name, int32_t value) {
  if (TRegistryKey* key = WritableKey())
    key->WriteDWord(name, static_cast<uint32_t>(value));
  else if (FIniFile && FSectionOpen)
    FIniFile->WriteInteger(FSection, name, value);
}

void TConfig::WriteBoolean(std::string_view name, bool value) {
  if (TRegistryKey* key = WritableKey())
    key->WriteDWord(name, value ? 1 : 0);
  else if (FIniFile && FSectionOpen)
    FIniFile->WriteBool(FSection, name, value);
}

TRegistryKey* TConfig::ReadableKey() const {
  // A read can open a deferred key once another writer has created the store; WritableKey is not
  // const, hence the const_cast, and FKey and FKeyDeferred are mutable for this.
  if (FKeyDeferred && TRegistryStore::Exists(FRootKey)) return const_cast<TConfig*>(this)->WritableKey();
  return FKey.get();
}

TRegistryKey* TConfig::WritableKey() {
  if (FKeyDeferred) {
    FKeyDeferred = false;
    FKey = OpenRegistryKey(FRootKey, FPath, true);
    // When a section was opened while the key was deferred, the first write creates the base key
    // and then the section's child.
    if (FKey && FSectionOpen) FKey = FKey->OpenChild(FSection, true);
  }
  return FKey.get();
}

void TConfig::ReadSectionNames(std::vector<std::string>& list) const {
  list.clear();
  if (const TRegistryKey* key = ReadableKey())
    list = key->GetKeyNames();
  else if (FIniFile)
    list = FIniFile->ReadSections();
}

void TConfig::DeleteSection(std::string_view section) {
  // While a section is open FKey points at the section, so deleting or testing children of the
  // base key is refused.
  if (!FOpen || FSectionOpen) return;
  if (const TRegistryKey* key = ReadableKey())
    key->DeleteChild(section);
  else if (FIniFile)
    FIniFile->EraseSection(section);
}

bool TConfig::SectionExists(std::string_view section) const {
  if (!FOpen || FSectionOpen) return false;
  if (const TRegistryKey* key = ReadableKey()) return key->ChildExists(section);
  return FIniFile && FIniFile->SectionExists(section);
}

bool TConfig::BeginUpdate() {
  if (FUpdate || FIniUpdate) return false;
  if (FConfigType == TConfigType::ctIniFile) {
    // An INI batch only stops CloseKeys from writing; the changes stay in memory until EndUpdate
    // calls UpdateFile.
    FIniUpdate = FIniFile != nullptr;
    return FIniUpdate;
  }
  FUpdateStore = TRegistryStore::ForRoot(FRootKey);
  if (FUpdateStore) FUpdate = std::make_unique<TRegistryTransaction>(*FUpdateStore);
  // If the store cannot be found or the transaction does not start, both members are reset, so no
  // half-begun batch remains.
  if (!FUpdate || !FUpdate->Active()) {
    FUpdate.reset();
    FUpdateStore.reset();
    return false;
  }
  return true;
}

bool TConfig::EndUpdate() {
  if (FIniUpdate) {
    FIniUpdate = false;
    // The flag is cleared first, so the batch ends even when the write fails.
    return FIniFile && FIniFile->UpdateFile();
  }
  if (!FUpdate) return false;
  const bool committed = FUpdate->Commit();
  FUpdate.reset();
  FUpdateStore.reset();
  return committed;
}

// ---- Single-value readers -------------------------------------------------------------------

namespace {

// Opens Path under HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER.
bool OpenWithFallback(TConfig& config, std::string_view path) {
  // The first Open uses the constructor's HKEY_LOCAL_MACHINE root, with creation allowed, so a
  // missing path there may be created or deferred before HKEY_CURRENT_USER is tried.
  if (config.Open(path, true)) return true;
  config.SetRootKey(HKEY_CURRENT_USER);
  return config.Open(path, true);
}

}  // namespace

bool ReadRegistryBoolean(std::string_view path, std::string_view name, bool defaultValue) {
  TConfig config(TConfigType::ctRegistry);
  return OpenWithFallback(config, path) ? config.ReadBoolean(name, defaultValue) : defaultValue;
}

int32_t ReadRegistryInteger(std::string_view path, std::string_view name, int32_t defaultValue) {
  TConfig config(TConfigType::ctRegistry);
  return OpenWithFallback(config, path) ? config.ReadInteger(name, defaultValue) : defaultValue;
}

std::string ReadRegistryString(std::string_view path, std::string_view name, std::string_view defaultValue) {
  TConfig config(TConfigType::ctRegistry);
  return OpenWithFallback(config, path) ? config.ReadString(name, defaultValue) : std::string(defaultValue);
}

// ---- 32-bit to 64-bit move ------------------------------------------------------------------

bool T64BitCompatMoveKeys::Convert32To64Bit(TRegistryRoot rootKey, std::string_view sourceWOW6432, std::string_view destination) {
  if (!RegistryKeyExists(rootKey, sourceWOW6432)) return false;
  const auto store = TRegistryStore::ForRoot(rootKey);
  if (!store) return false;
  // Copy and delete form one transaction: when any part of the copy fails the old settings stay
  // where they were and nothing half-copied is left behind.
  TRegistryTransaction move(*store);
  const auto source = OpenRegistryKey(rootKey, sourceWOW6432, false, TRegistryView::rv32Bit);
  const auto target = OpenRegistryKey(rootKey, destination, true, TRegistryView::rv64Bit);
  // Each early return here leaves without calling Commit.
  if (!source || !target || !CopyRegistryKey(*source, *target)) return false;
  if (!DeleteRegistryKey(rootKey, sourceWOW6432, TRegistryView::rv32Bit)) return false;
  // The result is the commit's own, so a copy and delete that both succeeded still give false when
  // the commit fails.
  return move.Commit();
}

}  // namespace roamlens
