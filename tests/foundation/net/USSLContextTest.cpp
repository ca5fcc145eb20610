/*
 * Tests the factory that builds TLS contexts from the keys folder. It covers the protocol-version
 * names and their mapping, the built-in settings when no key files exist, loading the PEM files
 * once into a process-wide cache, the encrypted certificate store taking precedence over the plain
 * files, concurrent creation, and damaged PEM input. Each fixture test points TSSLSettings at its
 * own keys folder before its first CreateSSLContext call, because the cache is filled from
 * whatever folder is set at that moment. SetUp and TearDown empty the cache and reset the folder
 * so that no test sees another test's keys.
 */
#include "USSLContext.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <thread>
#include <vector>

#include "NetTestHelpers.h"
#include "UCommParams.h"
#include "UFuncoesCrypt.h"

namespace roamlens {
namespace {

using nettest::MakeCertificate;
using nettest::MakeKeysFolder;
using nettest::WriteFile;

class SSLContextTest : public ::testing::Test {
protected:
  // Emptying the cache first makes the next CreateSSLContext read the folder this test sets, not
  // one left by an earlier test.
  void SetUp() override { TSSLContextFactory::ClearKeyCache(); }
  void TearDown() override {
    // An empty root sends later lookups back to the default folder, as SSLSettingsTest checks.
    TSSLSettings::SetKeysRoot("");
    TSSLContextFactory::ClearKeyCache();
  }
};

// Walks each enum member in declaration order: its ordinal must equal its index, and its name,
// parse and protocol mapping must agree. sslVerMax maps to 0, which OpenSSL reads as no bound.
TEST(SSLVersionMethodTest, NamesAndProtocolVersionsFollowTheMemberOrder) {
  struct Case {
    TSSLVersionMethod value;
    const char* name;
    int version;
  };
  const Case cases[] = {{TSSLVersionMethod::sslVerMax, "sslVerMax", 0},
                        {TSSLVersionMethod::sslVerSSL3, "sslVerSSL3", SSL3_VERSION},
                        {TSSLVersionMethod::sslVerTLS1, "sslVerTLS1", TLS1_VERSION},
                        {TSSLVersionMethod::sslVerTLS1_1, "sslVerTLS1_1", TLS1_1_VERSION},
                        {TSSLVersionMethod::sslVerTLS1_2, "sslVerTLS1_2", TLS1_2_VERSION},
                        {TSSLVersionMethod::sslVerTLS1_3, "sslVerTLS1_3", TLS1_3_VERSION}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(static_cast<size_t>(cases[i].value), i);
    EXPECT_STREQ(SSLVersionMethodName(cases[i].value), cases[i].name);
    // For every member but the first, this seed differs from the expected value, so a parse that
    // reported success without writing the output would be caught.
    TSSLVersionMethod parsed = TSSLVersionMethod::sslVerMax;
    EXPECT_TRUE(SSLVersionMethodFromName(cases[i].name, parsed));
    EXPECT_EQ(parsed, cases[i].value);
    EXPECT_EQ(MapSSLVersion(cases[i].value), cases[i].version);
  }
  // Parsing is case-sensitive: the upper-cased name is refused and the output keeps the value it
  // had.
  TSSLVersionMethod parsed = TSSLVersionMethod::sslVerTLS1;
  EXPECT_FALSE(SSLVersionMethodFromName("SSLVERTLS1_2", parsed));
  EXPECT_EQ(parsed, TSSLVersionMethod::sslVerTLS1);
}

TEST_F(SSLContextTest, WithoutKeyFilesTheContextHasTheBuiltInSettingsAndNoCertificate) {
  TSSLSettings::SetKeysRoot(MakeKeysFolder("empty"));
  auto context = TSSLContextFactory::CreateSSLContext();
  ASSERT_NE(context, nullptr);
  // KeysLoaded is true even though the folder holds no files.
  EXPECT_TRUE(TSSLContextFactory::KeysLoaded());
  EXPECT_EQ(context->CipherList(), "ALL:!aNULL:!ADH:!eNULL:!LOW:!EXP:RC4+RSA:+HIGH:+MEDIUM");
  // The built-in limits are a minimum of TLS 1.2 and a maximum of 0, which means no upper bound.
  EXPECT_EQ(SSL_CTX_get_min_proto_version(context->Handle()), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(context->Handle()), 0);
  EXPECT_FALSE(context->HasCertificate());
  EXPECT_FALSE(context->HasPrivateKey());
  EXPECT_EQ(context->CACount(), 0u);
  EXPECT_TRUE(TSSLContextFactory::SSLCertData().empty());
}

TEST_F(SSLContextTest, PemFilesAreLoadedOnceAndLaterChangesHaveNoEffect) {
  const std::string dir = MakeKeysFolder("pem");
  const auto server = MakeCertificate();
  const auto root = MakeCertificate("roamlens root");
  WriteFile(dir + "SSLCert", server.CertPem);
  WriteFile(dir + "SSLKey", server.KeyPem);
  WriteFile(dir + "SSLRootCert", root.CertPem);
  TSSLSettings::SetKeysRoot(dir);

  // The first call reads SSLCert, SSLKey and SSLRootCert, and the root certificate becomes the
  // single CA.
  auto first = TSSLContextFactory::CreateSSLContext();
  EXPECT_TRUE(first->HasCertificate());
  EXPECT_TRUE(first->HasPrivateKey());
  EXPECT_EQ(first->CACount(), 1u);
  EXPECT_EQ(SSL_CTX_check_private_key(first->Handle()), 1);
  const TBytes cert = TSSLContextFactory::SSLCertData();
  EXPECT_EQ(std::string(cert.begin(), cert.end()), server.CertPem);

  // Removing the key and replacing the certificate after the cache is filled must change nothing.
  // The second context still gets the key, and SSLCertData still returns the first certificate,
  // because the files are not read again.
  std::filesystem::remove(dir + "SSLKey");
  WriteFile(dir + "SSLCert", MakeCertificate("other").CertPem);
  auto second = TSSLContextFactory::CreateSSLContext();
  EXPECT_TRUE(second->HasPrivateKey());
  const TBytes again = TSSLContextFactory::SSLCertData();
  EXPECT_EQ(std::string(again.begin(), again.end()), server.CertPem);
}

TEST_F(SSLContextTest, TheCertificateStoreWinsOverThePlainFiles) {
  const std::string dir = MakeKeysFolder("store");
  const auto plain = MakeCertificate("plain");
  const auto stored = MakeCertificate("stored");
  WriteFile(dir + "SSLCert", plain.CertPem);
  WriteFile(dir + "SSLKey", plain.KeyPem);
  TCommParams params;
  // The store is a serialized TCommParams holding Version plus the three PEM items as byte params,
  // encrypted with the store password using the ctRijndael and htSHA512 choices.
  params.CreateIntegerParam("Version", 1);
  params.CreateBytesParam("SSLKey", TBytes(stored.KeyPem.begin(), stored.KeyPem.end()));
  params.CreateBytesParam("SSLCert", TBytes(stored.CertPem.begin(), stored.CertPem.end()));
  // The root item reuses the plain certificate only to give the store one CA.
  params.CreateBytesParam("SSLRootCert", TBytes(plain.CertPem.begin(), plain.CertPem.end()));
  const TBytes store = TCrypt::Encrypt(params.Serialize(), TCryptSecrets::StorePassword(), ctRijndael, htSHA512);
  WriteFile(dir + "SSLCertificate.qcf", std::string(store.begin(), store.end()));
  TSSLSettings::SetKeysRoot(dir);

  // The certificate and the matching key both come from the store, even though plain SSLCert and
  // SSLKey files sit in the same folder.
  auto context = TSSLContextFactory::CreateSSLContext();
  const TBytes cert = TSSLContextFactory::SSLCertData();
  EXPECT_EQ(std::string(cert.begin(), cert.end()), stored.CertPem);
  EXPECT_EQ(context->CACount(), 1u);
  EXPECT_EQ(SSL_CTX_check_private_key(context->Handle()), 1);

  // A store that does not decode leaves the plain files in force.
  TSSLContextFactory::ClearKeyCache();
  // Written after the cache was cleared, so the next call really reads this undecodable store and
  // then falls back to SSLCert and SSLKey.
  WriteFile(dir + "SSLCertificate.qcf", "not a store");
  TSSLContextFactory::CreateSSLContext();
  const TBytes fallback = TSSLContextFactory::SSLCertData();
  EXPECT_EQ(std::string(fallback.begin(), fallback.end()), plain.CertPem);
}

// Four threads create contexts at once on an empty cache. Each must get both certificate and key,
// so no thread may see a cache that another thread is still filling.
TEST_F(SSLContextTest, ContextsMadeOnSeveralThreadsAtOnceAllSeeTheWholeCache) {
  const std::string dir = MakeKeysFolder("threads");
  const auto server = MakeCertificate();
  WriteFile(dir + "SSLCert", server.CertPem);
  WriteFile(dir + "SSLKey", server.KeyPem);
  TSSLSettings::SetKeysRoot(dir);
  std::vector<std::thread> threads;
  std::atomic<int> complete{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      auto context = TSSLContextFactory::CreateSSLContext();
      if (context->HasCertificate() && context->HasPrivateKey()) ++complete;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(complete.load(), 4);
}

TEST_F(SSLContextTest, DamagedPemLeavesTheContextWithoutThatItem) {
  const std::string dir = MakeKeysFolder("damaged");
  // PEM markers around text that is not base64: only this item is dropped, and the valid key
  // beside it still loads.
  WriteFile(dir + "SSLCert", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  WriteFile(dir + "SSLKey", MakeCertificate().KeyPem);
  TSSLSettings::SetKeysRoot(dir);
  auto context = TSSLContextFactory::CreateSSLContext();
  EXPECT_FALSE(context->HasCertificate());
  EXPECT_TRUE(context->HasPrivateKey());
}

// With an empty root, the default is the program's folder with a trailing slash, so appending a
// name and taking its parent must give ROAMLENS_BIN_DIR.
TEST(SSLSettingsTest, KeysRootDefaultsToTheProgramFolder) {
  TSSLSettings::SetKeysRoot("");
  const std::string root = TSSLSettings::GetKeysRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.back(), '/');
  EXPECT_EQ(std::filesystem::path(root + "x").parent_path(), std::filesystem::path(ROAMLENS_BIN_DIR));
  // A root that has been set is returned exactly as given.
  TSSLSettings::SetKeysRoot("/some/where/");
  EXPECT_EQ(TSSLSettings::GetKeysRoot(), "/some/where/");
  TSSLSettings::SetKeysRoot("");
}

}  // namespace
}  // namespace roamlens
