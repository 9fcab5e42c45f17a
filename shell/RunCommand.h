#pragma once

namespace shell {

// The file in the data folder where a serving `wrenfold` leaves its window's address (mode
// 0600, removed when it stops), for `wrenfold push` to find it.
extern const char* const kAddressFileName;

}  // namespace shell
