#include "service/rules/ExpressionValues.h"

namespace service::rules::evaluation {

namespace json = platform::json;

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

}  // namespace service::rules::evaluation
