#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace re2 {
class RE2;
}

namespace service::rules {

// One step of a parsed rule, made by the parser (ExpressionParser.h) and read by the evaluator
// (ExpressionEvaluator.h). Immutable once made; shared between threads.
struct ExpressionNode {
  enum class Op {
    literal,      // `literal`
    list,         // [operands…]
    pattern,      // a regular expression literal, `pattern`
    auth,         // auth
    snapshot,     // name "data", "newData" or "root"
    query,        // query
    variable,     // $name
    now,          // now
    property,     // operands[0].name: a member of auth, or a string's length
    queryField,   // query.name
    child,        // operands[0].child(operands[1])
    parent,       // operands[0].parent()
    val,          // operands[0].val()
    exists,       // operands[0].exists()
    hasChild,     // operands[0].hasChild(operands[1])
    hasChildren,  // operands[0].hasChildren(operands[1]?)
    isString,     // operands[0].isString()
    isNumber,
    isBoolean,
    contains,    // operands[0].contains(operands[1]), on strings
    beginsWith,  // operands[0].beginsWith(operands[1])
    endsWith,    // operands[0].endsWith(operands[1])
    matches,     // operands[0].matches(operands[1]), operands[1] a pattern
    logicalNot,
    logicalAnd,
    logicalOr,
    negate,      // -operands[0]
    arithmetic,  // name: + - * / %
    compare,     // name: == != === !== < <= > >=
  };
  // What a step yields, known when parsing.
  enum class Kind { value, snapshot, auth, query, list, pattern };

  Op op = Op::literal;
  Kind kind = Kind::value;
  platform::json::Value literal;
  std::string name;
  std::vector<std::shared_ptr<const ExpressionNode>> operands;
  std::shared_ptr<const re2::RE2> pattern;
  // Steps on the longest way down from this one, itself included.
  size_t depth = 1;
};

using ExpressionPtr = std::shared_ptr<const ExpressionNode>;

}  // namespace service::rules
