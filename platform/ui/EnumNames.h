#pragma once

#include <optional>
#include <string_view>

namespace platform::ui {

// The names of an enum's values (in layout files, view descriptions and the shell's
// documents) are written once, in one function per enum that names each enumerator in a
// switch with no default arm:
//
//   std::string_view contentModeName(ContentMode mode) {
//     switch (mode) {
//       case ContentMode::ScaleToFill: return "scaleToFill";
//       …
//     }
//     return {};
//   }
//
// An enumerator added without a name fails the build (-Werror=switch, set for every build).
// The enumerators run from 0 without gaps, so the function answers empty just past the last
// one; enumNamed reads a name back through the same function.
template <typename Enum>
std::optional<Enum> enumNamed(std::string_view (*nameOf)(Enum), std::string_view name) {
  for (int index = 0;; ++index) {
    const auto value = static_cast<Enum>(index);
    const std::string_view candidate = nameOf(value);
    if (candidate.empty()) return std::nullopt;
    if (candidate == name) return value;
  }
}

}  // namespace platform::ui
