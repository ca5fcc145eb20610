#pragma once
// The settings store that stands in for the Windows registry: a tree of keys holding typed values,
// one SQLite database file per root (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), with a 64-bit and a
// 32-bit view. Key and value names are compared with the case folding of AnsiSameText.
//
// Every change is its own transaction; TRegistryTransaction groups several changes into one that
// lands whole or not at all. Two processes may use the same file at the same time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"

namespace roamlens {

enum class TRegistryRoot { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };
inline constexpr TRegistryRoot HKEY_LOCAL_MACHINE = TRegistryRoot::HKEY_LOCAL_MACHINE;
inline constexpr TRegistryRoot HKEY_CURRENT_USER = TRegistryRoot::HKEY_CURRENT_USER;

// The 32-bit view sees "Software\..." as "Software\Wow6432Node\..."; every other path is shared.
enum class TRegistryView { rv64Bit, rv32Bit };

// The stored type codes are those of the Windows registry, so that exported data reads the same.
enum class TRegDataType : uint32_t {
  rdNone = 0,
  rdString = 1,
  rdExpandString = 2,
  rdBinary = 3,
  rdDWord = 4,
  rdMultiString = 7,
  rdQWord = 11,
};

// One typed value as stored: text as UTF-8, integers little-endian, a multi-string as its items
// each followed by a NUL byte (an item therefore cannot hold NUL).
struct TRegistryValue {
  TRegDataType Type = TRegDataType::rdNone;
  TBytes Data;

  static TRegistryValue String(std::string_view text);
  static TRegistryValue ExpandString(std::string_view text);
  static TRegistryValue DWord(uint32_t value);
  static TRegistryValue QWord(uint64_t value);
  static TRegistryValue Binary(TBytes data);
  static TRegistryValue MultiString(const std::vector<std::string>& items);

  // Each accessor answers nullopt when the value is of another type or of the wrong size.
  std::optional<std::string> AsString() const;  // string or expand string
  std::optional<uint32_t> AsDWord() const;
  std::optional<uint64_t> AsQWord() const;
  std::optional<std::vector<std::string>> AsMultiString() const;

  friend bool operator==(const TRegistryValue&, const TRegistryValue&) = default;
};

constexpr char RegistryPathDelimiter = '\\';
// The components of a path split at "\"; empty components (leading, trailing, doubled
// delimiters) are dropped.
std::vector<std::string> SplitRegistryPath(std::string_view path);
// The path as the store holds it in the given view.
std::string MapRegistryPath(std::string_view path, TRegistryView view);
// The case folding that names are compared with (AnsiSameText's), as text.
std::string FoldRegistryName(std::string_view name);

class TRegistryKey;

// One registry database file. Thread-safe; a process normally shares one store per root (ForRoot).
class TRegistryStore : public std::enable_shared_from_this<TRegistryStore> {
  struct TPrivate {};

public:
  struct TImpl;

  TRegistryStore(TPrivate, std::unique_ptr<TImpl> impl);
  ~TRegistryStore();
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  // Opens the database file, creating it (0600) and its missing folders (0700) when needed and
  // canCreate allows; a file that cannot be written is opened read-only. nullptr when it cannot be
  // opened at all, or does not exist and canCreate is false.
  static std::shared_ptr<TRegistryStore> Open(const std::string& fileName, bool canCreate = true);
  // The process-wide store of a root, reopened when its location changes; nullptr when unavailable.
  // Without canCreate a store whose file does not exist stays absent: reading creates nothing.
  static std::shared_ptr<TRegistryStore> ForRoot(TRegistryRoot root, bool canCreate = true);
  // Whether the root's store is open or its file exists.
  static bool Exists(TRegistryRoot root);
  // Whether the root's store could be created where it is to be (the nearest existing folder above
  // its file is one this process may write into); creates nothing.
  static bool Creatable(TRegistryRoot root);

  // HKEY_LOCAL_MACHINE: $ROAMLENS_REGISTRY, else /var/lib/roamlens/registry.db for root, else
  // $XDG_STATE_HOME/roamlens/registry.db (~/.local/state by default). HKEY_CURRENT_USER: beside
  // it, "<name>-user-<uid>.db". A location set with SetFileName wins over these.
  static std::string FileNameOf(TRegistryRoot root);
  // Points a root at another file (tests); an empty name returns to the default location.
  static void SetFileName(TRegistryRoot root, const std::string& fileName);

  const std::string& FileName() const;
  bool ReadOnly() const;

  std::unique_ptr<TRegistryKey> OpenRootKey();
  // Opens the key at `path` (split at "\") below the root, creating missing keys when asked.
  std::unique_ptr<TRegistryKey> OpenKey(std::string_view path, bool canCreate);

private:
  friend class TRegistryKey;
  friend class TRegistryTransaction;
  friend bool CopyRegistryKey(const TRegistryKey& source, const TRegistryKey& destination);
  std::unique_ptr<TImpl> F;
};

// An open key. The handle stays valid while the key exists; once the key has been deleted its
// reads find nothing and its changes fail.
class TRegistryKey {
public:
  // Keys deeper than this below the root are neither created nor copied.
  static constexpr size_t MaxDepth = 512;

  TRegistryKey(std::shared_ptr<TRegistryStore> store, int64_t id, std::string path, size_t depth);
  TRegistryKey(const TRegistryKey&) = delete;
  TRegistryKey& operator=(const TRegistryKey&) = delete;

  const std::string& Path() const { return FPath; }
  TRegistryStore& Store() const { return *FStore; }
  // False once the key has been deleted.
  bool Exists() const;

  // A key below this one by a path split at "\".
  std::unique_ptr<TRegistryKey> OpenKey(std::string_view relativePath, bool canCreate) const;
  bool KeyExists(std::string_view relativePath) const;
  // Deletes the key at the path below this one with everything below it.
  bool DeleteKey(std::string_view relativePath) const;

  // A direct child by its literal name: a "\" in the name is part of the name.
  std::unique_ptr<TRegistryKey> OpenChild(std::string_view name, bool canCreate) const;
  bool ChildExists(std::string_view name) const;
  bool DeleteChild(std::string_view name) const;

  // Names of the direct children and of the values, ordered by their folded names.
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;

  bool ValueExists(std::string_view name) const;
  std::optional<TRegistryValue> ReadValue(std::string_view name) const;
  std::optional<std::string> ReadString(std::string_view name) const;
  std::optional<uint32_t> ReadDWord(std::string_view name) const;
  std::optional<uint64_t> ReadQWord(std::string_view name) const;
  std::optional<TBytes> ReadBinary(std::string_view name) const;
  std::optional<std::vector<std::string>> ReadMultiString(std::string_view name) const;

  // Writes create or replace the value (a replaced value keeps the letter case of its name).
  bool WriteValue(std::string_view name, const TRegistryValue& value) const;
  bool WriteString(std::string_view name, std::string_view text) const;
  bool WriteExpandString(std::string_view name, std::string_view text) const;
  bool WriteDWord(std::string_view name, uint32_t value) const;
  bool WriteQWord(std::string_view name, uint64_t value) const;
  bool WriteBinary(std::string_view name, const TBytes& data) const;
  bool WriteMultiString(std::string_view name, const std::vector<std::string>& items) const;
  bool DeleteValue(std::string_view name) const;

private:
  friend bool CopyRegistryKey(const TRegistryKey& source, const TRegistryKey& destination);
  std::unique_ptr<TRegistryKey> OpenComponents(const std::vector<std::string>& names, bool canCreate) const;

  std::shared_ptr<TRegistryStore> FStore;
  int64_t FId;
  std::string FPath;
  size_t FDepth;
};

// Groups the changes made to one store on this thread into one transaction. Changes made while it
// is open that fail are undone and make Commit fail; Commit undoes everything then. Destroying it
// without Commit undoes everything. The store stays locked for other threads until it ends, so
// take no other lock while one is open. Transactions nest.
class TRegistryTransaction {
public:
  explicit TRegistryTransaction(TRegistryStore& store);
  ~TRegistryTransaction();
  TRegistryTransaction(const TRegistryTransaction&) = delete;
  TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;

  // False when the transaction could not begin (the store is read-only or busy past its timeout).
  bool Active() const { return FActive; }
  bool Failed() const { return FFailed; }
  // True when every change landed.
  bool Commit();
  void Rollback();

private:
  friend struct TRegistryStore::TImpl;
  TRegistryStore& FStore;
  TRegistryTransaction* FOuter = nullptr;
  bool FActive = false;
  bool FFailed = false;
};

// Without canCreate, a store that does not exist yet is not created: the key is simply not there.
std::unique_ptr<TRegistryKey> OpenRegistryKey(TRegistryRoot root, std::string_view path, bool canCreate,
                                              TRegistryView view = TRegistryView::rv64Bit);
bool RegistryKeyExists(TRegistryRoot root, std::string_view path, TRegistryView view = TRegistryView::rv64Bit);
// Deletes the key with everything below it; false for the root itself or when it does not exist.
bool DeleteRegistryKey(TRegistryRoot root, std::string_view path, TRegistryView view = TRegistryView::rv64Bit);
// Copies every value and subkey of `source` into `destination`, merging with what is there, in
// one transaction on the destination's store: all of it lands or none.
bool CopyRegistryKey(const TRegistryKey& source, const TRegistryKey& destination);

}  // namespace roamlens
