/*
 * Tests the encrypted certificate store, the manager that unpacks it, and the configuration reader
 * that rewrites values into packed form. Stores are built by serializing a parameter block with a
 * version and the key, certificate and root-certificate bytes, then encrypting it with Rijndael
 * under the store password. The fixture gives each process its own root holding certificate,
 * program and temporary folders. It points TEMP and the module path there and restores both
 * afterwards, so the manager's program-folder fallback and its unpacked files stay inside that
 * root.
 */
#include "USSLKeyStore.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "UCommParams.h"
#include "UFileSystem.h"
#include "UFuncoesCrypt.h"
#include "ULibraryLoader.h"
#include "UTConfig.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

// The three contents differ so each test can tell which file or PEM buffer received which item.
const TBytes Key = {'-', '-', 'K', 'E', 'Y', '\n'};
const TBytes Cert = {'-', '-', 'C', 'E', 'R', 'T', '\n'};
const TBytes Root = {'-', '-', 'R', 'O', 'O', 'T', '\n'};

// A store as the administration tools make it.
TBytes MakeStore(int32_t version, bool withRoot = true, std::string_view password = {}) {
  TCommParams params;
  params.CreateIntegerParam("Version", version);
  params.CreateBytesParam("SSLKey", Key);
  params.CreateBytesParam("SSLCert", Cert);
  if (withRoot) params.CreateBytesParam("SSLRootCert", Root);
  // An empty password means the current store password, which the fixture resets to the built-in
  // one.
  const std::string storePassword = password.empty() ? TCryptSecrets::StorePassword() : std::string(password);
  return TCrypt::Encrypt(params.Serialize(), storePassword, ctRijndael, htSHA512);
}

TBytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A missing file gives an empty result, because the stream simply reads nothing.
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const TBytes& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  // lstat reports the link itself when the path is a symbolic link, and the mask keeps the
  // permission, set-id and sticky bits. For a missing path st stays zeroed, so the result is 0.
  lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A private TEMP, a certificate folder and a program folder for every test.
class KeyStore : public ::testing::Test {
protected:
  void SetUp() override {
    TCryptSecrets::SetConfigurationKey("");
    TCryptSecrets::SetStorePassword("");
    // One folder per process: ctest runs the tests of this suite side by side.
    FRoot = fs::path(ROAMLENS_TEST_OUTPUT_DIR) / ("keystore-" + std::to_string(getpid()));
    fs::remove_all(FRoot);
    fs::create_directories(FRoot / "certs");
    fs::create_directories(FRoot / "program");
    fs::create_directories(FRoot / "tmp");
    // The fixture saves TEMP along with whether it existed at all, so TearDown can unset it rather
    // than leave an empty value.
    const char* temp = std::getenv("TEMP");
    FSavedTemp = temp ? temp : "";
    FHadTemp = temp != nullptr;
    setenv("TEMP", (FRoot / "tmp").c_str(), 1);
    // The manager's program-folder fallback resolves to the folder holding this path.
    SetModuleFilePath((FRoot / "program" / "roamlens").string());
  }
  void TearDown() override {
    if (FHadTemp) {
      setenv("TEMP", FSavedTemp.c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    SetModuleFilePath("");
    fs::remove_all(FRoot);
  }
  // The manager unpacks into a Telvaris folder under TEMP.
  fs::path TempFolder() const { return FRoot / "tmp" / "Telvaris"; }

  fs::path FRoot;
  std::string FSavedTemp;
  bool FHadTemp = false;
};

TEST_F(KeyStore, ReadsAStoreAndRefusesDamagedOnes) {
  TBytes key, cert, root;
  ASSERT_TRUE(TSSLKeyStore::ReadCertificateFileData(MakeStore(1), key, cert, root));
  EXPECT_EQ(key, Key);
  EXPECT_EQ(cert, Cert);
  EXPECT_EQ(root, Root);

  struct Case {
    const char* name;
    TBytes data;
  };
  // Each refused store lacks something the reader insists on: version 1, a root certificate, the
  // right password, any data, or encryption.
  const Case refused[] = {
      {"version_2", MakeStore(2)},
      {"no_root", MakeStore(1, false)},
      {"other_password", MakeStore(1, true, "another password")},
      {"empty", {}},
      {"plain_block", [] {
         TCommParams p;
         p.CreateIntegerParam("Version", 1);
         return p.Serialize();
       }()},
  };
  for (const Case& c : refused) {
    // The outputs start non-empty so the test can see that a refused store leaves them untouched.
    TBytes k = {1}, ce = {2}, r = {3};
    EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData(c.data, k, ce, r)) << c.name;
    EXPECT_EQ(k, TBytes{1}) << c.name;
  }
  // The overload that takes a path fails on a file that does not exist.
  EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData((FRoot / "missing.qcf").string(), key, cert, root));
}

TEST_F(KeyStore, ManagerUnpacksTheStoreIntoPrivateFilesAndRemovesThem) {
  WriteAll(FRoot / "certs" / "SSLCertificate.qcf", MakeStore(1));
  const std::string keyFile = (TempFolder() / "SSLKey").string();
  {
    // The constructor trims the spaces around the folder and adds a trailing slash to form Dir().
    TSSLKeyManager manager("  " + (FRoot / "certs").string() + "  ");
    EXPECT_EQ(manager.Dir(), (FRoot / "certs").string() + "/");
    ASSERT_TRUE(manager.StoreUnpacked());
    EXPECT_EQ(manager.SSLKeyFile(), keyFile);
    EXPECT_EQ(manager.SSLCertFile(), (TempFolder() / "SSLCert").string());
    EXPECT_EQ(manager.SSLRootCertFile(), (TempFolder() / "SSLRootCert").string());
    EXPECT_EQ(ReadAll(manager.SSLKeyFile()), Key);
    EXPECT_EQ(ReadAll(manager.SSLRootCertFile()), Root);
    // The folder is private to its owner, and only the owner can read or write the key file.
    EXPECT_EQ(ModeOf(TempFolder()), 0700u);
    EXPECT_EQ(ModeOf(manager.SSLKeyFile()), 0600u);
    EXPECT_EQ(manager.SSLKeyPEM(), Key);
    EXPECT_EQ(manager.SSLCertPEM(), Cert);
    EXPECT_EQ(manager.SSLRootCertPEM(), Root);
  }
  // Leaving the scope destroyed the manager, which deleted the unpacked files.
  EXPECT_FALSE(fs::exists(keyFile));
  EXPECT_FALSE(fs::exists(TempFolder() / "SSLRootCert"));
}

TEST_F(KeyStore, RejectedStoreFallsBackToPlainPemFiles) {
  WriteAll(FRoot / "certs" / "SSLCertificate.qcf", MakeStore(2));
  WriteAll(FRoot / "certs" / "SSLCert", Cert);
  TSSLKeyManager manager((FRoot / "certs").string());
  // The version 2 store is refused, so the manager points at plain PEM files in the certificate
  // folder. The missing SSLKey file just reads as empty.
  EXPECT_FALSE(manager.StoreUnpacked());
  EXPECT_EQ(manager.SSLKeyFile(), (FRoot / "certs" / "SSLKey").string());
  EXPECT_EQ(manager.SSLCertFile(), (FRoot / "certs" / "SSLCert").string());
  EXPECT_EQ(manager.SSLRootCertFile(), (FRoot / "certs" / "SSLRootCert").string());
  EXPECT_TRUE(manager.SSLKeyPEM().empty());
  EXPECT_EQ(manager.SSLCertPEM(), Cert);
  // Nothing is unpacked into the temporary folder for a refused store.
  EXPECT_FALSE(fs::exists(TempFolder() / "SSLKey"));
}

TEST_F(KeyStore, EmptyFolderMeansTheProgramFolder) {
  WriteAll(FRoot / "program" / "SSLCertificate.qcf", MakeStore(1));
  // The certificate folder holds no store, so the manager uses the program folder instead.
  TSSLKeyManager manager((FRoot / "certs").string());
  EXPECT_EQ(manager.Dir(), (FRoot / "program").string() + "/");
  EXPECT_TRUE(manager.StoreUnpacked());
}

TEST_F(KeyStore, KeyMaterialNeverFollowsALinkOrLandsInASharedFolder) {
  WriteAll(FRoot / "certs" / "SSLCertificate.qcf", MakeStore(1));
  // A link planted in place of a temporary file is replaced, not written through.
  fs::create_directories(TempFolder());
  // The folder starts looser than 0700 so the test can see the manager tighten it.
  fs::permissions(TempFolder(), fs::perms(0755));
  const fs::path victim = FRoot / "victim";
  WriteAll(victim, {'v'});
  fs::create_symlink(victim, TempFolder() / "SSLKey");
  {
    TSSLKeyManager manager((FRoot / "certs").string());
    EXPECT_TRUE(manager.StoreUnpacked());
    EXPECT_EQ(ModeOf(TempFolder()), 0700u);
    EXPECT_FALSE(fs::is_symlink(TempFolder() / "SSLKey"));
  }
  // The link target keeps its single byte, because the manager replaced the link rather than the
  // file behind it.
  EXPECT_EQ(ReadAll(victim), TBytes{'v'});

  // A temporary folder that is a link is not used at all.
  fs::remove_all(TempFolder());
  fs::create_directories(FRoot / "elsewhere");
  // A directory exists at the path, yet the manager must detect that it is a link and fail instead
  // of writing into the target.
  fs::create_directory_symlink(FRoot / "elsewhere", TempFolder());
  TSSLKeyManager manager((FRoot / "certs").string());
  EXPECT_FALSE(manager.StoreUnpacked());
  EXPECT_TRUE(fs::is_empty(FRoot / "elsewhere"));
}

TEST_F(KeyStore, ConfigValuesAreUpgradedToEncryptedForm) {
  const std::string ini = (FRoot / "settings.ini").string();
  TConfig config(TConfigType::ctIniFile);
  ASSERT_TRUE(config.Open(ini, true));
  ASSERT_TRUE(config.OpenSection("Server", true));
  config.WriteString("Plain", "admin");
  config.WriteString("Sealed", TSimpleConfigCrypt::EncryptValue("s3cret"));

  // Each read rewrites the stored entry in packed form, including the default when the entry is
  // missing.
  EXPECT_EQ(TSimpleConfigCrypt::ReadDecryptConfigValue(config, "Missing", "default"), "default");
  EXPECT_EQ(TSimpleConfigCrypt::ReadDecryptConfigValue(config, "Plain", ""), "admin");
  EXPECT_EQ(TSimpleConfigCrypt::ReadDecryptConfigValue(config, "Sealed", ""), "s3cret");
  for (const char* name : {"Missing", "Plain", "Sealed"}) {
    const std::string stored = config.ReadString(name, "");
    EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(stored)) << name;
  }
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(config.ReadString("Missing", "")), "default");
  // Reading an upgraded entry again still gives the plain text.
  EXPECT_EQ(TSimpleConfigCrypt::ReadDecryptConfigValue(config, "Plain", ""), "admin");
}

}  // namespace
}  // namespace roamlens
