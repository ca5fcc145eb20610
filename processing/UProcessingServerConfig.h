#pragma once
// The parts of a processing server's own configuration that both families' servers share, as an
// administration client reads and writes them: the general settings and the command port with its
// TLS listener. Each family's configuration record nests them under its own names ("General",
// "TCP") beside what only its servers have; they travel field by field.

#include <cstdint>
#include <string>

#include "URecordSerialization.h"
#include "USSLVersionMethod.h"

namespace roamlens {

struct TProcessingServerConfigGeneral {
  std::string Network;
  std::string AdminPassword;
  bool SaveAdminPassword = false;
  ROAMLENS_FIELDS(Network, AdminPassword, SaveAdminPassword)
};

struct TProcessingServerConfigTCPSsl {
  bool UseSSL = false;
  int32_t Port = 0;
  std::string CipherList;
  std::string CryptoGroups;
  TSSLVersionMethod MinVersion = TSSLVersionMethod::sslVerMax;
  TSSLVersionMethod MaxVersion = TSSLVersionMethod::sslVerMax;
  ROAMLENS_FIELDS(UseSSL, Port, CipherList, CryptoGroups, MinVersion, MaxVersion)
};

struct TProcessingServerConfigTCP {
  int32_t Port = 0;
  TProcessingServerConfigTCPSsl SSL;
  ROAMLENS_FIELDS(Port, SSL)
};

}  // namespace roamlens
