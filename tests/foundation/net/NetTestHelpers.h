#pragma once
// Helpers of the socket tests: a self-signed certificate made in memory and a private keys folder.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace roamlens::nettest {

struct TTestCertificate {
  std::string CertPem;
  std::string KeyPem;
};

inline std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

// A fresh P-256 key and a self-signed certificate for "roamlens.test".
inline TTestCertificate MakeCertificate(const char* commonName = "roamlens.test") {
  TTestCertificate result;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  BIO* certBio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(certBio, cert);
  result.CertPem = BioText(certBio);
  BIO* keyBio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
  result.KeyPem = BioText(keyBio);
  BIO_free(certBio);
  BIO_free(keyBio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return result;
}

// A private folder (0700) below the test output folder, emptied first; ends with '/'. One per process, so
// that copies of a test run side by side never swap each other's keys.
inline std::string MakeKeysFolder(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(ROAMLENS_TEST_OUTPUT_DIR) / "net" / (name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return dir.string() + "/";
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ::chmod(path.c_str(), 0600);
}

}  // namespace roamlens::nettest
