#pragma once

namespace shell {

// The flags of plain `wrenfold` (running the application), one per line, for --help.
extern const char* const kRunFlagsHelp;

}  // namespace shell
