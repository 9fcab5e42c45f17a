#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"
#include "service/rules/TreeSource.h"

namespace service::rules {

// The part of the hosted database's rule language that this service evaluates:
//   auth (null, or an object read by member: auth.uid), data and newData with child(path),
//   val(), exists() and hasChildren([names]), query.orderByChild and query.equalTo, wildcard
//   variables ($id), string, number, boolean and null literals, comparisons (== != === !==
//   < <= > >=), !, && and ||, and parentheses.
// Anything else (root, parent(), now, other methods, arithmetic, ?:) is refused when the
// rules are loaded, so that the service never evaluates a rule with a meaning of its own.
// As in the hosted database, an error during evaluation (a comparison of a snapshot, a
// method on a value of the wrong kind) makes the whole rule false.

// Where a rule stands and what it may read.
struct RuleContext {
  // The signed-in caller as the rules see `auth` ({"uid": …, "provider": …}); null when none.
  platform::json::Value auth;
  std::vector<std::string> location;              // the rule's absolute path
  std::map<std::string, std::string> variables;  // "$id" → the key it stands for
  TreeSource* data = nullptr;                     // the tree before the operation
  TreeSource* newData = nullptr;                  // after it (writes only)
  std::optional<std::string> orderByChild;        // a read's query
  std::optional<platform::json::Value> equalTo;
};

// Where an expression may stand: what it may name.
enum class RuleKind { read, write, validate };

class RuleExpression {
 public:
  struct Node;

  // Parses `text` for a rule of `kind` whose enclosing wildcards are `variables` ("$id").
  // Fails as Invalid when the text is malformed or uses more of the language than described
  // above.
  static platform::Result<RuleExpression> parse(const std::string& text, RuleKind kind,
                                                const std::vector<std::string>& variables);
  // A constant rule (`true` / `false` written as a JSON boolean).
  static RuleExpression constant(bool value);

  // Whether the rule grants, in `context`.
  bool evaluate(const RuleContext& context) const;

  const std::string& text() const { return text_; }

 private:
  std::shared_ptr<const Node> root_;
  std::string text_;
};

}  // namespace service::rules
