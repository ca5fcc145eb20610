#pragma once
// Checks shared by the edge-server catalogues of the LPR and analytics families: a lookup on a
// catalogue that is not ready waits no longer than its limit, and the loader thread fills the
// catalogue and is waited for when the catalogue goes. TAddModel(Models, Name, Versions) adds a
// model with its versions.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace roamlens::edgecatalogue {

template <class TManager, class TAddModel>
void CheckALookupThatGivesUpFindsNothing(TAddModel AddModel) {
  // A catalogue nobody marks ready: a lookup waits no longer than its limit (none here) and answers
  // "not found", even for a model already added.
  TManager catalogue(std::chrono::milliseconds(0));
  AddModel(catalogue.Models, "Edge", {"1.0"});
  EXPECT_FALSE(catalogue.CheckReady());
  EXPECT_EQ(catalogue.LocateModel("Edge"), nullptr);
  catalogue.SetReady();
  EXPECT_TRUE(catalogue.CheckReady());
  EXPECT_NE(catalogue.LocateModel("edge"), nullptr);
}

template <class TManager, class TAddModel>
void CheckTheLoaderThread(TAddModel AddModel) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> loaderEnded{false};
  auto catalogue = std::make_unique<TManager>();
  TManager* raw = catalogue.get();
  ASSERT_TRUE(catalogue->StartLoader([raw, opened, &loaderEnded, AddModel] {
    opened.wait();
    AddModel(raw->Models, "Edge", {"1.0", "2.0"});
    loaderEnded = true;
  }));
  EXPECT_FALSE(catalogue->StartLoader([] {}));  // one loader per catalogue
  EXPECT_FALSE(catalogue->Ready());
  std::thread opener([&gate] { gate.set_value(); });
  // The lookup waits for the loader's end (bounded by the limit), then finds what it added.
  auto* found = catalogue->LocateModel("EDGE");
  opener.join();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Versions.Count(), 2);
  catalogue.reset();
  EXPECT_TRUE(loaderEnded);

  // A loader that fails still ends every wait: what it added stays searchable.
  TManager failed;
  ASSERT_TRUE(failed.StartLoader([&failed, AddModel] {
    AddModel(failed.Models, "Half", {});
    throw std::runtime_error("source unreadable");
  }));
  EXPECT_NE(failed.LocateModel("Half"), nullptr);
  EXPECT_TRUE(failed.Ready());

  // Destroyed while its loader may still run: the destructor waits for the loader.
  std::promise<void> lateGate;
  std::shared_future<void> lateOpened = lateGate.get_future().share();
  std::atomic<bool> lateEnded{false};
  auto late = std::make_unique<TManager>();
  ASSERT_TRUE(late->StartLoader([lateOpened, &lateEnded] {
    lateOpened.wait();
    lateEnded = true;
  }));
  std::thread lateOpener([&lateGate] { lateGate.set_value(); });
  late.reset();
  lateOpener.join();
  EXPECT_TRUE(lateEnded);
}

}  // namespace roamlens::edgecatalogue
