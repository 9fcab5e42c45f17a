#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace wrenfold {

// Reading one field of a database entry by the kinds the records require. Each gives nothing
// when the field is absent or holds another kind.
namespace entry {

// A text exactly as stored (no trimming, no change of case; the empty text counts).
std::optional<std::string> text(const platform::json::Object& object, std::string_view key);
// A number that converts exactly to a 64-bit float.
std::optional<double> number(const platform::json::Object& object, std::string_view key);
// A number that is exactly an integer in the signed 64-bit range (3 and 3.0, not 3.5 or "3").
std::optional<int64_t> integer(const platform::json::Object& object, std::string_view key);
// A list whose every element is a text.
std::optional<std::vector<std::string>> texts(const platform::json::Object& object, std::string_view key);

}  // namespace entry
}  // namespace wrenfold
