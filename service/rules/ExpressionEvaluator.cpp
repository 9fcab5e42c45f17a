#include "service/rules/ExpressionEvaluator.h"

#include <cmath>
#include <variant>

#include "service/rules/RulePattern.h"

namespace service::rules {

namespace json = platform::json;

namespace {

using Node = ExpressionNode;
using Op = Node::Op;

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
  std::variant<std::monostate, bool, double, std::string, json::Value, Composite, Snapshot, OperandList, const re2::RE2*>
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

std::optional<double> numberOf(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Int: return static_cast<double>(*value.exactInt64());
    case json::Value::Kind::UInt: return static_cast<double>(*value.largeUnsigned());
    case json::Value::Kind::Double: return value.exactDouble();
    case json::Value::Kind::Null:
    case json::Value::Kind::Bool:
    case json::Value::Kind::String:
    case json::Value::Kind::Array:
    case json::Value::Kind::Object: return std::nullopt;
  }
  return std::nullopt;
}

// `value` as an operand; objects and lists stay readable (auth) or become composites (nodes).
enum class Composites { readable, opaque };
Operand fromJson(const json::Value& value, Composites composites) {
  switch (value.kind()) {
    case json::Value::Kind::Null: return {};
    case json::Value::Kind::Bool: return {*value.asBool()};
    case json::Value::Kind::Int:
    case json::Value::Kind::UInt:
    case json::Value::Kind::Double: return {numberOf(value).value_or(0)};
    case json::Value::Kind::String: return {*value.asString()};
    case json::Value::Kind::Array:
    case json::Value::Kind::Object:
      if (composites == Composites::opaque) return {Composite{}};
      return {value};
  }
  return {};
}

// The length of `text` (UTF-8) in UTF-16 code units, as the hosted language counts it.
double utf16Length(std::string_view text) {
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    units += byte >= 0xF0 ? 2 : 1;
  }
  return static_cast<double>(units);
}

// Whether `part` occurs in `text`, in time linear in both (Knuth–Morris–Pratt).
bool containsText(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  std::vector<size_t> fallback(part.size(), 0);
  for (size_t i = 1, k = 0; i < part.size(); ++i) {
    while (k > 0 && part[i] != part[k]) k = fallback[k - 1];
    if (part[i] == part[k]) ++k;
    fallback[i] = k;
  }
  for (size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != part[k]) k = fallback[k - 1];
    if (text[i] == part[k]) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

// The segments of a child() argument ("a/b" names a grandchild); none when one is empty.
std::optional<std::vector<std::string>> childPath(const std::string& text) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t slash = std::min(text.find('/', start), text.size());
    if (slash == start) return std::nullopt;
    segments.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

std::optional<bool> equal(const Operand& a, const Operand& b) {
  if (std::holds_alternative<Snapshot>(a.value) || std::holds_alternative<Snapshot>(b.value)) return std::nullopt;
  if (a.value.index() != b.value.index()) return false;
  if (auto* x = std::get_if<bool>(&a.value)) return *x == std::get<bool>(b.value);
  if (auto* x = std::get_if<double>(&a.value)) return *x == std::get<double>(b.value);
  if (auto* x = std::get_if<std::string>(&a.value)) return *x == std::get<std::string>(b.value);
  return std::holds_alternative<std::monostate>(a.value);
}

std::optional<bool> ordered(const std::string& op, const Operand& a, const Operand& b) {
  auto decide = [&](const auto& x, const auto& y) {
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    return x >= y;
  };
  if (auto* x = std::get_if<double>(&a.value)) {
    if (auto* y = std::get_if<double>(&b.value)) return decide(*x, *y);
  }
  if (auto* x = std::get_if<std::string>(&a.value)) {
    if (auto* y = std::get_if<std::string>(&b.value)) return decide(*x, *y);
  }
  return std::nullopt;
}

std::optional<double> computeArithmetic(char op, double a, double b) {
  double result = 0;
  switch (op) {
    case '+': result = a + b; break;
    case '-': result = a - b; break;
    case '*': result = a * b; break;
    case '/':
      if (b == 0) return std::nullopt;
      result = a / b;
      break;
    case '%':
      if (b == 0) return std::nullopt;
      result = std::fmod(a, b);
      break;
    default: return std::nullopt;
  }
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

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
