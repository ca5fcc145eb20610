/*
 * Checks the hashing, symmetric encryption, configuration-value packing, secret-file loading and
 * nonce helpers against fixed expected outputs. Hashes are compared as upper-case hex and ciphers
 * as Base64, so any change of algorithm, key derivation or text encoding shows as a mismatch. The
 * fixture resets the configuration key and store password before and after each test, because
 * packed configuration values and the store password both depend on that process-wide state.
 */
#include "UFuncoesCrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "UFuncoes.h"

namespace roamlens {
namespace {

// Every test starts from the built-in secrets, whatever the environment names.
class Crypt : public ::testing::Test {
protected:
  // An empty value selects the built-in secret, so clearing both makes the expected outputs below
  // independent of test order.
  void SetUp() override {
    TCryptSecrets::SetConfigurationKey("");
    TCryptSecrets::SetStorePassword("");
  }
  // Repeats the reset so a key set in a test, or loaded from a file, does not leak into the next
  // test.
  void TearDown() override { SetUp(); }
};

TEST_F(Crypt, DigestsMatchStandardVectors) {
  struct Case {
    std::string text;
    int kind;
    int encoding;
    std::string digest;
  };
  // Kind and encoding are plain ints so out-of-range values can be cast in. An unknown hash kind
  // (9) falls back to MD5, while an unknown encoding (5) and empty text both give an empty digest.
  // The same "abc" hashes differently under UTF-16 little and big endian, and the accented letter
  // differs between ANSI and ASCII conversion.
  const Case cases[] = {
      {"abc", htMD5, teUTF8, "900150983CD24FB0D6963F7D28E17F72"},
      {"abc", htSHA1, teUTF8, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abc", htSHA256, teUTF8, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abc", htSHA512, teUTF8,
       "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE"
       "80E2A9AC94FA54CA49F"},
      {"abc", 9, teUTF8, "900150983CD24FB0D6963F7D28E17F72"},  // unknown kinds are MD5
      {"abc", htMD5, teUTF16LE, "CE1473CF80C6B3FDA8E3DFC006ADC315"},
      {"abc", htMD5, teUTF16BE, "FC48464A2559EE604BE70382C39C6687"},
      {"\u00E9", htMD5, teANSI, "3406877694691DDD1DFB0ACA54681407"},
      {"\u00E9", htMD5, teASCII, "D1457B72C3FB323A2671125AEF3EAB5D"},
      {"abc", htMD5, 5, ""},
      {"", htSHA256, teUTF8, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCrypt::Hash(c.text, TCryptHashType(c.kind), TCryptTextEncoding(c.encoding)), c.digest)
        << c.text << " " << c.kind << " " << c.encoding;
  }
  // HashBytes returns raw digest bytes, not hex: 64 for SHA-512, 20 for SHA-1 and none for empty
  // input.
  EXPECT_TRUE(TCrypt::HashBytes(TBytes{}).empty());
  EXPECT_EQ(TCrypt::HashBytes(TBytes{'a', 'b', 'c'}, htSHA512).size(), 64u);
  EXPECT_EQ(TCrypt::HashBytes(TBytes{'a', 'b', 'c'}, htSHA1).size(), 20u);
}

// Fixed ciphertexts: a change of mode, rounds, key derivation or initialization vector shows here.
TEST_F(Crypt, EachCipherGivesItsKnownCiphertextAndRoundTrips) {
  struct Case {
    int cipher;
    int keyHash;
    std::string cipherText;
  };
  // An unknown cipher value (7) gives the same text as RC5. For one cipher, the key hash choice
  // (none, MD5 or SHA-512) changes the ciphertext.
  const Case cases[] = {
      {ctBlowfish, htSHA512, "PzJOyncoT0lrMaGKoIqWZAqx3w=="},
      {ctRC5, htSHA512, "IAd6W0hbDQ3EL2Gc1sHB9p29Dg=="},
      {ctRC6, htSHA512, "OQfzEo3E72LlX1twb7C7WFntLw=="},
      {ctRijndael, htSHA512, "3L+XbwPiQjY88zM3B8lDK02/2A=="},
      {7, htSHA512, "IAd6W0hbDQ3EL2Gc1sHB9p29Dg=="},  // unknown ciphers are RC5
      {ctRijndael, htNoKeyHash, "bTKPSP76I27ZtZ9+IE1zcW4BpQ=="},
      {ctBlowfish, htMD5, "ShpeRtm+TL/Dwva3otJ2XC/9dg=="},
  };
  const std::string plain = "The quick brown fox";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    const auto cipher = TCryptCipherType(c.cipher);
    const auto keyHash = TCryptHashType(c.keyHash);
    EXPECT_EQ(TCrypt::Encrypt(plain, "secret", cipher, keyHash), c.cipherText);
    EXPECT_EQ(TCrypt::Decrypt(c.cipherText, "secret", cipher, keyHash), plain);
    // The decoded ciphertext is as long as the plain text: 19 bytes in give 19 bytes out. So each
    // cipher here works as a stream, with no padding and no stored vector.
    EXPECT_EQ(Base64DecodeToBytes(c.cipherText).size(), plain.size());
    // Bytes covering 0 through 255 check that the TBytes overloads round-trip without any text
    // conversion.
    const TBytes bytes = {0, 1, 2, 250, 251, 252, 253, 254, 255, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 42, 43};
    EXPECT_EQ(TCrypt::Decrypt(TCrypt::Encrypt(bytes, "pw", cipher, keyHash), "pw", cipher, keyHash), bytes);
  }
  // Empty input gives empty output.
  EXPECT_EQ(TCrypt::Encrypt("", "secret", ctRC5, htSHA512), "");
  // A wrong password still decrypts without an error, only to different text, so Decrypt does not
  // report a bad password.
  EXPECT_NE(TCrypt::Decrypt("IAd6W0hbDQ3EL2Gc1sHB9p29Dg==", "other", ctRC5, htSHA512), plain);
}

// Rijndael against OpenSSL's own 8-bit feedback mode, with the key and vector derived by hand.
TEST_F(Crypt, RijndaelMatchesAnIndependentCfb8) {
  const std::string password = "p\u00E4ssword";
  // The key is derived in two steps: first the upper-case hex SHA-256 text of the password, then
  // the 16-byte MD5 of that text, which is the size AES-128 needs.
  const std::string keyText = TCrypt::Hash(password, htSHA256);
  const TBytes key = TCrypt::HashBytes(TBytes(keyText.begin(), keyText.end()), htMD5);
  unsigned char iv[16] = {0}, zero[16] = {0};
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr), 1);
  // The vector is the AES-ECB encryption of a zero block under the derived key.
  ASSERT_EQ(EVP_EncryptUpdate(ctx, iv, &n, zero, 16), 1);
  TBytes plain(1000);
  // 1000 bytes span many 16-byte blocks plus a partial one, and i*7+3 wraps modulo 256 through the
  // uint8_t cast.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
  TBytes expected(plain.size());
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_cfb8(), nullptr, key.data(), iv), 1);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &n, plain.data(), static_cast<int>(plain.size())), 1);
  EVP_CIPHER_CTX_free(ctx);
  // The TBytes overload returns raw bytes, so it compares directly with OpenSSL's output.
  EXPECT_EQ(TCrypt::Encrypt(plain, password, ctRijndael, htSHA256), expected);
}

TEST_F(Crypt, EncryptedConfigurationValues) {
  // The packed form is the count of characters after the dash, a dash, then "EV1:" and the
  // payload. "EV1:" alone is 4 characters, and 4 plus the 20 payload characters give 24.
  EXPECT_EQ(TSimpleConfigCrypt::EncryptValue(""), "4-EV1:");
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue("4-EV1:"), "");
  EXPECT_EQ(TSimpleConfigCrypt::EncryptValue("device password"), "24-EV1:aBiRsbVh2co9PRiTKFf0");
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue("24-EV1:aBiRsbVh2co9PRiTKFf0"), "device password");

  // Non-ASCII text and the separators '-' and ':' inside the value survive packing.
  const std::string packed = TSimpleConfigCrypt::EncryptValue("p\u00E4ss-w:rd");
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(packed));
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(packed), "p\u00E4ss-w:rd");
  // The element is found wherever it stands in the packed list.
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue("3-A:1" + packed), "p\u00E4ss-w:rd");

  // A lowercase tag, a non-numeric length, a missing colon, a missing length and another tag all
  // count as not encrypted. DecryptValue hands such text back unchanged.
  for (const char* text : {"plain", "", "4-ev1:", "x-EV1:abc", "12-EV1", "-EV1:", "3-abc"}) {
    EXPECT_FALSE(TSimpleConfigCrypt::IsValueEncryted(text)) << text;
    EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(text), text);
  }
  // A length running past the end takes what remains.
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue("99-EV1:aBiRsbVh2co9PRiTKFf0"), "device password");
}

TEST_F(Crypt, ConfigurationKeyIsASetting) {
  const std::string builtIn = TSimpleConfigCrypt::EncryptValue("value");
  // A 32-character key replaces the built-in one, so the packed text changes and values packed
  // under the built-in key no longer decode.
  TCryptSecrets::SetConfigurationKey("0123456789ABCDEF0123456789ABCDEF");
  const std::string own = TSimpleConfigCrypt::EncryptValue("value");
  EXPECT_NE(own, builtIn);
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(own), "value");
  EXPECT_NE(TSimpleConfigCrypt::DecryptValue(builtIn), "value");
  // The built-in store password does not depend on the configured key.
  const std::string storePassword = TCryptSecrets::StorePassword();
  TCryptSecrets::SetConfigurationKey("");
  EXPECT_EQ(TCryptSecrets::StorePassword(), storePassword);
  EXPECT_FALSE(storePassword.empty());

  // SetStorePassword takes either a packed value, which it decrypts, or plain text, which it keeps
  // as given.
  TCryptSecrets::SetStorePassword(TSimpleConfigCrypt::EncryptValue("mine"));
  EXPECT_EQ(TCryptSecrets::StorePassword(), "mine");
  TCryptSecrets::SetStorePassword("plain one");
  EXPECT_EQ(TCryptSecrets::StorePassword(), "plain one");
}

TEST_F(Crypt, SecretFilesMustBePrivateRegularFiles) {
  // The folder name carries the process id, so parallel test processes do not share files.
  const std::filesystem::path dir =
      std::filesystem::path(ROAMLENS_TEST_OUTPUT_DIR) / ("crypt-secrets-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const char* content, mode_t mode) {
    const std::filesystem::path p = dir / name;
    // The temporary stream is written and closed before chmod sets the exact mode, which the umask
    // does not narrow.
    std::ofstream(p) << content;
    chmod(p.c_str(), mode);
    return p.string();
  };
  // Only the first line is used, with surrounding spaces trimmed; a file holding only white space
  // counts as empty.
  const std::string good = write("good", "  key-from-file \nsecond line\n", 0600);
  const std::string open = write("open", "key", 0644);
  const std::string empty = write("empty", " \n", 0600);
  std::filesystem::create_symlink(good, dir / "link");

  std::string secret, error;
  EXPECT_TRUE(TCryptSecrets::ReadSecretFile(good, secret, error));
  EXPECT_EQ(secret, "key-from-file");
  // Each of these is refused: a file readable by others (0644), a blank file, a symbolic link even
  // to a good file, a missing path and a directory.
  for (const std::string& bad : {open, empty, (dir / "link").string(), (dir / "missing").string(), dir.string()}) {
    error.clear();
    EXPECT_FALSE(TCryptSecrets::ReadSecretFile(bad, secret, error)) << bad;
    EXPECT_FALSE(error.empty());
    // Each file written here contains "key", so this checks that no reason quotes the file's
    // content.
    EXPECT_EQ(error.find("key"), std::string::npos) << "the reason must not show the content";
  }

  // Each variable names a file. The good key file is applied even though the store password file
  // is refused, and the error names the variable whose file failed.
  setenv(TCryptSecrets::ConfigKeyFileVariable, good.c_str(), 1);
  setenv(TCryptSecrets::StorePasswordFileVariable, open.c_str(), 1);
  error.clear();
  EXPECT_FALSE(TCryptSecrets::LoadFromEnvironment(error));
  EXPECT_NE(error.find(TCryptSecrets::StorePasswordFileVariable), std::string::npos);
  EXPECT_EQ(TCryptSecrets::ConfigurationKey(), "key-from-file");
  // Both variables are unset so later tests do not load these files; TearDown resets the secrets
  // themselves.
  unsetenv(TCryptSecrets::ConfigKeyFileVariable);
  unsetenv(TCryptSecrets::StorePasswordFileVariable);
  std::filesystem::remove_all(dir);
}

TEST_F(Crypt, NoncesAreRandomUpperCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    // Each nonce is 32 upper-case hex characters, and 100 draws must give 100 distinct values.
    const std::string nonce = GenerateNonce();
    ASSERT_EQ(nonce.size(), 32u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace roamlens
