#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

// What a "data:" address carries.
struct DataUrlContent {
  std::string mediaType;  // as written before any ";" (may be empty)
  std::string bytes;
};

// Decodes a "data:[<media type>][;parameters][;base64],<data>" address: percent escapes are
// undone first, then base64 when it says so (blanks ignored, padding optional). None when the
// scheme is not "data", the comma is missing or an escape or base64 text is malformed.
std::optional<DataUrlContent> decodeDataUrl(std::string_view address);

// Standard base64 (RFC 4648 alphabet) with ASCII blanks ignored and "=" padding optional.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace platform::web
