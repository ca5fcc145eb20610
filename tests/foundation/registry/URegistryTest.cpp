/*
 * These tests cover the registry: keys holding typed values, kept per root in an SQLite file and
 * reached through the free functions OpenRegistryKey, RegistryKeyExists, DeleteRegistryKey and
 * CopyRegistryKey or through TRegistryStore connections and their keys. They check that values
 * round-trip by type, and that key and value names match regardless of case while keeping their
 * stored spelling. They check that paths split on backslashes while child names are literal, and
 * that the 32-bit view maps to a Wow6432Node prefix. Other tests cover whole-tree delete and copy,
 * all-or-nothing transactions, and sharing one file across connections, threads and processes. The
 * rest check file permissions, bad files and the depth limit, that reading never creates a store,
 * and how the file location is chosen.
 */
#include "URegistry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "URegistryTestSupport.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

using RegistryTest = testing_support::RegistryTest;

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile) {
  // Each case is written through one connection and read back through a second. Equality covers
  // both the data type and the stored bytes.
  const std::vector<std::pair<std::string, TRegistryValue>> cases = {
      {"Empty string", TRegistryValue::String("")},
      {"Text", TRegistryValue::String("Gr\u00FC\u00DFe \U0001F600 \\ back")},
      {"Expand", TRegistryValue::ExpandString("%TEMP%\\x")},
      {"DWord zero", TRegistryValue::DWord(0)},
      {"DWord max", TRegistryValue::DWord(0xFFFFFFFFu)},
      {"QWord", TRegistryValue::QWord(0x0123456789ABCDEFull)},
      {"Binary", TRegistryValue::Binary({0, 1, 0, 255})},
      {"Empty binary", TRegistryValue::Binary({})},
      {"Multi", TRegistryValue::MultiString({"a", "", "\u00E9t\u00E9"})},
      {"Empty multi", TRegistryValue::MultiString({})},
      {"None", TRegistryValue{TRegDataType::rdNone, {7}}},
      {"", TRegistryValue::String("the default value")},
  };
  {
    // The writing handle lives only in this block, so the checks below see the data only through
    // the separate connection.
    const auto key = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Test", true);
    ASSERT_NE(key, nullptr);
    for (const auto& [name, value] : cases) EXPECT_TRUE(key->WriteValue(name, value)) << name;
  }
  // A second connection reads what the first one wrote.
  const auto store = TRegistryStore::Open(TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE));
  ASSERT_NE(store, nullptr);
  const auto key = store->OpenKey("Software\\Test", false);
  ASSERT_NE(key, nullptr);
  for (const auto& [name, value] : cases) {
    // ReadValue returns the value together with its type, so an rdNone entry with its single byte
    // round-trips like any other.
    const auto read = key->ReadValue(name);
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(*read, value) << name;
  }
  EXPECT_EQ(key->ReadString("Text"), "Gr\u00FC\u00DFe \U0001F600 \\ back");
  EXPECT_EQ(key->ReadString("Expand"), "%TEMP%\\x");
  EXPECT_EQ(key->ReadDWord("DWord max"), 0xFFFFFFFFu);
  EXPECT_EQ(key->ReadQWord("QWord"), 0x0123456789ABCDEFull);
  EXPECT_EQ(key->ReadBinary("Binary"), (TBytes{0, 1, 0, 255}));
  EXPECT_EQ(key->ReadMultiString("Multi"), (std::vector<std::string>{"a", "", "\u00E9t\u00E9"}));
  EXPECT_EQ(key->ReadMultiString("Empty multi"), std::vector<std::string>{});
  // A typed read of another type finds nothing.
  EXPECT_EQ(key->ReadDWord("Text"), std::nullopt);
  // Typed reads do no conversion. A DWord is not read as a string, and a QWord is not narrowed to
  // a DWord, even when it would fit.
  EXPECT_EQ(key->ReadString("DWord zero"), std::nullopt);
  EXPECT_EQ(key->ReadDWord("QWord"), std::nullopt);
  EXPECT_EQ(key->ReadBinary("Text"), std::nullopt);
  EXPECT_EQ(key->ReadValue("Missing"), std::nullopt);
}

// Key and value names compare with Unicode case folding. The first spelling written is the one
// kept and listed.
TEST_F(RegistryTest, NamesIgnoreCaseLikeAnsiSameText) {
  const auto key = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\\u00C4pfel\\\u03A3igma", true);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->WriteString("Gr\u00D6sse", "1"));
  // Non-ASCII letters fold too (final sigma folds to sigma); the stored spelling is kept.
  const auto same = OpenRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\\u00E4PFEL\\\u03C2IGMA", false);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->ReadString("gr\u00F6SSE"), "1");
  // A write under another case updates the existing value instead of adding a second one.
  ASSERT_TRUE(same->WriteString("GR\u00D6SSE", "2"));
  EXPECT_EQ(same->GetValueNames(), std::vector<std::string>{"Gr\u00D6sse"});
  EXPECT_EQ(key->ReadString("Gr\u00D6sse"), "2");
  const auto parent = OpenRegistryKey(HKEY_LOCAL_MACHINE, "software", false);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetKeyNames(), std::vector<std::string>{"\u00C4pfel"});
  // Case-only duplicates do not appear; listing order is the folded order.
  for (const char* name : {"beta", "Alpha", "ALPHA", "gamma", "Beta"}) ASSERT_NE(parent->OpenChild(name, true), nullptr);
  // Names that differ only in case open the existing children. Sorting uses the folded names, so
  // the non-ASCII Äpfel comes after gamma.
  EXPECT_EQ(parent->GetKeyNames(), (std::vector<std::string>{"Alpha", "beta", "gamma", "\u00C4pfel"}));
}

TEST_F(RegistryTest, PathsSplitButLiteralChildNamesDoNot) {
  // A path splits on backslashes, and a leading or trailing separator is dropped, as Path shows.
  const auto root = OpenRegistryKey(HKEY_LOCAL_MACHINE, "\\Software\\Devices\\", true);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Path(), "Software\\Devices");
  // OpenChild takes its argument as one literal name, so this creates a single child called
  // "Cam\\Front".
  const auto child = root->OpenChild("Cam\\Front", true);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->WriteDWord("Active", 1));
  EXPECT_EQ(root->GetKeyNames(), std::vector<std::string>{"Cam\\Front"});
  // ChildExists also compares the literal name without regard to case.
  EXPECT_TRUE(root->ChildExists("CAM\\front"));
  EXPECT_FALSE(root->KeyExists("Cam\\Front"));  // as a path: "Cam", then "Front"
  // An empty child name is refused.
  EXPECT_EQ(root->OpenChild("", true), nullptr);
  EXPECT_TRUE(root->DeleteChild("cam\\FRONT"));
  EXPECT_TRUE(root->GetKeyNames().empty());
  // Deleting an absent child returns false.
  EXPECT_FALSE(root->DeleteChild("cam\\FRONT"));
  EXPECT_FALSE(root->OpenKey("missing", false));
}

TEST_F(RegistryTest, The32BitViewIsTheWow6432NodePrefix) {
  struct Case {
    const char* path;
    TRegistryView view;
    const char* stored;
  };
  // Under rv32Bit, Wow6432Node goes in after a leading Software segment, unless the path already
  // carries it in any case. Other top-level keys and rv64Bit are left as given. For example,
  // "Software\\Vendor" becomes "Software\\Wow6432Node\\Vendor".
  const Case cases[] = {
      {"Software\\Vendor", TRegistryView::rv32Bit, "Software\\Wow6432Node\\Vendor"},
      {"software\\wow6432node\\Vendor", TRegistryView::rv32Bit, "software\\wow6432node\\Vendor"},
      {"Software", TRegistryView::rv32Bit, "Software\\Wow6432Node"},
      {"System\\Vendor", TRegistryView::rv32Bit, "System\\Vendor"},
      {"Software\\Vendor", TRegistryView::rv64Bit, "Software\\Vendor"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapRegistryPath(c.path, c.view), c.stored) << c.path;

  const auto key32 = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor", true, TRegistryView::rv32Bit);
  ASSERT_NE(key32, nullptr);
  ASSERT_TRUE(key32->WriteString("Bits", "32"));
  // The value lives only under the mapped path. The plain 64-bit path does not exist.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor"));
  const auto seen64 = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Vendor", false);
  ASSERT_NE(seen64, nullptr);
  EXPECT_EQ(seen64->ReadString("Bits"), "32");
  // The roots are separate files.
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Wow6432Node\\Vendor"));
}

TEST_F(RegistryTest, TreeDeleteRemovesEverythingBelowAndStaleHandlesFail) {
  const auto deep = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C", true);
  ASSERT_NE(deep, nullptr);
  ASSERT_TRUE(deep->WriteString("v", "x"));
  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A", false)->WriteDWord("w", 1));
  ASSERT_NE(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Keep", true), nullptr);

  // The path matches regardless of case. Everything below it goes, while the sibling Keep stays.
  EXPECT_TRUE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "software\\a"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\A"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Keep"));
  EXPECT_FALSE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A"));
  // An empty path would mean the root, and the delete refuses it.
  EXPECT_FALSE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, ""));  // never the root

  // A handle to a deleted key stays usable but inert: reads find nothing, and writes and child
  // creation fail without recreating the key.
  EXPECT_FALSE(deep->Exists());
  EXPECT_EQ(deep->ReadString("v"), std::nullopt);
  EXPECT_FALSE(deep->WriteString("v", "again"));
  EXPECT_EQ(deep->OpenChild("D", true), nullptr);
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\A"));  // nothing came back to life
  // No value rows are left behind by the cascade.
  sqlite3* db = nullptr;
  // The file is opened directly to count rows in the vals table. Keep has no values, so any count
  // above zero would be rows left by the deleted keys.
  ASSERT_EQ(sqlite3_open(TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM vals", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(RegistryTest, TreeCopyMergesIntoTheDestination) {
  const auto source = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Source", true);
  ASSERT_TRUE(source->WriteString("Name", "new"));
  ASSERT_TRUE(source->OpenKey("Config\\Network", true)->WriteDWord("Port", 8650));
  ASSERT_TRUE(source->OpenChild("a\\b", true)->WriteQWord("q", 5));
  const auto destination = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Destination", true);
  ASSERT_TRUE(destination->WriteString("NAME", "old"));
  ASSERT_TRUE(destination->WriteString("Other", "kept"));

  // The copy is a merge. A source value overwrites the destination's value of the same name in any
  // case, values only in the destination stay, subkeys are copied, literal child names included,
  // and the source is left unchanged.
  ASSERT_TRUE(CopyRegistryKey(*source, *destination));
  EXPECT_EQ(destination->ReadString("Name"), "new");
  EXPECT_EQ(destination->ReadString("Other"), "kept");
  EXPECT_EQ(destination->OpenKey("config\\network", false)->ReadDWord("port"), 8650u);
  EXPECT_EQ(destination->OpenChild("A\\B", false)->ReadQWord("Q"), 5u);
  EXPECT_EQ(source->ReadString("Name"), "new");

  // Into a key below itself: the copy is of the tree as it was, so it ends.
  const auto inner = source->OpenKey("Config\\Inner", true);
  // The copy works from the tree as it stood, which already held an empty Inner. So Inner receives
  // Config\\Network and at most an empty Config\\Inner, and nothing is copied into what was just
  // written.
  ASSERT_TRUE(CopyRegistryKey(*source, *inner));
  EXPECT_TRUE(source->KeyExists("Config\\Inner\\Config\\Network"));
  EXPECT_FALSE(source->KeyExists("Config\\Inner\\Config\\Inner\\Config"));

  // Across roots.
  const auto user = OpenRegistryKey(HKEY_CURRENT_USER, "Software\\Copy", true);
  // Source and destination may belong to different root files.
  ASSERT_TRUE(CopyRegistryKey(*source, *user));
  EXPECT_EQ(user->ReadString("Name"), "new");
}

TEST_F(RegistryTest, ATransactionLandsWholeOrNotAtAll) {
  // Keys opened from this store share its connection, so their writes join any transaction open on
  // the store.
  const auto store = TRegistryStore::ForRoot(HKEY_LOCAL_MACHINE);
  ASSERT_NE(store, nullptr);
  const auto key = store->OpenKey("Software\\Batch", true);
  const auto doomed = store->OpenKey("Software\\Doomed", true);
  // Doomed's handle is kept while its key is deleted, so its write inside the transaction fails.
  ASSERT_TRUE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Doomed"));
  {
    TRegistryTransaction batch(*store);
    ASSERT_TRUE(batch.Active());
    EXPECT_TRUE(key->WriteString("a", "1"));
    EXPECT_TRUE(key->OpenChild("sub", true)->WriteDWord("b", 2));
    EXPECT_FALSE(doomed->WriteString("c", "3"));  // the key is gone: this change fails
    // One failed change marks the transaction failed. Commit then returns false and the successful
    // writes are rolled back too.
    EXPECT_TRUE(batch.Failed());
    EXPECT_FALSE(batch.Commit());
  }
  EXPECT_FALSE(key->ValueExists("a"));
  EXPECT_FALSE(key->ChildExists("sub"));
  {
    TRegistryTransaction batch(*store);
    EXPECT_TRUE(key->WriteString("a", "1"));
    {
      // The inner transaction is destroyed without Commit. That undoes only the "inner" value, so
      // the outer commit leaves exactly a and b.
      TRegistryTransaction inner(*store);
      EXPECT_TRUE(key->WriteString("inner", "x"));
    }  // abandoned: only its own change is undone
    EXPECT_TRUE(key->WriteString("b", "2"));
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(key->GetValueNames(), (std::vector<std::string>{"a", "b"}));
  {
    TRegistryTransaction batch(*store);
    EXPECT_TRUE(key->DeleteValue("a"));
  }  // destroyed without Commit
  // Destroying a transaction without Commit rolls its changes back.
  EXPECT_TRUE(key->ValueExists("a"));
}

TEST_F(RegistryTest, TwoConnectionsShareOneFile) {
  const std::string file = FFolder + "/shared.db";
  const auto first = TRegistryStore::Open(file);
  const auto second = TRegistryStore::Open(file);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto a = first->OpenKey("Software\\Shared", true);
  ASSERT_TRUE(a->WriteString("from", "first"));
  // A second connection finds the key and value written by the first, regardless of case.
  const auto b = second->OpenKey("SOFTWARE\\SHARED", false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ReadString("From"), "first");
  {
    TRegistryTransaction batch(*first);
    ASSERT_TRUE(a->WriteString("pending", "yes"));
    EXPECT_FALSE(b->ValueExists("pending"));  // not visible before it commits
    ASSERT_TRUE(batch.Commit());
  }
  EXPECT_EQ(b->ReadString("pending"), "yes");

  // Writers on both connections at once: each waits for the other's transaction.
  constexpr int Writes = 100;
  std::atomic<int> failures{0};
  // Each thread writes 100 distinct names into one key through its own connection. Every failed or
  // refused write is counted, so success means exactly 200 names with no write lost to contention.
  auto writer = [&](const std::shared_ptr<TRegistryStore>& store, const std::string& prefix) {
    const auto key = store->OpenKey("Software\\Shared\\Race", true);
    for (int i = 0; i < Writes; ++i)
      if (!key || !key->WriteDWord(prefix + std::to_string(i), static_cast<uint32_t>(i))) ++failures;
  };
  std::thread t1(writer, first, "x");
  std::thread t2(writer, second, "y");
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(first->OpenKey("Software\\Shared\\Race", false)->GetValueNames().size(), 2u * Writes);
}

TEST_F(RegistryTest, TwoProcessesShareOneFile) {
  const std::string file = FFolder + "/processes.db";
  // This creates the file before the fork, so both processes open an existing store.
  ASSERT_NE(TRegistryStore::Open(file), nullptr);
  constexpr int Writes = 50;
  auto writeAll = [&](const char* prefix) {
    int failures = 0;
    const auto store = TRegistryStore::Open(file);
    const auto key = store ? store->OpenKey("Software\\Processes", true) : nullptr;
    for (int i = 0; i < Writes; ++i)
      if (!key || !key->WriteString(prefix + std::to_string(i), prefix)) ++failures;
    return failures;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status: 0 only if all 50 writes succeeded. _exit skips
  // atexit handlers and static destructors, so the child does not run the test framework's
  // teardown.
  if (child == 0) _exit(writeAll("child") == 0 ? 0 : 1);
  EXPECT_EQ(writeAll("parent"), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto key = TRegistryStore::Open(file)->OpenKey("Software\\Processes", false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetValueNames().size(), 2u * Writes);
  // Names from both processes land in the one key; child7 checks one of the child's writes.
  EXPECT_EQ(key->ReadString("child7"), "child");
}

TEST_F(RegistryTest, FilesArePrivateAndBadFilesAreRefused) {
  const std::string folder = FFolder + "/new/folder";
  // Missing folders are created. The folder gets mode 0700 and the database file no group or other
  // bits.
  const auto store = TRegistryStore::Open(folder + "/registry.db");
  ASSERT_NE(store, nullptr);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder + "/registry.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  const std::string garbage = FFolder + "/garbage.db";
  std::ofstream(garbage) << "this is not a database, just some text that is long enough to have a header";
  // A file that is not a valid database makes Open return nullptr instead of throwing.
  EXPECT_EQ(TRegistryStore::Open(garbage), nullptr);
  // A folder that cannot exist (below a plain file).
  EXPECT_EQ(TRegistryStore::Open(garbage + "/registry.db"), nullptr);
  // When a root points at an unusable file, the free functions report failure as nullptr or false.
  TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, garbage);
  EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software", true), nullptr);
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software"));
}

TEST_F(RegistryTest, KeysDeeperThanTheLimitAreRefused) {
  std::string path;
  // This builds MaxDepth segments of "k". The trailing backslash is dropped, as leading and
  // trailing separators are.
  for (size_t i = 0; i < TRegistryKey::MaxDepth; ++i) path += "k\\";
  const auto deepest = OpenRegistryKey(HKEY_LOCAL_MACHINE, path, true);
  ASSERT_NE(deepest, nullptr);
  // The key at the limit can be opened, but one more level is refused. Deleting the top removes
  // the whole chain and leaves the deep handle stale.
  EXPECT_EQ(deepest->OpenChild("one more", true), nullptr);
  EXPECT_TRUE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "k"));
  EXPECT_FALSE(deepest->Exists());
}

// Mended: any look at a root created its store, so a program that only read a setting made the
// host's database (for root, /var/lib/roamlens/registry.db).
TEST_F(RegistryTest, LookingIntoAStoreThatDoesNotExistCreatesNothing) {
  const std::string folder = FFolder + "/not-yet";
  TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, folder + "/machine.db");
  // Reads, existence checks, deletes and ForRoot with creation off all leave no file and not even
  // the folder behind.
  EXPECT_FALSE(TRegistryStore::Exists(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor", false), nullptr);
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor"));
  EXPECT_FALSE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor"));
  EXPECT_EQ(TRegistryStore::ForRoot(HKEY_LOCAL_MACHINE, false), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder));

  // Opening with creation allowed is a write: the store comes into being.
  ASSERT_NE(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor", true), nullptr);
  EXPECT_TRUE(TRegistryStore::Exists(HKEY_LOCAL_MACHINE));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor"));
}

// A test program keeps to a store of its own, by ctest or run by hand: never the host's.
TEST(RegistryLocation, ATestProgramNeverUsesTheHostsStore) {
  const std::string file = TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE);
  // rfind with position 0 is a starts-with check: the store must lie under the test output
  // directory.
  EXPECT_EQ(file.rfind(ROAMLENS_TEST_OUTPUT_DIR, 0), 0u) << file;
}

TEST(RegistryLocation, DefaultsFollowTheEnvironment) {
  const char* before = std::getenv("ROAMLENS_REGISTRY");
  const std::string saved = before ? before : "";
  // ROAMLENS_REGISTRY names the machine file. The user file sits beside it, with "-user-<euid>"
  // inserted before ".db"; for euid 1000 that gives settings-user-1000.db.
  ASSERT_EQ(setenv("ROAMLENS_REGISTRY", "/srv/roamlens/settings.db", 1), 0);
  EXPECT_EQ(TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE), "/srv/roamlens/settings.db");
  EXPECT_EQ(TRegistryStore::FileNameOf(HKEY_CURRENT_USER), "/srv/roamlens/settings-user-" + std::to_string(geteuid()) + ".db");
  ASSERT_EQ(unsetenv("ROAMLENS_REGISTRY"), 0);
  // Without the variable, the default depends on whether the effective user is root. For other
  // users it lies under XDG_STATE_HOME in a roamlens folder.
  if (geteuid() == 0) {
    EXPECT_EQ(TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE), "/var/lib/roamlens/registry.db");
  } else {
    ASSERT_EQ(setenv("XDG_STATE_HOME", "/home/u/state", 1), 0);
    EXPECT_EQ(TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE), "/home/u/state/roamlens/registry.db");
    unsetenv("XDG_STATE_HOME");
  }
  // A value that was set before the test is put back.
  if (!saved.empty()) setenv("ROAMLENS_REGISTRY", saved.c_str(), 1);
}

}  // namespace
}  // namespace roamlens
