/*
 * Hashes, encrypts and decrypts text and bytes, and holds the configuration key and the
 * certificate-store password. Digests come from OpenSSL's EVP interface. Ciphers are Crypto++
 * block ciphers run in 8-bit CFB under a 128-bit key derived from the password with MD5, and
 * encrypted text is Base64. Both secrets sit in one mutex-guarded record; the first read loads
 * them from files named by environment variables unless a setter ran first, and an empty secret
 * falls back to a built-in one. TSimpleConfigCrypt wraps a value as a one-element packed list.
 */
#include "UFuncoesCrypt.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <cryptopp/rc6.h>
#include <cryptopp/rijndael.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "UFuncoes.h"
#include "UPackedStrings.h"
#include "UTBuffer.h"
#include "UTConfig.h"
#include "UText.h"
#include "UTicks.h"
#include "UTUID.h"

namespace roamlens {

const char* const CryptCipherTypeNames[4] = {"ctBlowfish", "ctRC5", "ctRC6", "ctRijndael"};
const char* const CryptHashTypeNames[4] = {"htMD5", "htSHA1", "htSHA256", "htSHA512"};
const char* const CryptTextEncodingNames[5] = {"teUTF8", "teUTF16LE", "teUTF16BE", "teANSI", "teASCII"};

namespace {

const char* const SRandomFailed = "The random generator failed";

constexpr size_t KeySize = 16;
constexpr int Rc5Rounds = 12;

// Any other kind, htMD5 and htNoKeyHash included, gives MD5.
const EVP_MD* DigestAlgorithm(TCryptHashType kind) {
  switch (kind) {
    case htSHA1: return EVP_sha1();
    case htSHA256: return EVP_sha256();
    case htSHA512: return EVP_sha512();
    default: return EVP_md5();
  }
}

// The digest of any number of bytes, zero included.
TBytes Digest(const uint8_t* data, size_t len, TCryptHashType kind) {
  const EVP_MD* md = DigestAlgorithm(kind);
  TBytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int outLen = 0;
  // EVP_Digest is given a valid pointer even for zero bytes, since the data of an empty TBytes may
  // be null.
  static const uint8_t none = 0;
  // A failed digest gives an empty result, which Hash then turns into empty text.
  if (EVP_Digest(len ? data : &none, len, out.data(), &outLen, md, nullptr) != 1) return {};
  out.resize(outLen);
  return out;
}

std::string HexUpper(const TBytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    // Example: byte 0x3A gives "3A", so a 16-byte MD5 digest gives 32 characters.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool TextToBytes(std::string_view text, TCryptTextEncoding encoding, TBytes& out) {
  switch (encoding) {
    case teUTF8: out.assign(text.begin(), text.end()); return true;
    case teUTF16LE:
    case teUTF16BE: {
      // Both byte orders share one UTF-16 conversion and differ only in which half of a unit comes
      // first: 'A' (0x0041) gives 41 00 in LE and 00 41 in BE.
      const std::u16string units = Utf8ToUtf16(text);
      out.clear();
      out.reserve(units.size() * 2);
      for (const char16_t u : units) {
        const uint8_t lo = static_cast<uint8_t>(u), hi = static_cast<uint8_t>(u >> 8);
        out.push_back(encoding == teUTF16LE ? lo : hi);
        out.push_back(encoding == teUTF16LE ? hi : lo);
      }
      return true;
    }
    case teANSI: {
      const AnsiString ansi = Utf8ToAnsi(text);
      out.assign(ansi.bytes.begin(), ansi.bytes.end());
      return true;
    }
    case teASCII: {
      out.clear();
      size_t pos = 0;
      while (pos < text.size()) {
        const char32_t cp = NextCodePoint(text, pos);
        // A character outside ASCII becomes '?' (a pair of UTF-16 units two of them).
        if (cp >= 0x10000) out.push_back('?');
        out.push_back(cp < 0x80 ? static_cast<uint8_t>(cp) : '?');
      }
      return true;
    }
  }
  // Reached only for an encoding outside the enum; Hash then gives empty text.
  return false;
}

// The 128-bit key: MD5 of the key text, which is the password or its hexadecimal digest.
std::array<uint8_t, KeySize> DeriveKey(std::string_view password, TCryptHashType keyHash) {
  // With a key hash, the key text is the upper-case hex digest of the password's UTF-8 bytes, so
  // one password under htSHA512 and under htMD5 gives two different keys. An empty password hashes
  // to empty text, so both branches then take the MD5 of nothing.
  const std::string keyText = keyHash == htNoKeyHash ? std::string(password) : TCrypt::Hash(password, keyHash, teUTF8);
  const TBytes digest = Digest(reinterpret_cast<const uint8_t*>(keyText.data()), keyText.size(), htMD5);
  std::array<uint8_t, KeySize> key{};
  // An MD5 digest is 16 bytes, exactly KeySize.
  std::copy(digest.begin(), digest.end(), key.begin());
  return key;
}

// 8-bit cipher feedback over `cipher` (a forward block transformation keyed already), with the
// encryption of one all-zero block as initialization vector.
void RunCfb8(CryptoPP::BlockCipher& cipher, uint8_t* data, size_t len, bool encrypt) {
  // Both directions derive the same IV from the key alone, so no IV is stored with the data.
  CryptoPP::SecByteBlock zero(cipher.BlockSize()), iv(cipher.BlockSize());
  std::fill(zero.begin(), zero.end(), 0);
  cipher.ProcessBlock(zero, iv);
  if (encrypt) {
    // A feedback size of 1 makes CFB work byte by byte, so the output is as long as the input (5
    // bytes in, 5 out) and needs no padding.
    CryptoPP::CFB_Mode_ExternalCipher::Encryption mode(cipher, iv, 1);
    mode.ProcessData(data, data, len);
  } else {
    CryptoPP::CFB_Mode_ExternalCipher::Decryption mode(cipher, iv, 1);
    mode.ProcessData(data, data, len);
  }
}

TBytes Transform(const TBytes& input, std::string_view password, TCryptCipherType cipherKind, TCryptHashType keyHash,
                 bool encrypt) {
  TBytes data = input;
  // Empty input returns empty without deriving a key.
  if (data.empty()) return data;
  std::array<uint8_t, KeySize> key = DeriveKey(password, keyHash);
  // The key schedules are wiped by Crypto++ when the cipher objects go.
  switch (cipherKind) {
    case ctBlowfish: {
      // CFB uses only the forward transformation, so every cipher is built as Encryption even when
      // decrypting.
      CryptoPP::Blowfish::Encryption cipher(key.data(), key.size());
      RunCfb8(cipher, data.data(), data.size(), encrypt);
      break;
    }
    case ctRC6: {
      CryptoPP::RC6::Encryption cipher(key.data(), key.size());
      RunCfb8(cipher, data.data(), data.size(), encrypt);
      break;
    }
    case ctRijndael: {
      CryptoPP::Rijndael::Encryption cipher(key.data(), key.size());
      RunCfb8(cipher, data.data(), data.size(), encrypt);
      break;
    }
    default: {
      // RC5 also serves any cipher value not named above; it takes a round count, here 12.
      CryptoPP::RC5::Encryption cipher(key.data(), key.size(), Rc5Rounds);
      RunCfb8(cipher, data.data(), data.size(), encrypt);
      break;
    }
  }
  // The key array is overwritten before return.
  std::fill(key.begin(), key.end(), 0xFF);
  return data;
}

std::string WellFormedText(const TBytes& bytes) {
  return Utf16ToUtf8(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

void WipeString(std::string& s) {
  // clear keeps the buffer, so the characters are overwritten first with a call the compiler does
  // not drop.
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// ---- the secrets and their built-in defaults ----

// The configuration key is derived at run time from characters picked out of a table, so that
// it never stands in the program as one text.
std::string BuiltInConfigurationKey() {
  // The table holds 62 characters, A-Z, a-z and 0-9, at indexes 0 to 61, so each pick must stay
  // below 62.
  std::string table;
  for (char c = 'A'; c <= 'Z'; ++c) table += c;
  for (char c = 'a'; c <= 'z'; ++c) table += c;
  for (char c = '0'; c <= '9'; ++c) table += c;
  static const int picks[] = {17, 4, 55, 33, 8, 60, 12, 41, 27, 2};
  std::string picked;
  for (const int i : picks) picked += table[i];
  const TSafeString safe = TSafeString::FromText(picked);
  // The picked text is wiped as soon as TSafeString holds it; the copy taken back out below is
  // wiped after hashing.
  WipeString(picked);

  std::string plain = safe.Text();
  // Three chained MD5 rounds: first = MD5(plain), second = MD5(first + plain), key = MD5(second +
  // first), each as upper-case hex, so the key is 32 characters.
  std::string first = TCrypt::Hash(plain, htMD5);
  std::string second = TCrypt::Hash(first + plain, htMD5);
  std::string key = TCrypt::Hash(second + first, htMD5);
  WipeString(plain);
  WipeString(first);
  WipeString(second);
  return key;
}

// The built-in certificate-store password, as an encrypted configuration value under the
// built-in configuration key.
constexpr std::string_view BuiltInStorePassword = "32-EV1:XtYnYXX4UUoMK+WwpEihI8Xt6WM=";

struct TSecretSettings {
  std::mutex Lock;
  std::once_flag EnvironmentOnce;
  // LoadFromEnvironment and both setters set it, so a setter called before the first read stops
  // the environment from being read.
  bool Loaded = false;           // set explicitly or read from the environment
  TSafeString ConfigurationKey;  // empty: the built-in key
  TSafeString StorePassword;     // empty: the built-in password
};

TSecretSettings& Secrets() {
  static TSecretSettings settings;
  return settings;
}

// The first use reads the environment, unless the settings were given already; threads that
// arrive meanwhile wait for it rather than use a default.
void EnsureLoaded() {
  // call_once runs the environment read at most once per process unless it throws; the error text
  // is dropped, and a secret that did not load stays on its built-in default.
  std::call_once(Secrets().EnvironmentOnce, [] {
    bool loaded;
    {
      std::lock_guard<std::mutex> lock(Secrets().Lock);
      loaded = Secrets().Loaded;
    }
    if (!loaded) {
      std::string error;
      // LoadFromEnvironment takes Lock itself, so the flag was copied out in a block that releases
      // the non-recursive mutex first.
      TCryptSecrets::LoadFromEnvironment(error);
    }
  });
}

// The element name is tested exactly, its value then taken as the packed list's named value.
std::string DecryptValueWith(std::string_view value, std::string_view key) {
  if (!TSimpleConfigCrypt::IsValueEncryted(value)) return std::string(value);
  // Encrypted values use RC5 with a SHA-512 key hash, the same as EncryptValue.
  return TCrypt::Decrypt(GetPackedNamedValue(value, TSimpleConfigCrypt::ValueName), key, ctRC5, htSHA512);
}

}  // namespace

// ---- TCrypt ----

std::string TCrypt::Hash(std::string_view text, TCryptHashType hashKind, TCryptTextEncoding encoding) {
  TBytes bytes;
  // Empty text, or text that gives no bytes, hashes to empty text rather than to the digest of
  // nothing.
  if (!TextToBytes(text, encoding, bytes) || bytes.empty()) return {};
  return HexUpper(Digest(bytes.data(), bytes.size(), hashKind));
}

TBytes TCrypt::HashBytes(const uint8_t* data, size_t len, TCryptHashType hashKind) {
  // The same rule holds for bytes: null data or zero length gives an empty result.
  if (!data || len == 0) return {};
  return Digest(data, len, hashKind);
}

TBytes TCrypt::HashBytes(const TBytes& data, TCryptHashType hashKind) {
  return HashBytes(data.data(), data.size(), hashKind);
}

std::string TCrypt::Encrypt(std::string_view text, std::string_view password, TCryptCipherType cipher,
                            TCryptHashType keyHash) {
  // The text is encrypted as its UTF-8 bytes, and the ciphertext, as long as the text, is
  // Base64-encoded.
  return Base64EncodeBytes(Encrypt(TBytes(text.begin(), text.end()), password, cipher, keyHash));
}

std::string TCrypt::Decrypt(std::string_view text, std::string_view password, TCryptCipherType cipher,
                            TCryptHashType keyHash) {
  return WellFormedText(Decrypt(Base64DecodeToBytes(text), password, cipher, keyHash));
}

TBytes TCrypt::Encrypt(const TBytes& data, std::string_view password, TCryptCipherType cipher,
                       TCryptHashType keyHash) {
  return Transform(data, password, cipher, keyHash, true);
}

TBytes TCrypt::Decrypt(const TBytes& data, std::string_view password, TCryptCipherType cipher,
                       TCryptHashType keyHash) {
  return Transform(data, password, cipher, keyHash, false);
}

// ---- TCryptSecrets ----

bool TCryptSecrets::ReadSecretFile(const std::string& path, std::string& secret, std::string& error) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path; O_NONBLOCK keeps the open
  // from waiting on a FIFO, which the regular-file test then refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path;
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  // fstat on the open descriptor checks the same file that is then read, whatever the path names
  // by then.
  if (!ok || !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
  } else if (st.st_uid != geteuid()) {
    error = path + " is not owned by this user";
    ok = false;
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = path + " is accessible to group or others";
    ok = false;
  }
  std::string content;
  if (ok) {
    constexpr size_t MaxSecretFile = 4096;
    char buf[MaxSecretFile];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && content.size() < MaxSecretFile) content.append(buf, size_t(n));
    OPENSSL_cleanse(buf, sizeof buf);
    // Only a read error makes n negative; the end of the file gives 0, and a stop at the size
    // limit leaves n positive.
    if (n < 0) {
      error = "cannot read " + path;
      ok = false;
    }
  }
  close(fd);
  if (ok) {
    // Only the first line, trimmed, is the secret: "abc \r\nxyz" gives "abc", and a file that
    // starts with a line break holds no secret.
    const size_t eol = content.find_first_of("\r\n");
    const std::string_view line = Trim(std::string_view(content).substr(0, eol));
    if (line.empty()) {
      error = path + " holds no secret";
      ok = false;
    } else {
      secret.assign(line);
    }
  }
  WipeString(content);
  return ok;
}

bool TCryptSecrets::LoadFromEnvironment(std::string& error) {
  {
    std::lock_guard<std::mutex> lock(Secrets().Lock);
    // Loaded is set first, so a later EnsureLoaded does not read the environment again after an
    // explicit call.
    Secrets().Loaded = true;
  }
  bool ok = true;
  // Each variable names a file. An unset or empty variable is skipped and leaves that secret as it
  // was, so only files that fail to read make the result false, with their reasons joined by "; ".
  const auto load = [&](const char* variable, void (*set)(std::string_view)) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return;
    std::string secret, why;
    if (ReadSecretFile(path, secret, why)) {
      set(secret);
    } else {
      if (!error.empty()) error += "; ";
      error += std::string(variable) + ": " + why;
      ok = false;
    }
    WipeString(secret);
  };
  load(ConfigKeyFileVariable, &TCryptSecrets::SetConfigurationKey);
  load(StorePasswordFileVariable, &TCryptSecrets::SetStorePassword);
  return ok;
}

void TCryptSecrets::SetConfigurationKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(Secrets().Lock);
  Secrets().Loaded = true;
  Secrets().ConfigurationKey.SetText(key);
}

void TCryptSecrets::SetStorePassword(std::string_view password) {
  std::lock_guard<std::mutex> lock(Secrets().Lock);
  Secrets().Loaded = true;
  Secrets().StorePassword.SetText(password);
}

std::string TCryptSecrets::ConfigurationKey() {
  EnsureLoaded();
  {
    std::lock_guard<std::mutex> lock(Secrets().Lock);
    // The text is copied out under the lock; the built-in key is derived after the lock is
    // released.
    if (!Secrets().ConfigurationKey.IsEmpty()) return Secrets().ConfigurationKey.Text();
  }
  return BuiltInConfigurationKey();
}

std::string TCryptSecrets::StorePassword() {
  EnsureLoaded();
  std::string configured;
  {
    std::lock_guard<std::mutex> lock(Secrets().Lock);
    configured = Secrets().StorePassword.Text();
  }
  if (configured.empty()) {
    std::string key = BuiltInConfigurationKey();
    // Without a configured password, the built-in encrypted one is decrypted with the built-in
    // key, never with a configured key.
    std::string password = DecryptValueWith(BuiltInStorePassword, key);
    WipeString(key);
    return password;
  }
  // A configured password may itself be an encrypted configuration value; plain text passes
  // through unchanged.
  std::string password = TSimpleConfigCrypt::DecryptValue(configured);
  WipeString(configured);
  return password;
}

// ---- TSimpleConfigCrypt ----

std::string TSimpleConfigCrypt::EncryptValue(std::string_view value) {
  std::string key = TCryptSecrets::ConfigurationKey();
  // The element is ValueName, a colon and the Base64 ciphertext, packed as a one-element list that
  // IsValueEncryted recognises.
  const std::string element = std::string(ValueName) + ":" + TCrypt::Encrypt(value, key, ctRC5, htSHA512);
  WipeString(key);
  return PackStrings({element});
}

std::string TSimpleConfigCrypt::DecryptValue(std::string_view value) {
  if (!IsValueEncryted(value)) return std::string(value);
  std::string key = TCryptSecrets::ConfigurationKey();
  std::string plain = DecryptValueWith(value, key);
  WipeString(key);
  return plain;
}

bool TSimpleConfigCrypt::IsValueEncryted(std::string_view value) { return PackedNamedValueExists(value, ValueName); }

std::string TSimpleConfigCrypt::ReadDecryptConfigValue(TConfig& config, std::string_view valueName,
                                                      std::string_view defaultValue) {
  const std::string value = config.ReadString(valueName, defaultValue);
  // A plain value, or the default when nothing is stored, is written back encrypted and returned
  // as read, so the next read finds it encrypted.
  if (IsValueEncryted(value)) return DecryptValue(value);
  config.WriteString(valueName, EncryptValue(value));
  return value;
}

// ---- nonces ----

std::string GenerateNonce() {
  uint32_t number = 0;
  // A uniform number from 0 to 2147483646.
  do {
    // A random failure throws rather than going on with other data.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof number) != 1) throw ECryptRandomError(SRandomFailed);
    number &= 0x7FFFFFFFu;
  } while (number == 0x7FFFFFFFu);
  TTUID guid;
  if (RAND_bytes(guid.Bytes.data(), static_cast<int>(guid.Bytes.size())) != 1) throw ECryptRandomError(SRandomFailed);
  // A version-4 identifier, as the platform's generator makes them.
  guid.Bytes[7] = static_cast<uint8_t>((guid.Bytes[7] & 0x0F) | 0x40);
  guid.Bytes[8] = static_cast<uint8_t>((guid.Bytes[8] & 0x3F) | 0x80);
  // The seed joins the number, the tick count and the braced identifier, and its MD5 gives 32
  // upper-case hex characters.
  const std::string seed = std::to_string(number) + std::to_string(GetTickCount()) + "{" + guid.ToString() + "}";
  return TCrypt::Hash(seed, htMD5, teUTF8);
}

}  // namespace roamlens
