/*
 * Table-driven check of AnalyticsParseAddressText: text with an "IP:" prefix in any case and
 * blanks around its parts is accepted, and an omitted port becomes 8610 without SSL or 8410 with
 * it. A non-numeric, zero or too-large port, a literal with colons of its own and text without the
 * prefix are refused.
 */
#include "UTAnalyticsClient.h"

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

TEST(AnalyticsAddressText, PrefixPortBlanksAndTheAnalyticsDefaultPorts) {
  const TAddressCase cases[] = {
      {"IP:10.0.0.5", false, true, "10.0.0.5", 8610},
      {"IP:10.0.0.5", true, true, "10.0.0.5", 8410},
      {" ip : 10.0.0.5 : 9000 ", false, true, "10.0.0.5", 9000},
      {"IP:", false, true, "", 8610},
      {"IP:10.0.0.5:abc", false, false, "", 0},
      {"IP:10.0.0.5:0", false, false, "", 0},
      {"IP:10.0.0.5:70000", false, false, "", 0},
      {"IP:fe80::1", false, false, "", 0},  // the first colon of the literal is taken for the port's
      {"Office", false, false, "", 0},
  };
  for (const auto& c : cases) {
    std::string address;
    int32_t port = 0;
    // The text is streamed in quotes so that a failure message shows its leading and trailing
    // blanks.
    ASSERT_EQ(AnalyticsParseAddressText(c.text, c.ssl, address, port), c.isAddress) << "'" << c.text << "'";
    if (!c.isAddress) continue;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace roamlens
