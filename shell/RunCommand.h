#pragma once

namespace shell {

// The flags of plain `wrenfold` (running the application), one per line, for --help.
extern const char* const kRunFlagsHelp;

// The file in the data folder where a serving `wrenfold` leaves its window's address (mode
// 0600, removed when it stops), for `wrenfold push` to find it.
extern const char* const kAddressFileName;

}  // namespace shell
