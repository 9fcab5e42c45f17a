#pragma once

#include <string>
#include <vector>

#include "platform/runtime/Result.h"
#include "service/rules/ExpressionTree.h"

namespace service::rules {

// Where an expression may stand: what it may name.
enum class RuleKind { read, write, validate };

// Bounds on one expression: its text, and how deeply its steps nest (a && b && c nests as
// deeply as it has operands).
inline constexpr size_t kMaxExpressionLength = 8192;
inline constexpr size_t kMaxExpressionDepth = 100;

// Parses `text`, a rule of `kind` below the wildcards `variables` ("$id"), as the rule language
// reads it (JavaScript's precedence: unary ! and -, then * / %, + -, < <= > >=, == != === !==,
// &&, ||). The language, as far as this service evaluates it:
//   literals (strings, numbers, true, false, null), [lists] (as hasChildren's argument) and
//   /patterns/ (as matches' argument); auth, its members (auth.uid, auth.token.x); now;
//   wildcard variables; data, newData (not in .read), root and their snapshot methods child(),
//   parent(), val(), exists(), hasChild(), hasChildren(), isString(), isNumber(), isBoolean();
//   on strings .length, contains(), beginsWith(), endsWith(), matches(); query.orderByChild and
//   query.equalTo (only in .read); ! && || and parentheses; comparisons; + - * / % and unary -.
// Fails as Invalid, with the place and the reason, on anything else (?:, replace(),
// toLowerCase(), getPriority(), query.limitTo…, members of values), on a value where a snapshot
// is needed or the reverse, and past the bounds above.
platform::Result<ExpressionPtr> parseExpression(const std::string& text, RuleKind kind,
                                                const std::vector<std::string>& variables);

}  // namespace service::rules
