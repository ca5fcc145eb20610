#pragma once
// Names the instances of a suite typed over the processing-server families by each family's Name.

#include <string>

namespace roamlens::testkit {

struct FamilyTypeName {
  template <class Family>
  static std::string GetName(int) {
    return Family::Name;
  }
};

}  // namespace roamlens::testkit
