/*
 * Compiles selector text into groups of compounds joined by combinators, and tests elements of a
 * parsed tree against them. The nested Parser walks the text once with a single cursor, filling a
 * Selector that matching afterwards only reads; any refusal becomes a message naming the cursor's
 * offset. Matching runs right to left: the last compound must match the element itself, then the
 * earlier compounds are tried on its parent or ancestors.
 */
#include "platform/web/Selector.h"

#include <gumbo.h>

#include <cstring>

#include "platform/web/Ascii.h"
#include "platform/web/GumboElement.h"

namespace platform::web {
namespace {

using ascii::isBlank;
using ascii::isDigit;

std::string lowered(std::string text) {
  for (char& c : text) c = ascii::toLower(c);
  return text;
}

// Any byte at or above 0x80 counts as a name character, so UTF-8 names pass whole without being
// checked as UTF-8.
bool isNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return ascii::isAlpha(c) || isDigit(c) || c == '_' || c == '-' || byte >= 0x80;
}

}  // namespace

class Selector::Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Each pass reads one group, after which only the end or a comma may follow: "a, b" gives two
  // groups, while a trailing comma makes the next parseComplex fail at the end.
  Result<Selector> run() {
    Selector selector;
    selector.text_ = std::string(text_);
    while (true) {
      skipBlanks();
      Complex complex;
      if (!parseComplex(complex)) return failure();
      selector.groups_.push_back(std::move(complex));
      skipBlanks();
      if (atEnd()) break;
      if (peek() != ',') return failure();
      ++at_;
    }
    return selector;
  }

 private:
  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) ++at_;
  }

  // The offset is where the cursor stopped: for "a:hover" the text is "unsupported ':' at offset
  // 1".
  Error failure() const {
    std::string message = "selector \"" + std::string(text_) + "\": ";
    if (atEnd()) {
      message += "unexpected end";
    } else {
      message += "unsupported '" + std::string(1, text_[at_]) + "' at offset " + std::to_string(at_);
    }
    return invalid(std::move(message));
  }

  bool parseComplex(Complex& complex) {
    Compound first;
    if (!parseCompound(first)) return false;
    complex.compounds.push_back(std::move(first));
    while (true) {
      // The saved cursor shows whether a blank followed the compound: a blank without ">" is the
      // descendant combinator, and no blank at all means an unsupported character such as ':' or
      // '+'.
      const size_t before = at_;
      skipBlanks();
      if (atEnd() || peek() == ',') return true;
      Combinator combinator = Combinator::Descendant;
      if (peek() == '>') {
        combinator = Combinator::Child;
        ++at_;
        skipBlanks();
      } else if (at_ == before) {
        return false;  // something other than a blank or ">" right after a compound
      }
      Compound next;
      if (!parseCompound(next)) return false;
      complex.combinators.push_back(combinator);
      complex.compounds.push_back(std::move(next));
    }
  }

  bool parseCompound(Compound& compound) {
    bool any = false;
    if (peek() == '*') {
      ++at_;
      any = true;
    } else if (isNameChar(peek()) && !isDigit(peek())) {
      std::string type;
      if (!parseIdentifier(type)) return false;
      compound.type = lowered(std::move(type));
      compound.tag = gumbo_tag_enum(compound.type.c_str());
      any = true;
    }
    while (!atEnd()) {
      const char c = peek();
      if (c == '.') {
        ++at_;
        std::string name;
        if (!parseIdentifier(name)) return false;
        compound.classes.push_back(std::move(name));
      } else if (c == '#') {
        ++at_;
        std::string id;
        if (!parseIdentifier(id)) return false;
        compound.ids.push_back(std::move(id));
      } else if (c == '[') {
        ++at_;
        Attribute attribute;
        if (!parseAttribute(attribute)) return false;
        compound.attributes.push_back(std::move(attribute));
      } else {
        break;
      }
      any = true;
    }
    // A compound needs at least one part, so an empty one, as after a trailing ">", is refused.
    return any;
  }

  // A CSS identifier without escapes: not starting with a digit, nor with "-" and a digit.
  bool parseIdentifier(std::string& out) {
    const size_t start = at_;
    while (!atEnd() && isNameChar(peek())) ++at_;
    out = std::string(text_.substr(start, at_ - start));
    // On refusal the cursor goes back to the start, so failure() names the first bad character:
    // for ".-1" it reports '-' at offset 1.
    if (out.empty() || isDigit(out[0]) || (out[0] == '-' && (out.size() == 1 || isDigit(out[1])))) {
      at_ = start;
      return false;
    }
    return true;
  }

  bool parseAttribute(Attribute& attribute) {
    skipBlanks();
    std::string name;
    if (!parseIdentifier(name)) return false;
    attribute.name = lowered(std::move(name));
    skipBlanks();
    if (peek() == '=') {
      ++at_;
      skipBlanks();
      std::string value;
      const char quote = peek();
      if (quote == '"' || quote == '\'') {
        // A quoted value runs to the next quote of the same kind; an unclosed quote moves the
        // cursor to the end, so the message says "unexpected end".
        const size_t close = text_.find(quote, at_ + 1);
        if (close == std::string_view::npos) {
          at_ = text_.size();
          return false;
        }
        value = std::string(text_.substr(at_ + 1, close - at_ - 1));
        if (value.find('\\') != std::string::npos) {
          at_ += 1 + value.find('\\');
          return false;
        }
        at_ = close + 1;
      } else if (!parseIdentifier(value)) {
        return false;
      }
      attribute.value = std::move(value);
      skipBlanks();
    }
    if (peek() != ']') return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

Result<Selector> Selector::parse(std::string_view text) { return Parser(text).run(); }

bool Selector::matchesCompound(const Compound& compound, const GumboNode* element) {
  if (!compound.type.empty()) {
    // Known tags compare by number; only unknown ones need their written name.
    if (compound.tag != GUMBO_TAG_UNKNOWN) {
      if (element->v.element.tag != compound.tag) return false;
    } else if (element->v.element.tag != GUMBO_TAG_UNKNOWN || tagNameOf(element) != compound.type) {
      return false;
    }
  }
  // Every "#id" must equal the element's one id attribute, so "#a#b" matches nothing.
  for (const std::string& id : compound.ids) {
    const char* value = attributeOf(element, "id");
    if (!value || id != value) return false;
  }
  for (const std::string& name : compound.classes) {
    if (!hasClass(element, name)) return false;
  }
  for (const Attribute& attribute : compound.attributes) {
    const char* value = attributeOf(element, attribute.name);
    if (!value || (attribute.value && *attribute.value != value)) return false;
  }
  return true;
}

bool Selector::matchesFrom(const Complex& complex, size_t index, const GumboNode* element) {
  if (!matchesCompound(complex.compounds[index], element)) return false;
  if (index == 0) return true;
  const GumboNode* parent = parentElementOf(element);
  if (complex.combinators[index - 1] == Combinator::Child) {
    return parent && matchesFrom(complex, index - 1, parent);
  }
  // A descendant combinator tries each ancestor in turn, so for "div > p span" every p above the
  // span is tried until one has a div parent.
  for (const GumboNode* ancestor = parent; ancestor; ancestor = parentElementOf(ancestor)) {
    if (matchesFrom(complex, index - 1, ancestor)) return true;
  }
  return false;
}

bool Selector::matches(const GumboNode* element) const {
  for (const Complex& complex : groups_) {
    // Every group holds at least one compound, since parseComplex adds the first before it can
    // succeed, so this index exists.
    if (matchesFrom(complex, complex.compounds.size() - 1, element)) return true;
  }
  return false;
}

}  // namespace platform::web
