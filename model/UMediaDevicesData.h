#pragma once
// The catalogue of the camera and video-server models the product family can drive: each model has
// a name and its firmware versions, and each firmware entry tells which drivers and features the
// model has with that firmware. The LPR and analytics drivers look up the entry of a configured
// camera here. The process-wide catalogue is created empty at start-up; nothing in this system
// loads it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UDeviceDriver.h"
#include "UDeviceDriverTypes.h"
#include "UDeviceModelsLoader.h"
#include "USimpleLists.h"
#include "UStringArraySplitter.h"
#include "UTypes.h"

namespace roamlens {

// What a model supports with one firmware version. Only the version text is read by this system.
class TFirmwareInfo {
public:
  std::string Firmware;
  // The drivers of the model with this firmware; nullptr when it has none of that kind.
  TDeviceDriverClass LPRDriverClass = nullptr;
  TDeviceDriverClass AnalyticsDriverClass = nullptr;
  std::vector<TVideoCompressionType> VideoCompressions;
  TStringArray AudioDrivers;
  TDeviceDriverExtraConnectionPortArray ExtraConnectionPorts;
  TDeviceDriverExtraParametersArray ExtraParameters;
  TStringArray Events;
};

// A model with its firmware entries in the order they were added (the last is the latest). A model
// is complete before it enters a catalogue: the catalogue's readers do not lock it.
class TMediaDeviceModel {
public:
  explicit TMediaDeviceModel(std::string AName) : FName(std::move(AName)) {}

  const std::string& Name() const { return FName; }
  TFirmwareInfo& AddFirmware(std::unique_ptr<TFirmwareInfo> Info);
  int32_t FirmwareCount() const { return FFirmwares.Count(); }
  TFirmwareInfo* Firmware(int32_t Index) const { return FFirmwares.Object(Index); }

  // The first entry whose version equals Firmware ignoring case (locale-aware); else the latest;
  // nullptr when the model has no entries.
  TFirmwareInfo* LocateFirmwareOrLatest(std::string_view Firmware) const;

private:
  std::string FName;
  TSimpleObjectOwnerList<TFirmwareInfo> FFirmwares;
};

// The models, owned; ordered by name ignoring case (locale-aware) when sorted.
class TMediaDeviceModelList : public TSimpleObjectOwnerList<TMediaDeviceModel> {
protected:
  int Compare(const std::unique_ptr<TMediaDeviceModel>& Left,
              const std::unique_ptr<TMediaDeviceModel>& Right) const override;
};

// Model name to model, ignoring the case of A-Z; does not own.
using TMediaDeviceModelDic = TStringIndexedObjectDictionary<TMediaDeviceModel>;

class TMediaDeviceModelsManager {
public:
  TMediaDeviceModelsManager() = default;
  // Waits for a running loader before the models go.
  ~TMediaDeviceModelsManager();
  TMediaDeviceModelsManager(const TMediaDeviceModelsManager&) = delete;
  TMediaDeviceModelsManager& operator=(const TMediaDeviceModelsManager&) = delete;

  // Fills the catalogue on a thread of its own (through AddModel); lookups wait until it is done.
  // False when a loader was started before.
  bool StartLoader(std::function<void(TMediaDeviceModelsManager&)> Load);
  bool Ready() const { return FLoader.Ready(); }
  // Returns at once unless a loader is running, then waits for it.
  void CheckReady() const { FLoader.CheckReady(); }

  // Adds a complete model. Raises EListError when a model of that name (ignoring case) is there.
  TMediaDeviceModel& AddModel(std::unique_ptr<TMediaDeviceModel> Model);
  int32_t Count() const;

  // The model registered under Model, ignoring the case of A-Z, or nullptr.
  TMediaDeviceModel* LocateModel(std::string_view Model) const;

private:
  TMediaDeviceModelList FList;
  TMediaDeviceModelDic FDictionary;
  TDeviceModelsLoader FLoader;
};

// The process-wide catalogue; nullptr until the start-up has created it.
TMediaDeviceModelsManager* MediaDeviceModelsManager();
// The create and destroy procedures of the library start-up lists.
void CreateMediaDeviceModelsManager();
void DestroyMediaDeviceModelsManager();
// Puts them on the start-up lists; part of the program's start-up registration.
void RegisterMediaDevicesDataStartup();

// Sets both outputs to nullptr, then finds the model (false when there is none) and its firmware
// entry (the exact version, else the latest); true when an entry was found.
bool LocateMediaDeviceModelFirmware(std::string_view Model, std::string_view Firmware, TMediaDeviceModel*& ModelObj,
                                    TFirmwareInfo*& FirmwareInfo);

}  // namespace roamlens
