/*
 * Turns a failover monitor into a parameter block that nests its two sets of event actions, and
 * moves that block as "Data" in the set and result commands. The result command also carries a
 * registration result next to the monitor. The started-monitoring command carries a server
 * identifier, an authorization text and the compressed object list.
 */
#include "UFailoverLibrary.h"

#include "UCommandParamNames.h"
#include "UFuncoes.h"

namespace roamlens {

namespace {
// The monitor block's parameter names. The writer and the reader must use the same ones.
const char* const SActiveParam = "Active";
const char* const SNameParam = "Name";
const char* const SDescriptionParam = "Description";
const char* const SAddressParam = "Address";
const char* const SPortParam = "Port";
const char* const SPasswordParam = "Password";
const char* const SSyncObjsParam = "SyncObjs";
const char* const SFailoverActionsParam = "FailoverActions";
const char* const SFailbackActionsParam = "FailbackActions";
const char* const SLatitudeParam = "Latitude";
const char* const SLongitudeParam = "Longitude";
const char* const SAuthParam = "Auth";
}  // namespace

TBytes TFailoverServerMonitorData::Serialize() const {
  try {
    TCommParams params;
    params.CreateBooleanParam(SActiveParam, Active);
    params.CreateStringParam(SNameParam, Name);
    params.CreateStringParam(SDescriptionParam, Description);
    params.CreateStringParam(SAddressParam, Address);
    params.CreateIntegerParam(SPortParam, Port);
    params.CreateStringParam(SPasswordParam, Password);
    params.CreateBooleanParam(SSyncObjsParam, SyncObjs);
    params.CreateBytesParam(SFailoverActionsParam, FailoverActions.Serialize());
    params.CreateBytesParam(SFailbackActionsParam, FailbackActions.Serialize());
    params.CreateSingleParam(SLatitudeParam, Latitude);
    params.CreateSingleParam(SLongitudeParam, Longitude);
    return params.Serialize();
  } catch (const std::exception&) {
    // Any exception gives empty bytes instead of a partly built block.
    return TBytes();
  }
}

bool TFailoverServerMonitorData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    // The parse result is not checked here. It is the required Port read below that rejects such a
    // block.
    params.Deserialize(Data);
    Active = params.ReadBooleanParam(SActiveParam, true, false);
    Name = params.ReadStringParam(SNameParam, true);
    Description = params.ReadStringParam(SDescriptionParam, true);
    Address = params.ReadStringParam(SAddressParam, true);
    Port = params.ReadIntegerParam(SPortParam);
    Password = params.ReadStringParam(SPasswordParam, true);
    SyncObjs = params.ReadBooleanParam(SSyncObjsParam, true, false);
    Latitude = params.ReadSingleParam(SLatitudeParam);
    Longitude = params.ReadSingleParam(SLongitudeParam);
    // The action sets are read last, after the required coordinates. If a coordinate is missing,
    // both sets keep their old contents.
    FailoverActions.Deserialize(params.ReadBytesParam(SFailoverActionsParam, true));
    FailbackActions.Deserialize(params.ReadBytesParam(SFailbackActionsParam, true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandFailoverServerMonitor::SaveParams(TCommParams& Params) const {
  // The && stops at the first false, so a monitor that fails to save leaves no registration result
  // in the parameters.
  return SaveObjectParam(Params, SDataParam, Data) && SaveRegistrationResult(Params);
}

bool TCommCommandFailoverServerMonitor::LoadParams(TCommParams& Params) {
  // Each parameter is read by its name, so this order can differ from the writing order.
  return LoadRegistrationResult(Params) && LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandSetFailoverServerMonitor::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SDataParam, Data);
}

bool TCommCommandSetFailoverServerMonitor::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SDataParam, Data);
}

bool TCommCommandFailoverStartedMonitoringServer::SaveParams(TCommParams& Params) const {
  // Unlike the other writers here, this one has no catch. Failures in serializing or compressing
  // the list reach the caller.
  Params.CreateStringParam(SServerIDParam, ServerID);
  Params.CreateStringParam(SAuthParam, Auth);
  // The list is compressed by hand here, and the reader inflates it through LoadCompressedList.
  Params.CreateBytesParam(SObjectsParam, CompressBytes(Objects.Serialize()));
  return true;
}

bool TCommCommandFailoverStartedMonitoringServer::LoadParams(TCommParams& Params) {
  try {
    ServerID = Params.ReadStringParam(SServerIDParam, true);
    Auth = Params.ReadStringParam(SAuthParam, true);
    // ServerID and Auth stay assigned even if the list then fails.
    return LoadCompressedList(Params, SObjectsParam, Objects);
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterFailoverCommands() { TFailoverCommands::Register(); }

void RegisterFailoverLibraryStartup() { AddCommandRegistrationProc(RegisterFailoverCommands); }

}  // namespace roamlens
