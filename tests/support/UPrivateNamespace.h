#pragma once
// Whether a suite runs inside its private network namespace: multicast and name lookups leave the
// machine otherwise, so suites that send them run only there.

#include <cstdlib>
#include <string>

namespace roamlens::testkit {

inline bool InPrivateNamespace() {
  const char* inside = std::getenv("ROAMLENS_IN_NETNS");
  return inside && std::string(inside) == "1" && std::getenv("ROAMLENS_NO_NETNS") == nullptr;
}

}  // namespace roamlens::testkit
