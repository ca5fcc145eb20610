/*
 * Writes and reads the camera connection record as one TCommParams block of three-letter keys, and
 * resets the two driver-side connection records. The extra ports, extra parameters and media
 * profile travel as nested byte blocks that their own helpers make and read. The PTZ section adds
 * its own keys to the same block, under the "PTZ" prefix. Serialize and Deserialize turn any
 * std::exception into an empty block or false, so a failure reaches the caller only through the
 * result.
 */
#include "UTypesProtocolo.h"

#include <exception>

#include "URecordSerialization.h"

namespace roamlens {

namespace {
// The same prefix goes to SaveParams and ReadParams, so the PTZ keys that are written are the ones
// read back.
const char* const SPTZPrefix = "PTZ";
}  // namespace

TBytes TCameraConnectionData::Serialize() const {
  try {
    TCommParams params;
    params.CreateStringParam("NAM", Name);
    params.CreateStringParam("MDL", Model);
    params.CreateStringParam("FWE", Firmware);
    params.CreateIntegerParam("VPT", VideoPort);
    params.CreateStringParam("ADS", Address);
    params.CreateIntegerParam("PRT", Port);
    params.CreateBytesParam("EXP", SaveExtraConnectionPortsBytes(ExtraPorts));
    params.CreateBooleanParam("SSL", UseSSL);
    params.CreateStringParam("USR", User);
    params.CreateStringParam("PWD", Password);
    params.CreateBytesParam("FGP", Fingerprint);
    params.CreateCardinalParam("TMO", Timeout);
    // The ordinal is narrowed to uint8_t before it is stored as an Integer, and Deserialize
    // narrows the value it reads the same way.
    params.CreateIntegerParam("TPT", static_cast<uint8_t>(Transport));
    params.CreateBytesParam("PFE", TRecordSerialization::SerializeRecord(Profile));
    params.CreateBooleanParam("URY", UseRelay);
    params.CreateBooleanParam("URM", UseRelayMulticast);
    PTZ.SaveParams(params, SPTZPrefix, TCameraDataSerializationMode::cdsFull);
    params.CreateStringParam("AID", AnalyticsCameraID);
    params.CreateIntegerParam("APT", AnalyticsProcessType);
    // Stored records and their peers have "LPT" before "LID".
    params.CreateIntegerParam("LPT", LPRProcessType);
    params.CreateStringParam("LID", LPRCameraID);
    params.CreateBytesParam("EPM", SaveExtraParameterDriversBytes(ExtraParameters));
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

// Fields after a failing required number keep their previous values, so a false result can leave a
// mix of old and new fields.
bool TCameraConnectionData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    Name = params.ReadStringParam("NAM", true);
    Model = params.ReadStringParam("MDL", true);
    Firmware = params.ReadStringParam("FWE", true);
    VideoPort = params.ReadIntegerParam("VPT");
    Address = params.ReadStringParam("ADS", true);
    Port = params.ReadIntegerParam("PRT");
    // A damaged port array (one whose count promises more than it holds) reads as empty; the
    // record goes on.
    LoadExtraConnectionPortsBytes(ExtraPorts, params.ReadBytesParam("EXP", true));
    UseSSL = params.ReadBooleanParam("SSL", true);
    User = params.ReadStringParam("USR", true);
    Password = params.ReadStringParam("PWD", true);
    Fingerprint = params.ReadBytesParam("FGP", true);
    Timeout = params.ReadCardinalParam("TMO");
    // The ordinal is kept as received, known or not.
    Transport = static_cast<TTransportType>(static_cast<uint8_t>(params.ReadIntegerParam("TPT")));
    UseRelay = params.ReadBooleanParam("URY", true);
    UseRelayMulticast = params.ReadBooleanParam("URM", true);
    PTZ.ReadParams(params, SPTZPrefix);
    AnalyticsCameraID = params.ReadStringParam("AID", true);
    AnalyticsProcessType = params.ReadIntegerParam("APT");
    LPRCameraID = params.ReadStringParam("LID", true);
    LPRProcessType = params.ReadIntegerParam("LPT");
    LoadExtraParameterDriversBytes(ExtraParameters, params.ReadBytesParam("EPM", true));
    // The profile is decoded last, so its failure is reported only after every other field has
    // been assigned.
    return TRecordSerialization::DeserializeRecord(Profile, params.ReadBytesParam("PFE", true));
  } catch (const std::exception&) {
    return false;
  }
}

// Data and ExtraParameters are cleared here as well; the LPR record below has neither.
void TAnalyticsConnectionData::Clear() {
  Model.clear();
  Firmware.clear();
  Address.clear();
  User.clear();
  Password.clear();
  ExternalID.clear();
  Port = 0;
  VideoPort = 0;
  UseSSL = false;
  Data.clear();
  ExtraPorts.clear();
  ExtraParameters.clear();
  Profile.SetDefaults();
}

void TLPRConnectionData::Clear() {
  Model.clear();
  Firmware.clear();
  Address.clear();
  User.clear();
  Password.clear();
  Port = 0;
  VideoPort = 0;
  UseSSL = false;
  ExtraPorts.clear();
}

}  // namespace roamlens
