/*
 * Stores each command's record as bytes in a Bytes parameter under a fixed name, and reads it back
 * under the same name. Each SaveParams and LoadParams turns a standard exception from the
 * parameter or serialization calls into a false result. The device-record reply combines its
 * record with the registration result handled by SaveRegistrationResult and
 * LoadRegistrationResult. The status reply compresses its connection list before storing it and
 * decompresses it on load. The last two functions queue the whole command list for the start-up
 * registration instead of registering it on the spot.
 */
#include "UMobileCameraServerCommands.h"

#include <limits>

#include "UFuncoes.h"

namespace roamlens {

const char* const SMCSDataParam = "Data";
const char* const SMCSConfigParam = "Config";
const char* const SMCSStatusParam = "Status";
const char* const SMCSDeviceConnectionsParam = "DeviceConnections";

TBytes TMobileCameraServerStatus::Serialize() const { return TRecordSerialization::SerializeRecord(*this); }

bool TMobileCameraServerStatus::Deserialize(const TBytes& Data) {
  return TRecordSerialization::DeserializeRecord(*this, Data);
}

int32_t TMobileCameraServerDeviceConnectionInfoList::TotalTraffic() const {
  // The sum is kept in 64 bits so that adding many 32-bit rates cannot wrap before the clamp. For
  // example, two entries of 2,000,000,000 sum to 4,000,000,000, which is returned as
  // 2,147,483,647.
  int64_t total = 0;
  for (int32_t i = 0; i < Count(); ++i) total += GetItem(i).Traffic;
  if (total > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (total < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(total);
}

bool TCommCommandMCSMobileDevice::SaveParams(TCommParams& Params) const {
  try {
    // The record is serialized before the registration result is written. If Serialize or
    // CreateBytesParam throws, the method returns false without writing the registration result.
    Params.CreateBytesParam(SMCSDataParam, Data.Serialize());
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandMCSMobileDevice::LoadParams(TCommParams& Params) {
  try {
    // The registration result is checked first. When it cannot be read, false is returned and Data
    // is not touched.
    if (!LoadRegistrationResult(Params)) return false;
    return Data.Deserialize(Params.ReadBytesParam(SMCSDataParam));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandMCSSetMobileDevice::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SMCSDataParam, Data.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandMCSSetMobileDevice::LoadParams(TCommParams& Params) {
  try {
    return Data.Deserialize(Params.ReadBytesParam(SMCSDataParam));
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Both configuration commands use this helper, so "Config" is written identically whether it is
// reported or applied.
bool SaveConfigParam(const TMobileCameraServerConfigData& Config, TCommParams& Params) {
  try {
    Params.CreateBytesParam(SMCSConfigParam, Config.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LoadConfigParam(TMobileCameraServerConfigData& Config, TCommParams& Params) {
  try {
    return Config.Deserialize(Params.ReadBytesParam(SMCSConfigParam));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool TCommCommandMCSConfig::SaveParams(TCommParams& Params) const { return SaveConfigParam(Config, Params); }

bool TCommCommandMCSConfig::LoadParams(TCommParams& Params) { return LoadConfigParam(Config, Params); }

bool TCommCommandMCSSetConfig::SaveParams(TCommParams& Params) const { return SaveConfigParam(Config, Params); }

bool TCommCommandMCSSetConfig::LoadParams(TCommParams& Params) {
  // The flag is set whenever the config is loaded. When the parameter is present but damaged,
  // Config still holds the defaults plus any records read before the failure, because
  // TMobileCameraServerConfigData::Deserialize starts from the defaults.
  ConfigRead = LoadConfigParam(Config, Params);
  return ConfigRead;
}

bool TCommCommandMCSStatus::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SMCSStatusParam, Status.Serialize());
    // Only the connection list is compressed; the status record next to it is stored as plain
    // serialized bytes.
    Params.CreateBytesParam(SMCSDeviceConnectionsParam, CompressBytes(DeviceConnections.Serialize()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandMCSStatus::LoadParams(TCommParams& Params) {
  try {
    // A status record that fails to read stops the load before the "DeviceConnections" parameter
    // is read or decompressed.
    if (!Status.Deserialize(Params.ReadBytesParam(SMCSStatusParam))) return false;
    return DeviceConnections.Deserialize(DecompressBytes(Params.ReadBytesParam(SMCSDeviceConnectionsParam)));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterMCSCommands() { TMCSCommands::Register(); }

void RegisterMobileCameraServerCommandsStartup() { AddCommandRegistrationProc(RegisterMCSCommands); }

}  // namespace roamlens
