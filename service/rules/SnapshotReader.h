#pragma once

#include <span>
#include <string>

#include "platform/json/JsonValue.h"

namespace service::rules {

// The two trees a rule reads: `data` (and `root`), the tree before the operation, and
// `newData`, the tree as a write leaves it.
enum class TreeSide { before, after };

// What a reader can say about one node.
struct NodeRead {
  enum class Knowledge {
    value,           // `value` is the node, in stored form (null: absent)
    nonEmptyObject,  // the node is an object with at least one child; its children are read one by one
    unknown,         // the node depends on what a check without the data cannot see
  };
  Knowledge knowledge = Knowledge::unknown;
  platform::json::Value value;

  static NodeRead known(platform::json::Value value) { return {Knowledge::value, std::move(value)}; }
  static NodeRead object() { return {Knowledge::nonEmptyObject, {}}; }
  static NodeRead unknownNode() { return {Knowledge::unknown, {}}; }
};

// Where a rule's snapshots read their nodes. Used on one thread, for the length of one check.
class SnapshotReader {
 public:
  virtual ~SnapshotReader() = default;
  // The node at the absolute `path` of the tree `side`.
  virtual NodeRead read(TreeSide side, std::span<const std::string> path) = 0;
};

}  // namespace service::rules
