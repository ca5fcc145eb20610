/*
 * Derives a per-device encryption key from the device name and uses it to encrypt and decrypt
 * stored device passwords. It also builds the login digest of a plain password, either as
 * hexadecimal text or as the 16 raw bytes a device sends. CompareHashPassword ties these together:
 * it decrypts the stored password with the device key, digests the plain text and compares that
 * digest with a received one.
 */
#include "UMobileDevicePasswordManager.h"

#include "UFuncoesCrypt.h"
#include "URegistry.h"
#include "UText.h"

namespace roamlens {

namespace {

constexpr TCryptCipherType DevicePasswordCipher = ctRC5;
constexpr TCryptHashType DevicePasswordKeyHash = htMD5;
const char* const SKeyJoint = ":";

// Reverses by whole code points, not bytes, so multi-byte UTF-8 characters stay intact: "ab€"
// becomes "€ba".
std::string ReversedCodePoints(std::string_view Text) {
  std::u32string points;
  for (size_t pos = 0; pos < Text.size();) points.push_back(NextCodePoint(Text, pos));
  std::string reversed;
  reversed.reserve(Text.size());
  for (auto it = points.rbegin(); it != points.rend(); ++it) AppendUtf8(reversed, *it);
  return reversed;
}

// Accepts only digits and upper-case A to F; any other character gives -1.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TMobileDevicePasswordManager::DeviceKey(std::string_view DeviceName) {
  // Folded first: the administration client may name the device in another letter case than the
  // one it was registered with, and the key must still be the same.
  const std::string name = FoldRegistryName(DeviceName);
  // Three chained digests: for the folded name N, first = Hash(N:reverse(N)), second =
  // Hash(first:N), and the key is Hash(second:first).
  const std::string first = TCrypt::Hash(name + SKeyJoint + ReversedCodePoints(name), htMD5, teUTF8);
  const std::string second = TCrypt::Hash(first + SKeyJoint + name, htMD5, teUTF8);
  return TCrypt::Hash(second + SKeyJoint + first, htMD5, teUTF8);
}

std::string TMobileDevicePasswordManager::CryptPassword(TMobileDevicePasswordManagerOperation Operation,
                                                        std::string_view DeviceName, std::string_view Password) {
  switch (Operation) {
    case TMobileDevicePasswordManagerOperation::dpEncrypt:
      return TCrypt::Encrypt(Password, DeviceKey(DeviceName), DevicePasswordCipher, DevicePasswordKeyHash);
    case TMobileDevicePasswordManagerOperation::dpDecrypt:
      return TCrypt::Decrypt(Password, DeviceKey(DeviceName), DevicePasswordCipher, DevicePasswordKeyHash);
  }
  // Reached only for an Operation value outside the two cases.
  return std::string();
}

std::string TMobileDevicePasswordManager::MakePasswordHash(std::string_view Password) {
  if (Password.empty()) return std::string();
  std::string text(LoginDigestPrefix);
  text.append(Password);
  return TCrypt::Hash(text, htMD5, teUTF8);
}

bool TMobileDevicePasswordManager::CompareHashPassword(std::string_view DeviceName, std::string_view Password,
                                                       std::string_view Hash) {
  const std::string plain = CryptPassword(TMobileDevicePasswordManagerOperation::dpDecrypt, DeviceName, Password);
  return AnsiCompareText(MakePasswordHash(plain), Hash) == 0;
}

TMobileDeviceLoginDigest TMobileDevicePasswordManager::MakeLoginDigest(std::string_view Password) {
  TMobileDeviceLoginDigest digest{};
  const std::string hex = MakePasswordHash(Password);
  // Anything but 32 characters, such as the empty text an empty password gives, leaves the digest
  // all zero.
  if (hex.size() != digest.size() * 2) return digest;
  // Each pair of characters forms one byte: "A3" gives 10 * 16 + 3 = 163.
  for (size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<uint8_t>(HexDigitValue(hex[2 * i]) * 16 + HexDigitValue(hex[2 * i + 1]));
  return digest;
}

}  // namespace roamlens
