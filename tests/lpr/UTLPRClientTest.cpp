/*
 * Checks LPRParseAddressText against a table of texts. An address needs an "IP:" prefix in any
 * letter case, allows blanks around its parts and may carry a port from 1 to 65535. Without a
 * port, ssl picks the default: 8611 plain, 8411 with ssl. Any other text, or a bad port, is no
 * address.
 */
#include "UTLPRClient.h"

#include <gtest/gtest.h>

#include <string>

namespace roamlens {
namespace {

struct TAddressCase {
  const char* text;
  bool ssl;
  bool isAddress;
  const char* address;
  int32_t port;
};

TEST(LPRAddressText, PrefixPortAndBlanks) {
  const TAddressCase cases[] = {
      {"IP:10.0.0.5", false, true, "10.0.0.5", 8611},
      {"IP:10.0.0.5", true, true, "10.0.0.5", 8411},
      {" ip : 10.0.0.5 : 9000 ", false, true, "10.0.0.5", 9000},
      {"Ip:host.example:65535", true, true, "host.example", 65535},
      {"IP:10.0.0.5:1", false, true, "10.0.0.5", 1},
      {"IP:10.0.0.5:x", false, false, "", 0},
      {"IP:10.0.0.5:", false, false, "", 0},
      {"IP:10.0.0.5:0", false, false, "", 0},
      {"IP:10.0.0.5:-1", false, false, "", 0},
      {"IP:10.0.0.5:70000", false, false, "", 0},
      {"IP:10.0.0.5:65536", false, false, "", 0},
      {"10.0.0.5", false, false, "", 0},
      {"lab network", false, false, "", 0},
      {"IPX:10.0.0.5", false, false, "", 0},
      {"", false, false, "", 0},
  };
  for (const auto& c : cases) {
    std::string address;
    int32_t port = 0;
    ASSERT_EQ(LPRParseAddressText(c.text, c.ssl, address, port), c.isAddress) << "'" << c.text << "'";
    // Address and port are compared only when the text parses.
    if (!c.isAddress) continue;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace roamlens
