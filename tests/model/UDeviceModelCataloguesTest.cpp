/*
 * Tests the device model catalogues. A manager holds models by case-insensitive name, and each
 * model holds firmware entries, with a fallback to the last one added. A one-shot loader fills a
 * catalogue on another thread, and lookups from other threads wait until it ends, while lookups
 * from the loader itself do not. The process-wide media catalogue is created and destroyed through
 * free functions, and startup registration queues the IO catalogue's creation before the media
 * catalogue's.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "UIODevicesData.h"
#include "ULibrary.h"
#include "UMediaDevicesData.h"

namespace roamlens {
namespace {

using namespace std::chrono_literals;

class TTestLPRDriver : public TDeviceDriver {
  ROAMLENS_DEVICE_DRIVER_CLASS(TTestLPRDriver, TDeviceDriver)
};

// Adds the firmwares in the given order. The last one added is the entry that
// LocateFirmwareOrLatest falls back to.
std::unique_ptr<TMediaDeviceModel> Model(const std::string& name, const std::vector<std::string>& firmwares) {
  auto model = std::make_unique<TMediaDeviceModel>(name);
  for (const auto& f : firmwares) {
    auto info = std::make_unique<TFirmwareInfo>();
    info->Firmware = f;
    model->AddFirmware(std::move(info));
  }
  return model;
}

// Runs a lookup on another thread and says whether it came back within the time.
template <class F>
bool ReturnsPromptly(F&& lookup) {
  // std::async with launch::async runs the lookup on its own thread. The returned future's
  // destructor still joins that thread, so a hang also shows as a slow test and not only as a
  // false result.
  auto done = std::async(std::launch::async, std::forward<F>(lookup));
  return done.wait_for(10s) == std::future_status::ready;
}

TEST(MediaDeviceModels, AnUnloadedCatalogueAnswersAtOnce) {
  TMediaDeviceModelsManager catalogue;
  // A catalogue with no loader started already counts as ready, so its lookups must not block.
  EXPECT_TRUE(catalogue.Ready());
  EXPECT_TRUE(ReturnsPromptly([&] { EXPECT_EQ(catalogue.LocateModel("any"), nullptr); }));
  TIODeviceModelsManager io;
  EXPECT_TRUE(ReturnsPromptly([&] { EXPECT_EQ(io.Count(), 0); }));
}

TEST(MediaDeviceModels, LookupsWaitForARunningLoaderOnly) {
  TMediaDeviceModelsManager catalogue;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> loaderSawItsModel{false};
  // The loader blocks on the shared future until the test releases it, which keeps the loader
  // running while the test tries a lookup from another thread.
  ASSERT_TRUE(catalogue.StartLoader([released, &loaderSawItsModel](TMediaDeviceModelsManager& c) {
    released.wait();
    c.AddModel(Model("Loaded", {"1.0"}));
    // The loader's own lookups do not wait for its end.
    loaderSawItsModel = c.LocateModel("LOADED") != nullptr;
  }));
  EXPECT_FALSE(catalogue.StartLoader([](TMediaDeviceModelsManager&) {}));  // filled once
  auto lookup = std::async(std::launch::async, [&] { return catalogue.LocateModel("loaded"); });
  EXPECT_EQ(lookup.wait_for(50ms), std::future_status::timeout);  // waits while the loader runs
  release.set_value();
  // After the release the waiting lookup finishes and finds the loader's model, named here in a
  // different case.
  ASSERT_EQ(lookup.wait_for(10s), std::future_status::ready);
  ASSERT_NE(lookup.get(), nullptr);
  EXPECT_TRUE(catalogue.Ready());
  EXPECT_TRUE(loaderSawItsModel);

  // A loader that fails still marks its catalogue ready.
  TIODeviceModelsManager io;
  // The model added before the throw stays in the catalogue, and the failure does not keep lookups
  // waiting.
  io.StartLoader([](TIODeviceModelsManager& c) {
    c.AddModel(std::make_unique<TIODeviceModel>("half"));
    throw std::runtime_error("source unreadable");
  });
  EXPECT_TRUE(ReturnsPromptly([&] { EXPECT_EQ(io.Count(), 1); }));
  EXPECT_EQ(io.Model(0)->Name(), "half");
}

TEST(MediaDeviceModels, ModelNamesIgnoreCase) {
  TMediaDeviceModelsManager catalogue;
  catalogue.AddModel(Model("Vision N1071", {"1.01"}));
  catalogue.AddModel(Model("Dome-X", {}));
  EXPECT_EQ(catalogue.Count(), 2);
  for (const char* name : {"Vision N1071", "VISION n1071", "vision n1071"}) {
    SCOPED_TRACE(name);
    TMediaDeviceModel* found = catalogue.LocateModel(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), "Vision N1071");
  }
  // A name prefix does not match, because the lookup compares whole names.
  EXPECT_EQ(catalogue.LocateModel("Vision N107"), nullptr);
  // Duplicates are also detected without regard to case, so DOME-x is rejected with EListError and
  // the count stays at two.
  EXPECT_THROW(catalogue.AddModel(Model("DOME-x", {})), EListError);
  EXPECT_EQ(catalogue.Count(), 2);
}

TEST(MediaDeviceModels, FirmwareLookupFallsBackToTheLatest) {
  const auto model = Model("M", {"1.0", "2.0", "Beta"});
  struct Case {
    const char* asked;
    const char* found;
  };
  // Firmware matching ignores case. An unknown version or an empty version falls back to the last
  // firmware added, Beta here, not to the highest version number.
  const Case cases[] = {{"1.0", "1.0"}, {"2.0", "2.0"}, {"BETA", "Beta"}, {"beta", "Beta"}, {"3.0", "Beta"}, {"", "Beta"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const TFirmwareInfo* info = model->LocateFirmwareOrLatest(c.asked);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Firmware, c.found);
  }
  // With no firmwares there is nothing to fall back to.
  EXPECT_EQ(Model("Empty", {})->LocateFirmwareOrLatest("1.0"), nullptr);
}

TEST(MediaDeviceModels, LocateMediaDeviceModelFirmwareUsesTheProcessCatalogue) {
  // The outputs start as non-null markers, so the checks prove that a failed lookup clears both of
  // them.
  TMediaDeviceModel* model = reinterpret_cast<TMediaDeviceModel*>(0x1);
  TFirmwareInfo* info = reinterpret_cast<TFirmwareInfo*>(0x1);
  DestroyMediaDeviceModelsManager();
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("M", "1", model, info));  // no catalogue yet
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(info, nullptr);

  CreateMediaDeviceModelsManager();
  ASSERT_NE(MediaDeviceModelsManager(), nullptr);
  auto withDriver = Model("LPR Cam", {"1.0", "2.0"});
  // Only firmware 2.0 gets an LPR driver class. That firmware is also the one the unknown version
  // 9.9 falls back to.
  withDriver->Firmware(1)->LPRDriverClass = TTestLPRDriver::ClassRef();
  MediaDeviceModelsManager()->AddModel(std::move(withDriver));
  MediaDeviceModelsManager()->AddModel(Model("Bare", {}));

  info = reinterpret_cast<TFirmwareInfo*>(0x1);
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Unknown", "1.0", model, info));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(info, nullptr);

  // A known model with no firmware fills the model output but returns false and gives a null
  // firmware.
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("bare", "1.0", model, info));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(info, nullptr);

  ASSERT_TRUE(LocateMediaDeviceModelFirmware("lpr cam", "9.9", model, info));
  EXPECT_EQ(model->Name(), "LPR Cam");
  EXPECT_EQ(info->Firmware, "2.0");
  ASSERT_NE(info->LPRDriverClass, nullptr);
  EXPECT_TRUE(info->LPRDriverClass->InheritsFrom(TDeviceDriver::ClassRef()));
  EXPECT_EQ(info->AnalyticsDriverClass, nullptr);
  DestroyMediaDeviceModelsManager();
}

TEST(DeviceModelCatalogues, StartUpCreatesTheIOCatalogueThenTheMediaCatalogue) {
  // Clears the library lists and both catalogues first, so the test sees only the two
  // registrations it makes itself.
  ResetLibraryListsForTests();
  DestroyIODeviceModelsManager();
  DestroyMediaDeviceModelsManager();
  RegisterIODevicesDataStartup();
  RegisterMediaDevicesDataStartup();
  const auto created = LibraryInitializationList();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0], &CreateIODeviceModelsManager);
  EXPECT_EQ(created[1], &CreateMediaDeviceModelsManager);
  // Runs the queued procedures in order, which creates both catalogues; the media catalogue then
  // reports ready.
  CallLibraryInitializationProcedures();
  EXPECT_NE(IODeviceModelsManager(), nullptr);
  EXPECT_NE(MediaDeviceModelsManager(), nullptr);
  EXPECT_TRUE(MediaDeviceModelsManager()->Ready());
  // Clears the lists and catalogues again, so later tests start without them.
  ResetLibraryListsForTests();
  DestroyIODeviceModelsManager();
  DestroyMediaDeviceModelsManager();
}

}  // namespace
}  // namespace roamlens
