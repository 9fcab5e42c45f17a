#include "service/rules/RuleExpression.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <variant>

namespace service::rules {

namespace json = platform::json;

// One step of a parsed rule. `kind` says what it yields, known when parsing.
struct RuleExpression::Node {
  enum class Op {
    literal,      // `literal`
    list,         // [operands…]
    auth,         // auth
    snapshot,     // data (name "data") or newData (name "newData")
    query,        // query
    variable,     // $name
    member,       // operands[0].name, on auth
    queryField,   // query.name
    child,        // operands[0].child(operands[1])
    val,          // operands[0].val()
    exists,       // operands[0].exists()
    hasChildren,  // operands[0].hasChildren(operands[1]?)
    logicalNot,
    logicalAnd,
    logicalOr,
    compare,  // name: the operator
  };
  enum class Kind { value, snapshot, auth, query, list };

  Op op = Op::literal;
  Kind kind = Kind::value;
  json::Value literal;
  std::string name;
  std::vector<std::shared_ptr<const Node>> operands;
};

namespace {

using Node = RuleExpression::Node;
using NodePtr = std::shared_ptr<const Node>;

// ---- Parsing ----

struct Token {
  enum class Type { identifier, string, number, symbol, end };
  Type type = Type::end;
  std::string text;
  size_t offset = 0;
};

class Parser {
 public:
  Parser(const std::string& text, RuleKind kind, const std::vector<std::string>& variables)
      : text_(text), ruleKind_(kind), variables_(variables) {}

  NodePtr parseAll() {
    if (!tokenize()) return nullptr;
    NodePtr node = parseOr();
    if (node && current().type != Token::Type::end) fail("unexpected \"" + current().text + "\"");
    if (node && node->kind != Node::Kind::value && node->kind != Node::Kind::auth) {
      fail("a rule needs a value (true or false), not a snapshot or a list");
    }
    return error_.empty() ? node : nullptr;
  }
  const std::string& error() const { return error_; }

 private:
  bool tokenize() {
    size_t& i = scanned_;
    while (i < text_.size()) {
      const char c = text_[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      Token token;
      token.offset = i;
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
        size_t j = i + 1;
        while (j < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[j])) || text_[j] == '_' ||
                                    text_[j] == '$')) {
          ++j;
        }
        token.type = Token::Type::identifier;
        token.text = text_.substr(i, j - i);
        i = j;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t j = i;
        while (j < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[j])) || text_[j] == '.')) ++j;
        token.type = Token::Type::number;
        token.text = text_.substr(i, j - i);
        i = j;
      } else if (c == '\'' || c == '"') {
        std::string value;
        size_t j = i + 1;
        bool closed = false;
        while (j < text_.size()) {
          if (text_[j] == c) {
            closed = true;
            ++j;
            break;
          }
          if (text_[j] == '\\' && j + 1 < text_.size()) {
            const char escaped = text_[j + 1];
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            j += 2;
          } else {
            value += text_[j++];
          }
        }
        if (!closed) return fail("a string is not closed"), false;
        token.type = Token::Type::string;
        token.text = std::move(value);
        i = j;
      } else {
        static const char* kSymbols[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<", ">",
                                         "!",   "(",   ")",  "[",  "]",  ",",  ".",  "-"};
        std::string symbol;
        for (const char* candidate : kSymbols) {
          if (text_.compare(i, std::char_traits<char>::length(candidate), candidate) == 0) {
            symbol = candidate;
            break;
          }
        }
        if (symbol.empty()) return fail(std::string("uses \"") + c + "\", which this service does not evaluate"), false;
        token.type = Token::Type::symbol;
        token.text = symbol;
        i += symbol.size();
      }
      tokens_.push_back(std::move(token));
    }
    Token end;
    end.offset = text_.size();
    tokens_.push_back(end);
    return true;
  }

  const Token& current() const { return tokens_[position_]; }
  bool atSymbol(const char* symbol) const {
    return current().type == Token::Type::symbol && current().text == symbol;
  }
  bool acceptSymbol(const char* symbol) {
    if (!atSymbol(symbol)) return false;
    ++position_;
    return true;
  }
  bool expectSymbol(const char* symbol) {
    if (acceptSymbol(symbol)) return true;
    fail(std::string("expected \"") + symbol + "\"");
    return false;
  }
  NodePtr fail(const std::string& message) {
    const size_t offset = position_ < tokens_.size() ? tokens_[position_].offset : scanned_;
    if (error_.empty()) error_ = message + " (at character " + std::to_string(offset + 1) + ")";
    return nullptr;
  }
  static NodePtr make(Node node) { return std::make_shared<const Node>(std::move(node)); }
  NodePtr requireValue(NodePtr node, const char* where) {
    if (!node) return nullptr;
    if (node->kind != Node::Kind::value && node->kind != Node::Kind::auth) {
      return fail(std::string("needs a value ") + where);
    }
    return node;
  }

  NodePtr parseOr() {
    NodePtr left = parseAnd();
    while (left && acceptSymbol("||")) {
      if (!requireValue(left, "beside ||")) return nullptr;
      NodePtr right = requireValue(parseAnd(), "beside ||");
      if (!right) return nullptr;
      left = make({Node::Op::logicalOr, Node::Kind::value, {}, {}, {left, right}});
    }
    return left;
  }
  NodePtr parseAnd() {
    NodePtr left = parseUnary();
    while (left && acceptSymbol("&&")) {
      if (!requireValue(left, "beside &&")) return nullptr;
      NodePtr right = requireValue(parseUnary(), "beside &&");
      if (!right) return nullptr;
      left = make({Node::Op::logicalAnd, Node::Kind::value, {}, {}, {left, right}});
    }
    return left;
  }
  NodePtr parseUnary() {
    if (acceptSymbol("!")) {
      NodePtr operand = requireValue(parseUnary(), "after !");
      if (!operand) return nullptr;
      return make({Node::Op::logicalNot, Node::Kind::value, {}, {}, {operand}});
    }
    return parseComparison();
  }
  NodePtr parseComparison() {
    NodePtr left = parsePostfix();
    if (!left) return nullptr;
    for (const char* op : {"===", "!==", "==", "!=", "<=", ">=", "<", ">"}) {
      if (acceptSymbol(op)) {
        if (!requireValue(left, "in a comparison")) return nullptr;
        NodePtr right = requireValue(parsePostfix(), "in a comparison");
        if (!right) return nullptr;
        return make({Node::Op::compare, Node::Kind::value, {}, op, {left, right}});
      }
    }
    return left;
  }

  NodePtr parsePostfix() {
    NodePtr node = parsePrimary();
    while (node && acceptSymbol(".")) {
      if (current().type != Token::Type::identifier) return fail("expected a name after \".\"");
      const std::string name = current().text;
      ++position_;
      const bool call = atSymbol("(");
      std::vector<NodePtr> arguments;
      if (call) {
        ++position_;
        if (!atSymbol(")")) {
          do {
            NodePtr argument = parseOr();
            if (!argument) return nullptr;
            arguments.push_back(argument);
          } while (acceptSymbol(","));
        }
        if (!expectSymbol(")")) return nullptr;
      }
      node = postfix(node, name, call, std::move(arguments));
    }
    return node;
  }

  NodePtr postfix(const NodePtr& target, const std::string& name, bool call, std::vector<NodePtr> arguments) {
    const std::string what = call ? name + "()" : name;
    switch (target->kind) {
      case Node::Kind::snapshot:
        if (call && name == "child" && arguments.size() == 1 && arguments[0]->kind == Node::Kind::value) {
          return make({Node::Op::child, Node::Kind::snapshot, {}, {}, {target, arguments[0]}});
        }
        if (call && name == "val" && arguments.empty()) return make({Node::Op::val, Node::Kind::value, {}, {}, {target}});
        if (call && name == "exists" && arguments.empty()) {
          return make({Node::Op::exists, Node::Kind::value, {}, {}, {target}});
        }
        if (call && name == "hasChildren" && arguments.size() <= 1) {
          if (!arguments.empty() && arguments[0]->kind != Node::Kind::list) {
            return fail("hasChildren takes a list of names");
          }
          std::vector<NodePtr> operands{target};
          operands.insert(operands.end(), arguments.begin(), arguments.end());
          return make({Node::Op::hasChildren, Node::Kind::value, {}, {}, std::move(operands)});
        }
        return fail("uses the snapshot method " + what + ", which this service does not evaluate");
      case Node::Kind::auth:
        if (!call) return make({Node::Op::member, Node::Kind::auth, {}, name, {target}});
        return fail("uses auth." + what + ", which this service does not evaluate");
      case Node::Kind::query:
        if (!call && (name == "orderByChild" || name == "equalTo")) {
          return make({Node::Op::queryField, Node::Kind::value, {}, name, {target}});
        }
        return fail("uses query." + what + ", which this service does not evaluate");
      case Node::Kind::value:
      case Node::Kind::list:
        return fail("uses ." + what + " on a value, which this service does not evaluate");
    }
    return nullptr;
  }

  NodePtr parsePrimary() {
    const Token token = current();
    switch (token.type) {
      case Token::Type::end:
        return fail("the rule ends too early");
      case Token::Type::string:
        ++position_;
        return make({Node::Op::literal, Node::Kind::value, json::Value::string(token.text)});
      case Token::Type::number: {
        ++position_;
        return numberLiteral(token.text, false);
      }
      case Token::Type::symbol:
        if (acceptSymbol("(")) {
          NodePtr inner = parseOr();
          if (!inner || !expectSymbol(")")) return nullptr;
          return inner;
        }
        if (acceptSymbol("-")) {
          if (current().type != Token::Type::number) return fail("uses arithmetic, which this service does not evaluate");
          const std::string digits = current().text;
          ++position_;
          return numberLiteral(digits, true);
        }
        if (acceptSymbol("[")) {
          std::vector<NodePtr> items;
          if (!atSymbol("]")) {
            do {
              NodePtr item = requireValue(parseOr(), "in a list");
              if (!item) return nullptr;
              items.push_back(item);
            } while (acceptSymbol(","));
          }
          if (!expectSymbol("]")) return nullptr;
          return make({Node::Op::list, Node::Kind::list, {}, {}, std::move(items)});
        }
        return fail("unexpected \"" + token.text + "\"");
      case Token::Type::identifier:
        ++position_;
        return identifier(token.text);
    }
    return nullptr;
  }

  NodePtr numberLiteral(const std::string& digits, bool negative) {
    double value = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (failure != std::errc() || end != digits.data() + digits.size()) return fail("malformed number " + digits);
    return make({Node::Op::literal, Node::Kind::value, json::Value::number(negative ? -value : value)});
  }

  NodePtr identifier(const std::string& name) {
    if (name == "true" || name == "false") {
      return make({Node::Op::literal, Node::Kind::value, json::Value::boolean(name == "true")});
    }
    if (name == "null") return make({Node::Op::literal, Node::Kind::value, json::Value()});
    if (name == "auth") return make({Node::Op::auth, Node::Kind::auth});
    if (name == "data") return make({Node::Op::snapshot, Node::Kind::snapshot, {}, name});
    if (name == "newData") {
      if (ruleKind_ == RuleKind::read) return fail("newData has no meaning in a .read rule");
      return make({Node::Op::snapshot, Node::Kind::snapshot, {}, name});
    }
    if (name == "query") {
      if (ruleKind_ != RuleKind::read) return fail("query has a meaning only in a .read rule");
      return make({Node::Op::query, Node::Kind::query});
    }
    if (name[0] == '$') {
      if (std::find(variables_.begin(), variables_.end(), name) == variables_.end()) {
        return fail(name + " is not a wildcard above this rule");
      }
      return make({Node::Op::variable, Node::Kind::value, {}, name});
    }
    return fail("uses " + name + ", which this service does not evaluate");
  }

  const std::string& text_;
  RuleKind ruleKind_;
  const std::vector<std::string>& variables_;
  std::vector<Token> tokens_;
  size_t position_ = 0;
  size_t scanned_ = 0;  // how far tokenize() got
  std::string error_;
};

// ---- Evaluation ----

struct Snapshot {
  bool isNew = false;
  std::vector<std::string> path;
};
// An evaluated operand: null, a boolean, a number, a string, a JSON object or list (a val()
// of a node with children, or a member of auth), a snapshot, or a list of operands.
struct Operand;
using OperandList = std::vector<Operand>;
struct Operand {
  std::variant<std::monostate, bool, double, std::string, json::Value, Snapshot, OperandList> value;
};
// None: an evaluation error, which makes the rule false.
using Outcome = std::optional<Operand>;

Operand fromJson(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return {};
    case json::Value::Kind::Bool:
      return {*value.asBool()};
    case json::Value::Kind::Int:
    case json::Value::Kind::UInt:
    case json::Value::Kind::Double:
      return {value.exactDouble().value_or(0)};
    case json::Value::Kind::String:
      return {*value.asString()};
    case json::Value::Kind::Array:
    case json::Value::Kind::Object:
      return {value};
  }
  return {};
}

json::Value nodeOf(const Snapshot& snapshot, const RuleContext& context) {
  TreeSource* source = snapshot.isNew ? context.newData : context.data;
  return source ? source->nodeAt(snapshot.path) : json::Value();
}

bool hasChild(const json::Value& node, const std::string& key) {
  const json::Value* child = node.find(key);
  return child && !child->isNull();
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
  if (std::holds_alternative<json::Value>(a.value) || std::holds_alternative<OperandList>(a.value)) return false;
  if (std::holds_alternative<std::monostate>(a.value)) return true;
  if (auto* x = std::get_if<bool>(&a.value)) return *x == std::get<bool>(b.value);
  if (auto* x = std::get_if<double>(&a.value)) return *x == std::get<double>(b.value);
  return std::get<std::string>(a.value) == std::get<std::string>(b.value);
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

std::optional<bool> asBool(const Outcome& outcome) {
  if (!outcome) return std::nullopt;
  if (auto* b = std::get_if<bool>(&outcome->value)) return *b;
  return std::nullopt;
}

Outcome evaluate(const Node& node, const RuleContext& context) {
  switch (node.op) {
    case Node::Op::literal:
      return fromJson(node.literal);
    case Node::Op::list: {
      OperandList items;
      for (const auto& item : node.operands) {
        Outcome value = evaluate(*item, context);
        if (!value) return std::nullopt;
        items.push_back(std::move(*value));
      }
      return Operand{std::move(items)};
    }
    case Node::Op::auth:
      return fromJson(context.auth);
    case Node::Op::snapshot:
      return Operand{Snapshot{node.name == "newData", context.location}};
    case Node::Op::query:
      return Operand{};
    case Node::Op::variable: {
      const auto found = context.variables.find(node.name);
      if (found == context.variables.end()) return std::nullopt;
      return Operand{found->second};
    }
    case Node::Op::member: {
      Outcome target = evaluate(*node.operands[0], context);
      if (!target) return std::nullopt;
      const json::Value* object = std::get_if<json::Value>(&target->value);
      // A member of null is an error, as in the hosted database.
      if (!object) return std::nullopt;
      const json::Value* member = object->find(node.name);
      return member ? fromJson(*member) : Operand{};
    }
    case Node::Op::queryField:
      if (node.name == "orderByChild") {
        return context.orderByChild ? Operand{*context.orderByChild} : Operand{};
      }
      return context.equalTo ? fromJson(*context.equalTo) : Operand{};
    case Node::Op::child: {
      Outcome target = evaluate(*node.operands[0], context);
      Outcome key = evaluate(*node.operands[1], context);
      if (!target || !key) return std::nullopt;
      auto* snapshot = std::get_if<Snapshot>(&target->value);
      auto* text = std::get_if<std::string>(&key->value);
      if (!snapshot || !text) return std::nullopt;
      auto segments = childPath(*text);
      if (!segments) return std::nullopt;
      Snapshot child = *snapshot;
      child.path.insert(child.path.end(), segments->begin(), segments->end());
      return Operand{std::move(child)};
    }
    case Node::Op::val:
    case Node::Op::exists:
    case Node::Op::hasChildren: {
      Outcome target = evaluate(*node.operands[0], context);
      auto* snapshot = target ? std::get_if<Snapshot>(&target->value) : nullptr;
      if (!snapshot) return std::nullopt;
      const json::Value value = nodeOf(*snapshot, context);
      if (node.op == Node::Op::val) return fromJson(value);
      if (node.op == Node::Op::exists) return Operand{!value.isNull()};
      if (node.operands.size() == 1) {
        const json::Object* object = value.asObject();
        return Operand{object != nullptr && !object->empty()};
      }
      Outcome names = evaluate(*node.operands[1], context);
      auto* list = names ? std::get_if<OperandList>(&names->value) : nullptr;
      if (!list) return std::nullopt;
      for (const Operand& name : *list) {
        auto* key = std::get_if<std::string>(&name.value);
        if (!key) return std::nullopt;
        if (!hasChild(value, *key)) return Operand{false};
      }
      return Operand{true};
    }
    case Node::Op::logicalNot: {
      auto operand = asBool(evaluate(*node.operands[0], context));
      if (!operand) return std::nullopt;
      return Operand{!*operand};
    }
    case Node::Op::logicalAnd:
    case Node::Op::logicalOr: {
      const bool isAnd = node.op == Node::Op::logicalAnd;
      auto left = asBool(evaluate(*node.operands[0], context));
      if (!left) return std::nullopt;
      if (*left != isAnd) return Operand{*left};
      auto right = asBool(evaluate(*node.operands[1], context));
      if (!right) return std::nullopt;
      return Operand{*right};
    }
    case Node::Op::compare: {
      Outcome left = evaluate(*node.operands[0], context);
      Outcome right = evaluate(*node.operands[1], context);
      if (!left || !right) return std::nullopt;
      std::optional<bool> result;
      if (node.name == "==" || node.name == "===") {
        result = equal(*left, *right);
      } else if (node.name == "!=" || node.name == "!==") {
        result = equal(*left, *right);
        if (result) result = !*result;
      } else {
        result = ordered(node.name, *left, *right);
      }
      if (!result) return std::nullopt;
      return Operand{*result};
    }
  }
  return std::nullopt;
}

}  // namespace

platform::Result<RuleExpression> RuleExpression::parse(const std::string& text, RuleKind kind,
                                                       const std::vector<std::string>& variables) {
  Parser parser(text, kind, variables);
  NodePtr root = parser.parseAll();
  if (!root) return platform::invalid(parser.error());
  RuleExpression expression;
  expression.root_ = std::move(root);
  expression.text_ = text;
  return expression;
}

RuleExpression RuleExpression::constant(bool value) {
  RuleExpression expression;
  expression.root_ = std::make_shared<const Node>(Node{Node::Op::literal, Node::Kind::value, json::Value::boolean(value)});
  expression.text_ = value ? "true" : "false";
  return expression;
}

bool RuleExpression::evaluate(const RuleContext& context) const {
  const auto outcome = asBool(rules::evaluate(*root_, context));
  return outcome.value_or(false);
}

}  // namespace service::rules
