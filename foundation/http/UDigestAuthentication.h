#pragma once
// Answers to HTTP Digest challenges (MD5, quality of protection "auth").

#include <cstdint>
#include <string>
#include <string_view>

namespace roamlens {

// Builds the Authorization value for requests after a Digest challenge was accepted.
class TDigestAuthentication {
public:
  std::string Challenge;  // the accepted challenge, the text after the scheme name
  std::string UserName;
  std::string Password;
  uint32_t NonceCount = 0;

  virtual ~TDigestAuthentication() = default;

  bool HasChallenge() const { return !Challenge.empty(); }
  // Accepts a challenge that has "realm" and "nonce" and no algorithm other than an MD5 one;
  // on success the nonce count restarts at 1, on failure the previous challenge stays.
  bool SetChallenge(std::string_view challenge);
  // The Authorization header value for that request; empty when the challenge offers no "auth".
  std::string MakeAuthentication(std::string_view method, std::string_view uri);
};

}  // namespace roamlens
