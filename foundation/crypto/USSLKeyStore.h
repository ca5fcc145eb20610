#pragma once
// The encrypted certificate store "SSLCertificate.qcf" (TLS private key, certificate and root
// certificate as PEM) and the key manager that unpacks it for a TLS listener.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "UBaseTypes.h"

namespace roamlens {

extern const char* const SSSLCertificateFile;  // "SSLCertificate.qcf"
extern const char* const SSSLKeyFile;          // "SSLKey"
extern const char* const SSSLCertFile;         // "SSLCert"
extern const char* const SSSLRootCertFile;     // "SSLRootCert"

// Reads certificate stores and unpacks one into three PEM files of the temporary folder, which
// live as long as the store object.
//
// A store is one ciphertext (Rijndael, key hash SHA-512, the store password of TCryptSecrets)
// of a parameter block: Integer "Version" = 1, Bytes "SSLKey", "SSLCert", "SSLRootCert".
class TSSLKeyStore {
public:
  static constexpr int32_t StoreVersion = 1;

  TSSLKeyStore() = default;
  ~TSSLKeyStore();
  TSSLKeyStore(const TSSLKeyStore&) = delete;
  TSSLKeyStore& operator=(const TSSLKeyStore&) = delete;

  // False on any failure: a block that does not parse (another password), a missing parameter,
  // another version.
  static bool ReadCertificateFileData(const TBytes& data, TBytes& pemSSLKey, TBytes& pemSSLCert,
                                      TBytes& pemSSLRootCert);
  static bool ReadCertificateFileData(const std::string& fileName, TBytes& pemSSLKey, TBytes& pemSSLCert,
                                      TBytes& pemSSLRootCert);

  // The temporary folder followed by "SSLKey", "SSLCert" and "SSLRootCert".
  static std::string TempSSLKeyFile();
  static std::string TempSSLCertFile();
  static std::string TempSSLRootCertFile();

  // Decodes the store and writes key, certificate and root certificate to the temporary files,
  // stopping at the first failure. The folder must be (or is made) a private folder of this user
  // (0700, no link); each file is made anew, 0600, exclusively. True when all three were written.
  bool MakeCertificateTempFiles(const TBytes& data);
  bool MakeCertificateTempFiles(const std::string& certificateFile);
  // Deletes the three temporary files; missing ones are no error.
  void DeleteCertificateTempFile();

  // The PEM texts of the last store unpacked, for TLS contexts that load from memory.
  const TBytes& SSLKey() const { return FSSLKey; }
  const TBytes& SSLCert() const { return FSSLCert; }
  const TBytes& SSLRootCert() const { return FSSLRootCert; }

private:
  TBytes FSSLKey;
  TBytes FSSLCert;
  TBytes FSSLRootCert;
};

// Finds the TLS key material of a listener: the store in Dir unpacked, or else the plain PEM files
// "SSLKey", "SSLCert" and "SSLRootCert" of Dir.
class TSSLKeyManager {
public:
  // Dir is the trimmed folder with a trailing delimiter; when it holds none of the four files,
  // the program folder.
  explicit TSSLKeyManager(std::string_view dir);
  ~TSSLKeyManager();
  TSSLKeyManager(const TSSLKeyManager&) = delete;
  TSSLKeyManager& operator=(const TSSLKeyManager&) = delete;

  const std::string& Dir() const { return FDir; }
  // Whether the store was found and unpacked.
  bool StoreUnpacked() const { return FStoreUnpacked; }

  // The temporary files when the store was unpacked, otherwise the plain PEM names of Dir
  // (whether or not they exist).
  std::string SSLKeyFile() const;
  std::string SSLCertFile() const;
  std::string SSLRootCertFile() const;

  // The same material in memory: the store's PEM texts, or else the plain files' contents (empty
  // when missing).
  const TBytes& SSLKeyPEM() const { return FSSLKeyPEM; }
  const TBytes& SSLCertPEM() const { return FSSLCertPEM; }
  const TBytes& SSLRootCertPEM() const { return FSSLRootCertPEM; }

private:
  std::string FDir;
  std::unique_ptr<TSSLKeyStore> FStore;
  bool FStoreUnpacked = false;
  TBytes FSSLKeyPEM;
  TBytes FSSLCertPEM;
  TBytes FSSLRootCertPEM;
};

}  // namespace roamlens
