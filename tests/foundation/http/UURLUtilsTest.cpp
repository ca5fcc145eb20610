#include <gtest/gtest.h>

#include "UURLUtils.h"

namespace roamlens {
namespace {

TEST(URLUtils, ParseSplitsEveryPart) {
  struct Case {
    const char* url;
    const char* protocol;
    const char* address;
    const char* port;
    const char* params;
    const char* user;
    const char* password;
    TURLIPVersion version;
  };
  const Case cases[] = {
      {"http://host.example:8080/a/b.cgi?x=1&y=2#frag", "http", "host.example", "8080", "/a/b.cgi?x=1&y=2", "", "", TURLIPVersion::Id_IPv4},
      {"https://user:secret@10.0.0.1/", "https", "10.0.0.1", "", "/", "user", "secret", TURLIPVersion::Id_IPv4},
      {"http://[fe80::1]:81/x", "http", "fe80::1", "81", "/x", "", "", TURLIPVersion::Id_IPv6},
      {"host/path", "", "host", "", "/path", "", "", TURLIPVersion::Id_IPv4},
      {"//host:99", "", "host", "99", "/", "", "", TURLIPVersion::Id_IPv4},
      {"http://host?q", "http", "host", "", "/?q", "", "", TURLIPVersion::Id_IPv4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    TURLData data;
    data.Parse(c.url);
    EXPECT_EQ(data.Protocol, c.protocol);
    EXPECT_EQ(data.Address, c.address);
    EXPECT_EQ(data.Port, c.port);
    EXPECT_EQ(data.Params, c.params);
    EXPECT_EQ(data.Username, c.user);
    EXPECT_EQ(data.Password, c.password);
    EXPECT_EQ(data.IPVersion, c.version);
  }
}

TEST(URLUtils, PortNumberHostAndScheme) {
  EXPECT_EQ(GetURLPortNumber("http://camera:8080/x"), 8080);
  EXPECT_EQ(GetURLPortNumber("HTTPS://camera/x"), 443);
  EXPECT_EQ(GetURLPortNumber("camera/x"), 80);
  EXPECT_EQ(GetURLPortNumber("http://camera:notaport/"), 80);
  EXPECT_TRUE(IsHTTPSURL("HttpS://a"));
  EXPECT_FALSE(IsHTTPSURL("http://a"));

  EXPECT_EQ(GetURLHost("::1"), "[::1]");
  EXPECT_EQ(GetURLHost("fe80:0:0:0:0:0:0:1"), "[fe80::1]");
  EXPECT_EQ(GetURLHost("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(GetURLHost("http://camera.local:8080/x"), "camera.local");
  EXPECT_EQ(GetURLHost("http://[::1]:8080/x"), "[::1]");

  EXPECT_TRUE(IsURLWithoutScheme("//host/x"));
  EXPECT_TRUE(IsURLWithoutScheme(""));
  EXPECT_TRUE(IsURLWithoutScheme("/path"));
  EXPECT_TRUE(IsURLWithoutScheme("host/path:1"));
  EXPECT_FALSE(IsURLWithoutScheme("http://x"));
  EXPECT_FALSE(IsURLWithoutScheme("svn+ssh://x"));
}

TEST(URLUtils, EncodeAndDecode) {
  EXPECT_EQ(URLEncode(""), "");
  EXPECT_EQ(URLEncode("a b<c\"d>e\xC3\xA4/f?g=h"), "a%20b%3Cc%22d%3Ee%C3%A4/f?g=h");
  EXPECT_EQ(URLEncode("\xF0\x9F\x98\x80"), "%F0%9F%98%80");  // a surrogate pair as one character
  EXPECT_EQ(URLDecode("a+b%20c"), "a b c");
  EXPECT_EQ(URLDecode("%C3%a4%2"), "\xC3\xA4%2");
  EXPECT_EQ(URLDecode("%zz%"), "%zz%");
  EXPECT_EQ(URLDecode("%FF"), "\xEF\xBF\xBD");  // not UTF-8: the replacement character
  EXPECT_EQ(URLDecode(URLEncode("Kamera Süd <1>")), "Kamera Süd <1>");
}

}  // namespace
}  // namespace roamlens
