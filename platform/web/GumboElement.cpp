/*
 * Helpers over Gumbo parse nodes: tag names, attribute and class lookups, parent elements, and the
 * visible text of a subtree. TextCollector collapses the blanks in that text, and the subtree is
 * walked with an explicit stack instead of recursion.
 */
#include "platform/web/GumboElement.h"

#include <gumbo.h>

#include <vector>

#include "platform/web/Ascii.h"

namespace platform::web {
namespace {

using ascii::isBlank;

// Collapses blanks while appending: `pendingSpace` carries a blank seen but not yet written.
struct TextCollector {
  std::string& out;
  bool pendingSpace;

  void blank() {
    // Blanks before any text are dropped, so leading whitespace is never written.
    if (!out.empty()) pendingSpace = true;
  }
  void text(const char* chars) {
    for (const char* c = chars; *c; ++c) {
      if (isBlank(*c)) {
        blank();
      } else {
        // A run of blanks becomes one space, written only when more text follows, so trailing
        // blanks never appear.
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += *c;
      }
    }
  }
};

}  // namespace

std::string tagNameOf(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  // Known tags use Gumbo's lowercase name. An unknown tag's name is cut from its source text and
  // lowercased.
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece name = e.original_tag;
  gumbo_tag_from_original_text(&name);
  std::string out(name.data ? name.data : "", name.data ? name.length : 0);
  for (char& c : out) c = ascii::toLower(c);
  return out;
}

const char* attributeOf(const GumboNode* element, std::string_view name) {
  const GumboVector& attributes = element->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    // Attribute names match in any ASCII case; the first match wins, and null means the attribute
    // is absent.
    if (ascii::equalsIgnoringCase(name, attribute->name)) return attribute->value;
  }
  return nullptr;
}

bool hasClass(const GumboNode* element, std::string_view className) {
  const char* classes = attributeOf(element, "class");
  if (!classes || className.empty()) return false;
  const std::string_view list(classes);
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && isBlank(list[i])) ++i;
    size_t end = i;
    while (end < list.size() && !isBlank(list[end])) ++end;
    // Class tokens compare case-sensitively: "btn" matches "a btn" but not "Btn".
    if (list.substr(i, end - i) == className) return true;
    i = end;
  }
  return false;
}

const GumboNode* parentElementOf(const GumboNode* element) {
  const GumboNode* parent = element->parent;
  // A document parent or no parent gives null, so walking up stops at the root element.
  if (!parent || (parent->type != GUMBO_NODE_ELEMENT && parent->type != GUMBO_NODE_TEMPLATE)) return nullptr;
  return parent;
}

void appendNormalizedText(const GumboNode* element, std::string& out) {
  // A separating space is owed to what `out` already holds; it is written only once some text
  // of this element follows.
  TextCollector collector{out, !out.empty()};
  // With "Hello" in out and an element holding "World", the result is "Hello World". An element
  // holding only blanks adds nothing.
  std::vector<const GumboNode*> pending{element};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        collector.text(node->v.text.text);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboTag tag = node->v.element.tag;
        // A line break only separates words, and script and style bodies are skipped.
        if (tag == GUMBO_TAG_BR) {
          collector.blank();
          break;
        }
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) break;
        const GumboVector& children = node->v.element.children;
        // Children are pushed last to first so they pop in document order.
        for (unsigned i = children.length; i-- > 0;) pending.push_back(static_cast<const GumboNode*>(children.data[i]));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace platform::web
