#pragma once
// The service's own settings: the configuration records that travel in the administration protocol,
// and TMobileCameraServerConfig, which loads them from the registry, applies new ones and announces
// every change.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UExceptions.h"
#include "URecordSerialization.h"
#include "USSLContext.h"

namespace roamlens {

inline constexpr const char* MobileCameraServerConfigKey = "Software\\Telvaris Mobile Camera Server\\Config";
inline constexpr const char* SInvalidConfigurationData = "Invalid configuration data";
inline constexpr const char* SConfigurationNotStored = "The configuration could not be stored";

ROAMLENS_DECLARE_EXCEPTION(EMobileCameraServerConfig, Exception);

// The administrator password and whether a record to be applied replaces it.
struct TMobileCameraServerConfigDataGeneral {
  std::string AdminPassword;
  bool SaveAdminPassword = false;
  ROAMLENS_FIELDS(AdminPassword, SaveAdminPassword)

  void SetDefaults();
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The TLS listeners: switched on together, with their ports; the cipher, group and version fields
// are carried and stored but reach no TLS context.
struct TMobileCameraServerConfigDataNetworkSsl {
  bool UseSSL = false;
  int32_t AdminPort = 8450;
  int32_t HTTPPort = 8451;
  int32_t StreamPort = 8452;
  std::string CipherList;
  std::string CryptoGroups;
  TSSLVersionMethod MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  TSSLVersionMethod MaxVersion = TSSLVersionMethod::sslVerMax;
  ROAMLENS_FIELDS(UseSSL, AdminPort, HTTPPort, StreamPort, CipherList, CryptoGroups, MinVersion, MaxVersion)

  void SetDefaults();
  bool Validate() const;
  // The TLS port while TLS is on, else 0 (no TLS listener).
  int32_t GetAdminPort() const { return UseSSL ? AdminPort : 0; }
  int32_t GetHTTPPort() const { return UseSSL ? HTTPPort : 0; }
  int32_t GetStreamPort() const { return UseSSL ? StreamPort : 0; }
};

// The plain ports of the three servers and the TLS settings.
struct TMobileCameraServerConfigDataNetwork {
  int32_t AdminPort = 8650;
  int32_t HTTPPort = 8651;
  int32_t StreamPort = 8652;
  TMobileCameraServerConfigDataNetworkSsl SSL;
  ROAMLENS_FIELDS(AdminPort, HTTPPort, StreamPort, SSL)

  void SetDefaults();
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Whether consumers of device media are offered the waiting picture.
struct TMobileCameraServerConfigDataStreaming {
  bool WaitingInputMessage = true;
  ROAMLENS_FIELDS(WaitingInputMessage)

  void SetDefaults();
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Whether the HTTP device list hides the devices from clients outside the product family.
struct TMobileCameraServerConfigDataAdvanced {
  bool DoNotShowCameraList = false;
  ROAMLENS_FIELDS(DoNotShowCameraList)

  void SetDefaults();
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// The whole configuration, as it travels: four Bytes parameters "General", "Network", "Streaming"
// and "Advanced", each the field-by-field form of its record.
struct TMobileCameraServerConfigData {
  TMobileCameraServerConfigDataGeneral General;
  TMobileCameraServerConfigDataNetwork Network;
  TMobileCameraServerConfigDataStreaming Streaming;
  TMobileCameraServerConfigDataAdvanced Advanced;

  void SetDefaults();
  bool Validate() const;
  // Empty bytes when anything fails.
  TBytes Serialize() const;
  // Starts from the defaults; false for damaged data or at the first record that cannot be read
  // (the records after it keep their defaults).
  bool Deserialize(const TBytes& Data);
};

// Owner of the current configuration: loads it from the registry, applies and stores new records
// and fires OnChange after every load and apply. Load and Apply run on the service thread; the
// readers below may be called from any thread.
class TMobileCameraServerConfig {
public:
  TMobileCameraServerConfig();
  TMobileCameraServerConfig(const TMobileCameraServerConfig&) = delete;
  TMobileCameraServerConfig& operator=(const TMobileCameraServerConfig&) = delete;

  // A copy of the current configuration.
  TMobileCameraServerConfigData Data() const;
  bool WaitingInputMessage() const;
  bool DoNotShowCameraList() const;

  // Reads the registry (the defaults where values are missing; all of them when the stored
  // configuration is invalid, except the stored administrator password), then fires OnChange.
  void Load();
  // Writes the current configuration in one transaction; false when it did not land.
  bool Save() const;
  // Validates NewData (raises SInvalidConfigurationData), keeps the current administrator password
  // unless NewData.General.SaveAdminPassword, stores the result (raises SConfigurationNotStored when
  // the store refuses it) and only then makes it current and fires OnChange. A raise changes nothing.
  void Apply(const TMobileCameraServerConfigData& NewData);
  void DoChange();

  std::function<void(TMobileCameraServerConfig* Sender)> OnChange;

private:
  static bool Store(const TMobileCameraServerConfigData& Value);

  mutable std::recursive_mutex FLock;
  TMobileCameraServerConfigData FData;
};

}  // namespace roamlens
