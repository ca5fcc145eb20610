#pragma once
// The catalogue of the I/O device models the product family can drive: each model has a name and
// its firmware versions with the I/O driver and the input and output counts. The process-wide
// catalogue is created empty at start-up; nothing in this system loads it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UDeviceModelsLoader.h"
#include "USimpleLists.h"

namespace roamlens {

class TIODeviceFirmwareInfo {
public:
  std::string Firmware;
  // The I/O driver by its class name: this system has no I/O driver classes.
  std::string DriverClassName;
  int32_t InputCount = 0;
  int32_t OutputCount = 0;
};

// A model is complete before it enters the catalogue: the catalogue's readers do not lock it.
class TIODeviceModel {
public:
  explicit TIODeviceModel(std::string AName) : FName(std::move(AName)) {}

  const std::string& Name() const { return FName; }
  TIODeviceFirmwareInfo& AddFirmware(std::unique_ptr<TIODeviceFirmwareInfo> Info);
  int32_t FirmwareCount() const { return FFirmwares.Count(); }
  TIODeviceFirmwareInfo* Firmware(int32_t Index) const { return FFirmwares.Object(Index); }

private:
  std::string FName;
  TSimpleObjectOwnerList<TIODeviceFirmwareInfo> FFirmwares;
};

// The models, owned; ordered by name ignoring case (locale-aware) when sorted.
class TIODeviceModelList : public TSimpleObjectOwnerList<TIODeviceModel> {
protected:
  int Compare(const std::unique_ptr<TIODeviceModel>& Left, const std::unique_ptr<TIODeviceModel>& Right) const override;
};

class TIODeviceModelsManager {
public:
  TIODeviceModelsManager() = default;
  // Waits for a running loader before the models go.
  ~TIODeviceModelsManager();
  TIODeviceModelsManager(const TIODeviceModelsManager&) = delete;
  TIODeviceModelsManager& operator=(const TIODeviceModelsManager&) = delete;

  // Fills the catalogue on a thread of its own (through AddModel); readers wait until it is done.
  bool StartLoader(std::function<void(TIODeviceModelsManager&)> Load);
  bool Ready() const { return FLoader.Ready(); }
  void CheckReady() const { FLoader.CheckReady(); }

  TIODeviceModel& AddModel(std::unique_ptr<TIODeviceModel> Model);
  int32_t Count() const;
  // The model at Index; raises EListError outside the list.
  TIODeviceModel* Model(int32_t Index) const;

private:
  TIODeviceModelList FList;
  TDeviceModelsLoader FLoader;
};

// The process-wide catalogue; nullptr until the start-up has created it.
TIODeviceModelsManager* IODeviceModelsManager();
void CreateIODeviceModelsManager();
void DestroyIODeviceModelsManager();
// Puts them on the start-up lists; part of the program's start-up registration.
void RegisterIODevicesDataStartup();

}  // namespace roamlens
