#pragma once
// The root of every error the system raises: a fixed English message, as the user sees it.

#include <stdexcept>
#include <string>

namespace roamlens {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Declares an exception class `Name` deriving from `Base` with the base's constructors.
#define ROAMLENS_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {                   \
  public:                                      \
    using Base::Base;                          \
  }

}  // namespace roamlens
