#pragma once

#include <filesystem>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"

namespace platform::json {

// The JSON document in the file at `path` (blocking, on the calling thread). Fails as
// platform::readFile() does when the file cannot be read (NotFound, Unavailable), and as
// Invalid, with the parser's reason as the message, when its text is not JSON.
Result<Value> readJsonFile(const std::filesystem::path& path);

}  // namespace platform::json
