#pragma once
// A private registry for one test: both roots point at files in a fresh temporary folder, plus the
// means to make the machine store refuse writes, as a failing disk would.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "URegistry.h"
#include "UTemporaryFolder.h"

namespace roamlens::testing_support {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, MachineFile());
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, FFolder + "/user.db");
  }
  void TearDown() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, "");
  }

  std::string MachineFile() const { return FFolder + "/machine.db"; }

  // Runs SQL straight on the store's file, as another program would.
  void ExecOnStore(const std::string& sql) const {
    ASSERT_NE(TRegistryStore::ForRoot(HKEY_LOCAL_MACHINE), nullptr);  // the file exists with its tables
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(MachineFile().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // From now on no value of this name can be written or replaced: a store that fails part way.
  void RefuseValue(const std::string& valueName) const {
    for (const char* op : {"INSERT", "UPDATE"})
      ExecOnStore(std::string("CREATE TRIGGER refuse_") + op + " BEFORE " + op + " ON vals WHEN NEW.name = '" +
                  valueName + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  }

  // Points the store at a place where no file can be created (below a regular file).
  void MoveStoreToUnwritablePlace() const {
    const std::string blocker = FFolder + "/not-a-folder";
    std::ofstream(blocker) << "x";
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, blocker + "/machine.db");
  }
  void MoveStoreBack() const { TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, MachineFile()); }

  // Held by the base, so the folder goes only after everything a derived suite holds.
  const testkit::TTemporaryFolder FTemporary{"registry"};
  const std::string& FFolder = FTemporary.Path();
};

}  // namespace roamlens::testing_support
