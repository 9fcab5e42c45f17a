#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"

namespace platform::services {

// The value rules of the hosted JSON tree database, shared by every backend that keeps such
// a tree. Pure functions over json::Value; any thread.
//
// Stored form: what the database keeps. No nulls and no empty objects or lists anywhere (an
// absent node and an empty one are the same); lists are kept as objects keyed by position
// ("0", "1", …): a null element leaves its position absent and never shifts later ones.
//
// Read form: what a read delivers. The stored form with the list rule applied at every node:
// a node whose keys are all integers, with more than half of the keys between 0 and the
// largest present, reads as a list (absent positions as null). Query results are objects
// whatever their keys (see childrenWhereEqual).

// `value` in stored form; null when nothing is left of it.
json::Value storedForm(const json::Value& value);

// `value` (in stored or read form) in read form.
json::Value readForm(const json::Value& value);

// The position a key stands for when it is an integer key ("0", "17"; not "01", "-1", "1.0");
// none otherwise.
std::optional<uint32_t> integerKey(std::string_view key);

// Whether the list rule makes a node with these keys read as a list.
bool readsAsList(std::span<const std::string_view> keys);

// Levels of nesting of `value`: 0 for a scalar, 1 + the deepest child for an object or list.
size_t nestingDepth(const json::Value& value);

// The node at `path` below `root` (a list's elements are reached by position), or null.
json::Value nodeAt(const json::Value& root, std::span<const std::string> path);

// `root` (stored form) with the node at `path` replaced by `value` (stored form; null removes
// it). Nodes on the way that are not objects are replaced by objects; nodes left empty vanish.
json::Value withNodeSet(const json::Value& root, std::span<const std::string> path, const json::Value& value);

// Whether `child`'s member `field` is a string equal to `text` exactly.
bool childFieldEquals(const json::Value& child, const std::string& field, std::string_view text);

// The children of `node` (an object, or a list seen as an object keyed by position) whose
// member `field` is a string equal to `text`, as an object keyed by the children's keys; null
// when none.
json::Value childrenWhereEqual(const json::Value& node, const std::string& field, std::string_view text);

}  // namespace platform::services
