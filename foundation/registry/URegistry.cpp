/*
 * Keeps a hierarchical key and value store in an SQLite file, with a Windows-registry-like API.
 * Keys form a tree in the keys table through parent ids, and values sit in the vals table; both
 * also store a folded form of the name, so lookups and uniqueness ignore case while the original
 * spelling is kept. TRegistryStore opens one file per root, found through overrides, an
 * environment variable or defaults, and caches the store for each root. TRegistryKey objects hold
 * the shared store plus a row id, and every write goes through TImpl::Change, which becomes a
 * savepoint when a TRegistryTransaction is open. Values are a type tag plus raw bytes, with
 * numbers stored little-endian.
 */
#include "URegistry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "UText.h"

namespace roamlens {

namespace {

constexpr const char* RegistryEnvironmentVariable = "ROAMLENS_REGISTRY";
constexpr const char* SystemRegistryFile = "/var/lib/roamlens/registry.db";
constexpr const char* RegistryFolderName = "roamlens";
constexpr const char* RegistryFileName = "registry.db";
// MapRegistryPath inserts this name after Software for the 32-bit view.
constexpr const char* Wow6432Node = "Wow6432Node";
constexpr const char* SoftwareKey = "Software";
// How long a change waits for another process's transaction before it fails.
constexpr int BusyTimeoutMs = 5000;
constexpr int SchemaVersion = 1;
// Matches the row that SchemaSql inserts with id 1 and a NULL parent; DeleteKey refuses it.
constexpr int64_t RootKeyId = 1;

// UNIQUE(parent, folded) keeps siblings distinct regardless of case, and ON DELETE CASCADE removes
// a key's subtree and values once foreign_keys is on, as Open sets it. INSERT OR IGNORE makes
// rerunning the script harmless.
constexpr const char* SchemaSql =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, NULL, '', '');"
    "PRAGMA user_version = 1;";

// A prepared statement that finalizes itself.
class TStatement {
public:
  // A failed prepare leaves FStmt null; every binder and Step check for that, so Step returns
  // SQLITE_ERROR and Run returns false.
  TStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(FStmt);
      FStmt = nullptr;
    }
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  bool Ok() const { return FStmt != nullptr; }
  TStatement& Int(int index, int64_t value) {
    if (FStmt) sqlite3_bind_int64(FStmt, index, value);
    return *this;
  }
  TStatement& Text(int index, std::string_view text) {
    // An empty view may carry a null pointer, which SQLite would store as NULL.
    if (FStmt) sqlite3_bind_text(FStmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Blob(int index, const TBytes& data) {
    if (!FStmt) return *this;
    // An empty blob is bound as a zero-length blob rather than NULL, because data is NOT NULL.
    if (data.empty())
      sqlite3_bind_zeroblob(FStmt, index, 0);
    else
      sqlite3_bind_blob(FStmt, index, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return FStmt ? sqlite3_step(FStmt) : SQLITE_ERROR; }
  bool Run() { return Step() == SQLITE_DONE; }

  // The column readers are only meaningful after Step has returned SQLITE_ROW.
  int64_t ColumnInt(int column) const { return sqlite3_column_int64(FStmt, column); }
  std::string ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
    // Taking the length from sqlite3_column_bytes keeps any embedded zero bytes in the text.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, column))) : std::string();
  }
  TBytes ColumnBlob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(FStmt, column));
    // SQLite hands back a null pointer for a zero-length blob, which becomes empty bytes.
    return data ? TBytes(data, data + sqlite3_column_bytes(FStmt, column)) : TBytes();
  }

private:
  sqlite3_stmt* FStmt = nullptr;
};

// No delimiter is put before the first name when base is empty. Example: base A with names B and C
// gives A, delimiter, B, delimiter, C.
std::string JoinPath(std::string_view base, const std::vector<std::string>& names) {
  std::string path(base);
  for (const auto& name : names) {
    if (!path.empty()) path += RegistryPathDelimiter;
    path += name;
  }
  return path;
}

// Creates the missing folders of `folder`, each 0700 (the store may hold secrets).
bool MakeFolders(const std::string& folder) {
  // pos starts at 1, so the root slash is never made alone. Each prefix ending before a slash is
  // made, then the whole path: for /a/b, /a and then /a/b.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also reported when a file sits at that path, so this final check confirms that a
  // directory was reached.
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Lowest byte first: 0x01020304 with 4 bytes gives 04 03 02 01.
void PutLittleEndian(TBytes& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLittleEndian(const TBytes& data) {
  uint64_t value = 0;
  // Walks from the last byte down, reversing PutLittleEndian for any length up to 8.
  for (size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
  return value;
}

TRegistryValue MakeValue(TRegDataType type, std::string_view text) {
  return TRegistryValue{type, TBytes(text.begin(), text.end())};
}

}  // namespace

// ---- Values ---------------------------------------------------------------------------------

TRegistryValue TRegistryValue::String(std::string_view text) { return MakeValue(TRegDataType::rdString, text); }
TRegistryValue TRegistryValue::ExpandString(std::string_view text) { return MakeValue(TRegDataType::rdExpandString, text); }

TRegistryValue TRegistryValue::DWord(uint32_t value) {
  TRegistryValue result{TRegDataType::rdDWord, {}};
  PutLittleEndian(result.Data, value, 4);
  return result;
}

TRegistryValue TRegistryValue::QWord(uint64_t value) {
  TRegistryValue result{TRegDataType::rdQWord, {}};
  PutLittleEndian(result.Data, value, 8);
  return result;
}

TRegistryValue TRegistryValue::Binary(TBytes data) { return TRegistryValue{TRegDataType::rdBinary, std::move(data)}; }

// Each item is followed by one zero byte: a and bc give a 0 b c 0. An empty list gives empty data.
TRegistryValue TRegistryValue::MultiString(const std::vector<std::string>& items) {
  TRegistryValue result{TRegDataType::rdMultiString, {}};
  for (const auto& item : items) {
    result.Data.insert(result.Data.end(), item.begin(), item.end());
    result.Data.push_back(0);
  }
  return result;
}

std::optional<std::string> TRegistryValue::AsString() const {
  // Returns the bytes exactly as stored, so a terminator written by other code stays in the
  // string.
  if (Type != TRegDataType::rdString && Type != TRegDataType::rdExpandString) return std::nullopt;
  return std::string(Data.begin(), Data.end());
}

std::optional<uint32_t> TRegistryValue::AsDWord() const {
  // A DWord with any length other than 4 bytes reads as absent.
  if (Type != TRegDataType::rdDWord || Data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(GetLittleEndian(Data));
}

std::optional<uint64_t> TRegistryValue::AsQWord() const {
  if (Type != TRegDataType::rdQWord || Data.size() != 8) return std::nullopt;
  return GetLittleEndian(Data);
}

std::optional<std::vector<std::string>> TRegistryValue::AsMultiString() const {
  if (Type != TRegDataType::rdMultiString) return std::nullopt;
  std::vector<std::string> items;
  size_t start = 0;
  // Each zero byte ends an item: a 0 0 b gives a, an empty item, then b. Empty data gives an empty
  // list.
  for (size_t i = 0; i < Data.size(); ++i) {
    if (Data[i] != 0) continue;
    items.emplace_back(Data.begin() + static_cast<ptrdiff_t>(start), Data.begin() + static_cast<ptrdiff_t>(i));
    start = i + 1;
  }
  // Data written elsewhere may lack the last terminator.
  if (start < Data.size()) items.emplace_back(Data.begin() + static_cast<ptrdiff_t>(start), Data.end());
  return items;
}

// ---- Paths and names ------------------------------------------------------------------------

std::vector<std::string> SplitRegistryPath(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  // The test is start <= size, so the last segment ends at the path's end. Empty segments are
  // dropped, so leading, trailing or doubled delimiters vanish, and an empty path gives no names.
  while (start <= path.size()) {
    size_t end = path.find(RegistryPathDelimiter, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string FoldRegistryName(std::string_view name) { return AnsiFoldCase(name); }

std::string MapRegistryPath(std::string_view path, TRegistryView view) {
  std::vector<std::string> names = SplitRegistryPath(path);
  // Only in the 32-bit view, only when the first name is Software in any case, and only if
  // Wow6432Node is not already second. Software, Vendor becomes Software, Wow6432Node, Vendor;
  // rejoining also normalises the delimiters.
  if (view == TRegistryView::rv32Bit && !names.empty() && AnsiSameText(names[0], SoftwareKey) &&
      (names.size() < 2 || !AnsiSameText(names[1], Wow6432Node)))
    names.insert(names.begin() + 1, Wow6432Node);
  return JoinPath("", names);
}

// ---- Store ----------------------------------------------------------------------------------

struct TRegistryStore::TImpl {
  std::string FileName;
  sqlite3* Db = nullptr;
  bool ReadOnly = false;
  // Recursive, so Change can run while a TRegistryTransaction or OpenComponents on the same thread
  // already holds it.
  std::recursive_mutex Lock;
  // Open transaction levels: 1 is the BEGIN, deeper ones are savepoints.
  int Depth = 0;
  // The innermost active transaction on this store; a failing Change marks it failed.
  TRegistryTransaction* Current = nullptr;

  ~TImpl() { sqlite3_close_v2(Db); }

  bool Exec(const std::string& sql) { return sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

  bool Begin() {
    // Level 0 uses BEGIN IMMEDIATE, taking the write lock at the start so the busy timeout applies
    // there. Deeper levels are savepoints named after the depth: Begin at 0 gives BEGIN and depth
    // 1, the next gives SAVEPOINT s1 and depth 2.
    const bool ok = Depth == 0 ? Exec("BEGIN IMMEDIATE") : Exec("SAVEPOINT s" + std::to_string(Depth));
    if (ok) ++Depth;
    return ok;
  }

  // Depth drops first, so going from 2 to 1 releases s1. A failed COMMIT is rolled back so no
  // transaction stays open.
  bool End() {
    --Depth;
    if (Depth > 0) return Exec("RELEASE s" + std::to_string(Depth));
    if (Exec("COMMIT")) return true;
    Exec("ROLLBACK");
    return false;
  }

  // ROLLBACK TO leaves the savepoint on the stack, so it is released after the rollback.
  void Abort() {
    --Depth;
    if (Depth == 0) {
      Exec("ROLLBACK");
    } else {
      Exec("ROLLBACK TO s" + std::to_string(Depth));
      Exec("RELEASE s" + std::to_string(Depth));
    }
  }

  // Runs `body` as one change: within the open transaction as a savepoint, else as its own
  // transaction. A failed change is undone whole and fails the open transaction.
  template <class F>
  bool Change(F&& body) {
    // Held for the whole change, so other threads' changes on this store wait instead of joining
    // its transaction.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // On a read-only store, or when Begin fails, the body never runs and the change reports
    // failure.
    bool ok = !ReadOnly && Begin();
    if (ok) {
      try {
        ok = body();
      } catch (...) {
        // An exception undoes this level before it propagates, keeping Depth in step with SQLite.
        Abort();
        throw;
      }
      if (ok)
        ok = End();
      else
        Abort();
    }
    // Marking the open transaction failed makes its Commit roll back everything, not just this
    // change.
    if (!ok && Current) Current->FFailed = true;
    return ok;
  }

  // Matches on the folded name, so the lookup ignores case as far as AnsiFoldCase folds it.
  std::optional<int64_t> FindChild(int64_t parent, std::string_view name) {
    TStatement st(Db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    st.Int(1, parent).Text(2, FoldRegistryName(name));
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    return st.ColumnInt(0);
  }

  // A sibling whose folded name is the same violates UNIQUE(parent, folded), so Run fails and
  // nullopt is returned.
  std::optional<int64_t> CreateChild(int64_t parent, std::string_view name) {
    TStatement st(Db, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    st.Int(1, parent).Text(2, name).Text(3, FoldRegistryName(name));
    if (!st.Run()) return std::nullopt;
    return sqlite3_last_insert_rowid(Db);
  }

  std::optional<int64_t> FindOrCreateChild(int64_t parent, std::string_view name) {
    if (auto id = FindChild(parent, name)) return id;
    return CreateChild(parent, name);
  }

  bool KeyExists(int64_t id) {
    TStatement st(Db, "SELECT 1 FROM keys WHERE id = ?1");
    st.Int(1, id);
    return st.Step() == SQLITE_ROW;
  }

  // changes() must be exactly 1, so deleting an id that is already gone reports false; the cascade
  // removes descendants and their values.
  bool DeleteKey(int64_t id) {
    if (id == RootKeyId) return false;
    TStatement st(Db, "DELETE FROM keys WHERE id = ?1");
    st.Int(1, id);
    return st.Run() && sqlite3_changes(Db) == 1;
  }

  // On a folded-name conflict only type and data change, so the first spelling of the name is
  // kept: writing Foo over FOO keeps FOO as the name.
  bool PutValue(int64_t key, std::string_view name, const TRegistryValue& value) {
    TStatement st(Db,
                  "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                  "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    st.Int(1, key).Text(2, name).Text(3, FoldRegistryName(name)).Int(4, static_cast<int64_t>(value.Type)).Blob(5, value.Data);
    return st.Run();
  }

  std::optional<TRegistryValue> GetValue(int64_t key, std::string_view name) {
    TStatement st(Db, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    st.Int(1, key).Text(2, FoldRegistryName(name));
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    return TRegistryValue{static_cast<TRegDataType>(static_cast<uint32_t>(st.ColumnInt(0))), st.ColumnBlob(1)};
  }

  std::vector<std::string> Names(const char* sql, int64_t key) {
    std::vector<std::string> names;
    TStatement st(Db, sql);
    st.Int(1, key);
    while (st.Step() == SQLITE_ROW) names.push_back(st.ColumnText(0));
    return names;
  }

  // A key with everything below it, as read for a copy.
  struct TSnapshot {
    std::string Name;
    std::vector<std::pair<std::string, TRegistryValue>> Values;
    std::vector<TSnapshot> Children;
  };

  // Each scoped statement is finalised before the recursion, so only one statement per level is
  // open at a time. A step ending in anything but SQLITE_DONE is treated as an error, not as the
  // end of rows.
  bool Snapshot(int64_t id, size_t depth, TSnapshot& out) {
    if (depth > TRegistryKey::MaxDepth) return false;
    {
      TStatement st(Db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
      st.Int(1, id);
      int rc;
      while ((rc = st.Step()) == SQLITE_ROW)
        out.Values.emplace_back(st.ColumnText(0), TRegistryValue{static_cast<TRegDataType>(static_cast<uint32_t>(st.ColumnInt(1))), st.ColumnBlob(2)});
      if (rc != SQLITE_DONE) return false;
    }
    std::vector<std::pair<int64_t, std::string>> children;
    {
      TStatement st(Db, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded");
      st.Int(1, id);
      int rc;
      while ((rc = st.Step()) == SQLITE_ROW) children.emplace_back(st.ColumnInt(0), st.ColumnText(1));
      if (rc != SQLITE_DONE) return false;
    }
    for (auto& [childId, name] : children) {
      out.Children.push_back(TSnapshot{std::move(name), {}, {}});
      if (!Snapshot(childId, depth + 1, out.Children.back())) return false;
    }
    return true;
  }

  // Merges into the existing key: values with the same folded name are overwritten, children are
  // reused by folded name, and nothing already there is removed.
  bool Restore(int64_t id, size_t depth, const TSnapshot& snapshot) {
    if (depth > TRegistryKey::MaxDepth) return false;
    for (const auto& [name, value] : snapshot.Values)
      if (!PutValue(id, name, value)) return false;
    for (const auto& child : snapshot.Children) {
      const auto childId = FindOrCreateChild(id, child.Name);
      if (!childId || !Restore(*childId, depth + 1, child)) return false;
    }
    return true;
  }
};

TRegistryStore::TRegistryStore(TPrivate, std::unique_ptr<TImpl> impl) : F(std::move(impl)) {}
TRegistryStore::~TRegistryStore() = default;

const std::string& TRegistryStore::FileName() const { return F->FileName; }
bool TRegistryStore::ReadOnly() const { return F->ReadOnly; }

// An empty name, or a missing file when creating is not allowed, gives nullptr before anything
// touches the disk.
std::shared_ptr<TRegistryStore> TRegistryStore::Open(const std::string& fileName, bool canCreate) {
  if (fileName.empty()) return nullptr;
  if (!canCreate && ::access(fileName.c_str(), F_OK) != 0) return nullptr;
  const size_t slash = fileName.rfind('/');
  // The result is not checked; a missing folder shows up as the open below failing.
  if (slash != std::string::npos && slash > 0) MakeFolders(fileName.substr(0, slash));

  auto impl = std::make_unique<TImpl>();
  impl->FileName = fileName;
  // Creates a missing file as owner-only 0600 and probes write access at once; if this open fails,
  // the store is opened read-only.
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  impl->ReadOnly = fd < 0;
  if (fd >= 0) ::close(fd);

  const int flags = (impl->ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(fileName.c_str(), &impl->Db, flags, nullptr) != SQLITE_OK) return nullptr;
  // Waits up to BusyTimeoutMs for another process's lock instead of failing at once.
  sqlite3_busy_timeout(impl->Db, BusyTimeoutMs);

  int64_t found = -1;
  {
    TStatement version(impl->Db, "PRAGMA user_version");
    if (version.Step() != SQLITE_ROW) return nullptr;
    found = version.ColumnInt(0);
  }
  // A file with a newer schema is refused in either mode.
  if (found > SchemaVersion) return nullptr;
  if (impl->ReadOnly) {
    // A read-only store cannot lay down the schema, so anything older, including a fresh file at
    // version 0, is refused.
    if (found != SchemaVersion) return nullptr;
  } else {
    // synchronous=FULL: a change that was reported done survives a power cut.
    if (!impl->Exec("PRAGMA journal_mode = WAL") || !impl->Exec("PRAGMA synchronous = FULL") ||
        !impl->Exec("PRAGMA foreign_keys = ON"))
      return nullptr;
    // The schema and its version are written in one transaction, so a failure leaves no half-made
    // schema.
    if (found != SchemaVersion) {
      if (!impl->Begin()) return nullptr;
      if (!impl->Exec(SchemaSql)) {
        impl->Abort();
        return nullptr;
      }
      if (!impl->End()) return nullptr;
    }
  }
  return std::make_shared<TRegistryStore>(TPrivate{}, std::move(impl));
}

namespace {

// XDG_STATE_HOME counts only when it is absolute. Otherwise HOME is used, then the password entry;
// with neither, the result is /.local/state.
std::string UserStateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) home = found->pw_dir;
  }
  return home + "/.local/state";
}

struct TRootLocation {
  // Set by SetFileName; empty means the default rules in FileNameLocked apply.
  std::string Override;
  // The file Store was opened from, so ForRoot can tell when the resolved name has changed.
  std::string OpenedFile;
  std::shared_ptr<TRegistryStore> Store;
};

std::mutex gLocationLock;
TRootLocation gLocations[2];

// Any root other than HKEY_LOCAL_MACHINE uses the second slot.
TRootLocation& LocationOf(TRegistryRoot root) { return gLocations[root == HKEY_LOCAL_MACHINE ? 0 : 1]; }

std::string FileNameLocked(TRegistryRoot root) {
  if (const auto& location = LocationOf(root); !location.Override.empty()) return location.Override;
  // The user file sits beside the machine file: /var/lib/roamlens/registry.db with euid 1000 gives
  // /var/lib/roamlens/registry-user-1000.db.
  if (root == HKEY_CURRENT_USER) {
    std::string machine = FileNameLocked(HKEY_LOCAL_MACHINE);
    constexpr std::string_view extension = ".db";
    if (machine.size() > extension.size() && machine.compare(machine.size() - extension.size(), extension.size(), extension) == 0)
      machine.resize(machine.size() - extension.size());
    return machine + "-user-" + std::to_string(geteuid()) + ".db";
  }
  // The environment variable comes before the root and per-user defaults, but after an override.
  if (const char* env = std::getenv(RegistryEnvironmentVariable); env && *env) return env;
  if (geteuid() == 0) return SystemRegistryFile;
  return UserStateFolder() + "/" + RegistryFolderName + "/" + RegistryFileName;
}

}  // namespace

std::string TRegistryStore::FileNameOf(TRegistryRoot root) {
  std::lock_guard<std::mutex> guard(gLocationLock);
  return FileNameLocked(root);
}

void TRegistryStore::SetFileName(TRegistryRoot root, const std::string& fileName) {
  std::lock_guard<std::mutex> guard(gLocationLock);
  LocationOf(root).Override = fileName;
}

std::shared_ptr<TRegistryStore> TRegistryStore::ForRoot(TRegistryRoot root, bool canCreate) {
  std::lock_guard<std::mutex> guard(gLocationLock);
  auto& location = LocationOf(root);
  const std::string file = FileNameLocked(root);
  // Reopens whenever the resolved name differs from the open one; a failed open caches nothing, so
  // the next call tries again. Keys of the old store keep it alive through their shared pointer.
  if (!location.Store || location.OpenedFile != file) {
    location.Store = Open(file, canCreate);
    location.OpenedFile = location.Store ? file : std::string();
  }
  return location.Store;
}

bool TRegistryStore::Creatable(TRegistryRoot root) {
  std::string folder = FileNameOf(root);
  // Walks up to the nearest existing ancestor, which must be a directory this process can write
  // and search; a stat error other than ENOENT gives false.
  for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
    folder.resize(slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
    if (errno != ENOENT) return false;
  }
  // No ancestor exists, so the filesystem root or the current directory decides.
  return ::access(!folder.empty() && folder.front() == '/' ? "/" : ".", W_OK | X_OK) == 0;
}

bool TRegistryStore::Exists(TRegistryRoot root) {
  std::lock_guard<std::mutex> guard(gLocationLock);
  const auto& location = LocationOf(root);
  const std::string file = FileNameLocked(root);
  // An open store counts only while its file is still the one the root resolves to.
  return (location.Store && location.OpenedFile == file) || ::access(file.c_str(), F_OK) == 0;
}

std::unique_ptr<TRegistryKey> TRegistryStore::OpenRootKey() {
  // shared_from_this requires the store to be owned by a shared_ptr, which Open guarantees.
  return std::make_unique<TRegistryKey>(shared_from_this(), RootKeyId, std::string(), 0);
}

std::unique_ptr<TRegistryKey> TRegistryStore::OpenKey(std::string_view path, bool canCreate) {
  return OpenRootKey()->OpenKey(path, canCreate);
}

// ---- Keys -----------------------------------------------------------------------------------

TRegistryKey::TRegistryKey(std::shared_ptr<TRegistryStore> store, int64_t id, std::string path, size_t depth)
    : FStore(std::move(store)), FId(id), FPath(std::move(path)), FDepth(depth) {}

bool TRegistryKey::Exists() const {
  auto& impl = *FStore->F;
  std::lock_guard<std::recursive_mutex> guard(impl.Lock);
  return impl.KeyExists(FId);
}

std::unique_ptr<TRegistryKey> TRegistryKey::OpenComponents(const std::vector<std::string>& names, bool canCreate) const {
  // The depth limit is checked before any lookup, from this key's own depth.
  if (FDepth + names.size() > MaxDepth) return nullptr;
  auto& impl = *FStore->F;
  std::lock_guard<std::recursive_mutex> guard(impl.Lock);
  int64_t id = FId;
  // Even with no names, a key whose row has been deleted opens as nullptr.
  bool found = impl.KeyExists(id);
  for (size_t i = 0; found && i < names.size(); ++i) {
    const auto child = impl.FindChild(id, names[i]);
    found = child.has_value();
    if (found) id = *child;
  }
  if (!found) {
    if (!canCreate) return nullptr;
    // Walk again inside the transaction: another process may have changed the tree meanwhile.
    const bool created = impl.Change([&] {
      id = FId;
      for (const auto& name : names) {
        const auto child = impl.FindOrCreateChild(id, name);
        if (!child) return false;
        id = *child;
      }
      return true;
    });
    if (!created) return nullptr;
  }
  // With no names this returns a new key object for the same row.
  return std::make_unique<TRegistryKey>(FStore, id, JoinPath(FPath, names), FDepth + names.size());
}

std::unique_ptr<TRegistryKey> TRegistryKey::OpenKey(std::string_view relativePath, bool canCreate) const {
  return OpenComponents(SplitRegistryPath(relativePath), canCreate);
}

bool TRegistryKey::KeyExists(std::string_view relativePath) const { return OpenKey(relativePath, false) != nullptr; }

bool TRegistryKey::DeleteKey(std::string_view relativePath) const {
  const auto names = SplitRegistryPath(relativePath);
  // An empty path would name this key itself, so it is refused.
  if (names.empty()) return false;
  const auto key = OpenComponents(names, false);
  if (!key) return false;
  auto& impl = *FStore->F;
  return impl.Change([&] { return impl.DeleteKey(key->FId); });
}

std::unique_ptr<TRegistryKey> TRegistryKey::OpenChild(std::string_view name, bool canCreate) const {
  // The name is used whole as one component and is not split on the delimiter.
  if (name.empty()) return nullptr;
  return OpenComponents({std::string(name)}, canCreate);
}

bool TRegistryKey::ChildExists(std::string_view name) const { return OpenChild(name, false) != nullptr; }

bool TRegistryKey::DeleteChild(std::string_view name) const {
  const auto key = OpenChild(name, false);
  if (!key) return false;
  auto& impl = *FStore->F;
  return impl.Change([&] { return impl.DeleteKey(key->FId); });
}

std::vector<std::string> TRegistryKey::GetKeyNames() const {
  auto& impl = *FStore->F;
  std::lock_guard<std::recursive_mutex> guard(impl.Lock);
  // Sorted by folded name first, so names that differ only in case end up next to each other.
  return impl.Names("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded, name", FId);
}

std::vector<std::string> TRegistryKey::GetValueNames() const {
  auto& impl = *FStore->F;
  std::lock_guard<std::recursive_mutex> guard(impl.Lock);
  return impl.Names("SELECT name FROM vals WHERE key = ?1 ORDER BY folded, name", FId);
}

bool TRegistryKey::ValueExists(std::string_view name) const { return ReadValue(name).has_value(); }

std::optional<TRegistryValue> TRegistryKey::ReadValue(std::string_view name) const {
  auto& impl = *FStore->F;
  std::lock_guard<std::recursive_mutex> guard(impl.Lock);
  return impl.GetValue(FId, name);
}

std::optional<std::string> TRegistryKey::ReadString(std::string_view name) const {
  const auto value = ReadValue(name);
  return value ? value->AsString() : std::nullopt;
}

std::optional<uint32_t> TRegistryKey::ReadDWord(std::string_view name) const {
  const auto value = ReadValue(name);
  return value ? value->AsDWord() : std::nullopt;
}

std::optional<uint64_t> TRegistryKey::ReadQWord(std::string_view name) const {
  const auto value = ReadValue(name);
  return value ? value->AsQWord() : std::nullopt;
}

std::optional<TBytes> TRegistryKey::ReadBinary(std::string_view name) const {
  auto value = ReadValue(name);
  // Only rdBinary values qualify; other types read as absent.
  if (!value || value->Type != TRegDataType::rdBinary) return std::nullopt;
  return std::move(value->Data);
}

std::optional<std::vector<std::string>> TRegistryKey::ReadMultiString(std::string_view name) const {
  const auto value = ReadValue(name);
  return value ? value->AsMultiString() : std::nullopt;
}

bool TRegistryKey::WriteValue(std::string_view name, const TRegistryValue& value) const {
  auto& impl = *FStore->F;
  // With foreign keys on, writing to a key whose row is gone fails rather than leaving an orphan
  // value.
  return impl.Change([&] { return impl.PutValue(FId, name, value); });
}

bool TRegistryKey::WriteString(std::string_view name, std::string_view text) const {
  return WriteValue(name, TRegistryValue::String(text));
}
bool TRegistryKey::WriteExpandString(std::string_view name, std::string_view text) const {
  return WriteValue(name, TRegistryValue::ExpandString(text));
}
bool TRegistryKey::WriteDWord(std::string_view name, uint32_t value) const { return WriteValue(name, TRegistryValue::DWord(value)); }
bool TRegistryKey::WriteQWord(std::string_view name, uint64_t value) const { return WriteValue(name, TRegistryValue::QWord(value)); }
bool TRegistryKey::WriteBinary(std::string_view name, const TBytes& data) const { return WriteValue(name, TRegistryValue::Binary(data)); }
bool TRegistryKey::WriteMultiString(std::string_view name, const std::vector<std::string>& items) const {
  return WriteValue(name, TRegistryValue::MultiString(items));
}

bool TRegistryKey::DeleteValue(std::string_view name) const {
  auto& impl = *FStore->F;
  return impl.Change([&] {
    TStatement st(impl.Db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    st.Int(1, FId).Text(2, FoldRegistryName(name));
    // Reports false when no value of that name existed.
    return st.Run() && sqlite3_changes(impl.Db) == 1;
  });
}

// ---- Transactions ---------------------------------------------------------------------------

TRegistryTransaction::TRegistryTransaction(TRegistryStore& store) : FStore(store) {
  auto& impl = *FStore.F;
  // The lock is held for the whole life of the object, even when Begin failed, so the destructor's
  // unlock always matches.
  impl.Lock.lock();
  FActive = !impl.ReadOnly && impl.Begin();
  if (FActive) {
    // FOuter links nested transactions so that Commit and Rollback can restore the outer one.
    FOuter = impl.Current;
    impl.Current = this;
  }
}

TRegistryTransaction::~TRegistryTransaction() {
  // A transaction that was not committed is rolled back.
  Rollback();
  FStore.F->Lock.unlock();
}

bool TRegistryTransaction::Commit() {
  if (!FActive) return false;
  auto& impl = *FStore.F;
  // Current is restored before End or Abort, so later changes are charged to the outer
  // transaction.
  impl.Current = FOuter;
  FActive = false;
  // A change that failed inside aborts the whole transaction here, and Commit returns false.
  if (FFailed) {
    impl.Abort();
    return false;
  }
  FFailed = !impl.End();
  return !FFailed;
}

void TRegistryTransaction::Rollback() {
  if (!FActive) return;
  auto& impl = *FStore.F;
  impl.Current = FOuter;
  FActive = false;
  // Marking the transaction failed makes any later Commit return false.
  FFailed = true;
  impl.Abort();
}

// ---- Roots and views ------------------------------------------------------------------------

std::unique_ptr<TRegistryKey> OpenRegistryKey(TRegistryRoot root, std::string_view path, bool canCreate, TRegistryView view) {
  // Opening without canCreate never creates a store file just to find out that a key is missing.
  const auto store = TRegistryStore::ForRoot(root, canCreate);
  if (!store) return nullptr;
  return store->OpenKey(MapRegistryPath(path, view), canCreate);
}

bool RegistryKeyExists(TRegistryRoot root, std::string_view path, TRegistryView view) {
  return OpenRegistryKey(root, path, false, view) != nullptr;
}

bool DeleteRegistryKey(TRegistryRoot root, std::string_view path, TRegistryView view) {
  const auto store = TRegistryStore::ForRoot(root, false);
  // Never creates the store; a missing file means nothing to delete.
  return store && store->OpenRootKey()->DeleteKey(MapRegistryPath(path, view));
}

bool CopyRegistryKey(const TRegistryKey& source, const TRegistryKey& destination) {
  TRegistryStore::TImpl::TSnapshot snapshot;
  {
    auto& impl = *source.FStore->F;
    std::lock_guard<std::recursive_mutex> guard(impl.Lock);
    // Outside a transaction, one read transaction keeps the snapshot consistent against writers.
    const bool ownRead = impl.Depth == 0 && impl.Exec("BEGIN");
    // The whole tree is read before anything is written, so copying a key into its own subtree
    // copies it as it was once and stops.
    const bool read = impl.KeyExists(source.FId) && impl.Snapshot(source.FId, source.FDepth, snapshot);
    if (ownRead) impl.Exec("COMMIT");
    if (!read) return false;
  }
  auto& impl = *destination.FStore->F;
  // The depth limit counts from the destination's depth, so a deep destination can fail where the
  // source read succeeded; a partial restore is undone as one change.
  return impl.Change([&] { return impl.KeyExists(destination.FId) && impl.Restore(destination.FId, destination.FDepth, snapshot); });
}

}  // namespace roamlens
