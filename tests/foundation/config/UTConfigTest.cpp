/*
 * Checks the config class in its registry mode and its INI mode. The registry keeps each root,
 * machine and user, in an SQLite file below the fixture's folder, which ExecOnFile can change
 * directly. The cases cover case-insensitive key and value names, typed values with defaults,
 * sections as child keys, updates that commit whole or not at all, fallback of single-value
 * readers to the user root, stores that are created only by the first write, a 32-to-64-bit key
 * move that is all or nothing, and INI parsing and writing.
 */
#include "UTConfig.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "URegistryTestSupport.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

std::string ReadWholeFile(const std::string& file) {
  // Binary mode keeps line endings as written, so the exact-text checks see them.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs SQL straight on a registry file, as another program would.
void ExecOnFile(const std::string& file, const char* sql) {
  // Each call opens and closes its own connection; on failure the SQLite error text goes into the
  // message, and freeing a null error is harmless.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A value of this name cannot be stored: a stand-in for a disk that fails half-way.
constexpr const char* PoisonTrigger =
    "CREATE TRIGGER poison BEFORE INSERT ON vals WHEN NEW.name = 'Poison' BEGIN SELECT RAISE(ABORT, 'refused'); END;";

using ConfigTest = testing_support::RegistryTest;

TEST_F(ConfigTest, RegistryReadsNeverFailAndWritesLand) {
  TConfig config(TConfigType::ctRegistry);
  // Nothing open: defaults, and writes go nowhere.
  EXPECT_EQ(config.ReadString("Name", "dflt"), "dflt");
  config.WriteInteger("Port", 1);
  EXPECT_FALSE(config.OpenSection("General", true));
  // An empty key or a lone delimiter is refused, and a missing key does not open unless create is
  // asked for.
  EXPECT_FALSE(config.Open("", true));
  EXPECT_FALSE(config.Open("\\", true));
  EXPECT_FALSE(config.Open("Software\\Vendor\\Product", false));

  // A trailing delimiter is accepted and names the same key.
  ASSERT_TRUE(config.Open("Software\\Vendor\\Product\\", true));
  config.WriteString("Name", "camera");
  config.WriteInteger("Port", -8650);
  config.WriteBoolean("Active", true);
  ASSERT_TRUE(config.OpenSection("Network", true));
  config.WriteInteger("HTTPPort", 8651);

  TConfig reader(TConfigType::ctRegistry);
  ASSERT_TRUE(reader.Open("software\\vendor\\product", false));  // same key, without the delimiter
  // Value names match regardless of case.
  EXPECT_EQ(reader.ReadString("NAME", ""), "camera");
  EXPECT_EQ(reader.ReadInteger("port", 0), -8650);
  EXPECT_TRUE(reader.ReadBoolean("Active", false));
  // A value of another type gives the default.
  EXPECT_EQ(reader.ReadInteger("Name", 7), 7);
  EXPECT_EQ(reader.ReadString("Port", "d"), "d");
  EXPECT_FALSE(reader.ReadBoolean("Missing", false));
  EXPECT_FALSE(reader.OpenSection("Missing", false));
  // Section names match regardless of case as well.
  ASSERT_TRUE(reader.OpenSection("NETWORK", false));
  EXPECT_EQ(reader.ReadInteger("HTTPPort", 0), 8651);
  // An open section shows only its own values; Name lives in the base key.
  EXPECT_EQ(reader.ReadString("Name", "not here"), "not here");
}

TEST_F(ConfigTest, RegistrySectionsAreLiteralChildren) {
  TConfig config(TConfigType::ctRegistry);
  ASSERT_TRUE(config.Open("Software\\Vendor\\Devices", true));
  // "Phone\\1" names one child containing a backslash, not a nested path.
  ASSERT_TRUE(config.OpenSection("Phone\\1", true));
  config.WriteString("Description", "slash in the name");
  ASSERT_TRUE(config.Open("Software\\Vendor\\Devices", false));
  ASSERT_TRUE(config.OpenSection("Phone2", true));
  // Reopening the base key closes the open section.
  ASSERT_TRUE(config.Open("Software\\Vendor\\Devices", false));

  std::vector<std::string> names{"stale"};
  // ReadSectionNames replaces the vector's content, dropping "stale".
  config.ReadSectionNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Phone2", "Phone\\1"}));  // folded order: "2" before "\\"
  EXPECT_TRUE(config.SectionExists("PHONE\\1"));
  // A prefix of a section name is no match.
  EXPECT_FALSE(config.SectionExists("Phone"));

  // Section operations act only while no section is open.
  ASSERT_TRUE(config.OpenSection("Phone2", false));
  config.DeleteSection("Phone\\1");
  // While Phone2 is open, SectionExists also answers false, so the reopen below is what shows the
  // delete did nothing.
  EXPECT_FALSE(config.SectionExists("Phone\\1"));
  ASSERT_TRUE(config.Open("Software\\Vendor\\Devices", false));
  EXPECT_TRUE(config.SectionExists("Phone\\1"));
  // A lower-case name deletes the section.
  config.DeleteSection("phone\\1");
  EXPECT_FALSE(config.SectionExists("Phone\\1"));
  config.ReadSectionNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Phone2"});
}

TEST_F(ConfigTest, OpenSectionRecreatesABaseKeyThatWasDeleted) {
  ASSERT_NE(TRegistryStore::ForRoot(HKEY_LOCAL_MACHINE), nullptr);
  TConfig config(TConfigType::ctRegistry);
  ASSERT_TRUE(config.Open("Software\\Vendor\\Config", true));
  // The key is removed directly in the store while the config still has it open; OpenSection with
  // create rebuilds the whole path.
  ASSERT_TRUE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Config"));
  EXPECT_TRUE(config.OpenSection("General", true));
  config.WriteString("Name", "back");
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Config\\General"));
  EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Config\\General", false)->ReadString("Name"), "back");
}

TEST_F(ConfigTest, CheckedUpdateLandsWholeOrReportsFailure) {
  ASSERT_NE(TRegistryStore::ForRoot(HKEY_LOCAL_MACHINE), nullptr);
  // ForRoot has created the machine file, so the trigger goes into the same database the config
  // will use.
  ExecOnFile(FFolder + "/machine.db", PoisonTrigger);

  TConfig config(TConfigType::ctRegistry);
  ASSERT_TRUE(config.Open("Software\\Vendor\\Config", true));
  ASSERT_TRUE(config.BeginUpdate());
  // Updates do not nest: a second BeginUpdate fails.
  EXPECT_FALSE(config.BeginUpdate());
  ASSERT_TRUE(config.OpenSection("General", true));
  config.WriteString("A", "1");
  config.WriteString("Poison", "2");
  config.WriteString("B", "3");
  EXPECT_FALSE(config.EndUpdate());
  // The Poison write fails, EndUpdate reports it, and nothing from the update lands, not even the
  // General key created inside it.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Config\\General"));

  ASSERT_TRUE(config.Open("Software\\Vendor\\Config", true));
  ASSERT_TRUE(config.BeginUpdate());
  ASSERT_TRUE(config.OpenSection("General", true));
  config.WriteString("A", "1");
  config.WriteInteger("B", 2);
  EXPECT_TRUE(config.EndUpdate());
  // The committed value reads back through the same config.
  EXPECT_EQ(config.ReadInteger("B", 0), 2);

  // An update left open is undone by Close.
  ASSERT_TRUE(config.Open("Software\\Vendor\\Config", true));
  ASSERT_TRUE(config.BeginUpdate());
  config.WriteString("Dropped", "x");
  // Close without EndUpdate rolls the open update back.
  config.Close();
  TConfig reader(TConfigType::ctRegistry);
  ASSERT_TRUE(reader.Open("Software\\Vendor\\Config", false));
  EXPECT_EQ(reader.ReadString("Dropped", "none"), "none");
}

TEST_F(ConfigTest, SingleValueReadersFallBackToTheCurrentUser) {
  ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, "Software\\Vendor\\Global", true)->WriteDWord("Flag", 1));
  // A machine store that exists: the value is missing there, and the key gets created.
  ASSERT_NE(TRegistryStore::ForRoot(HKEY_LOCAL_MACHINE), nullptr);
  // The machine root is asked first; there the key exists only after this call creates it, and the
  // value is missing, so the default wins although the user root holds Flag.
  EXPECT_FALSE(ReadRegistryBoolean("Software\\Vendor\\Global", "Flag", false));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Global"));
  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Global", false)->WriteString("Text", "machine"));
  EXPECT_EQ(ReadRegistryString("Software\\Vendor\\Global", "Text", ""), "machine");

  // A machine root that cannot be written or even opened: the current user's value is read.
  std::ofstream(FFolder + "/plain-file") << "x";
  // A store path below a regular file can never be opened, so the readers turn to the user root.
  TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/plain-file/machine.db");
  EXPECT_TRUE(ReadRegistryBoolean("Software\\Vendor\\Global", "Flag", false));
  EXPECT_EQ(ReadRegistryInteger("Software\\Vendor\\Global", "Flag", 5), 1);
  // Missing in the user root too, so the default.
  EXPECT_EQ(ReadRegistryString("Software\\Vendor\\Global", "Missing", "dflt"), "dflt");
  // Neither root usable: the default.
  TRegistryStore::SetFileName(HKEY_CURRENT_USER, FFolder + "/plain-file/user.db");
  EXPECT_EQ(ReadRegistryInteger("Software\\Vendor\\Global", "Flag", 5), 5);
}

// Mended: a program that only read a setting created the store. Reads answer their defaults and
// create nothing; the first write creates the store, with the key it was opened with.
TEST_F(ConfigTest, ReadingFromAStoreThatDoesNotExistCreatesNothing) {
  const std::string machine = FFolder + "/machine-later/machine.db";
  const std::string user = FFolder + "/user-later/user.db";
  // Both stores live in folders that do not exist yet.
  TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, machine);
  TRegistryStore::SetFileName(HKEY_CURRENT_USER, user);
  EXPECT_EQ(ReadRegistryInteger("Software\\Vendor\\Global", "Count", 7), 7);
  EXPECT_TRUE(ReadRegistryBoolean("Software\\Vendor\\Global", "Flag", true));
  EXPECT_EQ(ReadRegistryString("Software\\Vendor\\Global", "Text", "dflt"), "dflt");
  TConfig reader(TConfigType::ctRegistry);
  ASSERT_TRUE(reader.Open("Software\\Vendor", true));
  EXPECT_FALSE(reader.SectionExists("Devices"));
  std::vector<std::string> names{"stale"};
  reader.ReadSectionNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(reader.OpenSection("Devices", false));
  ASSERT_TRUE(reader.OpenSection("Devices", true));
  EXPECT_EQ(reader.ReadString("Name", "none"), "none");
  // Defaults, an empty section list and even OpenSection with create succeed without creating
  // either folder.
  EXPECT_FALSE(fs::exists(fs::path(machine).parent_path()));
  EXPECT_FALSE(fs::exists(fs::path(user).parent_path()));

  // Another writer makes the store: the reader opened before sees what it wrote.
  TConfig writer(TConfigType::ctRegistry);
  ASSERT_TRUE(writer.Open("Software\\Vendor", true));
  ASSERT_TRUE(writer.OpenSection("Devices", true));
  writer.WriteString("Name", "cam");
  // The first write creates the machine store file.
  EXPECT_TRUE(fs::exists(machine));
  // The reader opened before the store existed now reads the written value.
  EXPECT_EQ(reader.ReadString("Name", "none"), "cam");
  EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Devices", false)->ReadString("Name"), "cam");
  // Nothing was written to the user root, so its store is still absent.
  EXPECT_FALSE(fs::exists(user));
}

TEST_F(ConfigTest, Move32To64BitCopiesThenDeletesTheSource) {
  const char* source = "Software\\Wow6432Node\\Vendor Server";
  const char* destination = "Software\\Vendor Server";
  // Without a source the move fails and creates no destination.
  EXPECT_FALSE(T64BitCompatMoveKeys::Convert32To64Bit(HKEY_LOCAL_MACHINE, source, destination));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, destination));

  // The 32-bit view places this key under the Wow6432Node path that the move reads from.
  const auto old = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Vendor Server", true, TRegistryView::rv32Bit);
  ASSERT_TRUE(old->OpenKey("Config\\General", true)->WriteString("AdminPassword", "EV1:x"));
  ASSERT_TRUE(old->OpenKey("MobileDevices\\Phone", true)->WriteDWord("Active", 1));
  // A value already in the destination survives, so the copy merges into the destination rather
  // than replacing it.
  ASSERT_TRUE(OpenRegistryKey(HKEY_LOCAL_MACHINE, destination, true)->WriteString("Existing", "kept"));

  ASSERT_TRUE(T64BitCompatMoveKeys::Convert32To64Bit(HKEY_LOCAL_MACHINE, source, destination));
  // The source is deleted only after the copy.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, source));
  const auto moved = OpenRegistryKey(HKEY_LOCAL_MACHINE, destination, false);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->OpenKey("Config\\General", false)->ReadString("AdminPassword"), "EV1:x");
  EXPECT_EQ(moved->OpenKey("MobileDevices\\Phone", false)->ReadDWord("Active"), 1u);
  EXPECT_EQ(moved->ReadString("Existing"), "kept");
}

TEST_F(ConfigTest, Move32To64BitKeepsTheSourceWhenTheCopyFails) {
  const char* source = "Software\\Wow6432Node\\Vendor Server";
  const char* destination = "Software\\Vendor Server";
  const auto old = OpenRegistryKey(HKEY_LOCAL_MACHINE, source, true);
  ASSERT_TRUE(old->OpenKey("Config", true)->WriteString("Port", "8650"));
  ASSERT_TRUE(old->OpenKey("Later", true)->WriteString("Poison", "!"));
  // The trigger is installed after the Poison value exists in the source, so only the copy of it
  // into the destination fails.
  ExecOnFile(FFolder + "/machine.db", PoisonTrigger);

  EXPECT_FALSE(T64BitCompatMoveKeys::Convert32To64Bit(HKEY_LOCAL_MACHINE, source, destination));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, destination));  // no half copy either
  const auto kept = OpenRegistryKey(HKEY_LOCAL_MACHINE, source, false);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->OpenKey("Config", false)->ReadString("Port"), "8650");
  EXPECT_EQ(kept->OpenKey("Later", false)->ReadString("Poison"), "!");
}

TEST_F(ConfigTest, IniFilesReadTheirTextForms) {
  const std::string file = FFolder + "/settings.ini";
  // The file mixes a byte order mark, CRLF and LF endings, a comment, spaces around name and
  // value, two hex forms, a malformed number, a value just past the signed 32-bit range, a second
  // "name" in other case, a line without '=' and a section header with inner spaces.
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF; leading comment\r\n"
                                           "[General]\r\n"
                                           "  Name = Camera One \r\n"
                                           "Port=8650\n"
                                           "Hex=$1F\n"
                                           "Ox=0x10\n"
                                           "Bad=12a\n"
                                           "Big=2147483648\n"
                                           "Yes=true\n"
                                           "No=0\n"
                                           "Odd=maybe\n"
                                           "name=second, not read\n"
                                           "no equals sign\n"
                                           "[ Network ]\n"
                                           "Port=8651\n";
  TConfig config(TConfigType::ctIniFile);
  EXPECT_FALSE(config.Open(FFolder + "/missing.ini", false));
  // A folder is refused even with create.
  EXPECT_FALSE(config.Open(FFolder, true));  // a folder is no INI file
  const std::string huge = FFolder + "/huge.ini";
  std::ofstream(huge) << "[A]\n";
  // Padded to 17 MiB, a size Open refuses.
  fs::resize_file(huge, 17u * 1024u * 1024u);
  EXPECT_FALSE(config.Open(huge, false));  // unreadable files are not opened, so never rewritten
  ASSERT_TRUE(config.Open(file, false));
  EXPECT_EQ(config.ReadString("Name", "d"), "d");  // no section open yet
  // Section names ignore case, and the spaces inside " Network " are trimmed.
  ASSERT_TRUE(config.OpenSection("general", false));
  struct Case {
    const char* name;
    int32_t integer;
    bool boolean;
    const char* text;
  };
  // Values are trimmed; integers read decimal, $ hex and 0x hex, while "12a" and 2147483648 give
  // the default; with a default of true only "0" reads false; the first "name" wins over the later
  // one.
  const Case cases[] = {
      {"Name", -1, true, "Camera One"}, {"Port", 8650, true, "8650"}, {"Hex", 31, true, "$1F"},   {"Ox", 16, true, "0x10"},
      {"Bad", -1, true, "12a"},         {"Big", -1, true, "2147483648"}, {"Yes", -1, true, "true"}, {"No", 0, false, "0"},
      {"Odd", -1, true, "maybe"},       {"Missing", -1, true, "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config.ReadInteger(c.name, -1), c.integer) << c.name;
    EXPECT_EQ(config.ReadBoolean(c.name, true), c.boolean) << c.name;
    EXPECT_EQ(config.ReadString(c.name, "-"), c.text) << c.name;
  }
  // Text that is no boolean gives the default, here false.
  EXPECT_FALSE(config.ReadBoolean("Odd", false));
  ASSERT_TRUE(config.OpenSection("Anything", false));  // INI sections always open
  // A section the file lacks gives defaults.
  EXPECT_EQ(config.ReadInteger("Port", 0), 0);
  ASSERT_TRUE(config.OpenSection("NETWORK", false));
  EXPECT_EQ(config.ReadInteger("Port", 0), 8651);
}

TEST_F(ConfigTest, IniFilesKeepWritesAndSections) {
  const std::string file = FFolder + "/new.ini";
  {
    TConfig config(TConfigType::ctIniFile);
    // Open with create makes the file at once, before any write.
    ASSERT_TRUE(config.Open(file, true));
    EXPECT_TRUE(fs::exists(file));
    ASSERT_TRUE(config.OpenSection("General", true));
    config.WriteString("Name", "camera");
    config.WriteInteger("Port", 8650);
    config.WriteBoolean("Active", true);
    config.WriteString("Evil", "x\n[Injected]\nName=y");  // refused: it would read back as other lines
    ASSERT_TRUE(config.OpenSection("Other", true));
    config.WriteString("Key", "value");
  }  // written out when closed
  // Output uses LF endings, no spaces, 1 for true and sections in creation order; the refused Evil
  // value is absent.
  EXPECT_EQ(ReadWholeFile(file), "[General]\nName=camera\nPort=8650\nActive=1\n[Other]\nKey=value\n");

  TConfig config(TConfigType::ctIniFile);
  ASSERT_TRUE(config.Open(file, false));
  std::vector<std::string> sections;
  config.ReadSectionNames(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"General", "Other"}));
  EXPECT_TRUE(config.SectionExists("other"));
  // The section name ignores case.
  config.DeleteSection("OTHER");
  EXPECT_FALSE(config.SectionExists("Other"));
  ASSERT_TRUE(config.OpenSection("General", false));
  EXPECT_TRUE(config.ReadBoolean("Active", false));
  ASSERT_TRUE(config.BeginUpdate());
  config.WriteInteger("Port", 1);
  EXPECT_TRUE(config.EndUpdate());
  // EndUpdate writes the file without waiting for Close: Other is gone and Port changes in its
  // original place.
  EXPECT_EQ(ReadWholeFile(file), "[General]\nName=camera\nPort=1\nActive=1\n");
}

}  // namespace
}  // namespace roamlens
