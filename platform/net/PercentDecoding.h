#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// `text` with each "%XX" replaced by its byte (and, with `plusIsSpace`, each '+' by a
// space, as in a query); none when a '%' is not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);

// The decoded value of the first "name=value" pair of a query ("a=1&name=x%20y" gives
// "x y"); "" when the query has no such pair or its value does not decode.
std::string queryParameter(std::string_view query, std::string_view name);

}  // namespace platform::net
