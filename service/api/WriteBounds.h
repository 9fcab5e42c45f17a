#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/JsonValue.h"

namespace service::api {

// How much one write by a device (anyone but the operator) may carry, checked from the
// request alone, before any lock or query. The largest honest write is a channel request: 4
// paths, about 20 nodes (its terms one node each), under 2 KiB; a sticker order is 8 paths
// of one node each. The hosted database bounds a write far more loosely (16 MB from its
// client libraries, 1,000 functions triggered per write): these bounds keep one write's cost
// small and fixed, with room for a long channel title's terms.
//
// K: paths of one write (a PATCH body's keys, after splitting "a/b" keys).
inline constexpr size_t kMaxWritePaths = 32;
// M: nodes of all values written (each object, list, text, number and boolean is one).
inline constexpr size_t kMaxWriteNodes = 1024;
// N: children of any one object or list in a written value, at any level.
inline constexpr size_t kMaxChildren = 256;
// B: the body of a device's write (a longer one is refused from its announced length).
inline constexpr uint64_t kMaxDeviceWriteBytes = 64 * 1024;

enum class WriteKind { replace, update };

// Why the parsed body of a device's write (a PUT's value: `replace`; a PATCH's object of
// paths: `update`) passes K, M or N; none when it is within them. Costs at most M steps.
std::optional<std::string> deviceWriteProblem(const platform::json::Value& body, WriteKind kind);

}  // namespace service::api
