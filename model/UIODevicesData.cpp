/*
 * Holds the process-wide catalogue of I/O device models in a start-up singleton. A loader function
 * runs on the loader's thread and adds complete models through AddModel under the exclusive items
 * lock. Count and Model first wait for any running loader and then read under the shared lock.
 * Creation and destruction are put on the library initialization and finalization lists.
 */
#include "UIODevicesData.h"

#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UText.h"

namespace roamlens {

namespace {
TStartupSingleton<TIODeviceModelsManager> g_ioCatalogue;
}  // namespace

TIODeviceFirmwareInfo& TIODeviceModel::AddFirmware(std::unique_ptr<TIODeviceFirmwareInfo> Info) {
  TIODeviceFirmwareInfo& added = *Info;
  FFirmwares.Add(std::move(Info));
  return added;
}

int TIODeviceModelList::Compare(const std::unique_ptr<TIODeviceModel>& Left,
                                const std::unique_ptr<TIODeviceModel>& Right) const {
  return AnsiCompareText(Left->Name(), Right->Name());
}

// The loader lambda captures this, so the list must outlive a loader that is still running.
TIODeviceModelsManager::~TIODeviceModelsManager() { FLoader.WaitFor(); }

bool TIODeviceModelsManager::StartLoader(std::function<void(TIODeviceModelsManager&)> Load) {
  return FLoader.Start([this, load = std::move(Load)] {
    if (load) load(*this);
  });
}

TIODeviceModel& TIODeviceModelsManager::AddModel(std::unique_ptr<TIODeviceModel> Model) {
  std::unique_lock guard(FLoader.ItemsLock());
  TIODeviceModel& added = *Model;
  FList.Add(std::move(Model));
  return added;
}

int32_t TIODeviceModelsManager::Count() const {
  // Waits before taking the lock, because the loader's AddModel needs the exclusive lock and a
  // wait while holding the shared one could not end.
  CheckReady();
  std::shared_lock guard(FLoader.ItemsLock());
  return FList.Count();
}

TIODeviceModel* TIODeviceModelsManager::Model(int32_t Index) const {
  CheckReady();
  std::shared_lock guard(FLoader.ItemsLock());
  return FList.Object(Index);
}

TIODeviceModelsManager* IODeviceModelsManager() { return g_ioCatalogue.Get(); }

void CreateIODeviceModelsManager() { g_ioCatalogue.Create(); }

void DestroyIODeviceModelsManager() { g_ioCatalogue.Free(); }

void RegisterIODevicesDataStartup() {
  AddLibraryInitialization(&CreateIODeviceModelsManager);
  AddLibraryFinalization(&DestroyIODeviceModelsManager);
}

}  // namespace roamlens
