#pragma once

#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/JsonValue.h"

namespace service::rules {

// One node replacement of a write: `value` (stored form; null removes it) at `path`.
struct PlannedWrite {
  std::vector<std::string> path;
  platform::json::Value value;
};

// The writes of one operation merged, once, into an overlay over the tree: the nodes they
// replace and the nodes on the way to them. What the tree holds after the writes is then found
// node by node in time that grows with the depth of the node's path, not with the number of
// writes or the size of the objects written (large written objects are indexed once, on first
// use). Writes apply in order: a later write inside an earlier one changes that value, a later
// write above earlier ones replaces them. Not thread-safe (the index fills as it is used); the
// writes must outlive it.
class PlannedTree {
 public:
  struct Node {
    // The value written here (stored form; null removes the node), which decides everything
    // below; null pointer when the node is only on the way to writes below it.
    const platform::json::Value* written = nullptr;
    std::map<std::string, Node, std::less<>> children;  // on the way (only when !written)
    // Whether a write at or below this node leaves a value there, so that the node is sure
    // to exist after the writes.
    bool hasContent = false;
  };

  // Where a path ends in the overlay.
  struct Place {
    enum class Kind {
      insideWritten,  // at or below a written node: `value` is the node after the writes
      onTheWay,       // at a node on the way to writes: `node`
      untouched,      // off the overlay: the node is as it was before the writes
    };
    Kind kind = Kind::untouched;
    platform::json::Value value;
    const Node* node = nullptr;
  };

  explicit PlannedTree(std::span<const PlannedWrite> writes);
  PlannedTree(const PlannedTree&) = delete;
  PlannedTree& operator=(const PlannedTree&) = delete;

  const Node& root() const { return root_; }
  Place find(std::span<const std::string> path) const;
  // The node `node` (on the way) after the writes, given what it held before: `before` with
  // the writes below applied. Costs the size of `before` and of the writes below.
  platform::json::Value merged(const Node& node, const platform::json::Value& before) const;
  // The child `key` of a written value `node`; null pointer when absent.
  const platform::json::Value* childOf(const platform::json::Value& node, std::string_view key) const;

 private:
  void insert(const PlannedWrite& write);

  Node root_;
  std::deque<platform::json::Value> rewritten_;  // values that later writes inside them changed
  using ChildIndex = std::unordered_map<std::string_view, const platform::json::Value*>;
  mutable std::unordered_map<const void*, ChildIndex> indexes_;
};

}  // namespace service::rules
