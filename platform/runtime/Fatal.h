#pragma once

#include <string_view>

namespace platform {

// Stops the process with `message` on standard error. Reserved for faults of the program or
// its package (a missing layout, a broken invariant), never for bad input.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace platform
