#pragma once

#include "service/rules/ExpressionTree.h"
#include "service/rules/RuleExpression.h"
#include "service/rules/SnapshotReader.h"

namespace service::rules {

// Evaluates the parsed rule `root` where `context` places it, its snapshots read through
// `reader`. As in the hosted database, an error (a method on a value of the wrong kind, a
// comparison of a snapshot, a member of null, .length of a non-string, a division by zero, a
// number that is not finite) makes the whole rule false, and && and || skip their right side
// when the left decides.
//
// Reads the reader cannot answer make the outcome unknown, except where the rest decides it
// whatever they would have said: `false && x` and `x && false` are false, `true || x` and
// `x || true` are true (or the rule errs, which refuses too). So `no` is sure: no tree the
// reader could not see would make the rule hold. Cost: linear in the size of the expression
// and of the texts it reads (patterns run on RE2, contains() in linear time).
Truth evaluateExpression(const ExpressionNode& root, const RuleContext& context, SnapshotReader& reader);

}  // namespace service::rules
