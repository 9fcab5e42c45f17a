#include "service/rules/ExpressionParser.h"

#include <algorithm>
#include <charconv>

#include "service/rules/ExpressionTokens.h"
#include "service/rules/RulePattern.h"

namespace service::rules {

namespace json = platform::json;

namespace {

using Node = ExpressionNode;
using Op = Node::Op;
using Kind = Node::Kind;
using Token = ExpressionToken;

class Parser {
 public:
  Parser(const std::string& text, RuleKind kind, const std::vector<std::string>& variables)
      : text_(text), ruleKind_(kind), variables_(variables) {}

  ExpressionPtr parseAll() {
    if (text_.size() > kMaxExpressionLength) {
      error_ = "the rule is longer than " + std::to_string(kMaxExpressionLength) + " characters";
      return nullptr;
    }
    auto tokens = tokenizeExpression(text_);
    if (!tokens.ok()) {
      error_ = tokens.error();
      return nullptr;
    }
    tokens_ = std::move(tokens).value();
    ExpressionPtr node = parseOr();
    if (node && current().type != Token::Type::end) fail("unexpected \"" + current().text + "\"");
    if (node && !isValue(*node)) fail("a rule needs a value (true or false), not a snapshot or a list");
    return error_.empty() ? node : nullptr;
  }
  const std::string& error() const { return error_; }

 private:
  // ---- Grammar ----

  const Token& current() const { return tokens_[position_]; }
  bool atSymbol(const char* symbol) const { return current().type == Token::Type::symbol && current().text == symbol; }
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
  // The first symbol of `symbols` at the current token, taken; null when none is.
  const char* acceptOneOf(std::initializer_list<const char*> symbols) {
    for (const char* symbol : symbols) {
      if (acceptSymbol(symbol)) return symbol;
    }
    return nullptr;
  }

  ExpressionPtr fail(const std::string& message) {
    if (error_.empty()) error_ = message + " (at character " + std::to_string(current().offset + 1) + ")";
    return nullptr;
  }

  ExpressionPtr make(Node node) {
    for (const auto& operand : node.operands) node.depth = std::max(node.depth, operand->depth + 1);
    if (node.depth > kMaxExpressionDepth) {
      return fail("the rule nests more than " + std::to_string(kMaxExpressionDepth) + " steps deep");
    }
    return std::make_shared<const Node>(std::move(node));
  }
  static bool isValue(const Node& node) { return node.kind == Kind::value || node.kind == Kind::auth; }
  ExpressionPtr requireValue(ExpressionPtr node, const std::string& where) {
    if (!node) return nullptr;
    if (!isValue(*node)) return fail("needs a value " + where);
    return node;
  }
  ExpressionPtr binary(Op op, const char* name, ExpressionPtr left, ExpressionPtr right) {
    const std::string where = std::string("beside ") + name;
    left = requireValue(std::move(left), where);
    right = requireValue(std::move(right), where);
    if (!left || !right) return nullptr;
    return make({op, Kind::value, {}, name, {left, right}});
  }

  // Counts how deeply the parser has gone into itself, so that "((((…" ends with an error
  // instead of using up the stack.
  class Nesting {
   public:
    explicit Nesting(Parser& parser) : parser_(parser) { ++parser_.nesting_; }
    ~Nesting() { --parser_.nesting_; }
    bool tooDeep() const { return parser_.nesting_ > kMaxExpressionDepth; }

   private:
    Parser& parser_;
  };

  ExpressionPtr parseOr() {
    Nesting nesting(*this);
    if (nesting.tooDeep()) return fail("the rule nests more than " + std::to_string(kMaxExpressionDepth) + " levels deep");
    ExpressionPtr left = parseAnd();
    while (left && acceptSymbol("||")) left = binary(Op::logicalOr, "||", left, parseAnd());
    return left;
  }
  ExpressionPtr parseAnd() {
    ExpressionPtr left = parseEquality();
    while (left && acceptSymbol("&&")) left = binary(Op::logicalAnd, "&&", left, parseEquality());
    return left;
  }
  ExpressionPtr parseEquality() {
    ExpressionPtr left = parseRelational();
    while (left) {
      const char* op = acceptOneOf({"===", "!==", "==", "!="});
      if (!op) break;
      left = binary(Op::compare, op, left, parseRelational());
    }
    return left;
  }
  ExpressionPtr parseRelational() {
    ExpressionPtr left = parseAdditive();
    while (left) {
      const char* op = acceptOneOf({"<=", ">=", "<", ">"});
      if (!op) break;
      left = binary(Op::compare, op, left, parseAdditive());
    }
    return left;
  }
  ExpressionPtr parseAdditive() {
    ExpressionPtr left = parseMultiplicative();
    while (left) {
      const char* op = acceptOneOf({"+", "-"});
      if (!op) break;
      left = binary(Op::arithmetic, op, left, parseMultiplicative());
    }
    return left;
  }
  ExpressionPtr parseMultiplicative() {
    ExpressionPtr left = parseUnary();
    while (left) {
      const char* op = acceptOneOf({"*", "/", "%"});
      if (!op) break;
      left = binary(Op::arithmetic, op, left, parseUnary());
    }
    return left;
  }
  ExpressionPtr parseUnary() {
    Nesting nesting(*this);
    if (nesting.tooDeep()) return fail("the rule nests more than " + std::to_string(kMaxExpressionDepth) + " levels deep");
    if (const char* op = acceptOneOf({"!", "-"})) {
      ExpressionPtr operand = requireValue(parseUnary(), std::string("after ") + op);
      if (!operand) return nullptr;
      return make({*op == '!' ? Op::logicalNot : Op::negate, Kind::value, {}, op, {operand}});
    }
    return parsePostfix();
  }

  ExpressionPtr parsePostfix() {
    ExpressionPtr node = parsePrimary();
    while (node && acceptSymbol(".")) {
      if (current().type != Token::Type::identifier) return fail("expected a name after \".\"");
      const std::string name = current().text;
      ++position_;
      const bool call = atSymbol("(");
      std::vector<ExpressionPtr> arguments;
      if (call) {
        ++position_;
        if (!atSymbol(")")) {
          do {
            ExpressionPtr argument = parseOr();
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

  ExpressionPtr postfix(const ExpressionPtr& target, const std::string& name, bool call,
                        std::vector<ExpressionPtr> arguments) {
    const std::string what = call ? name + "()" : name;
    const auto oneValue = [&] { return arguments.size() == 1 && isValue(*arguments[0]); };
    const auto step = [&](Op op, Kind kind) {
      std::vector<ExpressionPtr> operands{target};
      operands.insert(operands.end(), arguments.begin(), arguments.end());
      return make({op, kind, {}, name, std::move(operands)});
    };
    switch (target->kind) {
      case Kind::snapshot:
        if (!call) break;
        if (name == "child" && oneValue()) return step(Op::child, Kind::snapshot);
        if (name == "parent" && arguments.empty()) return step(Op::parent, Kind::snapshot);
        if (name == "val" && arguments.empty()) return step(Op::val, Kind::value);
        if (name == "exists" && arguments.empty()) return step(Op::exists, Kind::value);
        if (name == "isString" && arguments.empty()) return step(Op::isString, Kind::value);
        if (name == "isNumber" && arguments.empty()) return step(Op::isNumber, Kind::value);
        if (name == "isBoolean" && arguments.empty()) return step(Op::isBoolean, Kind::value);
        if (name == "hasChild" && oneValue()) return step(Op::hasChild, Kind::value);
        if (name == "hasChildren" && arguments.size() <= 1) {
          if (!arguments.empty() && arguments[0]->kind != Kind::list) return fail("hasChildren takes a list of names");
          return step(Op::hasChildren, Kind::value);
        }
        return fail("uses the snapshot method " + what + ", which this service does not evaluate");
      case Kind::auth:
        if (!call) return step(Op::property, Kind::auth);
        [[fallthrough]];
      case Kind::value:
        if (!call && name == "length") return step(Op::property, Kind::value);
        if (call && (name == "contains" || name == "beginsWith" || name == "endsWith")) {
          if (!oneValue()) return fail(name + " takes one text");
          return step(name == "contains" ? Op::contains : name == "beginsWith" ? Op::beginsWith : Op::endsWith, Kind::value);
        }
        if (call && name == "matches") {
          if (arguments.size() != 1 || arguments[0]->kind != Kind::pattern) return fail("matches takes a /pattern/");
          return step(Op::matches, Kind::value);
        }
        return fail("uses ." + what + " on a value, which this service does not evaluate");
      case Kind::query:
        if (!call && (name == "orderByChild" || name == "equalTo")) return step(Op::queryField, Kind::value);
        return fail("uses query." + what + ", which this service does not evaluate");
      case Kind::list:
      case Kind::pattern: break;
    }
    return fail("uses ." + what + ", which this service does not evaluate");
  }

  ExpressionPtr parsePrimary() {
    const Token token = current();
    switch (token.type) {
      case Token::Type::end: return fail("the rule ends too early");
      case Token::Type::string: ++position_; return make({Op::literal, Kind::value, json::Value::string(token.text)});
      case Token::Type::number: ++position_; return numberLiteral(token.text);
      case Token::Type::pattern: {
        auto compiled = compileRulePattern(token.text, token.flags);
        if (!compiled.ok()) return fail("/" + token.text + "/" + token.flags + ": " + compiled.error());
        ++position_;
        Node node{Op::pattern, Kind::pattern};
        node.pattern = std::move(compiled).value();
        return make(std::move(node));
      }
      case Token::Type::symbol:
        if (acceptSymbol("(")) {
          ExpressionPtr inner = parseOr();
          if (!inner || !expectSymbol(")")) return nullptr;
          return inner;
        }
        if (acceptSymbol("[")) {
          std::vector<ExpressionPtr> items;
          if (!atSymbol("]")) {
            do {
              ExpressionPtr item = requireValue(parseOr(), "in a list");
              if (!item) return nullptr;
              items.push_back(item);
            } while (acceptSymbol(","));
          }
          if (!expectSymbol("]")) return nullptr;
          return make({Op::list, Kind::list, {}, {}, std::move(items)});
        }
        return fail("unexpected \"" + token.text + "\"");
      case Token::Type::identifier: ++position_; return identifier(token.text);
    }
    return nullptr;
  }

  ExpressionPtr numberLiteral(const std::string& digits) {
    double value = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (failure != std::errc() || end != digits.data() + digits.size()) return fail("malformed number " + digits);
    return make({Op::literal, Kind::value, json::Value::number(value)});
  }

  ExpressionPtr identifier(const std::string& name) {
    if (name == "true" || name == "false") return make({Op::literal, Kind::value, json::Value::boolean(name == "true")});
    if (name == "null") return make({Op::literal, Kind::value, json::Value()});
    if (name == "auth") return make({Op::auth, Kind::auth});
    if (name == "now") return make({Op::now, Kind::value});
    if (name == "data" || name == "root") return make({Op::snapshot, Kind::snapshot, {}, name});
    if (name == "newData") {
      if (ruleKind_ == RuleKind::read) return fail("newData has no meaning in a .read rule");
      return make({Op::snapshot, Kind::snapshot, {}, name});
    }
    if (name == "query") {
      if (ruleKind_ != RuleKind::read) return fail("query has a meaning only in a .read rule");
      return make({Op::query, Kind::query});
    }
    if (name[0] == '$') {
      if (std::find(variables_.begin(), variables_.end(), name) == variables_.end()) {
        return fail(name + " is not a wildcard above this rule");
      }
      return make({Op::variable, Kind::value, {}, name});
    }
    return fail("uses " + name + ", which this service does not evaluate");
  }

  const std::string& text_;
  RuleKind ruleKind_;
  const std::vector<std::string>& variables_;
  std::vector<Token> tokens_;
  size_t position_ = 0;
  size_t nesting_ = 0;
  std::string error_;
};

}  // namespace

platform::Result<ExpressionPtr> parseExpression(const std::string& text, RuleKind kind,
                                                const std::vector<std::string>& variables) {
  Parser parser(text, kind, variables);
  ExpressionPtr root = parser.parseAll();
  if (!root) return platform::invalid(parser.error());
  return root;
}

}  // namespace service::rules
