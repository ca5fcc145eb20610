/*
 * Answers HTTP Digest challenges. SetChallenge checks a challenge and stores it. Each
 * MakeAuthentication call parses the stored text again and builds an Authorization value from
 * UserName, Password and the next nonce count. All digests are MD5, written as lower-case
 * hexadecimal.
 */
#include "UDigestAuthentication.h"

#include <openssl/evp.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "UText.h"

namespace roamlens {

namespace {

constexpr std::string_view ItemRealm = "realm";
constexpr std::string_view ItemNonce = "nonce";
constexpr std::string_view ItemOpaque = "opaque";
constexpr std::string_view ItemAlgorithm = "algorithm";
constexpr std::string_view ItemQop = "qop";
constexpr std::string_view AlgorithmMD5 = "MD5";
constexpr std::string_view QopAuth = "auth";

struct TChallengeItem {
  std::string Name;
  std::string Value;
};

// The challenge as name=value items: commas outside double quotes separate items like ';'.
std::vector<TChallengeItem> SplitChallenge(std::string_view challenge) {
  std::string copy(challenge);
  bool quoted = false;
  // A quote toggles the quoted state. Example: realm="a,b", nonce=x becomes realm="a,b"; nonce=x,
  // which gives the items realm = a,b and nonce = x.
  for (char& c : copy) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) c = ';';
  }
  std::vector<TChallengeItem> items;
  std::string_view rest(copy);
  while (true) {
    size_t semicolon = rest.find(';');
    // An item without '=' is dropped. Surrounding quotes are stripped only when the value both
    // starts and ends with one.
    std::string_view item = Trim(rest.substr(0, semicolon));
    size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      std::string_view value = Trim(item.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      items.push_back({std::string(Trim(item.substr(0, equals))), std::string(value)});
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return items;
}

std::optional<std::string> FindItem(const std::vector<TChallengeItem>& items, std::string_view name) {
  for (const auto& item : items) {
    // Names are compared without regard to letter case, and the first match wins.
    if (AnsiSameText(item.Name, name)) return item.Value;
  }
  return std::nullopt;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return UpperCaseNoLocale(text).find(UpperCaseNoLocale(part)) != std::string::npos;
}

std::string Md5LowerHex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  // Each byte becomes two characters, so a 16-byte MD5 digest gives 32 characters.
  for (unsigned int i = 0; i < size; ++i) {
    out += Hex[digest[i] >> 4];
    out += Hex[digest[i] & 0x0F];
  }
  return out;
}

std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    // Each double quote in the value is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool QopOffersAuth(std::string_view qop) {
  while (true) {
    size_t comma = qop.find(',');
    // Example: "auth-int, auth" matches on its second token, while "auth-int" alone returns false.
    if (AnsiSameText(Trim(qop.substr(0, comma)), QopAuth)) return true;
    if (comma == std::string_view::npos) return false;
    qop.remove_prefix(comma + 1);
  }
}

}  // namespace

bool TDigestAuthentication::SetChallenge(std::string_view challenge) {
  auto items = SplitChallenge(challenge);
  if (!FindItem(items, ItemRealm) || !FindItem(items, ItemNonce)) return false;
  auto algorithm = FindItem(items, ItemAlgorithm);
  // The algorithm check looks for MD5 anywhere in the value, ignoring letter case.
  if (algorithm && !ContainsNoCase(*algorithm, AlgorithmMD5)) return false;
  Challenge = std::string(challenge);
  NonceCount = 1;
  return true;
}

std::string TDigestAuthentication::MakeAuthentication(std::string_view method, std::string_view uri) {
  auto items = SplitChallenge(Challenge);
  std::string realm = FindItem(items, ItemRealm).value_or("");
  std::string nonce = FindItem(items, ItemNonce).value_or("");
  auto opaque = FindItem(items, ItemOpaque);
  auto qop = FindItem(items, ItemQop);

  // HA1 = MD5(user:realm:password). It is computed before the qop check, which can still end with
  // an empty answer.
  std::string ha1 = Md5LowerHex(UserName + ":" + realm + ":" + Password);
  if (qop && !QopOffersAuth(*qop)) return {};
  std::string ha2 = Md5LowerHex(std::string(method) + ":" + std::string(uri));

  std::string response;
  std::string nc;
  std::string cnonce;
  if (qop) {
    char ncText[16];
    // nc is eight upper-case hex digits: NonceCount 1 gives "00000001" and 26 gives "0000001A".
    // The increment below gives the next request the next count.
    std::snprintf(ncText, sizeof(ncText), "%08X", NonceCount);
    nc = ncText;
    // cnonce is computed from nonce and nc, so the same nonce and count always produce the same
    // cnonce.
    cnonce = Md5LowerHex(nonce + ":" + nc);
    ++NonceCount;
    response = Md5LowerHex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + std::string(QopAuth) + ":" + ha2);
  } else {
    // Without qop, the response is MD5(HA1:nonce:HA2), with no nc or cnonce.
    response = Md5LowerHex(ha1 + ":" + nonce + ":" + ha2);
  }

  std::string value = "Digest username=" + Quoted(UserName) + ", realm=" + Quoted(realm) + ", nonce=" + Quoted(nonce) +
                      ", uri=" + Quoted(uri) + ", response=" + Quoted(response);
  // nc is written without quotes; qop and cnonce go through Quoted.
  if (qop) value += ", qop=" + Quoted(QopAuth) + ", nc=" + nc + ", cnonce=" + Quoted(cnonce);
  if (opaque) value += ", opaque=" + Quoted(*opaque);
  return value;
}

}  // namespace roamlens
