#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Result.h"

struct GumboInternalNode;

namespace platform::web {

// A compiled CSS selector of the subset this library speaks:
//   type selectors and "*", ".class" (any number), "#id", "[attr]", "[attr=value]" (value as
//   an identifier or in single or double quotes), the descendant (blank) and child (">")
//   combinators, and comma-separated groups.
// Type and attribute names match without regard to ASCII case; classes, ids and attribute
// values match exactly. Anything else (pseudo-classes, other combinators and attribute
// operators, escapes, namespaces) is refused with a message naming the offending offset.
// Immutable; any thread.
class Selector {
 public:
  static Result<Selector> parse(std::string_view text);

  // Whether `element` (an element node of a parsed tree) matches any group.
  bool matches(const GumboInternalNode* element) const;

  const std::string& text() const { return text_; }

 private:
  struct Attribute {
    std::string name;  // lower-cased
    std::optional<std::string> value;
  };
  struct Compound {
    std::string type;  // lower-cased; empty for any element
    int tag = 0;       // gumbo's number for `type`; its "unknown" for names it does not know
    std::vector<std::string> classes;
    std::vector<std::string> ids;
    std::vector<Attribute> attributes;
  };
  enum class Combinator { Descendant, Child };
  struct Complex {
    std::vector<Compound> compounds;
    std::vector<Combinator> combinators;  // combinators[i] joins compounds[i] and compounds[i + 1]
  };
  class Parser;

  static bool matchesCompound(const Compound& compound, const GumboInternalNode* element);
  static bool matchesFrom(const Complex& complex, size_t index, const GumboInternalNode* element);

  std::string text_;
  std::vector<Complex> groups_;
};

}  // namespace platform::web
