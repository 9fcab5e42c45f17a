#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/runtime/Result.h"

namespace platform {

// The whole content of the file at `path`, read to its end on the calling thread (blocking).
// Fails as NotFound when nothing is there or it is a folder; as Invalid when it holds more
// than `maxBytes` (nothing past the limit is read); as Unavailable when it cannot be opened,
// or a read fails part way. Each message names the path and the system's reason.
Result<std::string> readFile(const std::filesystem::path& path,
                             size_t maxBytes = std::numeric_limits<size_t>::max());

}  // namespace platform
