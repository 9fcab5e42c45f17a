#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"
#include "service/rules/ExpressionParser.h"
#include "service/rules/ExpressionTree.h"
#include "service/rules/SnapshotReader.h"
#include "service/rules/TreeSource.h"

namespace service::rules {

// Where a rule stands and what it may read.
struct RuleContext {
  // The signed-in caller as the rules see `auth` ({"uid": …, "provider": …}); null when none.
  platform::json::Value auth;
  std::vector<std::string> location;             // the rule's absolute path
  std::map<std::string, std::string> variables;  // "$id" → the key it stands for
  TreeSource* data = nullptr;                    // the tree before the operation
  TreeSource* newData = nullptr;                 // after it (writes only)
  std::optional<std::string> orderByChild;       // a read's query
  std::optional<platform::json::Value> equalTo;
  double now = 0;  // `now`: milliseconds since 1970-01-01 00:00 UTC
  // When set, the snapshots read through it instead of `data` and `newData`.
  SnapshotReader* snapshots = nullptr;
};

// Whether a rule holds where it stands: surely (`yes`), surely not (`no`: false, not a
// boolean, or an error), or `unknown` when it depends on what the reader could not see.
enum class Truth { yes, no, unknown };

// One .read, .write or .validate rule of the hosted database's rule language, as far as this
// service evaluates it (ExpressionParser.h lists that part; anything else is refused when the
// rules are loaded, so the service never gives a rule a meaning of its own). Immutable once
// parsed; any thread may evaluate it, each with its own context.
class RuleExpression {
 public:
  // Parses `text` for a rule of `kind` whose enclosing wildcards are `variables` ("$id").
  // Fails as Invalid, saying where and why, when the text is malformed or uses more of the
  // language than this service evaluates.
  static platform::Result<RuleExpression> parse(const std::string& text, RuleKind kind,
                                                const std::vector<std::string>& variables);
  // A constant rule (`true` / `false` written as a JSON boolean).
  static RuleExpression constant(bool value);

  // Whether the rule grants in `context`, its snapshots reading context.snapshots when set,
  // else context.data and context.newData (a missing tree reads as empty).
  bool evaluate(const RuleContext& context) const { return judge(context) == Truth::yes; }
  // The same, three-valued: `unknown` only when context.snapshots leaves a node unknown.
  Truth judge(const RuleContext& context) const;

  const std::string& text() const { return text_; }

 private:
  ExpressionPtr root_;
  std::string text_;
};

}  // namespace service::rules
