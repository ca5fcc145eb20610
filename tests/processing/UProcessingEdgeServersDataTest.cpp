// The edge-server catalogue of either processing family: one typed suite over the LPR and analytics
// catalogues, each reached through its family's own names.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "UAnalyticsEdgeServersData.h"
#include "UFamilyTypeName.h"
#include "ULPREdgeServersData.h"
#include "ULibrary.h"

namespace roamlens {
namespace {

// Binds the typed suite to the LPR catalogue: its model, version, list and manager types, its
// global lookups and its start-up and shutdown procedures.
struct TLPREdgeCatalogueFamily {
  static constexpr const char* Name = "LPR";
  using Model = TLPREdgeServerModel;
  using Version = TLPREdgeServerVersionInfo;
  using ModelList = TLPREdgeServerModelList;
  using Manager = TLPREdgeServerModelsManager;
  // The model's name field, reached through a member pointer so that AddEdgeModel and KeyOf set
  // and read it the same way in both families; LPR models keep it in Model, analytics models in
  // Name.
  static constexpr std::string Model::*Key = &Model::Model;
  // Static inline, so there is one array with fixed addresses; versions point into it, and the
  // tests check a found version's driver by comparing these addresses.
  static inline const TLPRDriverClassInfo Drivers[] = {
      {"TDriverV1", nullptr}, {"TDriverV2", nullptr}, {"TDriverV3", nullptr}};

  // The family's global catalogue: null before Create runs and again after Free.
  static Manager* Catalogue() { return LPREdgeServerModelsManager(); }
  // Fills both out-parameters on every call: both null for an unknown model, the model with a null
  // version when it has no versions, and true only when a version is found.
  static bool Locate(std::string_view ModelName, std::string_view VersionName, Model*& ModelData,
                     Version*& VersionData) {
    return LocateLPREdgeServerModelVersion(ModelName, VersionName, ModelData, VersionData);
  }
  static void RegisterStartup() { RegisterLPREdgeServersDataStartup(); }
  static constexpr TLibraryProcedure Create = &CreateLPREdgeServerModelsManager;
  static constexpr TLibraryProcedure Free = &FreeLPREdgeServerModelsManager;
};

// The same traits for the analytics catalogue, whose models are named through Name.
struct TAnalyticsEdgeCatalogueFamily {
  static constexpr const char* Name = "Analytics";
  using Model = TAnalyticsEdgeServerModel;
  using Version = TAnalyticsEdgeServerVersionInfo;
  using ModelList = TAnalyticsEdgeServerModelList;
  using Manager = TAnalyticsEdgeServerModelsManager;
  static constexpr std::string Model::*Key = &Model::Name;
  static inline const TAnalyticsDriverClassInfo Drivers[] = {
      {"TDriverV1", nullptr}, {"TDriverV2", nullptr}, {"TDriverV3", nullptr}};

  static Manager* Catalogue() { return AnalyticsEdgeServerModels(); }
  static bool Locate(std::string_view ModelName, std::string_view VersionName, Model*& ModelData,
                     Version*& VersionData) {
    return LocateAnalyticsEdgeServerModelVersion(ModelName, VersionName, ModelData, VersionData);
  }
  static void RegisterStartup() { RegisterAnalyticsEdgeServersDataStartup(); }
  static constexpr TLibraryProcedure Create = &CreateAnalyticsEdgeServerModels;
  static constexpr TLibraryProcedure Free = &FreeAnalyticsEdgeServerModels;
};

// Adds a model whose versions name the family's drivers V1, V2, V3, V1, ... in turn.
template <class Family>
void AddEdgeModel(typename Family::ModelList& Models, const std::string& Name,
                  const std::vector<std::string>& Versions) {
  // The list takes ownership of each model, and the model of each version, through the moved
  // unique_ptr.
  auto model = std::make_unique<typename Family::Model>();
  (*model).*Family::Key = Name;
  for (size_t i = 0; i < Versions.size(); ++i) {
    auto version = std::make_unique<typename Family::Version>();
    version->Name = Versions[i];
    // Drivers by position modulo three: versions {"1.0", "2.0", "3.1"} get V1, V2 and V3, and a
    // fourth would get V1 again.
    version->DriverClass = &Family::Drivers[i % 3];
    model->Versions.Add(std::move(version));
  }
  Models.Add(std::move(model));
}

// The fixture frees the family's global catalogue after every test, so each test starts with none
// even if an earlier one created it.
template <class Family>
class ProcessingEdgeServersData : public ::testing::Test {
protected:
  using Model = typename Family::Model;
  using Version = typename Family::Version;
  using Manager = typename Family::Manager;

  void TearDown() override { Family::Free(); }

  static void AddModel(typename Family::ModelList& Models, const std::string& Name,
                       const std::vector<std::string>& Versions) {
    AddEdgeModel<Family>(Models, Name, Versions);
  }
  static const std::string& KeyOf(const Model& Item) { return Item.*Family::Key; }
};

using EdgeCatalogueFamilies = ::testing::Types<TLPREdgeCatalogueFamily, TAnalyticsEdgeCatalogueFamily>;
TYPED_TEST_SUITE(ProcessingEdgeServersData, EdgeCatalogueFamilies, testkit::FamilyTypeName);

// Locate gives the index in the list's name order, compared without case, accented letters
// included, or -1 when nothing matches.
TYPED_TEST(ProcessingEdgeServersData, ModelsAreFoundByNameIgnoringCase) {
  typename TypeParam::ModelList models;
  this->AddModel(models, "Cobalt", {});
  this->AddModel(models, "amber", {});
  this->AddModel(models, "Basalt", {});
  this->AddModel(models, "Ébène", {});
  // Added as Cobalt, amber, Basalt, Ébène, the list holds amber, Basalt, Cobalt, Ébène at indexes
  // 0 to 3.
  EXPECT_EQ(this->KeyOf(*models.Object(0)), "amber");  // kept in name order whatever the adding order

  struct Case {
    const char* name;
    int32_t index;
  };
  // The misses sit at every gap: Aardvark before the first, Azure and Bz between neighbours, Zinc
  // after the last; the empty name and a trailing space match nothing, so names are not trimmed.
  const Case cases[] = {{"amber", 0},    {"AMBER", 0},   {"Basalt", 1}, {"basalt", 1}, {"Cobalt", 2},
                        {"cobalt", 2},   {"ÉBÈNE", 3},   {"ébène", 3},  {"Aardvark", -1}, {"Azure", -1},
                        {"Bz", -1},      {"Zinc", -1},   {"", -1},      {"amber ", -1}};
  for (const Case& c : cases) EXPECT_EQ(models.Locate(c.name), c.index) << c.name;
  EXPECT_EQ(typename TypeParam::ModelList().Locate("amber"), -1);

  // Of several models of one name the first in order is found, not whichever the search meets.
  typename TypeParam::ModelList repeated;
  // The list reads amber, then the three Basalt spellings at 1 to 3, then Cobalt; any of 1 to 3
  // matches, and 1 is expected.
  this->AddModel(repeated, "amber", {});
  for (const char* name : {"Basalt", "BASALT", "basalt"}) this->AddModel(repeated, name, {});
  this->AddModel(repeated, "Cobalt", {});
  EXPECT_EQ(repeated.Locate("Basalt"), 1);
}

// A version is matched by name without case; when none matches, the last version in the list is
// returned, not the highest number.
TYPED_TEST(ProcessingEdgeServersData, VersionsByTextElseTheLatest) {
  typename TypeParam::ModelList models;
  this->AddModel(models, "Edge", {"1.0", "2.0", "3.1"});
  this->AddModel(models, "Named", {"Alpha", "beta", "ALPHA"});
  const auto& edge = *models.Object(0);
  const auto& named = *models.Object(1);
  const auto* v1 = &TypeParam::Drivers[0];
  const auto* v2 = &TypeParam::Drivers[1];
  const auto* v3 = &TypeParam::Drivers[2];

  struct Case {
    const typename TypeParam::Model* model;
    const char* version;
    const char* found;
    decltype(v1) driver;
  };
  // For Named, "alpha" finds the first entry, Alpha, not ALPHA, and the unmatched "gamma" falls
  // back to ALPHA, the last entry and so the V3 driver; for Edge an empty name counts as no match
  // and gives 3.1.
  const Case cases[] = {{&edge, "2.0", "2.0", v2},         {&edge, "1.0", "1.0", v1},
                        {&edge, "9.9", "3.1", v3},         {&edge, "", "3.1", v3},
                        {&named, "alpha", "Alpha", v1},    {&named, "Beta", "beta", v2},
                        {&named, "gamma", "ALPHA", v3}};
  for (const Case& c : cases) {
    const typename TypeParam::Version* version = c.model->LocateVersionOrLatest(c.version);
    ASSERT_NE(version, nullptr) << c.version;
    EXPECT_EQ(version->Name, c.found) << c.version;
    EXPECT_EQ(version->DriverClass, c.driver) << c.version;
  }
  // A model with no versions has nothing to fall back to.
  EXPECT_EQ(typename TypeParam::Model().LocateVersionOrLatest("1.0"), nullptr);
}

TYPED_TEST(ProcessingEdgeServersData, LookupsBeforeStartUpFindNothingAndAfterItReturnAtOnce) {
  using Model = typename TypeParam::Model;
  using Version = typename TypeParam::Version;
  // Both pointers start non-null so the checks below show that a failed lookup clears them.
  Model* model = reinterpret_cast<Model*>(1);
  Version* version = reinterpret_cast<Version*>(1);
  EXPECT_FALSE(TypeParam::Locate("Edge", "1.0", model, version));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(version, nullptr);

  // Create leaves the catalogue marked ready, so a lookup on it answers at once.
  TypeParam::Create();
  ASSERT_NE(TypeParam::Catalogue(), nullptr);
  EXPECT_TRUE(TypeParam::Catalogue()->Ready());
  // A driver-factory thread asking the empty catalogue must not wait for a loader that never comes.
  auto lookup = std::async(std::launch::async, [] {
    Model* m = nullptr;
    Version* v = nullptr;
    // True on any sign of a find, so one check covers the result and both out-parameters.
    return TypeParam::Locate("Edge", "1.0", m, v) || m != nullptr || v != nullptr;
  });
  // The ten-second bound turns a lookup stuck waiting into a test failure instead of a hang.
  ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(lookup.get());
}

TYPED_TEST(ProcessingEdgeServersData, UnknownModelsAndModelsWithoutVersionsFail) {
  TypeParam::Create();
  auto& catalogue = *TypeParam::Catalogue();
  this->AddModel(catalogue.Models, "Edge", {"1.0", "2.0", "3.1"});
  this->AddModel(catalogue.Models, "Bare", {});

  typename TypeParam::Model* model = nullptr;
  typename TypeParam::Version* version = nullptr;
  EXPECT_FALSE(TypeParam::Locate("Other", "1.0", model, version));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(version, nullptr);

  // A model without versions still comes back through the out-parameter, while the call reports
  // failure.
  EXPECT_FALSE(TypeParam::Locate("bare", "1.0", model, version));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(this->KeyOf(*model), "Bare");
  EXPECT_EQ(version, nullptr);

  // An unknown version on a known model succeeds, with the model's last version.
  ASSERT_TRUE(TypeParam::Locate("EDGE", "9.9", model, version));
  EXPECT_EQ(this->KeyOf(*model), "Edge");
  EXPECT_EQ(version->Name, "3.1");
  ASSERT_TRUE(TypeParam::Locate("edge", "2.0", model, version));
  // "2.0" is the second version, so it carries the second driver.
  EXPECT_EQ(version->DriverClass, &TypeParam::Drivers[1]);
}

// A default-constructed catalogue is not ready, and LocateModel blocks until SetReady.
TYPED_TEST(ProcessingEdgeServersData, ALookupWaitsForTheCatalogueToBeFilled) {
  typename TypeParam::Manager catalogue;
  auto lookup = std::async(std::launch::async, [&catalogue] { return catalogue.LocateModel("Edge"); });
  // Still waiting: the catalogue is not ready.
  EXPECT_EQ(lookup.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  // The model is added before SetReady, so the released lookup finds it.
  this->AddModel(catalogue.Models, "Edge", {"1.0"});
  catalogue.SetReady();
  ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  typename TypeParam::Model* found = lookup.get();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(this->KeyOf(*found), "Edge");
}

TYPED_TEST(ProcessingEdgeServersData, ALookupThatGivesUpOnACatalogueNotReadyFindsNothing) {
  // A catalogue nobody marks ready: a lookup waits no longer than its limit (none here) and answers
  // "not found", even for a model already added.
  typename TypeParam::Manager catalogue(std::chrono::milliseconds(0));
  this->AddModel(catalogue.Models, "Edge", {"1.0"});
  // CheckReady answers without waiting.
  EXPECT_FALSE(catalogue.CheckReady());
  EXPECT_EQ(catalogue.LocateModel("Edge"), nullptr);
  catalogue.SetReady();
  EXPECT_TRUE(catalogue.CheckReady());
  EXPECT_NE(catalogue.LocateModel("edge"), nullptr);
}

TYPED_TEST(ProcessingEdgeServersData, TheLoaderThreadFillsTheCatalogueAndIsWaitedForWhenItGoes) {
  using Manager = typename TypeParam::Manager;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> loaderEnded{false};
  auto catalogue = std::make_unique<Manager>();
  // The loader captures the raw pointer because the unique_ptr stays with the test, which later
  // resets it.
  Manager* raw = catalogue.get();
  ASSERT_TRUE(catalogue->StartLoader([raw, opened, &loaderEnded] {
    opened.wait();
    AddEdgeModel<TypeParam>(raw->Models, "Edge", {"1.0", "2.0"});
    loaderEnded = true;
  }));
  // A second StartLoader is refused while the first loader holds the catalogue.
  EXPECT_FALSE(catalogue->StartLoader([] {}));  // one loader per catalogue
  // The loader is held at the gate, so the catalogue cannot be ready yet.
  EXPECT_FALSE(catalogue->Ready());
  std::thread opener([&gate] { gate.set_value(); });
  // The lookup waits for the loader's end (bounded by the limit), then finds what it added.
  auto* found = catalogue->LocateModel("EDGE");
  opener.join();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Versions.Count(), 2);
  // Destroying the catalogue after the lookup has returned; the loader set loaderEnded before the
  // catalogue could become ready.
  catalogue.reset();
  EXPECT_TRUE(loaderEnded);

  // A loader that fails still ends every wait: what it added stays searchable.
  Manager failed;
  // The loader throws after adding Half; the catalogue still turns ready and keeps what was added.
  ASSERT_TRUE(failed.StartLoader([&failed] {
    AddEdgeModel<TypeParam>(failed.Models, "Half", {});
    throw std::runtime_error("source unreadable");
  }));
  EXPECT_NE(failed.LocateModel("Half"), nullptr);
  EXPECT_TRUE(failed.Ready());

  // Destroyed while its loader may still run: the destructor waits for the loader.
  std::promise<void> lateGate;
  std::shared_future<void> lateOpened = lateGate.get_future().share();
  std::atomic<bool> lateEnded{false};
  auto late = std::make_unique<Manager>();
  ASSERT_TRUE(late->StartLoader([lateOpened, &lateEnded] {
    lateOpened.wait();
    lateEnded = true;
  }));
  std::thread lateOpener([&lateGate] { lateGate.set_value(); });
  // Reset may run while the loader still waits on the late gate; reset returns only after the
  // loader has run to its end, so lateEnded is already set.
  late.reset();
  lateOpener.join();
  EXPECT_TRUE(lateEnded);
}

// Registration appends Create to the end of the initialization list and puts Free at the front of
// the finalization list.
TYPED_TEST(ProcessingEdgeServersData, StartUpCreatesTheCatalogueAndShutdownFreesIt) {
  const size_t before = LibraryInitializationList().size();
  const size_t beforeFinal = LibraryFinalizationList().size();
  TypeParam::RegisterStartup();
  ASSERT_EQ(LibraryInitializationList().size(), before + 1);
  ASSERT_EQ(LibraryFinalizationList().size(), beforeFinal + 1);
  const TLibraryProcedure createRow = LibraryInitializationList().back();
  const TLibraryProcedure freeRow = LibraryFinalizationList().front();
  EXPECT_EQ(createRow, TypeParam::Create);
  EXPECT_EQ(freeRow, TypeParam::Free);

  // The rows make and free this family's own catalogue, empty and ready.
  ASSERT_EQ(TypeParam::Catalogue(), nullptr);
  createRow();
  ASSERT_NE(TypeParam::Catalogue(), nullptr);
  EXPECT_TRUE(TypeParam::Catalogue()->Ready());
  // Created empty and already ready, so lookups answer at once with nothing found.
  EXPECT_EQ(TypeParam::Catalogue()->Models.Count(), 0);
  freeRow();
  EXPECT_EQ(TypeParam::Catalogue(), nullptr);
}

}  // namespace
}  // namespace roamlens
