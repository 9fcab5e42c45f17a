#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/Result.h"

namespace shell {

// The whole content of the regular file at `path` (blocking, on the calling thread). Anything
// else — a folder, a FIFO, a device such as /dev/zero, a socket — and a file over `mostBytes`
// are refused before a byte is read, judged on the opened descriptor so that what is judged is
// what would be read; opening a FIFO never waits for a writer. A file that grows past the
// limit while it is read is refused too, having read at most `mostBytes` + 64 KiB. Fails as
// Invalid (not a regular file, too large), NotFound, or Unavailable (cannot open or read),
// with the reason in words (the path is not in the message: the caller names it).
platform::Result<std::string> readRegularFile(const std::string& path, uint64_t mostBytes);

}  // namespace shell
