/*
 * Gives a Selection's element list its read operations: taking out one element, joining the
 * elements' text, and reading the first attribute value or tag name found. Each new Selection
 * shares the same tree pointer, so its elements stay valid.
 */
#include "platform/web/Selection.h"

#include "platform/web/GumboElement.h"
#include "platform/web/HtmlTree.h"

namespace platform::web {

Selection::Selection(std::shared_ptr<const HtmlTree> tree, std::vector<const GumboInternalNode*> elements)
    : tree_(std::move(tree)), elements_(std::move(elements)) {}

Selection Selection::at(size_t index) const {
  // Out of range yields a default Selection, which holds no tree.
  if (index >= elements_.size()) return Selection();
  return Selection(tree_, {elements_[index]});
}

std::string Selection::text() const {
  std::string out;
  for (const GumboInternalNode* element : elements_) appendNormalizedText(element, out);
  return out;
}

std::string Selection::attribute(std::string_view name) const {
  for (const GumboInternalNode* element : elements_) {
    if (const char* value = attributeOf(element, name)) return value;
  }
  return std::string();
}

std::string Selection::tagName() const { return elements_.empty() ? std::string() : tagNameOf(elements_.front()); }

}  // namespace platform::web
