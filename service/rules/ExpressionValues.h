#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/JsonValue.h"
#include "service/rules/SnapshotReader.h"

namespace re2 {
class RE2;
}

// What the steps of a rule evaluate to, for the evaluator (ExpressionEvaluator.h): operands,
// and outcomes that may also be an error or unknown. Plain values; any thread.
namespace service::rules::evaluation {

// A place in one of the trees; its node is read only when a method asks.
struct Snapshot {
  TreeSide side = TreeSide::before;
  std::vector<std::string> path;
};
// An object or list read from a tree. Rules never look inside one (they read children through
// snapshots), so it is not copied out; it equals nothing.
struct Composite {};

struct Operand;
using OperandList = std::vector<Operand>;
// An evaluated step: null, a boolean, a number, a string, an object of auth (members readable),
// a composite, a snapshot, a list of operands, or a pattern.
struct Operand {
  std::variant<std::monostate, bool, double, std::string, platform::json::Value, Composite, Snapshot, OperandList,
               const re2::RE2*>
      value;
};

class Outcome {
 public:
  enum class State { value, error, unknown };

  Outcome(Operand operand) : state_(State::value), operand_(std::move(operand)) {}
  static Outcome error() { return Outcome(State::error); }
  static Outcome unknown() { return Outcome(State::unknown); }

  State state() const { return state_; }
  bool isValue() const { return state_ == State::value; }
  template <typename T>
  const T* as() const {
    return isValue() ? std::get_if<T>(&operand_.value) : nullptr;
  }
  const Operand& operand() const& { return operand_; }
  Operand&& operand() && { return std::move(operand_); }

 private:
  explicit Outcome(State state) : state_(state) {}
  State state_;
  Operand operand_;
};

// The number `value` holds, as a 64-bit float (the nearest one for integers beyond 2^53); none
// for anything else.
std::optional<double> numberOf(const platform::json::Value& value);

// `value` as an operand. Objects and lists stay readable (members of auth) or become
// composites (nodes of a tree).
enum class Composites { readable, opaque };
Operand fromJson(const platform::json::Value& value, Composites composites);

// a == b: same kind and value (null equals null; objects, lists and composites equal nothing);
// none (an error) when either is a snapshot.
std::optional<bool> equal(const Operand& a, const Operand& b);
// a `op` b for < <= > >=, on two numbers or two strings; none (an error) otherwise.
std::optional<bool> ordered(const std::string& op, const Operand& a, const Operand& b);

}  // namespace service::rules::evaluation
