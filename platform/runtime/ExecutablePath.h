#pragma once

#include <filesystem>

namespace platform {

// The running program's own file, with symbolic links resolved (read from /proc/self/exe), so
// that a program finds the files installed beside it wherever it was installed or moved to.
// Empty when the system does not say.
std::filesystem::path executablePath();

}  // namespace platform
