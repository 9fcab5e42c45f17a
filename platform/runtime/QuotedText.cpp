#include "platform/runtime/QuotedText.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace platform {

size_t utf8SequenceAt(std::string_view text, size_t at, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (length > text.size() - at) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

bool steersTerminal(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0x2028 || point == 0x2029;
}

namespace {

void appendEscape(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t point = 0;
    const size_t length = utf8SequenceAt(text, at, point);
    if (length == 0) {
      appendEscape(out, "\\x{%02X}", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    switch (point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (steersTerminal(point)) {
          appendEscape(out, "\\u{%X}", static_cast<unsigned>(point));
        } else {
          out.append(text.substr(at, length));
        }
    }
    at += length;
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  appendEscaped(out, text);
  out += '"';
  return out;
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

namespace {

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The value of "{HEX}" at the start of `rest` (at most `digits` digits), and how many bytes it
// took; none when it is not one.
std::optional<std::pair<uint32_t, size_t>> bracedHex(std::string_view rest, size_t digits) {
  if (rest.empty() || rest.front() != '{') return std::nullopt;
  uint32_t value = 0;
  size_t i = 1;
  for (; i < rest.size() && rest[i] != '}'; ++i) {
    const char c = rest[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0 || i > digits) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  if (i == 1 || i >= rest.size()) return std::nullopt;
  return std::pair{value, i + 1};
}

}  // namespace

std::optional<std::string> unquoted(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    if (at + 1 >= text.size()) return std::nullopt;
    const char kind = text[at + 1];
    at += 2;
    switch (kind) {
      case '"': out += '"'; continue;
      case '\\': out += '\\'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case '0': out += '\0'; continue;
      case 'u': {
        const auto point = bracedHex(text.substr(at), 6);
        if (!point || point->first > 0x10FFFF || (point->first >= 0xD800 && point->first <= 0xDFFF)) return std::nullopt;
        appendUtf8(out, point->first);
        at += point->second;
        continue;
      }
      case 'x': {
        const auto byte = bracedHex(text.substr(at), 2);
        if (!byte) return std::nullopt;
        out += static_cast<char>(byte->first);
        at += byte->second;
        continue;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace platform
