/*
 * Tests the HTTP Digest client: which challenges it accepts and the Authorization value it builds
 * for them. An independent MD5 helper recomputes each expected response from the same inputs, so
 * any change to hashing order, quoting or the nonce counter shows as a mismatch.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "UDigestAuthentication.h"

namespace roamlens {
namespace {

// Gives lower-case hex of the MD5 digest, the case the answers use.
std::string Md5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < size; ++i) {
    snprintf(hex, sizeof(hex), "%02x", digest[i]);
    out += hex;
  }
  return out;
}

TEST(DigestAuthentication, ChallengeValidity) {
  TDigestAuthentication auth;
  EXPECT_FALSE(auth.HasChallenge());
  // A quoted realm may contain a comma, MD5-sess is accepted, and acceptance resets NonceCount to
  // 1.
  EXPECT_TRUE(auth.SetChallenge("realm=\"cams, north\", nonce=\"abc\", algorithm=MD5-sess"));
  EXPECT_EQ(auth.NonceCount, 1u);
  auth.NonceCount = 7;
  // A rejected challenge, whether it lacks a nonce or names an unsupported algorithm, leaves the
  // earlier challenge and counter as they were.
  EXPECT_FALSE(auth.SetChallenge("realm=\"r\""));                          // no nonce
  EXPECT_FALSE(auth.SetChallenge("realm=\"r\", nonce=\"n\", algorithm=SHA-256"));
  EXPECT_EQ(auth.Challenge, "realm=\"cams, north\", nonce=\"abc\", algorithm=MD5-sess");
  EXPECT_EQ(auth.NonceCount, 7u);
}

// The values of RFC 2617's worked example, with the client nonce this system derives.
TEST(DigestAuthentication, AnswerWithQop) {
  TDigestAuthentication auth;
  auth.UserName = "Mufasa";
  auth.Password = "Circle Of Life";
  ASSERT_TRUE(auth.SetChallenge("realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
  std::string ha1 = Md5("Mufasa:testrealm@host.com:Circle Of Life");
  std::string ha2 = Md5("GET:/dir/index.html");
  std::string nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";

  std::string first = auth.MakeAuthentication("GET", "/dir/index.html");
  // The client nonce is the MD5 of the server nonce, a colon and the eight-digit count, so the
  // answer is repeatable.
  std::string cnonce1 = Md5(nonce + ":00000001");
  // With qop offered as "auth,auth-int" the client picks auth and hashes HA1, nonce, count, client
  // nonce, qop and HA2 in that order.
  std::string response1 = Md5(ha1 + ":" + nonce + ":00000001:" + cnonce1 + ":auth:" + ha2);
  EXPECT_EQ(first, "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"" + nonce +
                       "\", uri=\"/dir/index.html\", response=\"" + response1 + "\", qop=\"auth\", nc=00000001, cnonce=\"" +
                       cnonce1 + "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");

  std::string second = auth.MakeAuthentication("GET", "/dir/index.html");
  EXPECT_NE(second.find("nc=00000002"), std::string::npos);
  EXPECT_NE(second.find(Md5(nonce + ":00000002")), std::string::npos);
  // Each answer uses the current count and then advances it, so two answers leave 3.
  EXPECT_EQ(auth.NonceCount, 3u);
}

TEST(DigestAuthentication, AnswerWithoutQopAndIntegrityOnly) {
  TDigestAuthentication auth;
  auth.UserName = "a\"b";
  auth.Password = "p";
  ASSERT_TRUE(auth.SetChallenge("realm=r, nonce=n"));
  // Without qop the response is the MD5 of HA1, nonce and HA2 only. An unquoted realm and nonce
  // are accepted, and a quote in the user name is doubled in the header.
  std::string expected = Md5(Md5("a\"b:r:p") + ":n:" + Md5("POST:/x"));
  EXPECT_EQ(auth.MakeAuthentication("POST", "/x"),
            "Digest username=\"a\"\"b\", realm=\"r\", nonce=\"n\", uri=\"/x\", response=\"" + expected + "\"");

  ASSERT_TRUE(auth.SetChallenge("realm=r, nonce=n, qop=\"auth-int\""));
  // With only auth-int offered no answer is built, and the count, reset by the new challenge,
  // stays at 1.
  EXPECT_EQ(auth.MakeAuthentication("GET", "/"), "");
  EXPECT_EQ(auth.NonceCount, 1u);
}

}  // namespace
}  // namespace roamlens
