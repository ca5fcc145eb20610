/*
 * Encodes I/O device records and status summaries as flat parameter sets and wraps them in the
 * command classes. TIODeviceData writes each field under a short key, passes the credentials
 * through TSimpleConfigCrypt, writes the virtual ports under the "VPT" prefix and nests the event
 * actions as byte blocks. Its Deserialize reads the same keys back. TIODeviceStatusData uses its
 * field names as keys, with one numbered key per I/O port. The commands nest each serialized block
 * as one bytes parameter, and each save or load path turns an exception into false.
 */
#include "UIODevicesLibrary.h"

#include <exception>
#include <string>

#include "UFuncoesCrypt.h"

namespace roamlens {

namespace {

const char* const SVirtualPortsPrefix = "VPT";
const char* const SIOPortPrefix = "IOPort";

// For example, Index 2 gives "IOPort2"; the status code passes 0 to IOPortCount - 1, so the keys
// run from "IOPort0" to "IOPort2".
std::string IOPortKey(int32_t Index) { return SIOPortPrefix + std::to_string(Index); }

}  // namespace

const char* const SIODeviceDataParam = "Data";
const char* const SIODevicesStatusParam = "Status";

// ---- TIODeviceData ---------------------------------------------------------------------------

TBytes TIODeviceData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("GNO", General.Name);
  params.CreateStringParam("GDE", General.Description);
  params.CreateStringParam("GFB", General.Manufacturer);
  params.CreateStringParam("GMD", General.Model);
  params.CreateStringParam("GFM", General.Firmware);
  params.CreateIntegerParam("GNE", General.InputPorts);
  params.CreateIntegerParam("GNS", General.OutputPorts);
  params.CreateStringParam("GIP", General.ConnectionAddress);
  params.CreateIntegerParam("GPT", General.ConnectionPort);
  params.CreateStringParam("GUS", TSimpleConfigCrypt::EncryptValue(General.ConnectionUser.Text()));
  params.CreateStringParam("GSE", TSimpleConfigCrypt::EncryptValue(General.ConnectionPass.Text()));
  params.CreateBooleanParam("GSL", General.ConnectionUseSSL);
  params.CreateBooleanParam("GAT", General.Activate);
  params.CreateSingleParam("GLA", General.Latitude.AsSingle());
  params.CreateSingleParam("GLO", General.Longitude.AsSingle());
  params.CreateStringParam("IOE", IO.InputEvents);
  params.CreateIntegerParam("IOP", IO.InputPooling);
  params.CreateIntegerParam("IOT", IO.InputTimeout);
  params.CreateBooleanParam("IFS", IO.IgnoreFirstState);
  params.CreateStringParam("IOS", IO.OutputActions);
  // The virtual ports write their own keys, each beginning with "VPT", into this same set, so
  // ReadParams must be given the same prefix.
  IO.VPorts.SaveParams(params, SVirtualPortsPrefix);
  const auto& failure = Events.Communication.Failure;
  params.CreateBooleanParam("EFV", failure.Activate);
  params.CreateIntegerParam("EFFT", failure.FailureTime);
  params.CreateBooleanParam("EFRT", failure.Retrigger);
  // The actions are serialized to a block of their own and nested as bytes, so their keys live in
  // a separate set from this one's.
  params.CreateBytesParam("EFEA", failure.EventActions.Serialize());
  const auto& restored = Events.Communication.Restored;
  params.CreateBooleanParam("CRA", restored.Activate);
  params.CreateBooleanParam("CRTF", restored.TriggerOnFailureOnly);
  params.CreateBytesParam("CREV", restored.EventActions.Serialize());
  params.CreateBytesParam("SEV", Schedulings.InputEvents);
  return params.Serialize();
}

bool TIODeviceData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    // Keys read with true tolerate absence. The integer and single keys (GNE, GNS, GPT, GLA, GLO,
    // IOP, IOT, EFFT) are read without it and are the required ones.
    General.Name = params.ReadStringParam("GNO", true);
    General.Description = params.ReadStringParam("GDE", true);
    General.Manufacturer = params.ReadStringParam("GFB", true);
    General.Model = params.ReadStringParam("GMD", true);
    General.Firmware = params.ReadStringParam("GFM", true);
    General.InputPorts = params.ReadIntegerParam("GNE");
    General.OutputPorts = params.ReadIntegerParam("GNS");
    General.ConnectionAddress = params.ReadStringParam("GIP", true);
    General.ConnectionPort = params.ReadIntegerParam("GPT");
    // This reverses the write path: the stored text is decrypted before it goes into the
    // TSafeString.
    General.ConnectionUser.SetText(TSimpleConfigCrypt::DecryptValue(params.ReadStringParam("GUS", true)));
    General.ConnectionPass.SetText(TSimpleConfigCrypt::DecryptValue(params.ReadStringParam("GSE", true)));
    General.ConnectionUseSSL = params.ReadBooleanParam("GSL", true);
    General.Latitude = params.ReadSingleParam("GLA");
    General.Longitude = params.ReadSingleParam("GLO");
    General.Activate = params.ReadBooleanParam("GAT", true);
    IO.InputEvents = params.ReadStringParam("IOE", true);
    IO.InputPooling = params.ReadIntegerParam("IOP");
    IO.InputTimeout = params.ReadIntegerParam("IOT");
    IO.IgnoreFirstState = params.ReadBooleanParam("IFS", true);
    IO.OutputActions = params.ReadStringParam("IOS", true);
    IO.VPorts.ReadParams(params, SVirtualPortsPrefix);
    auto& failure = Events.Communication.Failure;
    failure.Activate = params.ReadBooleanParam("EFV", true);
    failure.FailureTime = params.ReadIntegerParam("EFFT");
    failure.Retrigger = params.ReadBooleanParam("EFRT", true);
    // "EFA" is never written: blocks of the older layout carry the failure actions as that text.
    failure.EventActions.Deserialize(params.ReadBytesParam("EFEA", true), params.ReadStringParam("EFA", true), true);
    auto& restored = Events.Communication.Restored;
    restored.Activate = params.ReadBooleanParam("CRA", true);
    restored.TriggerOnFailureOnly = params.ReadBooleanParam("CRTF", true);
    // One key, two forms: a "CREV" of another kind reads as empty, so Bytes give the current form
    // and a String the older text.
    restored.EventActions.Deserialize(params.ReadBytesParam("CREV", true), params.ReadStringParam("CREV", true),
                                      true);
    Schedulings.InputEvents = params.ReadBytesParam("SEV", true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- TIODeviceStatusData ---------------------------------------------------------------------

TBytes TIODeviceStatusData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  params.CreateStringParam("Model", Model);
  params.CreateBooleanParam("Working", Working);
  params.CreateStringParam("IPAddress", IPAddress);
  params.CreateInt64Param("ActiveTime", ActiveTime);
  params.CreateInt64Param("InactivityTime", InactivityTime);
  // Writes one string per port slot, keyed by IOPortKey, and always IOPortCount of them.
  for (int32_t i = 0; i < IOPortCount; ++i) params.CreateStringParam(IOPortKey(i), IOPortStates[i]);
  params.CreateIntegerParam("SchedulingState", SchedulingState);
  return params.Serialize();
}

bool TIODeviceStatusData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    // No key here is optional, so a block that lacks any of them, for example one without
    // "IOPort2", fails as a whole.
    Name = params.ReadStringParam("Name");
    Description = params.ReadStringParam("Description");
    Model = params.ReadStringParam("Model");
    Working = params.ReadBooleanParam("Working");
    IPAddress = params.ReadStringParam("IPAddress");
    ActiveTime = params.ReadInt64Param("ActiveTime");
    InactivityTime = params.ReadInt64Param("InactivityTime");
    for (int32_t i = 0; i < IOPortCount; ++i) IOPortStates[i] = params.ReadStringParam(IOPortKey(i));
    SchedulingState = params.ReadIntegerParam("SchedulingState");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Commands --------------------------------------------------------------------------------

bool TCommCommandIODeviceData::SaveParams(TCommParams& Params) const {
  try {
    // Serialize runs inside the try, so an exception from encoding the record also turns into
    // false.
    Params.CreateBytesParam(SIODeviceDataParam, Data.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandIODeviceData::LoadParams(TCommParams& Params) {
  try {
    // An absent "Data" gives an empty block, and the result is whatever the record's Deserialize
    // reports for it.
    return Data.Deserialize(Params.ReadBytesParam(SIODeviceDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandIODevicesStatus::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SIODevicesStatusParam, Status.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandIODevicesStatus::LoadParams(TCommParams& Params) {
  try {
    // Returns the list's own reading result; exceptions from reading the parameter are caught
    // here.
    return Status.Deserialize(Params.ReadBytesParam(SIODevicesStatusParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterIODeviceCommands() { TIODeviceCommands::Register(); }

// Only queues the registration procedure; the commands are registered when the
// command-registration list is run.
void RegisterIODevicesLibraryStartup() { AddCommandRegistrationProc(RegisterIODeviceCommands); }

}  // namespace roamlens
