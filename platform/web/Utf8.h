#pragma once

#include <cstddef>
#include <string_view>

namespace platform::web {

// Whether `bytes` is well-formed UTF-8: no stray continuation bytes, no truncated sequences,
// no overlong forms, no surrogates, nothing above U+10FFFF. Empty text is valid.
bool isValidUtf8(std::string_view bytes);

// How many bytes of `bytes` are no part of a well-formed UTF-8 sequence (by the rules of
// isValidUtf8). Zero exactly when isValidUtf8(bytes).
size_t countInvalidUtf8Bytes(std::string_view bytes);

}  // namespace platform::web
