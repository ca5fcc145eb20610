#pragma once
// The device password scheme shared by the service, the devices and the administration clients:
// how a device password is stored (encrypted with a key made from the device name), the login
// digest a device sends, and how the service checks it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "UEnumNames.h"

namespace roamlens {

ROAMLENS_ENUM(TMobileDevicePasswordManagerOperation, dpEncrypt, dpDecrypt)

// The 16 bytes a device sends as its login digest.
using TMobileDeviceLoginDigest = std::array<uint8_t, 16>;

// Device passwords, as class methods.
class TMobileDevicePasswordManager {
public:
  TMobileDevicePasswordManager() = delete;

  // Put in front of the plain password before the login digest is taken; devices and service must
  // agree on it.
  static constexpr std::string_view LoginDigestPrefix = "MOBILECAM:";

  // The key that encrypts the passwords of the device: 32 upper-case hexadecimal characters made
  // from the device name alone. Names that match ignoring case give the same key.
  static std::string DeviceKey(std::string_view DeviceName);
  // Encrypts a plain password (dpEncrypt; this is what an administration client sends) or decrypts
  // a stored one (dpDecrypt). The empty text stays empty; any other operation yields the empty text.
  static std::string CryptPassword(TMobileDevicePasswordManagerOperation Operation, std::string_view DeviceName,
                                   std::string_view Password);
  // The login digest of a plain password as 32 upper-case hexadecimal characters; the empty text
  // for an empty password.
  static std::string MakePasswordHash(std::string_view Password);
  // True when the digest of the decrypted stored Password equals Hash ignoring case.
  static bool CompareHashPassword(std::string_view DeviceName, std::string_view Password, std::string_view Hash);

  // The login digest in the binary form a device sends (all zero for an empty password, which
  // only a device without password accepts).
  static TMobileDeviceLoginDigest MakeLoginDigest(std::string_view Password);
};

}  // namespace roamlens
