/*
 * Holds process-wide TLS settings and a once-loaded cache of PEM bytes, each behind its own mutex,
 * and turns them into configured OpenSSL contexts. CreateSSLContext reads the settings and fills
 * the cache through LoadKeyFiles on first use. It then copies the cached bytes out under the cache
 * lock and feeds them as PEM text to a new TSslContext. Each TSslContext wraps the asio context
 * held in TNative and records what OpenSSL accepted, so callers can check HasCertificate,
 * HasPrivateKey and CACount afterwards. ClearKeyCache wipes the cache so the next context reads
 * the files again.
 */
#include "USSLContext.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "UFileSystem.h"
#include "ULibraryLoader.h"
#include "USSLContextNative.h"

namespace roamlens {

// CreateSSLContext uses this list when the settings give none or when OpenSSL refuses the one they
// give.
const char* const DefaultSSLCipherList = "ALL:!aNULL:!ADH:!eNULL:!LOW:!EXP:RC4+RSA:+HIGH:+MEDIUM";

// Values outside the enumeration fall out of the switch and also give 0.
int MapSSLVersion(TSSLVersionMethod Value) {
  switch (Value) {
    case TSSLVersionMethod::sslVerSSL3: return SSL3_VERSION;
    case TSSLVersionMethod::sslVerTLS1: return TLS1_VERSION;
    case TSSLVersionMethod::sslVerTLS1_1: return TLS1_1_VERSION;
    case TSSLVersionMethod::sslVerTLS1_2: return TLS1_2_VERSION;
    case TSSLVersionMethod::sslVerTLS1_3: return TLS1_3_VERSION;
    case TSSLVersionMethod::sslVerMax: break;
  }
  return 0;
}

namespace {

// ---- Settings -----------------------------------------------------------------------------------

struct TSettingsData {
  // Every TSSLSettings accessor takes this lock for one field only, so a reader never sees the
  // fields as one consistent set.
  std::mutex Lock;
  std::string KeysRoot;
  std::string CipherList;
  std::string CryptoGroups;
  // These defaults equal TSslContext's own, so the bounds are the same whether or not the settings
  // were ever changed.
  TSSLVersionMethod MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  TSSLVersionMethod MaxVersion = TSSLVersionMethod::sslVerMax;
};

TSettingsData& Settings() {
  static TSettingsData data;
  return data;
}

// A missing or unreadable file leaves its cache entry empty.
void ReadKeyFile(const std::string& FileName, TBytes& Data) {
  // Cleared first so a missing file also drops what the vector held; the second clear discards a
  // partial read.
  Data.clear();
  if (FileExistsEx(FileName) && !ReadFileToBytes(FileName, Data)) Data.clear();
}

// ---- PEM cache ----------------------------------------------------------------------------------

struct TKeyCache {
  std::mutex Lock;
  // LoadKeyFiles sets this even when no file was found, so absent files are not looked for again
  // until ClearKeyCache.
  bool Loaded = false;
  TBytes Cert;
  TBytes Key;
  TBytes RootCert;
};

TKeyCache& KeyCache() {
  static TKeyCache cache;
  return cache;
}

struct TBioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using TBio = std::unique_ptr<BIO, TBioDeleter>;

// The read-only memory BIO points at the string's own bytes, so the string must outlive the BIO;
// each caller here passes its own parameter, which does.
TBio MemoryBio(const std::string& Pem) { return TBio(BIO_new_mem_buf(Pem.data(), static_cast<int>(Pem.size()))); }

}  // namespace

std::string TSSLSettings::KeysRoot() {
  std::lock_guard<std::mutex> g(Settings().Lock);
  return Settings().KeysRoot;
}
void TSSLSettings::SetKeysRoot(std::string Value) {
  std::lock_guard<std::mutex> g(Settings().Lock);
  Settings().KeysRoot = std::move(Value);
}
std::string TSSLSettings::CipherList() {
  std::lock_guard<std::mutex> g(Settings().Lock);
  return Settings().CipherList;
}
void TSSLSettings::SetCipherList(std::string Value) {
  std::lock_guard<std::mutex> g(Settings().Lock);
  Settings().CipherList = std::move(Value);
}
std::string TSSLSettings::CryptoGroups() {
  std::lock_guard<std::mutex> g(Settings().Lock);
  return Settings().CryptoGroups;
}
void TSSLSettings::SetCryptoGroups(std::string Value) {
  std::lock_guard<std::mutex> g(Settings().Lock);
  Settings().CryptoGroups = std::move(Value);
}
TSSLVersionMethod TSSLSettings::MinVersion() {
  std::lock_guard<std::mutex> g(Settings().Lock);
  return Settings().MinVersion;
}
void TSSLSettings::SetMinVersion(TSSLVersionMethod Value) {
  std::lock_guard<std::mutex> g(Settings().Lock);
  Settings().MinVersion = Value;
}
TSSLVersionMethod TSSLSettings::MaxVersion() {
  std::lock_guard<std::mutex> g(Settings().Lock);
  return Settings().MaxVersion;
}
void TSSLSettings::SetMaxVersion(TSSLVersionMethod Value) {
  std::lock_guard<std::mutex> g(Settings().Lock);
  Settings().MaxVersion = Value;
}

// Example: with no keys root set, the result is GetModuleDirectory(), and LoadKeyFiles appends the
// file names directly to it.
std::string TSSLSettings::GetKeysRoot() {
  std::string root = KeysRoot();
  return root.empty() ? GetModuleDirectory() : root;
}

// ---- Context ------------------------------------------------------------------------------------

TSslContext::TSslContext() : FNative(std::make_unique<TNative>()) {
  // Pushes the member defaults into the fresh OpenSSL context, so its protocol bounds match
  // MinVersion() and MaxVersion() before any setter runs.
  SetMinVersion(FMinVersion);
  SetMaxVersion(FMaxVersion);
}

// Defined here because destroying FNative needs the complete TNative from USSLContextNative.h.
TSslContext::~TSslContext() = default;

ssl_ctx_st* TSslContext::Handle() const { return FNative->Context.native_handle(); }

bool TSslContext::SetCipherList(const std::string& List) {
  if (SSL_CTX_set_cipher_list(Handle(), List.c_str()) != 1) return false;
  // Stored only after OpenSSL accepts the list, so CipherList() reports the list in force.
  FCipherList = List;
  return true;
}

// Nothing is recorded here, so the context keeps no copy of the groups.
bool TSslContext::SetGroups(const std::string& Groups) { return SSL_CTX_set1_groups_list(Handle(), Groups.c_str()) == 1; }

void TSslContext::SetMinVersion(TSSLVersionMethod Value) {
  FMinVersion = Value;
  // Example: sslVerMax maps to 0 here, which leaves the lower bound at the library's lowest.
  SSL_CTX_set_min_proto_version(Handle(), MapSSLVersion(Value));
}

void TSslContext::SetMaxVersion(TSSLVersionMethod Value) {
  FMaxVersion = Value;
  // sslVerMax maps to 0, which lifts the upper bound to the highest version the library supports.
  SSL_CTX_set_max_proto_version(Handle(), MapSSLVersion(Value));
}

bool TSslContext::SetCertificatePem(const std::string& Pem) {
  if (Pem.empty()) return true;
  TBio bio = MemoryBio(Pem);
  if (!bio) return false;
  // The first certificate in the text becomes the context's own certificate.
  X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
  if (!cert) return false;
  const bool used = SSL_CTX_use_certificate(Handle(), cert) == 1;
  // SSL_CTX_use_certificate takes its own reference, so the local one is released either way.
  X509_free(cert);
  if (!used) return false;
  FHasCertificate = true;
  // Certificates behind the first one are the chain sent with it.
  while (X509* extra = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    // add1 takes its own reference, so extra is freed here. The loop ends at the first block that
    // does not parse as a certificate, or at the end of the text.
    SSL_CTX_add1_chain_cert(Handle(), extra);
    X509_free(extra);
  }
  return true;
}

bool TSslContext::SetPrivateKeyPem(const std::string& Pem) {
  if (Pem.empty()) return true;
  TBio bio = MemoryBio(Pem);
  if (!bio) return false;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (!key) return false;
  const bool used = SSL_CTX_use_PrivateKey(Handle(), key) == 1;
  EVP_PKEY_free(key);
  // Once any key has been accepted the flag stays set, and a later text that fails does not clear
  // it.
  FHasPrivateKey = FHasPrivateKey || used;
  return used;
}

bool TSslContext::SetCAPem(const std::string& Pem) {
  if (Pem.empty()) return true;
  TBio bio = MemoryBio(Pem);
  if (!bio) return false;
  // The certificates go into this context's own verification store, so they serve only for
  // checking this context's peers.
  X509_STORE* store = SSL_CTX_get_cert_store(Handle());
  bool any = false;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) {
      ++FCACount;
      any = true;
    }
    X509_free(cert);
  }
  // True when at least one certificate was added. FCACount keeps counting across calls.
  return any;
}

// ---- Factory ------------------------------------------------------------------------------------

std::unique_ptr<TSslContext> TSSLContextFactory::CreateSSLContext() {
  // The constructor already set defaults. The settings below override the cipher list, the groups
  // and the protocol bounds.
  auto context = std::make_unique<TSslContext>();
  const std::string ciphers = TSSLSettings::CipherList();
  // Example: an empty settings list gives the default list; a list that OpenSSL refuses also ends
  // with the default list, on a second try.
  if (!context->SetCipherList(ciphers.empty() ? DefaultSSLCipherList : ciphers)) context->SetCipherList(DefaultSSLCipherList);
  const std::string groups = TSSLSettings::CryptoGroups();
  if (!groups.empty()) context->SetGroups(groups);
  context->SetMinVersion(TSSLSettings::MinVersion());
  context->SetMaxVersion(TSSLSettings::MaxVersion());
  // Reads the files only on the first call, or after ClearKeyCache; later contexts reuse the
  // cached bytes.
  LoadKeyFiles();
  TBytes cert, key, root;
  {
    TKeyCache& cache = KeyCache();
    std::lock_guard<std::mutex> g(cache.Lock);
    // Copies are taken under the lock and parsed after it is released, so PEM parsing never holds
    // up other readers of the cache.
    cert = cache.Cert;
    key = cache.Key;
    root = cache.RootCert;
  }
  // Results are not checked here; the context is returned anyway, and HasCertificate,
  // HasPrivateKey and CACount show what took.
  context->SetCertificatePem(std::string(cert.begin(), cert.end()));
  context->SetPrivateKeyPem(std::string(key.begin(), key.end()));
  context->SetCAPem(std::string(root.begin(), root.end()));
  // Wipes the local copy of the private key before the vector frees it.
  OPENSSL_cleanse(key.data(), key.size());
  return context;
}

void TSSLContextFactory::LoadKeyFiles() {
  TKeyCache& cache = KeyCache();
  // The lock spans the whole load, so a second thread never sees a half-filled cache.
  std::lock_guard<std::mutex> g(cache.Lock);
  // The check runs under the same lock as the load, so two threads that arrive together read the
  // files once.
  if (cache.Loaded) return;
  const std::string root = TSSLSettings::GetKeysRoot();
  ReadKeyFile(root + SSLCertFileName, cache.Cert);
  ReadKeyFile(root + SSLKeyFileName, cache.Key);
  ReadKeyFile(root + SSLRootCertFileName, cache.RootCert);
  const std::string store = root + SSLCertificateStoreFileName;
  if (FileExistsEx(store)) {
    // The store's contents win over the plain files; a store that does not read changes nothing.
    TBytes key, cert, rootCert;
    // On success all three entries are replaced, even by empty ones, so a store without a root
    // certificate also drops the root file's bytes.
    if (TSSLKeyStore::ReadCertificateFileData(store, key, cert, rootCert)) {
      // The old key bytes are wiped before the vector holding them is replaced and freed.
      OPENSSL_cleanse(cache.Key.data(), cache.Key.size());
      cache.Key = std::move(key);
      cache.Cert = std::move(cert);
      cache.RootCert = std::move(rootCert);
    }
    // Wipes whatever the local key buffer still holds, for example bytes left by a read that
    // failed.
    OPENSSL_cleanse(key.data(), key.size());
  }
  cache.Loaded = true;
}

bool TSSLContextFactory::KeysLoaded() {
  std::lock_guard<std::mutex> g(KeyCache().Lock);
  return KeyCache().Loaded;
}

TBytes TSSLContextFactory::SSLCertData() {
  std::lock_guard<std::mutex> g(KeyCache().Lock);
  return KeyCache().Cert;
}

TBytes TSSLContextFactory::SSLKeyData() {
  std::lock_guard<std::mutex> g(KeyCache().Lock);
  // The copy returned here is not wiped by this module; only the cache's own key bytes are wiped,
  // by ClearKeyCache and LoadKeyFiles.
  return KeyCache().Key;
}

TBytes TSSLContextFactory::SSLRootCertData() {
  std::lock_guard<std::mutex> g(KeyCache().Lock);
  return KeyCache().RootCert;
}

void TSSLContextFactory::ClearKeyCache() {
  TKeyCache& cache = KeyCache();
  std::lock_guard<std::mutex> g(cache.Lock);
  // vector::clear does not zero memory, so the key bytes are overwritten before they are released.
  OPENSSL_cleanse(cache.Key.data(), cache.Key.size());
  cache.Cert.clear();
  cache.Key.clear();
  cache.RootCert.clear();
  // With Loaded reset, the next CreateSSLContext or LoadKeyFiles reads the files again.
  cache.Loaded = false;
}

}  // namespace roamlens
