// After the service's start-up every LPR and analytics command name is registered exactly once,
// under the class that carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UAnalyticsEdgeServersData.h"
#include "UAnalyticsLibrary.h"
#include "UAnalyticsNetworkCommands.h"
#include "UCommandTestKit.h"
#include "ULPREdgeServersData.h"
#include "ULPRBridgeLibrary.h"
#include "ULPRLibrary.h"
#include "ULPRNetworkCommands.h"
#include "ULibrary.h"
#include "UMobileCameraServerLibrary.h"
#include "UTAnalyticsEngineVCA.h"

namespace roamlens {
namespace {

// One row per command module: a label for failure traces, the procedure that registers the
// module's commands, and the exact number of names that procedure must enter.
struct TModuleRow {
  const char* module;
  TCommandRegistrationProc proc;
  size_t count;
};

// The LPR and analytics command modules in start-up order.
const std::vector<TModuleRow>& ClientModules() {
  // Built once on first call and shared by both loops of the registration test; the counts add up
  // to 198 names across the five modules.
  static const std::vector<TModuleRow> rows = {
      {"ULPRBridgeLibrary", RegisterLPRBridgeCommands, 13},
      {"ULPRLibrary", RegisterLPRCommands, 89},
      {"ULPRNetworkCommands", RegisterLPRNetworkCommands, 35},
      {"UAnalyticsNetworkCommands", RegisterAnalyticsNetworkCommands, 28},
      {"UAnalyticsLibrary", RegisterAnalyticsLibraryCommands, 33},
  };
  return rows;
}

// The names a registration procedure enters, read back from a registry holding only them.
std::vector<std::string> NamesOf(TCommandRegistrationProc Proc) {
  // The registry is released before the call so it holds only this procedure's names, and released
  // again after so the next module, or the start-up run, begins from an empty registry.
  TCommCommandMappingLazyFactory::ReleaseObj();
  Proc();
  std::vector<std::string> names;
  // Names are read back in registry index order, so duplicates inside one module would show up as
  // extra entries in the count check.
  for (size_t i = 0; i < CommandMapping().Count(); ++i) names.emplace_back(CommandMapping().Item(i)->Name);
  TCommCommandMappingLazyFactory::ReleaseObj();
  return names;
}

class LPRRegistrationAudit : public ::testing::Test {
protected:
  // Releasing both registries and the library lists after every test, even one that failed midway,
  // keeps state from leaking into later tests.
  void TearDown() override {
    TCommandMapListLazyFactory::ReleaseObj();
    TCommCommandMappingLazyFactory::ReleaseObj();
    ResetLibraryListsForTests();
  }
};

// The test first collects each module's names in isolation, then runs the full start-up, resolves
// every collected name, sends one command through a frame, and finally proves a repeat
// registration raises.
TEST_F(LPRRegistrationAudit, StartUpRegistersEveryLPRAndAnalyticsNameOnce) {
  std::vector<std::string> names;
  for (const TModuleRow& row : ClientModules()) {
    SCOPED_TRACE(row.module);
    const std::vector<std::string> module = NamesOf(row.proc);
    // EXPECT rather than ASSERT, so a wrong count in one module still lets the other modules be
    // checked.
    EXPECT_EQ(module.size(), row.count);
    names.insert(names.end(), module.begin(), module.end());
  }

  // Clearing what NamesOf left behind before start-up means RunCommandRegistrationProcs registers
  // every module into an empty registry, so any clash it finds comes from start-up itself.
  ResetLibraryListsForTests();
  TCommandMapListLazyFactory::ReleaseObj();
  TCommCommandMappingLazyFactory::ReleaseObj();
  RegisterLibraryStartupProcedures();
  // A name registered twice by any module raises here.
  ASSERT_NO_THROW(RunCommandRegistrationProcs());

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The class found must carry the very name looked up, which catches a name filed under another
    // command's class.
    const TCommCommandClass found = CommandMapping().LocateCommandClass(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name, name);
    const std::unique_ptr<TCommCommand> command = CreateCommand(name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->CommandName(), name);
  }

  TCommCommandLPRZoneOK zoneOK;
  zoneOK.RegistrationError = reNoRights;
  // Setting RegistrationError to reNoRights and reading it back after ThroughFrame checks that the
  // field survives being framed and decoded.
  const std::unique_ptr<TCommCommand> decoded = testkit::ThroughFrame(zoneOK);
  EXPECT_EQ(testkit::As<TCommCommandLPRZoneOK>(decoded).RegistrationError, reNoRights);

  // After start-up, calling each procedure again must throw an Exception whose message contains
  // "already registered"; returning normally fails the row.
  for (const TModuleRow& row : ClientModules()) {
    SCOPED_TRACE(row.module);
    try {
      row.proc();
      ADD_FAILURE() << "a second registration did not raise";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("already registered"), std::string::npos) << e.what();
    }
  }
}

// The service's start-up also creates the analytics client's process-wide objects (and its
// shutdown would free them), after the LPR client's.
TEST_F(LPRRegistrationAudit, StartUpCreatesTheAnalyticsEngineIdentifiersAndEdgeCatalogueAfterTheLPRClient) {
  ResetLibraryListsForTests();
  RegisterLibraryStartupProcedures();
  const std::vector<TLibraryProcedure> start = LibraryInitializationList();
  // at gives a procedure's position in the start list, or start.size() when it is absent, so
  // comparing against end first proves each procedure is present.
  const auto at = [&start](TLibraryProcedure proc) { return std::find(start.begin(), start.end(), proc) - start.begin(); };
  const auto end = static_cast<std::ptrdiff_t>(start.size());
  ASSERT_LT(at(&CreateAnalyticsEngineVCAIDs), end);
  ASSERT_LT(at(&CreateAnalyticsEdgeServerModels), end);
  EXPECT_LT(at(&CreateLPREdgeServerModelsManager), at(&CreateAnalyticsEngineVCAIDs));
  EXPECT_LT(at(&CreateAnalyticsEngineVCAIDs), at(&CreateAnalyticsEdgeServerModels));
  // Only presence is checked in the finalization list, not the order of the two free procedures.
  const std::vector<TLibraryProcedure> stop = LibraryFinalizationList();
  EXPECT_NE(std::find(stop.begin(), stop.end(), &FreeAnalyticsEngineVCAIDs), stop.end());
  EXPECT_NE(std::find(stop.begin(), stop.end(), &FreeAnalyticsEdgeServerModels), stop.end());
}

}  // namespace
}  // namespace roamlens
