#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"

namespace platform::services {

// How the hosted JSON tree database takes an update of a node's children (its PATCH), shared
// by every backend that keeps such a tree. Pure functions; any thread.

// One node replacement: `value` (stored form; null removes the node) at `path`.
struct NodeWrite {
  std::vector<std::string> path;
  json::Value value;
};

// Why `value`, written at a node `depth` levels below the root, is not a value the database
// takes: a key inside it that keyProblem refuses, nesting past 32 levels in all, a number that
// is not finite, or a string over 10 MiB. None when it is fine.
std::optional<std::string> valueProblem(const json::Value& value, size_t depth);

// The node writes that updating the children of `path` with `values` makes: each key of
// `values` may be a slash path ("a/b") below `path`, each of its segments a valid key; two
// keys where one names a node inside the other are refused, as the database refuses them.
// Values come back in stored form. Fails as Invalid, saying why, when the update is refused as
// a whole; nothing may then be written.
Result<std::vector<NodeWrite>> planUpdate(std::span<const std::string> path, const json::Object& values);

}  // namespace platform::services
