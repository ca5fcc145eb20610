#pragma once
// TLS contexts of the socket layer: the process-wide TLS settings, the PEM cache loaded once from the
// keys folder, and the factory that builds every context from them. OpenSSL stays behind this header.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "USSLKeyStore.h"
#include "USSLVersionMethod.h"

struct ssl_ctx_st;

namespace roamlens {

// The library's protocol version number; 0 for sslVerMax (no upper bound below the library's own).
int MapSSLVersion(TSSLVersionMethod Value);

// The built-in cipher list every context uses unless the settings name another.
extern const char* const DefaultSSLCipherList;
// File names in the keys folder: those of the certificate store's module.
inline const char* const& SSLCertFileName = SSSLCertFile;
inline const char* const& SSLKeyFileName = SSSLKeyFile;
inline const char* const& SSLRootCertFileName = SSSLRootCertFile;
inline const char* const& SSLCertificateStoreFileName = SSSLCertificateFile;

// Process-wide TLS settings, set once at start and read by every context made afterwards.
class TSSLSettings {
public:
  static std::string KeysRoot();
  static void SetKeysRoot(std::string Value);
  static std::string CipherList();
  static void SetCipherList(std::string Value);
  static std::string CryptoGroups();
  static void SetCryptoGroups(std::string Value);
  static TSSLVersionMethod MinVersion();
  static void SetMinVersion(TSSLVersionMethod Value);
  static TSSLVersionMethod MaxVersion();
  static void SetMaxVersion(TSSLVersionMethod Value);

  // KeysRoot when set, else the program folder with a trailing delimiter. File names are appended.
  static std::string GetKeysRoot();
};

// One OpenSSL context with the settings and PEM texts it was given; owned by the socket or listener
// that asked for it.
class TSslContext {
public:
  TSslContext();
  ~TSslContext();
  TSslContext(const TSslContext&) = delete;
  TSslContext& operator=(const TSslContext&) = delete;

  // False when OpenSSL refuses the list (the context keeps the library's default then).
  bool SetCipherList(const std::string& List);
  bool SetGroups(const std::string& Groups);
  void SetMinVersion(TSSLVersionMethod Value);
  void SetMaxVersion(TSSLVersionMethod Value);
  // PEM texts held in memory; an empty text clears nothing and adds nothing. A text that does not
  // parse leaves the context without that item (handshakes needing it then fail).
  bool SetCertificatePem(const std::string& Pem);
  bool SetPrivateKeyPem(const std::string& Pem);
  bool SetCAPem(const std::string& Pem);

  const std::string& CipherList() const { return FCipherList; }
  TSSLVersionMethod MinVersion() const { return FMinVersion; }
  TSSLVersionMethod MaxVersion() const { return FMaxVersion; }
  bool HasCertificate() const { return FHasCertificate; }
  bool HasPrivateKey() const { return FHasPrivateKey; }
  size_t CACount() const { return FCACount; }

  // The OpenSSL handle, for the socket layer and for tests that inspect it.
  ssl_ctx_st* Handle() const;

  // The socket layer's view of the context (defined where asio is included).
  struct TNative;
  TNative& Native() const { return *FNative; }

private:
  std::unique_ptr<TNative> FNative;
  std::string FCipherList;
  TSSLVersionMethod FMinVersion = TSSLVersionMethod::sslVerTLS1_2;
  TSSLVersionMethod FMaxVersion = TSSLVersionMethod::sslVerMax;
  bool FHasCertificate = false;
  bool FHasPrivateKey = false;
  size_t FCACount = 0;
};

// Builds every TLS context of the socket layer from TSSLSettings and the PEM cache.
class TSSLContextFactory {
public:
  static std::unique_ptr<TSslContext> CreateSSLContext();

  // Fills the PEM cache on the first call of the process; later calls do nothing.
  static void LoadKeyFiles();
  static bool KeysLoaded();
  static TBytes SSLCertData();
  static TBytes SSLKeyData();
  static TBytes SSLRootCertData();
  // Empties the cache, as at module end; the next context loads the files again.
  static void ClearKeyCache();
};

}  // namespace roamlens
