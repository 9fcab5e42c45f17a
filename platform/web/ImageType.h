#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

// The media type of `bytes` judged by their content alone (never by a name or a server's
// word): "image/png", "image/jpeg", "image/gif" and "image/webp" by their magic numbers,
// "image/svg+xml" when the first element after any byte-order mark, XML declaration,
// comments, processing instructions and document type is <svg> (with or without a namespace
// prefix). None for anything else, empty bytes included.
std::optional<std::string> imageTypeOf(std::string_view bytes);

}  // namespace platform::web
