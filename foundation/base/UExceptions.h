#pragma once
// The root of every error the system raises: a fixed English message, as the user sees it.

#include <exception>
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

// Runs a parameter writer or reader that answers true or false; an exception it raises gives false
// (the readers of outside blocks never let one out).
template <class F>
bool Guarded(F&& Body) {
  try {
    return Body();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace roamlens
