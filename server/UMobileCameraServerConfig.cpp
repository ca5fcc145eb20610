/*
 * Converts the service configuration between three forms: the in-memory records, a byte form for
 * the administration protocol and registry values. The byte form of the whole configuration is a
 * parameter set holding one Bytes entry per sub-record, and each entry comes from the record
 * serializer. TMobileCameraServerConfig keeps the current record behind a recursive mutex. Load
 * reads the registry over the defaults, and Apply validates a new record, stores it and then swaps
 * it in; both end with DoChange, so OnChange listeners see the new state. Store writes every value
 * in a single batched update between BeginUpdate and EndUpdate.
 */
#include "UMobileCameraServerConfig.h"

#include "UCommParams.h"
#include "UFuncoesCrypt.h"
#include "UTConfig.h"
#include "UText.h"

namespace roamlens {

namespace {

// These names are both the parameter names of the byte form and registry section names. Only
// General and Network are opened as sections, so the Streaming and Advanced values are kept inside
// the Network section.
const char* const SGeneral = "General";
const char* const SNetwork = "Network";
const char* const SStreaming = "Streaming";
const char* const SAdvanced = "Advanced";

// Registry values; the sections are the record names above.
const char* const SValueAdminPassword = "AdminPassword";
const char* const SValueAdminPort = "AdminPort";
const char* const SValueHTTPPort = "HTTPPort";
const char* const SValueStreamPort = "StreamPort";
const char* const SValueSSLUseSSL = "SSL_UseSSL";
const char* const SValueSSLAdminPort = "SSL_AdminPort";
const char* const SValueSSLHTTPPort = "SSL_HTTPPort";
const char* const SValueSSLStreamPort = "SSL_StreamPort";
const char* const SValueSSLCipherList = "SSL_CipherList";
const char* const SValueSSLCryptoGroups = "SSL_CryptoGroups";
const char* const SValueSSLMinVersion = "SSL_MinVersion";
const char* const SValueSSLMaxVersion = "SSL_MaxVersion";
const char* const SValueWaitingInputMessage = "Streaming_WaitingInputMessage";
const char* const SValueDoNotShowCameraList = "Advanced_DoNotShowCameraList";

// Port 0 is rejected. The 0 that the TLS getters return for "no listener" is derived from UseSSL
// and is never a stored port.
constexpr int32_t MinPort = 1;
constexpr int32_t MaxPort = 65535;
constexpr auto HighestSSLVersion = TSSLVersionMethod::sslVerTLS1_3;

bool ValidPort(int32_t Port) { return Port >= MinPort && Port <= MaxPort; }

// The registry keeps the ordinal as an integer; only its low byte is the field.
TSSLVersionMethod ReadVersion(const TConfig& Config, const char* Name, TSSLVersionMethod Default) {
  const int32_t stored = Config.ReadInteger(Name, static_cast<int32_t>(Default));
  // Casting through uint8_t keeps only the low byte, so a stored 261 is read back as ordinal 5. A
  // byte above the highest accepted version later fails Validate in Load.
  return static_cast<TSSLVersionMethod>(static_cast<uint8_t>(stored));
}

// Reads one record's Bytes parameter and hands it to the record; false when either fails.
template <class R>
bool ReadRecordParam(TCommParams& Params, const char* Name, R& Record) {
  // Only the parameter read is guarded. A missing parameter returns false before the record is
  // touched, so the record keeps the defaults set by the caller.
  TBytes bytes;
  try {
    bytes = Params.ReadBytesParam(Name);
  } catch (const std::exception&) {
    return false;
  }
  return Record.Deserialize(bytes);
}

}  // namespace

// ---- Records -------------------------------------------------------------------------------

void TMobileCameraServerConfigDataGeneral::SetDefaults() { *this = TMobileCameraServerConfigDataGeneral(); }
bool TMobileCameraServerConfigDataGeneral::Validate() const { return true; }
TBytes TMobileCameraServerConfigDataGeneral::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataGeneral::Deserialize(const TBytes& Data) {
  return TRecordSerialization::Deserialize(*this, Data);
}

void TMobileCameraServerConfigDataNetworkSsl::SetDefaults() { *this = TMobileCameraServerConfigDataNetworkSsl(); }
bool TMobileCameraServerConfigDataNetworkSsl::Validate() const {
  // The TLS ports are range-checked even while UseSSL is off, so a disabled TLS section with a bad
  // port still rejects the whole configuration.
  return ValidPort(AdminPort) && ValidPort(HTTPPort) && ValidPort(StreamPort) && MinVersion <= HighestSSLVersion &&
         MaxVersion <= HighestSSLVersion;
}

void TMobileCameraServerConfigDataNetwork::SetDefaults() { *this = TMobileCameraServerConfigDataNetwork(); }
bool TMobileCameraServerConfigDataNetwork::Validate() const {
  return SSL.Validate() && ValidPort(AdminPort) && ValidPort(HTTPPort) && ValidPort(StreamPort);
}
TBytes TMobileCameraServerConfigDataNetwork::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataNetwork::Deserialize(const TBytes& Data) {
  return TRecordSerialization::Deserialize(*this, Data);
}

void TMobileCameraServerConfigDataStreaming::SetDefaults() { *this = TMobileCameraServerConfigDataStreaming(); }
bool TMobileCameraServerConfigDataStreaming::Validate() const { return true; }
TBytes TMobileCameraServerConfigDataStreaming::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataStreaming::Deserialize(const TBytes& Data) {
  return TRecordSerialization::Deserialize(*this, Data);
}

void TMobileCameraServerConfigDataAdvanced::SetDefaults() { *this = TMobileCameraServerConfigDataAdvanced(); }
bool TMobileCameraServerConfigDataAdvanced::Validate() const { return true; }
TBytes TMobileCameraServerConfigDataAdvanced::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataAdvanced::Deserialize(const TBytes& Data) {
  return TRecordSerialization::Deserialize(*this, Data);
}

void TMobileCameraServerConfigData::SetDefaults() {
  General.SetDefaults();
  Network.SetDefaults();
  Streaming.SetDefaults();
  Advanced.SetDefaults();
}

bool TMobileCameraServerConfigData::Validate() const {
  return General.Validate() && Network.Validate() && Streaming.Validate() && Advanced.Validate();
}

TBytes TMobileCameraServerConfigData::Serialize() const {
  try {
    TCommParams params;
    params.CreateBytesParam(SGeneral, General.Serialize());
    params.CreateBytesParam(SNetwork, Network.Serialize());
    params.CreateBytesParam(SStreaming, Streaming.Serialize());
    params.CreateBytesParam(SAdvanced, Advanced.Serialize());
    return params.Serialize();
  } catch (const std::exception&) {
    // An exception from any of the four records returns empty bytes, never a partial parameter
    // set.
    return TBytes();
  }
}

bool TMobileCameraServerConfigData::Deserialize(const TBytes& Data) {
  // The reset comes first, so a failed parse leaves all four records at their defaults. The &&
  // chain stops at the first record it cannot read.
  SetDefaults();
  TCommParams params;
  if (!params.Deserialize(Data)) return false;
  return ReadRecordParam(params, SGeneral, General) && ReadRecordParam(params, SNetwork, Network) &&
         ReadRecordParam(params, SStreaming, Streaming) && ReadRecordParam(params, SAdvanced, Advanced);
}

// ---- TMobileCameraServerConfig -------------------------------------------------------------

TMobileCameraServerConfig::TMobileCameraServerConfig() { FData.SetDefaults(); }

TMobileCameraServerConfigData TMobileCameraServerConfig::Data() const {
  // The lock is held only for the copy, so a caller never sees a record that Load or Apply is
  // halfway through replacing.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FData;
}

bool TMobileCameraServerConfig::WaitingInputMessage() const {
  // These readers return one field under the lock, without copying the whole record.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FData.Streaming.WaitingInputMessage;
}

bool TMobileCameraServerConfig::DoNotShowCameraList() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FData.Advanced.DoNotShowCameraList;
}

void TMobileCameraServerConfig::Load() {
  TMobileCameraServerConfigData defaults;
  defaults.SetDefaults();
  // The defaults are kept apart from loaded because the invalid-configuration fallback below needs
  // them again.
  TMobileCameraServerConfigData loaded = defaults;

  TConfig config(TConfigType::ctRegistry);
  // If the key cannot be opened, nothing is read and loaded stays at the defaults.
  if (config.Open(MobileCameraServerConfigKey, true)) {
    if (config.OpenSection(SGeneral, true))
      loaded.General.AdminPassword =
          TSimpleConfigCrypt::ReadDecryptConfigValue(config, SValueAdminPassword, defaults.General.AdminPassword);
    if (config.OpenSection(SNetwork, true)) {
      auto& network = loaded.Network;
      // Each read passes the current field as its default, so a missing registry value leaves that
      // field at its default.
      network.AdminPort = config.ReadInteger(SValueAdminPort, network.AdminPort);
      network.HTTPPort = config.ReadInteger(SValueHTTPPort, network.HTTPPort);
      network.StreamPort = config.ReadInteger(SValueStreamPort, network.StreamPort);
      auto& ssl = network.SSL;
      ssl.UseSSL = config.ReadBoolean(SValueSSLUseSSL, ssl.UseSSL);
      ssl.AdminPort = config.ReadInteger(SValueSSLAdminPort, ssl.AdminPort);
      ssl.HTTPPort = config.ReadInteger(SValueSSLHTTPPort, ssl.HTTPPort);
      ssl.StreamPort = config.ReadInteger(SValueSSLStreamPort, ssl.StreamPort);
      ssl.CipherList = config.ReadString(SValueSSLCipherList, ssl.CipherList);
      ssl.CryptoGroups = config.ReadString(SValueSSLCryptoGroups, ssl.CryptoGroups);
      ssl.MinVersion = ReadVersion(config, SValueSSLMinVersion, ssl.MinVersion);
      ssl.MaxVersion = ReadVersion(config, SValueSSLMaxVersion, ssl.MaxVersion);
      loaded.Streaming.WaitingInputMessage =
          config.ReadBoolean(SValueWaitingInputMessage, loaded.Streaming.WaitingInputMessage);
      loaded.Advanced.DoNotShowCameraList =
          config.ReadBoolean(SValueDoNotShowCameraList, loaded.Advanced.DoNotShowCameraList);
    }
  }

  // For example, a stored AdminPort of 0 fails ValidPort, and then every field reverts to its
  // default except the password that was read.
  if (!loaded.Validate()) {
    // Falling back to the defaults must not drop the administrator password as well: that would
    // open the administration to anyone until the next apply.
    std::string password = std::move(loaded.General.AdminPassword);
    loaded = defaults;
    loaded.General.AdminPassword = std::move(password);
  }
  {
    // The registry is read before the lock is taken, and the lock covers only the swap.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FData = std::move(loaded);
  }
  // OnChange runs after the lock is released, on the thread that called Load.
  DoChange();
}

bool TMobileCameraServerConfig::Store(const TMobileCameraServerConfigData& Value) {
  TConfig config(TConfigType::ctRegistry);
  // If the key cannot be opened or the batch cannot begin, false is returned before anything is
  // written.
  if (!config.Open(MobileCameraServerConfigKey, true) || !config.BeginUpdate()) return false;
  // Every value lands in the one batch or none does; leaving early drops the batch.
  if (!config.OpenSection(SGeneral, true)) return false;
  // The password is stored encrypted; Load reverses this with ReadDecryptConfigValue.
  config.WriteString(SValueAdminPassword, TSimpleConfigCrypt::EncryptValue(Value.General.AdminPassword));
  if (!config.OpenSection(SNetwork, true)) return false;
  const auto& network = Value.Network;
  config.WriteInteger(SValueAdminPort, network.AdminPort);
  config.WriteInteger(SValueHTTPPort, network.HTTPPort);
  config.WriteInteger(SValueStreamPort, network.StreamPort);
  config.WriteBoolean(SValueSSLUseSSL, network.SSL.UseSSL);
  config.WriteInteger(SValueSSLAdminPort, network.SSL.AdminPort);
  config.WriteInteger(SValueSSLHTTPPort, network.SSL.HTTPPort);
  config.WriteInteger(SValueSSLStreamPort, network.SSL.StreamPort);
  config.WriteString(SValueSSLCipherList, network.SSL.CipherList);
  config.WriteString(SValueSSLCryptoGroups, network.SSL.CryptoGroups);
  // Versions are written as their full ordinal, and ReadVersion keeps only the low byte when
  // reading them back.
  config.WriteInteger(SValueSSLMinVersion, static_cast<int32_t>(network.SSL.MinVersion));
  config.WriteInteger(SValueSSLMaxVersion, static_cast<int32_t>(network.SSL.MaxVersion));
  config.WriteBoolean(SValueWaitingInputMessage, Value.Streaming.WaitingInputMessage);
  config.WriteBoolean(SValueDoNotShowCameraList, Value.Advanced.DoNotShowCameraList);
  // Store's result is whatever EndUpdate returns, so a batch that fails to commit reports false.
  return config.EndUpdate();
}

// Data() returns a copy, so the registry writes happen without FLock held.
bool TMobileCameraServerConfig::Save() const { return Store(Data()); }

void TMobileCameraServerConfig::Apply(const TMobileCameraServerConfigData& NewData) {
  if (!NewData.Validate()) throw EMobileCameraServerConfig(SInvalidConfigurationData);
  TMobileCameraServerConfigData next = NewData;
  // When SaveAdminPassword is false, the incoming password is ignored and the current one is
  // stored and kept. The flag itself is never written to the registry.
  if (!NewData.General.SaveAdminPassword) next.General.AdminPassword = Data().General.AdminPassword;
  // A configuration the store refused would be lost at the next start: it is not taken over.
  if (!Store(next)) throw EMobileCameraServerConfig(SConfigurationNotStored);
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FData = std::move(next);
  }
  DoChange();
}

void TMobileCameraServerConfig::DoChange() {
  // An empty OnChange does nothing. Otherwise it is called on the caller's thread with this object
  // as Sender.
  if (OnChange) OnChange(this);
}

}  // namespace roamlens
