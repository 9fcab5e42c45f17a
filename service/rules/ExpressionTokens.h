#pragma once

#include <string>
#include <vector>

#include "platform/runtime/Result.h"

namespace service::rules {

// One token of a rule's text.
struct ExpressionToken {
  enum class Type { identifier, string, number, symbol, pattern, end };
  Type type = Type::end;
  std::string text;   // a string's value (escapes resolved), a pattern's body
  std::string flags;  // a pattern's flags
  size_t offset = 0;  // where it starts in the text
};

// The tokens of `text`, ending with one of type `end`: names, 'strings' and "strings", numbers
// (1, 2.5, 1e3), the symbols of the language, and /pattern/flags wherever a value may start (a
// "/" after a value divides). Fails as Invalid, saying where, on a string or pattern not closed
// and on a character the language has no use for ("?", ":", "=", …). Linear in the text.
platform::Result<std::vector<ExpressionToken>> tokenizeExpression(const std::string& text);

}  // namespace service::rules
