/*
 * Exercises the edge-server model catalogue: name lookup in a model list, version lookup with a
 * fallback, and the process-wide catalogue that free functions search. AddModel fills a list
 * directly, so the list tests need no catalogue. The fixture tests create the global catalogue,
 * and TearDown frees it after each test. The waiting tests show that a lookup on a manager blocks
 * until SetReady, while the catalogue made at start-up is ready at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsEdgeServersData.h"
#include "UEdgeServerCatalogueChecks.h"
#include "ULibrary.h"

namespace roamlens {
namespace {

// Three distinct driver descriptions; their addresses let a test tell which driver a version was
// given.
const TAnalyticsDriverClassInfo DriverV1{"TDriverV1", nullptr};
const TAnalyticsDriverClassInfo DriverV2{"TDriverV2", nullptr};
const TAnalyticsDriverClassInfo DriverV3{"TDriverV3", nullptr};

void AddModel(TAnalyticsEdgeServerModelList& Models, const std::string& Name, std::vector<std::string> Versions) {
  auto model = std::make_unique<TAnalyticsEdgeServerModel>();
  model->Name = Name;
  const TAnalyticsDriverClass drivers[] = {&DriverV1, &DriverV2, &DriverV3};
  for (size_t i = 0; i < Versions.size(); ++i) {
    auto version = std::make_unique<TAnalyticsEdgeServerVersionInfo>();
    version->Name = Versions[i];
    // Drivers cycle by position: the first version gets DriverV1 and the second gets DriverV2,
    // which the "2.0" checks rely on. A fourth version would get DriverV1 again.
    version->DriverClass = drivers[i % 3];
    model->Versions.Add(std::move(version));
  }
  // The list takes ownership of the model through the moved unique_ptr.
  Models.Add(std::move(model));
}

TEST(AnalyticsEdgeServersData, ModelsAreFoundByNameIgnoringCase) {
  TAnalyticsEdgeServerModelList models;
  AddModel(models, "Cobalt", {});
  AddModel(models, "amber", {});
  AddModel(models, "Basalt", {});
  AddModel(models, "Ébène", {});
  EXPECT_EQ(models.Object(0)->Name, "amber");  // kept in name order whatever the adding order

  struct Case {
    const char* name;
    int32_t index;
  };
  // With the sorted order amber, Basalt, Cobalt, Ébène, the misses fall before the first name,
  // between names and after the last. Only a whole name matches, so a trailing space or an empty
  // name finds nothing. Accented capitals match their lower-case forms.
  const Case cases[] = {{"amber", 0},   {"AMBER", 0},  {"Basalt", 1},    {"basalt", 1},  {"Cobalt", 2},
                        {"cobalt", 2},  {"ÉBÈNE", 3},  {"ébène", 3},     {"Aardvark", -1}, {"Azure", -1},
                        {"Bz", -1},     {"Zinc", -1},  {"", -1},         {"amber ", -1}};
  for (const Case& c : cases) EXPECT_EQ(models.Locate(c.name), c.index) << c.name;
  // An empty list answers -1.
  EXPECT_EQ(TAnalyticsEdgeServerModelList().Locate("amber"), -1);
}

TEST(AnalyticsEdgeServersData, VersionsByTextElseTheLatest) {
  TAnalyticsEdgeServerModelList models;
  AddModel(models, "Edge", {"1.0", "2.0", "3.1"});
  AddModel(models, "Named", {"Alpha", "beta"});
  const TAnalyticsEdgeServerModel& edge = *models.Object(0);
  const TAnalyticsEdgeServerModel& named = *models.Object(1);

  struct Case {
    const TAnalyticsEdgeServerModel* model;
    const char* version;
    const char* found;
  };
  // A version matches by name ignoring case. Text that matches none, including the empty text,
  // gives the model's last version: "3.1" or "beta" here.
  const Case cases[] = {{&edge, "2.0", "2.0"},     {&edge, "1.0", "1.0"},    {&edge, "9.9", "3.1"},
                        {&edge, "", "3.1"},        {&named, "ALPHA", "Alpha"}, {&named, "Beta", "beta"},
                        {&named, "gamma", "beta"}};
  for (const Case& c : cases) {
    const TAnalyticsEdgeServerVersionInfo* version = c.model->LocateVersionOrLatest(c.version);
    ASSERT_NE(version, nullptr) << c.version;
    EXPECT_EQ(version->Name, c.found) << c.version;
  }
  EXPECT_EQ(edge.LocateVersionOrLatest("2.0")->DriverClass, &DriverV2);
  // With no versions there is nothing to fall back on, so the lookup gives nullptr.
  EXPECT_EQ(TAnalyticsEdgeServerModel().LocateVersionOrLatest("1.0"), nullptr);
}

class AnalyticsEdgeServersCatalogue : public ::testing::Test {
protected:
  void TearDown() override { FreeAnalyticsEdgeServerModels(); }
};

TEST_F(AnalyticsEdgeServersCatalogue, LookupsBeforeStartUpFindNothingAndAfterItReturnAtOnce) {
  // The outputs start as non-null markers so the test can see that a failed lookup writes nullptr
  // to both.
  TAnalyticsEdgeServerModel* model = reinterpret_cast<TAnalyticsEdgeServerModel*>(1);
  TAnalyticsEdgeServerVersionInfo* version = reinterpret_cast<TAnalyticsEdgeServerVersionInfo*>(1);
  EXPECT_FALSE(LocateAnalyticsEdgeServerModelVersion("Edge", "1.0", model, version));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(version, nullptr);

  CreateAnalyticsEdgeServerModels();
  ASSERT_NE(AnalyticsEdgeServerModels(), nullptr);
  // The start-up catalogue is ready while still empty, so the lookup below must return within the
  // limit instead of waiting.
  EXPECT_TRUE(AnalyticsEdgeServerModels()->Ready());
  // A driver-factory thread asking the empty catalogue must not wait for a loader that never comes.
  auto lookup = std::async(std::launch::async, [] {
    TAnalyticsEdgeServerModel* m = nullptr;
    TAnalyticsEdgeServerVersionInfo* v = nullptr;
    return LocateAnalyticsEdgeServerModelVersion("Edge", "1.0", m, v) || m != nullptr || v != nullptr;
  });
  ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(lookup.get());
}

TEST_F(AnalyticsEdgeServersCatalogue, UnknownModelsAndModelsWithoutVersionsFail) {
  CreateAnalyticsEdgeServerModels();
  TAnalyticsEdgeServerModelsManager& catalogue = *AnalyticsEdgeServerModels();
  AddModel(catalogue.Models, "Edge", {"1.0", "2.0", "3.1"});
  AddModel(catalogue.Models, "Bare", {});

  TAnalyticsEdgeServerModel* model = nullptr;
  TAnalyticsEdgeServerVersionInfo* version = nullptr;
  EXPECT_FALSE(LocateAnalyticsEdgeServerModelVersion("Other", "1.0", model, version));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(version, nullptr);

  // A model found without a version still fails, but the model output is filled in and the version
  // output is nullptr.
  EXPECT_FALSE(LocateAnalyticsEdgeServerModelVersion("bare", "1.0", model, version));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Name, "Bare");
  EXPECT_EQ(version, nullptr);

  // An unknown version falls back to the model's last version and still counts as success.
  ASSERT_TRUE(LocateAnalyticsEdgeServerModelVersion("EDGE", "9.9", model, version));
  EXPECT_EQ(model->Name, "Edge");
  EXPECT_EQ(version->Name, "3.1");
  ASSERT_TRUE(LocateAnalyticsEdgeServerModelVersion("edge", "2.0", model, version));
  EXPECT_EQ(version->DriverClass, &DriverV2);
}

TEST(AnalyticsEdgeServersData, ALookupWaitsForTheCatalogueToBeFilled) {
  TAnalyticsEdgeServerModelsManager catalogue;
  auto lookup = std::async(std::launch::async, [&catalogue] { return catalogue.LocateModel("Edge"); });
  // Still waiting: the catalogue is not ready.
  EXPECT_EQ(lookup.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  // The model is added before SetReady, so the woken lookup cannot miss it.
  AddModel(catalogue.Models, "Edge", {"1.0"});
  catalogue.SetReady();
  ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  TAnalyticsEdgeServerModel* found = lookup.get();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name, "Edge");
}

TEST(AnalyticsEdgeServersData, ALookupThatGivesUpOnACatalogueNotReadyFindsNothing) {
  edgecatalogue::CheckALookupThatGivesUpFindsNothing<TAnalyticsEdgeServerModelsManager>(AddModel);
}

TEST(AnalyticsEdgeServersData, TheLoaderThreadFillsTheCatalogueAndIsWaitedForWhenItGoes) {
  edgecatalogue::CheckTheLoaderThread<TAnalyticsEdgeServerModelsManager>(AddModel);
}

TEST(AnalyticsEdgeServersData, StartUpCreatesTheCatalogueAndShutdownFreesIt) {
  const size_t before = LibraryInitializationList().size();
  const size_t beforeFinal = LibraryFinalizationList().size();
  RegisterAnalyticsEdgeServersDataStartup();
  ASSERT_EQ(LibraryInitializationList().size(), before + 1);
  ASSERT_EQ(LibraryFinalizationList().size(), beforeFinal + 1);
  EXPECT_EQ(LibraryInitializationList().back(), &CreateAnalyticsEdgeServerModels);
  // Create goes at the back of the initialization list, while Free is at the front of the
  // finalization list.
  EXPECT_EQ(LibraryFinalizationList().front(), &FreeAnalyticsEdgeServerModels);
}

}  // namespace
}  // namespace roamlens
