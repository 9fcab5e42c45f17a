#include "service/rules/ExpressionEvaluator.h"

#include <variant>

#include "service/rules/ExpressionOperations.h"
#include "service/rules/ExpressionValues.h"
#include "service/rules/RulePattern.h"

namespace service::rules {

namespace json = platform::json;

namespace {

using namespace evaluation;
using Node = ExpressionNode;
using Op = Node::Op;

class Evaluator {
 public:
  Evaluator(const RuleContext& context, SnapshotReader& reader) : context_(context), reader_(reader) {}

  Outcome evaluate(const Node& node) {
    switch (node.op) {
      case Op::literal: return fromJson(node.literal, Composites::readable);
      case Op::list: {
        OperandList items;
        if (auto settled = collect(node, 0, items)) return *settled;
        return Operand{std::move(items)};
      }
      case Op::pattern: return Operand{node.pattern.get()};
      case Op::auth: return fromJson(context_.auth, Composites::readable);
      case Op::snapshot:
        if (node.name == "root") return Operand{Snapshot{TreeSide::before, {}}};
        return Operand{Snapshot{node.name == "newData" ? TreeSide::after : TreeSide::before, context_.location}};
      case Op::query: return Operand{};
      case Op::variable: {
        const auto found = context_.variables.find(node.name);
        if (found == context_.variables.end()) return Outcome::error();
        return Operand{found->second};
      }
      case Op::now: return Operand{context_.now};
      case Op::property: return property(node);
      case Op::queryField:
        if (node.name == "orderByChild") return context_.orderByChild ? Operand{*context_.orderByChild} : Operand{};
        return context_.equalTo ? fromJson(*context_.equalTo, Composites::readable) : Operand{};
      case Op::child:
      case Op::parent: return move(node);
      case Op::val:
      case Op::exists:
      case Op::isString:
      case Op::isNumber:
      case Op::isBoolean:
      case Op::hasChild:
      case Op::hasChildren: return snapshotRead(node);
      case Op::contains:
      case Op::beginsWith:
      case Op::endsWith:
      case Op::matches: return textTest(node);
      case Op::logicalNot: {
        const Outcome operand = evaluate(*node.operands[0]);
        if (!operand.isValue()) return operand;
        const bool* b = operand.as<bool>();
        if (!b) return Outcome::error();
        return Operand{!*b};
      }
      case Op::logicalAnd:
      case Op::logicalOr: return logical(node, node.op == Op::logicalAnd);
      case Op::negate: {
        const Outcome operand = evaluate(*node.operands[0]);
        if (!operand.isValue()) return operand;
        const double* x = operand.as<double>();
        if (!x) return Outcome::error();
        return Operand{-*x};
      }
      case Op::arithmetic: return arithmetic(node);
      case Op::compare: return compare(node);
    }
    return Outcome::error();
  }

 private:
  // Evaluates the operands of `node` from `first` on into `out`. When one errs (first of all)
  // or, else, one is unknown, that outcome stands for the step and is returned.
  std::optional<Outcome> collect(const Node& node, size_t first, std::vector<Operand>& out) {
    bool unknown = false;
    out.reserve(node.operands.size() - first);
    for (size_t i = first; i < node.operands.size(); ++i) {
      Outcome outcome = evaluate(*node.operands[i]);
      if (outcome.state() == Outcome::State::error) return Outcome::error();
      if (outcome.state() == Outcome::State::unknown) unknown = true;
      out.push_back(std::move(outcome).operand());
    }
    if (unknown) return Outcome::unknown();
    return std::nullopt;
  }

  Outcome property(const Node& node) {
    std::vector<Operand> operands;
    if (auto settled = collect(node, 0, operands)) return *settled;
    const Operand& target = operands[0];
    if (auto* object = std::get_if<json::Value>(&target.value)) {
      if (!object->asObject()) return Outcome::error();
      const json::Value* member = object->find(node.name);
      return member ? fromJson(*member, Composites::readable) : Operand{};
    }
    if (auto* text = std::get_if<std::string>(&target.value); text && node.name == "length") {
      return Operand{utf16Length(*text)};
    }
    return Outcome::error();
  }

  Outcome move(const Node& node) {
    std::vector<Operand> operands;
    if (auto settled = collect(node, 0, operands)) return *settled;
    auto* snapshot = std::get_if<Snapshot>(&operands[0].value);
    if (!snapshot) return Outcome::error();
    Snapshot moved = std::move(*snapshot);
    if (node.op == Op::parent) {
      if (moved.path.empty()) return Outcome::error();
      moved.path.pop_back();
      return Operand{std::move(moved)};
    }
    auto* key = std::get_if<std::string>(&operands[1].value);
    if (!key) return Outcome::error();
    auto segments = childPath(*key);
    if (!segments) return Outcome::error();
    moved.path.insert(moved.path.end(), segments->begin(), segments->end());
    return Operand{std::move(moved)};
  }

  // Whether the node at `path` of `side` exists: true, false, or none when unknown.
  std::optional<bool> exists(TreeSide side, const std::vector<std::string>& path) {
    const NodeRead read = reader_.read(side, path);
    switch (read.knowledge) {
      case NodeRead::Knowledge::value: return !read.value.isNull();
      case NodeRead::Knowledge::nonEmptyObject: return true;
      case NodeRead::Knowledge::unknown: return std::nullopt;
    }
    return std::nullopt;
  }

  // Whether the child `key` ("a/b": a grandchild) of `snapshot` exists: true, false, unknown,
  // or an error for an empty segment.
  Outcome childExists(const Snapshot& snapshot, const std::string& key) {
    auto segments = childPath(key);
    if (!segments) return Outcome::error();
    std::vector<std::string> path = snapshot.path;
    path.insert(path.end(), segments->begin(), segments->end());
    const auto found = exists(snapshot.side, path);
    if (!found) return Outcome::unknown();
    return Operand{*found};
  }

  Outcome snapshotRead(const Node& node) {
    std::vector<Operand> operands;
    if (auto settled = collect(node, 0, operands)) return *settled;
    auto* snapshot = std::get_if<Snapshot>(&operands[0].value);
    if (!snapshot) return Outcome::error();
    if (node.op == Op::hasChild) {
      auto* key = std::get_if<std::string>(&operands[1].value);
      if (!key) return Outcome::error();
      return childExists(*snapshot, *key);
    }
    if (node.op == Op::hasChildren && operands.size() == 2) return hasChildren(*snapshot, operands[1]);
    const NodeRead read = reader_.read(snapshot->side, snapshot->path);
    if (read.knowledge == NodeRead::Knowledge::unknown) return Outcome::unknown();
    const bool isObject = read.knowledge == NodeRead::Knowledge::nonEmptyObject;
    const json::Value& value = read.value;
    switch (node.op) {
      case Op::val: return isObject ? Operand{Composite{}} : fromJson(value, Composites::opaque);
      case Op::exists: return Operand{isObject || !value.isNull()};
      case Op::isString: return Operand{!isObject && value.asString() != nullptr};
      case Op::isNumber: return Operand{!isObject && value.isNumber()};
      case Op::isBoolean: return Operand{!isObject && value.asBool().has_value()};
      case Op::hasChildren: {
        const json::Object* object = value.asObject();
        const json::Array* array = value.asArray();
        return Operand{isObject || (object && !object->empty()) || (array && !array->empty())};
      }
      default: return Outcome::error();
    }
  }

  Outcome hasChildren(const Snapshot& snapshot, const Operand& names) {
    auto* list = std::get_if<OperandList>(&names.value);
    if (!list) return Outcome::error();
    for (const Operand& name : *list) {
      if (!std::holds_alternative<std::string>(name.value)) return Outcome::error();
    }
    bool unknown = false;
    for (const Operand& name : *list) {
      const Outcome found = childExists(snapshot, std::get<std::string>(name.value));
      if (found.state() == Outcome::State::error) return found;
      if (found.state() == Outcome::State::unknown) {
        unknown = true;
      } else if (!*found.as<bool>()) {
        return Operand{false};
      }
    }
    if (unknown) return Outcome::unknown();
    return Operand{true};
  }

  Outcome textTest(const Node& node) {
    std::vector<Operand> operands;
    if (auto settled = collect(node, 0, operands)) return *settled;
    auto* text = std::get_if<std::string>(&operands[0].value);
    if (!text) return Outcome::error();
    if (node.op == Op::matches) {
      auto* pattern = std::get_if<const re2::RE2*>(&operands[1].value);
      if (!pattern) return Outcome::error();
      return Operand{patternMatches(**pattern, *text)};
    }
    auto* part = std::get_if<std::string>(&operands[1].value);
    if (!part) return Outcome::error();
    switch (node.op) {
      case Op::contains: return Operand{containsText(*text, *part)};
      case Op::beginsWith: return Operand{text->starts_with(*part)};
      case Op::endsWith: return Operand{text->ends_with(*part)};
      default: return Outcome::error();
    }
  }

  // && and ||. With the left side unknown, the right side can still decide: for &&, a right
  // side that is not true makes the whole false (or an error, which refuses as well); for ||, a
  // right side that is true makes the whole true (or an error).
  Outcome logical(const Node& node, bool isAnd) {
    const Outcome left = evaluate(*node.operands[0]);
    if (left.state() == Outcome::State::error) return left;
    if (left.isValue()) {
      const bool* b = left.as<bool>();
      if (!b) return Outcome::error();
      if (*b != isAnd) return Operand{*b};
      const Outcome right = evaluate(*node.operands[1]);
      if (!right.isValue()) return right;
      if (!right.as<bool>()) return Outcome::error();
      return right;
    }
    const Outcome right = evaluate(*node.operands[1]);
    const bool* b = right.as<bool>();
    if (isAnd && (right.state() == Outcome::State::error || (right.isValue() && (!b || !*b)))) return Operand{false};
    if (!isAnd && b && *b) return Operand{true};
    return Outcome::unknown();
  }

  Outcome arithmetic(const Node& node) {
    std::vector<Operand> operands;
    if (auto settled = collect(node, 0, operands)) return *settled;
    const char op = node.name[0];
    if (op == '+') {
      auto* x = std::get_if<std::string>(&operands[0].value);
      auto* y = std::get_if<std::string>(&operands[1].value);
      if (x && y) return Operand{*x + *y};
    }
    auto* x = std::get_if<double>(&operands[0].value);
    auto* y = std::get_if<double>(&operands[1].value);
    if (!x || !y) return Outcome::error();
    const auto result = computeArithmetic(op, *x, *y);
    if (!result) return Outcome::error();
    return Operand{*result};
  }

  Outcome compare(const Node& node) {
    std::vector<Operand> operands;
    if (auto settled = collect(node, 0, operands)) return *settled;
    std::optional<bool> result;
    if (node.name == "==" || node.name == "===") {
      result = equal(operands[0], operands[1]);
    } else if (node.name == "!=" || node.name == "!==") {
      result = equal(operands[0], operands[1]);
      if (result) result = !*result;
    } else {
      result = ordered(node.name, operands[0], operands[1]);
    }
    if (!result) return Outcome::error();
    return Operand{*result};
  }

  const RuleContext& context_;
  SnapshotReader& reader_;
};

}  // namespace

Truth evaluateExpression(const ExpressionNode& root, const RuleContext& context, SnapshotReader& reader) {
  const Outcome outcome = Evaluator(context, reader).evaluate(root);
  if (outcome.state() == Outcome::State::unknown) return Truth::unknown;
  const bool* b = outcome.as<bool>();
  return b && *b ? Truth::yes : Truth::no;
}

}  // namespace service::rules
