#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "service/rules/RulesFile.h"
#include "service/rules/TreeSource.h"

namespace service::rules {

// A read's query, as the rules see it.
struct ReadQuery {
  std::optional<std::string> orderByChild;
  std::optional<platform::json::Value> equalTo;
};

// One node replacement of a write: `value` (stored form; null removes it) at `path`.
struct PlannedWrite {
  std::vector<std::string> path;
  platform::json::Value value;
};

// Whether the rules let `auth` (null: not signed in) read the node at `path` with `query`:
// some .read on the way from the root to the node grants (a grant above cannot be taken back
// below; nothing below the node is consulted).
bool canRead(const RulesFile& rules, const platform::json::Value& auth, std::span<const std::string> path,
             const ReadQuery& query, TreeSource& data);

// Whether the node at `path` declares an index on `field` (.indexOn).
bool isIndexed(const RulesFile& rules, std::span<const std::string> path, const std::string& field);

// Whether the rules let `auth` make all of `writes` at once: each write is granted by a
// .write on the way from the root to its path, and every .validate whose location gets new
// data holds (the written nodes, everything inside them, and the nodes above them), judged
// on `newData`, the tree as the writes leave it. All or nothing.
bool canWrite(const RulesFile& rules, const platform::json::Value& auth, std::span<const PlannedWrite> writes,
              TreeSource& data, TreeSource& newData);

// The tree `base` with `writes` applied, node by node, as the rules' newData sees it.
class WrittenTree : public TreeSource {
 public:
  WrittenTree(TreeSource& base, std::span<const PlannedWrite> writes) : base_(base), writes_(writes) {}
  platform::json::Value nodeAt(std::span<const std::string> path) override;

 private:
  TreeSource& base_;
  std::span<const PlannedWrite> writes_;
};

}  // namespace service::rules
