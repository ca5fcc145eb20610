#pragma once
// Digests, password-keyed ciphers, encrypted configuration values ("EV1:") and random nonces.
// Secrets handled here (passwords, keys, EV1 values) are never printed.

#include <cstdint>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UExceptions.h"

namespace roamlens {

class TConfig;

// The cipher of Encrypt / Decrypt, passed as a byte; any other value selects RC5.
enum TCryptCipherType : uint8_t { ctBlowfish = 0, ctRC5 = 1, ctRC6 = 2, ctRijndael = 3 };
extern const char* const CryptCipherTypeNames[4];

// The digest, passed as a byte; any other value selects MD5.
enum TCryptHashType : uint8_t { htMD5 = 0, htSHA1 = 1, htSHA256 = 2, htSHA512 = 3 };
extern const char* const CryptHashTypeNames[4];
// As the key hash of Encrypt / Decrypt: the password itself is the key text.
constexpr TCryptHashType htNoKeyHash = static_cast<TCryptHashType>(255);

// How Hash turns a text into bytes; any value outside these gives the empty digest.
enum TCryptTextEncoding : uint8_t { teUTF8 = 0, teUTF16LE = 1, teUTF16BE = 2, teANSI = 3, teASCII = 4 };
extern const char* const CryptTextEncodingNames[5];

// Raised when the system's random generator cannot deliver.
ROAMLENS_DECLARE_EXCEPTION(ECryptRandomError, Exception);

// Digests and symmetric encryption, as class methods.
//
// Encryption: the key text is the password (htNoKeyHash) or its upper-case hexadecimal digest;
// the 128-bit key is the MD5 of the key text's UTF-8 bytes; the initialization vector is one
// all-zero block encrypted under the key; the data runs through 8-bit cipher feedback, so the
// output is exactly as long as the input and the same input always gives the same output.
class TCrypt {
public:
  TCrypt() = delete;

  // Upper-case hexadecimal digest of the text's bytes in `encoding`. The empty text (no bytes)
  // gives the empty text.
  static std::string Hash(std::string_view text, TCryptHashType hashKind = htMD5, TCryptTextEncoding encoding = teUTF8);
  // The raw digest (16, 20, 32 or 64 bytes); empty input gives an empty array.
  static TBytes HashBytes(const uint8_t* data, size_t len, TCryptHashType hashKind = htMD5);
  static TBytes HashBytes(const TBytes& data, TCryptHashType hashKind = htMD5);

  // UTF-8 bytes of `text`, encrypted, as Base64.
  static std::string Encrypt(std::string_view text, std::string_view password, TCryptCipherType cipher,
                             TCryptHashType keyHash);
  // Base64 text, decrypted, read as UTF-8. A text that Encrypt did not make with the same password,
  // cipher and key hash yields garbage, not an error.
  static std::string Decrypt(std::string_view text, std::string_view password, TCryptCipherType cipher,
                             TCryptHashType keyHash);
  static TBytes Encrypt(const TBytes& data, std::string_view password, TCryptCipherType cipher,
                        TCryptHashType keyHash);
  static TBytes Decrypt(const TBytes& data, std::string_view password, TCryptCipherType cipher,
                        TCryptHashType keyHash);
};

// The configuration key and the certificate-store password. Each is a setting whose default is
// the value built into the program; an operator replaces it with a file named by an environment
// variable (a regular file owned by the service's user that nobody else can read). On first use
// the variables are read; an unusable file leaves the default.
class TCryptSecrets {
public:
  TCryptSecrets() = delete;

  static constexpr const char* ConfigKeyFileVariable = "ROAMLENS_CONFIG_KEY_FILE";
  static constexpr const char* StorePasswordFileVariable = "ROAMLENS_STORE_PASSWORD_FILE";

  // Reads the files the variables name (an unset variable keeps the default). False when a named
  // file is unusable; `error` then says which and why, never what it holds.
  static bool LoadFromEnvironment(std::string& error);
  // Replace the setting; an empty value restores the built-in default.
  static void SetConfigurationKey(std::string_view key);
  // Plain or an encrypted configuration value (read with the configuration key).
  static void SetStorePassword(std::string_view password);

  static std::string ConfigurationKey();
  static std::string StorePassword();

  // The first line of a secret file, trimmed: false unless it is a regular file (not a link)
  // owned by this user, with no access for group or others, and not empty.
  static bool ReadSecretFile(const std::string& path, std::string& secret, std::string& error);
};

// Encrypted configuration values: a packed list holding one element "EV1:" + the Base64
// ciphertext (RC5, key hash SHA-512, the configuration key).
class TSimpleConfigCrypt {
public:
  TSimpleConfigCrypt() = delete;

  // The name of the element: the value is "EV1:" followed by the ciphertext.
  static constexpr std::string_view ValueName = "EV1";

  static std::string EncryptValue(std::string_view value);
  // The decrypted value when some element begins with "EV1:" (letter case counts); any other
  // text is returned unchanged.
  static std::string DecryptValue(std::string_view value);
  static bool IsValueEncryted(std::string_view value);
  // The string valueName of the open section, decrypted. A plain value (the default of a missing
  // one included) is returned as read and written back at once in encrypted form.
  static std::string ReadDecryptConfigValue(TConfig& config, std::string_view valueName,
                                            std::string_view defaultValue);
};

// 32 upper-case hexadecimal characters from the system's random generator: login nonces and
// HTTP session identifiers.
std::string GenerateNonce();

}  // namespace roamlens
