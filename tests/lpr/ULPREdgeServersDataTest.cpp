/*
 * Tests the edge-server model catalogue: case-insensitive name lookup over a name-sorted list,
 * version lookup with a fallback to the latest, and the global manager's create, lookup and free
 * cycle. AddModel builds a model whose versions cycle through three driver class records. Lookups
 * from other threads run with a time limit, so one that waits on a catalogue that is not ready
 * fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ULPREdgeServersData.h"
#include "UEdgeServerCatalogueChecks.h"
#include "ULibrary.h"

namespace roamlens {
namespace {

const TLPRDriverClassInfo DriverV1{"TDriverV1", nullptr};
const TLPRDriverClassInfo DriverV2{"TDriverV2", nullptr};
const TLPRDriverClassInfo DriverV3{"TDriverV3", nullptr};

// Versions are added in the given order, the i-th taking DriverV1, V2 or V3 by i mod 3, so "3.0"
// in a three-version list maps to DriverV3.
void AddModel(TLPREdgeServerModelList& Models, const std::string& Name, std::vector<std::string> Versions) {
  auto model = std::make_unique<TLPREdgeServerModel>();
  model->Model = Name;
  const TLPRDriverClass drivers[] = {&DriverV1, &DriverV2, &DriverV3};
  for (size_t i = 0; i < Versions.size(); ++i) {
    auto version = std::make_unique<TLPREdgeServerVersionInfo>();
    version->Name = Versions[i];
    version->DriverClass = drivers[i % 3];
    model->Versions.Add(std::move(version));
  }
  Models.Add(std::move(model));
}

TEST(LPREdgeServersData, ModelsAreFoundByNameIgnoringCase) {
  TLPREdgeServerModelList models;
  AddModel(models, "Cobalt", {});
  AddModel(models, "amber", {});
  AddModel(models, "Basalt", {});
  EXPECT_EQ(models.Object(0)->Model, "amber");  // kept in name order whatever the adding order

  struct Case {
    const char* name;
    int32_t index;
  };
  // Names that sort before, between or after the stored ones, and the empty name, all give -1.
  const Case cases[] = {{"amber", 0}, {"AMBER", 0},   {"Basalt", 1}, {"basalt", 1}, {"Cobalt", 2},
                        {"cobalt", 2}, {"Aardvark", -1}, {"Azure", -1}, {"Bz", -1},    {"Zinc", -1},
                        {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(models.Locate(c.name), c.index) << c.name;
  EXPECT_EQ(TLPREdgeServerModelList().Locate("amber"), -1);
}

TEST(LPREdgeServersData, VersionsByTextElseTheLatest) {
  TLPREdgeServerModelList models;
  AddModel(models, "Edge", {"1.0", "2.0", "3.0"});
  const TLPREdgeServerModel& model = *models.Object(0);
  // An unknown or empty version text falls back to the last-added version, and a model with no
  // versions gives null.
  EXPECT_EQ(model.LocateVersionOrLatest("2.0")->DriverClass, &DriverV2);
  EXPECT_EQ(model.LocateVersionOrLatest("1.0")->Name, "1.0");
  EXPECT_EQ(model.LocateVersionOrLatest("9.9")->Name, "3.0");
  EXPECT_EQ(model.LocateVersionOrLatest("")->DriverClass, &DriverV3);
  TLPREdgeServerModel empty;
  EXPECT_EQ(empty.LocateVersionOrLatest("1.0"), nullptr);
}

class LPREdgeServersCatalogue : public ::testing::Test {
protected:
  void TearDown() override { FreeLPREdgeServerModelsManager(); }
};

TEST_F(LPREdgeServersCatalogue, LookupsBeforeStartUpFindNothingAndAfterItReturnAtOnce) {
  // Non-null placeholders show that a lookup before start-up writes null to both outputs.
  TLPREdgeServerModel* model = reinterpret_cast<TLPREdgeServerModel*>(1);
  TLPREdgeServerVersionInfo* version = reinterpret_cast<TLPREdgeServerVersionInfo*>(1);
  EXPECT_FALSE(LocateLPREdgeServerModelVersion("Edge", "1.0", model, version));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(version, nullptr);

  CreateLPREdgeServerModelsManager();
  ASSERT_NE(LPREdgeServerModelsManager(), nullptr);
  EXPECT_TRUE(LPREdgeServerModelsManager()->Ready());
  // A driver-factory thread asking the empty catalogue must not wait for a loader that never comes.
  auto lookup = std::async(std::launch::async, [] {
    TLPREdgeServerModel* m = nullptr;
    TLPREdgeServerVersionInfo* v = nullptr;
    return LocateLPREdgeServerModelVersion("Edge", "1.0", m, v) || m != nullptr || v != nullptr;
  });
  // The wait is capped at 10 seconds, so a lookup that blocks fails the test instead of hanging
  // it.
  ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(lookup.get());
}

TEST_F(LPREdgeServersCatalogue, UnknownModelsAndModelsWithoutVersionsFail) {
  CreateLPREdgeServerModelsManager();
  TLPREdgeServerModelsManager& manager = *LPREdgeServerModelsManager();
  AddModel(manager.Models, "Edge", {"1.0", "2.0", "3.0"});
  AddModel(manager.Models, "Bare", {});

  TLPREdgeServerModel* model = nullptr;
  TLPREdgeServerVersionInfo* version = nullptr;
  EXPECT_FALSE(LocateLPREdgeServerModelVersion("Other", "1.0", model, version));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(version, nullptr);

  // A known model without versions fails but still returns the model, with a null version.
  EXPECT_FALSE(LocateLPREdgeServerModelVersion("bare", "1.0", model, version));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Model, "Bare");
  EXPECT_EQ(version, nullptr);

  // Model names match ignoring case, and an unknown version gives the latest, "3.0".
  ASSERT_TRUE(LocateLPREdgeServerModelVersion("EDGE", "7.0", model, version));
  EXPECT_EQ(model->Model, "Edge");
  EXPECT_EQ(version->Name, "3.0");
}

TEST(LPREdgeServersData, ALookupThatGivesUpOnACatalogueNotReadyFindsNothing) {
  edgecatalogue::CheckALookupThatGivesUpFindsNothing<TLPREdgeServerModelsManager>(AddModel);
}

TEST(LPREdgeServersData, TheLoaderThreadFillsTheCatalogueAndIsWaitedForWhenItGoes) {
  edgecatalogue::CheckTheLoaderThread<TLPREdgeServerModelsManager>(AddModel);
}

TEST(LPREdgeServersData, StartUpCreatesTheCatalogueAndShutdownFreesIt) {
  const size_t before = LibraryInitializationList().size();
  const size_t beforeFinal = LibraryFinalizationList().size();
  // Registering adds one start-up and one shutdown entry: creation goes last in the start-up list
  // and freeing first in the shutdown list.
  RegisterLPREdgeServersDataStartup();
  ASSERT_EQ(LibraryInitializationList().size(), before + 1);
  ASSERT_EQ(LibraryFinalizationList().size(), beforeFinal + 1);
  EXPECT_EQ(LibraryInitializationList().back(), &CreateLPREdgeServerModelsManager);
  EXPECT_EQ(LibraryFinalizationList().front(), &FreeLPREdgeServerModelsManager);
}

}  // namespace
}  // namespace roamlens
