#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/json/JsonValue.h"

namespace platform::json {
namespace {

void writeString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

template <typename Number>
void writeNumber(std::string& out, Number n) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

bool write(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out += "null"; return true;
    case Value::Kind::Bool: out += *value.asBool() ? "true" : "false"; return true;
    case Value::Kind::Int: writeNumber(out, *value.exactInt64()); return true;
    case Value::Kind::UInt: writeNumber(out, *value.largeUnsigned()); return true;
    case Value::Kind::Double: {
      const double d = *value.exactDouble();
      if (!std::isfinite(d)) return false;
      writeNumber(out, d);
      return true;
    }
    case Value::Kind::String: writeString(out, *value.asString()); return true;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : *value.asArray()) {
        if (!first) out += ',';
        first = false;
        if (!write(out, item)) return false;
      }
      out += ']';
      return true;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : *value.asObject()) {
        if (!first) out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        if (!write(out, member)) return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> serialize(const Value& value) {
  std::string out;
  if (!write(out, value)) return std::nullopt;
  return out;
}

}  // namespace platform::json
