#include "shell/OperatorOutput.h"

#include <cstdio>

#include "platform/runtime/QuotedText.h"

namespace shell {

namespace {

// `point` is in the Basic Multilingual Plane: every character escaped here is.
void appendJsonEscape(std::string& out, char32_t point) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(point));
  out += buffer;
}

}  // namespace

std::optional<std::string> terminalSafeJson(const platform::json::Value& value) {
  const std::optional<std::string> written = platform::json::serialize(value);
  if (!written) return std::nullopt;
  // Outside strings a JSON text is ASCII without controls, so every character rewritten here
  // stands inside a string, where its escape means the same character.
  std::string out;
  out.reserve(written->size());
  for (size_t at = 0; at < written->size();) {
    char32_t point = 0;
    const size_t length = platform::utf8SequenceAt(*written, at, point);
    if (length == 0) {
      appendJsonEscape(out, 0xFFFD);
      ++at;
    } else {
      if (platform::steersTerminal(point)) {
        appendJsonEscape(out, point);
      } else {
        out.append(*written, at, length);
      }
      at += length;
    }
  }
  return out;
}

std::string typedText(const std::string& typed) { return platform::unquoted(typed).value_or(typed); }

}  // namespace shell
