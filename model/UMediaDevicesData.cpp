/*
 * Keeps the process-wide catalogue of camera and video-server models. A loader adds each complete
 * model, under the exclusive items lock, to both an owning list and a name dictionary. Readers
 * wait for the loader and then look up by name under the shared lock.
 * LocateMediaDeviceModelFirmware chains the model lookup with the choice of its firmware entry.
 */
#include "UMediaDevicesData.h"

#include "UFuncoes.h"
#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UText.h"

namespace roamlens {

namespace {
TStartupSingleton<TMediaDeviceModelsManager> g_mediaCatalogue;
}  // namespace

// ---- TMediaDeviceModel -----------------------------------------------------------------------

TFirmwareInfo& TMediaDeviceModel::AddFirmware(std::unique_ptr<TFirmwareInfo> Info) {
  TFirmwareInfo& added = *Info;
  FFirmwares.Add(std::move(Info));
  return added;
}

TFirmwareInfo* TMediaDeviceModel::LocateFirmwareOrLatest(std::string_view Firmware) const {
  // For example, with entries "1.0" then "2.0", asking for "2.0" returns the second entry, "1.5"
  // also returns the second as the latest, and a model with no entries returns nullptr.
  for (const auto& info : FFirmwares)
    if (SameTextLocale(info->Firmware, Firmware)) return info.get();
  return FFirmwares.Count() > 0 ? FFirmwares.Object(FFirmwares.Count() - 1) : nullptr;
}

int TMediaDeviceModelList::Compare(const std::unique_ptr<TMediaDeviceModel>& Left,
                                   const std::unique_ptr<TMediaDeviceModel>& Right) const {
  return AnsiCompareText(Left->Name(), Right->Name());
}

// ---- TMediaDeviceModelsManager ---------------------------------------------------------------

TMediaDeviceModelsManager::~TMediaDeviceModelsManager() { FLoader.WaitFor(); }

bool TMediaDeviceModelsManager::StartLoader(std::function<void(TMediaDeviceModelsManager&)> Load) {
  return FLoader.Start([this, load = std::move(Load)] {
    if (load) load(*this);
  });
}

TMediaDeviceModel& TMediaDeviceModelsManager::AddModel(std::unique_ptr<TMediaDeviceModel> Model) {
  std::unique_lock guard(FLoader.ItemsLock());
  TMediaDeviceModel& added = *Model;
  // Ownership moves to the list only after this succeeds. On a duplicate, the Model parameter
  // still owns the object and deletes it during unwinding, so neither container is left pointing
  // at it.
  FDictionary.Add(added.Name(), &added);  // raises for a duplicate before the list takes it
  FList.Add(std::move(Model));
  return added;
}

int32_t TMediaDeviceModelsManager::Count() const {
  CheckReady();
  std::shared_lock guard(FLoader.ItemsLock());
  return FList.Count();
}

TMediaDeviceModel* TMediaDeviceModelsManager::LocateModel(std::string_view Model) const {
  // Waits outside the lock, because the loader's AddModel needs the exclusive lock.
  CheckReady();
  std::shared_lock guard(FLoader.ItemsLock());
  return FDictionary.Find(Model);
}

// ---- The process-wide catalogue --------------------------------------------------------------

TMediaDeviceModelsManager* MediaDeviceModelsManager() { return g_mediaCatalogue.Get(); }

void CreateMediaDeviceModelsManager() { g_mediaCatalogue.Create(); }

void DestroyMediaDeviceModelsManager() { g_mediaCatalogue.Free(); }

void RegisterMediaDevicesDataStartup() {
  AddLibraryInitialization(&CreateMediaDeviceModelsManager);
  AddLibraryFinalization(&DestroyMediaDeviceModelsManager);
}

bool LocateMediaDeviceModelFirmware(std::string_view Model, std::string_view Firmware, TMediaDeviceModel*& ModelObj,
                                    TFirmwareInfo*& FirmwareInfo) {
  ModelObj = nullptr;
  FirmwareInfo = nullptr;
  const TMediaDeviceModelsManager* manager = MediaDeviceModelsManager();
  if (!manager) return false;
  ModelObj = manager->LocateModel(Model);
  // When the model has no firmware entries, ModelObj keeps the model even though the result is
  // false.
  if (!ModelObj) return false;
  FirmwareInfo = ModelObj->LocateFirmwareOrLatest(Firmware);
  return FirmwareInfo != nullptr;
}

}  // namespace roamlens
