/*
 * Decrypts a certificate store into three PEM arrays and, for a TLS listener, either unpacks it
 * into files of the temporary folder or falls back to plain PEM files. The TSSLKeyManager
 * constructor drives the flow: it picks a folder, has a TSSLKeyStore unpack the store found there,
 * and copies the PEM texts into its own arrays. Its SSLKeyFile, SSLCertFile and SSLRootCertFile
 * then choose their paths from FStoreUnpacked. Key bytes are overwritten before their arrays are
 * released, and the temporary files are deleted when the store object is destroyed.
 */
#include "USSLKeyStore.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "UCommParams.h"
#include "UFileSystem.h"
#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "ULibraryLoader.h"

namespace roamlens {

const char* const SSSLCertificateFile = "SSLCertificate.qcf";
const char* const SSSLKeyFile = "SSLKey";
const char* const SSSLCertFile = "SSLCert";
const char* const SSSLRootCertFile = "SSLRootCert";

namespace {

const char* const SStoreVersion = "Version";

// OPENSSL_cleanse overwrites the bytes first, because clear alone would leave the old key bytes in
// memory.
void Wipe(TBytes& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

// The folder exists as a real folder (no link) of this user that nobody else can enter; a
// missing one is made so. Key material is written only into such a folder.
bool MakePrivateFolder(const std::string& folder) {
  // Trailing delimiters are removed so that lstat and open see the folder itself; a lone root
  // delimiter is kept because the loop stops at size 1.
  std::string path = folder;
  while (path.size() > 1 && path.back() == PathDelim) path.pop_back();
  if (path.empty()) return false;
  struct stat st {};
  // lstat does not follow a link, so a link in the folder's place is never taken for a missing
  // folder. Only ENOENT leads to creation: the parents first, then the folder with 0700. EEXIST is
  // accepted when the folder appears in between.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of(PathDelim);
    if (slash != std::string::npos && slash > 0 && !ForceDirectoriesEx(path.substr(0, slash))) return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // With O_NOFOLLOW and O_DIRECTORY, open fails on a link or on anything that is not a folder. The
  // owner and mode checks then run on this descriptor, so they judge the same object that fchmod
  // changes.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  // Example: mode 0755 & 077 = 055, which is not zero, so the folder is set to 0700. The result is
  // false only when fchmod fails.
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok;
}

}  // namespace

// ---- TSSLKeyStore ----

TSSLKeyStore::~TSSLKeyStore() {
  // The temporary files are removed first; the key copy held in memory is then overwritten.
  DeleteCertificateTempFile();
  Wipe(FSSLKey);
}

bool TSSLKeyStore::ReadCertificateFileData(const TBytes& data, TBytes& pemSSLKey, TBytes& pemSSLCert,
                                           TBytes& pemSSLRootCert) {
  TBytes plain;
  bool ok = false;
  try {
    // The store password is fetched on each call and overwritten once decryption is done.
    std::string password = TCryptSecrets::StorePassword();
    plain = TCrypt::Decrypt(data, password, ctRijndael, htSHA512);
    OPENSSL_cleanse(password.data(), password.size());
    TCommParams params;
    // A wrong password still decrypts, but to garbage. Deserialize and the version check are what
    // reject it.
    if (params.Deserialize(plain) && params.ReadIntegerParam(SStoreVersion) == StoreVersion) {
      TBytes key = params.ReadBytesParam(SSSLKeyFile);
      TBytes cert = params.ReadBytesParam(SSSLCertFile);
      TBytes root = params.ReadBytesParam(SSSLRootCertFile);
      // The outputs are assigned only after all three reads have returned, so an exception leaves
      // the caller's arrays as they were.
      pemSSLKey = std::move(key);
      pemSSLCert = std::move(cert);
      pemSSLRootCert = std::move(root);
      ok = true;
    }
  } catch (...) {
    // Any failure of a store's decoding is a store that cannot be read.
    ok = false;
  }
  // The decrypted block is wiped on success and on failure alike.
  Wipe(plain);
  return ok;
}

bool TSSLKeyStore::ReadCertificateFileData(const std::string& fileName, TBytes& pemSSLKey, TBytes& pemSSLCert,
                                           TBytes& pemSSLRootCert) {
  TBytes data;
  if (!ReadFileToBytes(fileName, data)) return false;
  return ReadCertificateFileData(data, pemSSLKey, pemSSLCert, pemSSLRootCert);
}

std::string TSSLKeyStore::TempSSLKeyFile() { return GetTempFolder() + SSSLKeyFile; }
std::string TSSLKeyStore::TempSSLCertFile() { return GetTempFolder() + SSSLCertFile; }
std::string TSSLKeyStore::TempSSLRootCertFile() { return GetTempFolder() + SSSLRootCertFile; }

bool TSSLKeyStore::MakeCertificateTempFiles(const TBytes& data) {
  TBytes key, cert, root;
  // A store that does not decode leaves the previous PEM fields and files untouched.
  if (!ReadCertificateFileData(data, key, cert, root)) return false;
  Wipe(FSSLKey);
  FSSLKey = std::move(key);
  FSSLCert = std::move(cert);
  FSSLRootCert = std::move(root);
  // Because && stops at the first failure, some of the three files may already exist when false is
  // returned; DeleteCertificateTempFile removes them.
  return MakePrivateFolder(GetTempFolder()) && WriteBytesToFile(TempSSLKeyFile(), FSSLKey) &&
         WriteBytesToFile(TempSSLCertFile(), FSSLCert) && WriteBytesToFile(TempSSLRootCertFile(), FSSLRootCert);
}

bool TSSLKeyStore::MakeCertificateTempFiles(const std::string& certificateFile) {
  TBytes data;
  if (!ReadFileToBytes(certificateFile, data)) return false;
  return MakeCertificateTempFiles(data);
}

void TSSLKeyStore::DeleteCertificateTempFile() {
  DeleteFileEx(TempSSLKeyFile());
  DeleteFileEx(TempSSLCertFile());
  DeleteFileEx(TempSSLRootCertFile());
}

// ---- TSSLKeyManager ----

TSSLKeyManager::TSSLKeyManager(std::string_view dir) : FDir(NormalizeDirectoryPath(dir)) {
  // The folder is kept when any one of the four files is present. Otherwise the program folder is
  // used, both for the store and for the plain PEM files.
  const bool anyHere = FileExistsEx(FDir + SSSLCertificateFile) || FileExistsEx(FDir + SSSLKeyFile) ||
                       FileExistsEx(FDir + SSSLCertFile) || FileExistsEx(FDir + SSSLRootCertFile);
  if (!anyHere) FDir = GetModuleDirectory();
  FStore = std::make_unique<TSSLKeyStore>();
  // FStoreUnpacked must be set before SSLKeyFile() and its siblings are called below. In the else
  // branch it is false, so they return the plain names inside FDir.
  FStoreUnpacked = FStore->MakeCertificateTempFiles(FDir + SSSLCertificateFile);
  if (FStoreUnpacked) {
    FSSLKeyPEM = FStore->SSLKey();
    FSSLCertPEM = FStore->SSLCert();
    FSSLRootCertPEM = FStore->SSLRootCert();
  } else {
    // When a read fails, the key array is wiped and the others are cleared, so each one reads as
    // empty.
    if (!ReadFileToBytes(SSLKeyFile(), FSSLKeyPEM)) Wipe(FSSLKeyPEM);
    if (!ReadFileToBytes(SSLCertFile(), FSSLCertPEM)) FSSLCertPEM.clear();
    if (!ReadFileToBytes(SSLRootCertFile(), FSSLRootCertPEM)) FSSLRootCertPEM.clear();
  }
}

TSSLKeyManager::~TSSLKeyManager() { Wipe(FSSLKeyPEM); }

std::string TSSLKeyManager::SSLKeyFile() const {
  return FStoreUnpacked ? TSSLKeyStore::TempSSLKeyFile() : FDir + SSSLKeyFile;
}

std::string TSSLKeyManager::SSLCertFile() const {
  return FStoreUnpacked ? TSSLKeyStore::TempSSLCertFile() : FDir + SSSLCertFile;
}

std::string TSSLKeyManager::SSLRootCertFile() const {
  return FStoreUnpacked ? TSSLKeyStore::TempSSLRootCertFile() : FDir + SSSLRootCertFile;
}

}  // namespace roamlens
