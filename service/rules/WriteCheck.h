#pragma once

#include <cstddef>
#include <span>

#include "platform/json/JsonValue.h"
#include "service/rules/PlannedTree.h"
#include "service/rules/RulesFile.h"
#include "service/rules/TreeSource.h"

namespace service::rules {

// The work a check has done, for tests and benchmarks to bound.
struct RuleWork {
  size_t evaluations = 0;  // .write and .validate rules evaluated
  size_t dataReads = 0;    // nodes read from the data source
};

// What a check without the data can tell of a write.
enum class Verdict {
  refused,    // the rules refuse it, whatever the tree holds
  allowed,    // the rules allow it whatever the tree holds (the full check still decides)
  undecided,  // it depends on the tree
};

// The rules' judgement of one write operation (its node replacements `writes`, all or nothing)
// by `auth` (null: not signed in) at `nowMillis` (the rules' `now`: milliseconds since
// 1970-01-01 00:00 UTC). The writes are merged into one overlay once, when the check is made;
// each rule is then evaluated once per node it governs:
// - every write needs a .write that grants on the way from the root to its path (a grant above
//   cannot be taken back below); each such .write is evaluated at most once, for all the
//   writes below it;
// - every .validate holds at each node that has a value after the writes: the written nodes,
//   everything inside them, and the nodes on the way to them. Evaluated once per such node.
// Work is linear in the size of the writes (their paths and values) plus what the rules read.
// One thread; the rules file and the writes must outlive the check. A failing read of the data
// source reads as absent: the caller checks its source for failures before trusting `true`.
class WriteCheck {
 public:
  WriteCheck(const RulesFile& rules, platform::json::Value auth, std::span<const PlannedWrite> writes, double nowMillis);

  // Judges without reading anything: every read of `data`, and of `newData` where the writes do
  // not fix the node, is unknown. `refused` only when no tree could make the rules allow the
  // writes (a caller not signed in where the rules want one, a path no .write can grant, a
  // value a .validate refuses whatever else the tree holds): withData() would refuse them too,
  // at the same time. Made to run before any lock or query.
  Verdict withoutData();
  // Whether the rules allow the writes on `data`, the tree before them.
  bool withData(TreeSource& data);
  // The same with `newData` read from `newData` as it stands (for callers that made their own
  // view of the tree after the writes; a WrittenTree's own overlay is used when given one).
  bool withData(TreeSource& data, TreeSource& newData);

  // The work done by this check's judgements so far.
  const RuleWork& work() const { return work_; }

 private:
  const RulesFile& rules_;
  platform::json::Value auth_;
  double now_;
  PlannedTree plan_;
  RuleWork work_;
};

}  // namespace service::rules
