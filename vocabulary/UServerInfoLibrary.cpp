/*
 * Turns the server's description of itself into parameter blocks and back, and registers the
 * module's commands. TServerFeatures goes through the generic record serializer. TServerInfo
 * builds its own block: flat values as typed parameters, and each of its three nested records as a
 * Bytes parameter holding that record's serialized form. The command classes with custom
 * parameters wrap these blocks, or serializable lists, as single named parameters, and each save
 * or load stops at the first part that fails.
 */
#include "UServerInfoLibrary.h"

#include "UCommandParamNames.h"
#include "UEnumParams.h"
#include "URecordSerialization.h"

namespace roamlens {

namespace {
const char* const SVersionParam = "Version";
const char* const SUpTimeParam = "UpTime";
const char* const SLocalDateTimeParam = "LocalDateTime";
const char* const SUTCDateTimeParam = "UTCDateTime";
const char* const SServerTypeParam = "ServerType";
const char* const SMasterStatusParam = "MasterStatus";
const char* const SUsageParam = "Usage";
const char* const SArchivingParam = "Archiving";
const char* const SDatabaseStatusParam = "DatabaseStatus";
const char* const SFeaturesParam = "Features";
const char* const SSlaveConnectionsParam = "SlaveConnections";
const char* const SIPsParam = "IPs";
}  // namespace

// Uses the generic record serializer, the same path as the nested Version, Usage and Archiving
// records of TServerInfo.
TBytes TServerFeatures::Serialize() const { return TRecordSerialization::SerializeRecord(*this); }

bool TServerFeatures::Deserialize(const TBytes& Data) { return TRecordSerialization::DeserializeRecord(*this, Data); }

// Any exception while building the block gives an empty result rather than a partial one.
// "ServerType" is written as the enum's ordinal, so msSlave becomes 2.
TBytes TServerInfo::Serialize() const {
  try {
    TCommParams params;
    params.CreateBytesParam(SVersionParam, TRecordSerialization::SerializeRecord(Version));
    params.CreateCardinalParam(SUpTimeParam, UpTime);
    params.CreateDateTimeParam(SLocalDateTimeParam, LocalDateTime);
    params.CreateDateTimeParam(SUTCDateTimeParam, UTCDateTime);
    CreateEnumOrdinalParam(params, SServerTypeParam, ServerType);
    params.CreateStringParam(SMasterStatusParam, MasterStatus);
    params.CreateBytesParam(SUsageParam, TRecordSerialization::SerializeRecord(Usage));
    params.CreateBytesParam(SArchivingParam, TRecordSerialization::SerializeRecord(Archiving));
    params.CreateStringParam(SDatabaseStatusParam, DatabaseStatus);
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TServerInfo::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    // The flat values are read first. Each keeps its new value even when a later read throws and
    // the method returns false.
    UpTime = params.ReadCardinalParam(SUpTimeParam);
    LocalDateTime = params.ReadDateTimeParam(SLocalDateTimeParam);
    UTCDateTime = params.ReadDateTimeParam(SUTCDateTimeParam);
    ServerType = ReadEnumOrdinalParam<TServerMasterSlaveType>(params, SServerTypeParam);
    MasterStatus = params.ReadStringParam(SMasterStatusParam, true);
    const bool nested =
        TRecordSerialization::DeserializeRecord(Version, params.ReadBytesParam(SVersionParam, true)) &&
        TRecordSerialization::DeserializeRecord(Usage, params.ReadBytesParam(SUsageParam, true)) &&
        TRecordSerialization::DeserializeRecord(Archiving, params.ReadBytesParam(SArchivingParam, true));
    DatabaseStatus = params.ReadStringParam(SDatabaseStatusParam, true);
    return nested;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandServerFeatures::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SFeaturesParam, Features);
}

bool TCommCommandServerFeatures::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SFeaturesParam, Features);
}

bool TCommCommandServerInfo::SaveParams(TCommParams& Params) const {
  // Saving stops at a failed "Info", so "SlaveConnections" is written only after it.
  return SaveObjectParam(Params, SInfoParam, Info) &&
         SaveCompressedList(Params, SSlaveConnectionsParam, SlaveConnections);
}

bool TCommCommandServerInfo::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SInfoParam, Info) &&
         LoadCompressedList(Params, SSlaveConnectionsParam, SlaveConnections);
}

// The usage list goes as one uncompressed parameter, unlike the slave list of the server
// information command.
bool TCommCommandServerDiskUsage::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SUsageParam, Usage);
}

bool TCommCommandServerDiskUsage::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SUsageParam, Usage);
}

bool TCommCommandServerIPList::SaveParams(TCommParams& Params) const { return SaveObjectParam(Params, SIPsParam, IPs); }

bool TCommCommandServerIPList::LoadParams(TCommParams& Params) { return LoadObjectParam(Params, SIPsParam, IPs); }

void RegisterServerInfoCommands() { TServerInfoCommands::Register(); }

void RegisterServerInfoLibraryStartup() { AddCommandRegistrationProc(RegisterServerInfoCommands); }

}  // namespace roamlens
