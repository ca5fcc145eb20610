#pragma once
// A module's command classes as one list, in registration order: the module's registration
// procedure and its tests walk the same list, so a new class is one edit.

#include <cstddef>
#include <string_view>
#include <vector>

#include "UCommunicationLibrary.h"

namespace roamlens {

template <class... Commands>
struct TCommandClassList {
  static constexpr size_t Count = sizeof...(Commands);

  // Registers every class, in the list's order (a name registered before raises).
  static void Register() { (RegisterCommandClass<Commands>(), ...); }
  // The wire names, in the list's order.
  static std::vector<std::string_view> Names() { return {Commands::ClassName...}; }
};

}  // namespace roamlens
