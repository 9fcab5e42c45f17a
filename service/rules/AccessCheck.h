#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "service/rules/PlannedTree.h"
#include "service/rules/RulesFile.h"
#include "service/rules/TreeSource.h"
#include "service/rules/WriteCheck.h"

namespace service::rules {

// A read's query, as the rules see it.
struct ReadQuery {
  std::optional<std::string> orderByChild;
  std::optional<platform::json::Value> equalTo;
};

// The rules' `now` from the machine's clock: milliseconds since 1970-01-01 00:00 UTC.
double systemNowMillis();

// Whether the rules let `auth` (null: not signed in) read the node at `path` with `query`:
// some .read on the way from the root to the node grants (a grant above cannot be taken back
// below; nothing below the node is consulted). `now` is `nowMillis`, or the machine's clock.
bool canRead(const RulesFile& rules, const platform::json::Value& auth, std::span<const std::string> path,
             const ReadQuery& query, TreeSource& data, double nowMillis);
bool canRead(const RulesFile& rules, const platform::json::Value& auth, std::span<const std::string> path,
             const ReadQuery& query, TreeSource& data);

// Whether the node at `path` declares an index on `field` (.indexOn).
bool isIndexed(const RulesFile& rules, std::span<const std::string> path, const std::string& field);

// Whether the rules let `auth` make all of `writes` at once, on the tree `data` at `nowMillis`
// (WriteCheck says how, in linear time); `work`, when given, counts what was done.
bool canWrite(const RulesFile& rules, const platform::json::Value& auth, std::span<const PlannedWrite> writes,
              TreeSource& data, double nowMillis, RuleWork* work = nullptr);
// The same with `newData` as the caller made it (a WrittenTree over `data`), at the machine's
// clock.
bool canWrite(const RulesFile& rules, const platform::json::Value& auth, std::span<const PlannedWrite> writes,
              TreeSource& data, TreeSource& newData);

// Whether the rules refuse `writes` by `auth` at `nowMillis` whatever the tree holds, judged
// without reading anything (WriteCheck::withoutData): refused, allowed or undecided. Never
// refuses what canWrite would allow at the same time.
Verdict preCheckWrite(const RulesFile& rules, const platform::json::Value& auth, std::span<const PlannedWrite> writes,
                      double nowMillis, RuleWork* work = nullptr);

// The tree `base` with `writes` applied, as the rules' newData sees it. The writes are merged
// once, when it is made; a node is then found in time that grows with its depth and its size.
// One thread; `base` and the writes must outlive it.
class WrittenTree : public TreeSource {
 public:
  WrittenTree(TreeSource& base, std::span<const PlannedWrite> writes) : base_(base), plan_(writes) {}
  platform::json::Value nodeAt(std::span<const std::string> path) override;

  TreeSource& base() const { return base_; }
  const PlannedTree& plan() const { return plan_; }

 private:
  TreeSource& base_;
  PlannedTree plan_;
};

}  // namespace service::rules
