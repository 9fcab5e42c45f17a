#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"

namespace platform::services {

// Reads a store log of the earlier format (one checksummed record per line: "<payload length>
// <crc32 in hex> <payload>", the payload a JSON tree change) so that it can be taken over by a
// TreeStore. Any thread.
//
// The tree the log describes, in stored form (null for an empty log). A last record cut short
// by a crash (no line end after it) was never acknowledged and is left out; any other record
// that fails its checksum or is not a tree change makes the whole log refused (Invalid), so
// that a damaged log is never half taken over. A log that cannot be read fails as Unavailable.
Result<json::Value> readTreeLog(const std::filesystem::path& file);

}  // namespace platform::services
