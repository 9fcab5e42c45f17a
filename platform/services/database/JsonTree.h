#pragma once

#include <span>
#include <string>

#include "platform/json/JsonValue.h"

namespace platform::services {

// Operations on immutable JSON trees as the database keeps them: no nulls and no empty
// objects anywhere (an absent node and an empty one are the same). Unchanged subtrees are
// shared between the old and the new tree.

// `value` with null members and empty objects removed, at every depth; null when nothing is left.
json::Value normalizedTree(const json::Value& value);

// The node at `path`, or null when absent.
json::Value nodeAt(const json::Value& root, std::span<const std::string> path);

// `root` with each top-level key of `values` written under the node at `path` (a null value
// removes that key). A node on the way that is not an object is replaced by one.
json::Value withChildrenUpdated(const json::Value& root, std::span<const std::string> path, const json::Object& values);

// `root` with the node at `path` replaced by `value` (null removes it).
json::Value withNodeSet(const json::Value& root, std::span<const std::string> path, const json::Value& value);

// The children of `node` (an object, or an array seen as an object keyed "0", "1", …) whose
// child `childKey` is a string equal to `text`; null when none.
json::Value childrenWhereEqual(const json::Value& node, const std::string& childKey, const std::string& text);

}  // namespace platform::services
