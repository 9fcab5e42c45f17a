/*
 * Parses page text into a shared HtmlTree once it passes the limit scan, and answers queries by
 * testing each element of the tree's parents-first list, so matches keep document order. Each
 * Selection shares the tree pointer, so the nodes it lists outlive the document.
 */
#include "platform/web/HtmlDocument.h"

#include "platform/web/GumboElement.h"
#include "platform/web/HtmlTree.h"

namespace platform::web {

Result<HtmlDocument, MarkupBreach> HtmlDocument::parse(std::string text, const MarkupLimits& limits) {
  if (std::optional<MarkupBreach> breach = findMarkupLimitBreach(text, limits)) return std::move(*breach);
  return HtmlDocument(HtmlTree::parse(std::move(text)));
}

Result<Selection> HtmlDocument::select(std::string_view selector) const {
  Result<Selector> compiled = Selector::parse(selector);
  // A selector outside the spoken subset fails here, before any element is visited.
  if (!compiled) return compiled.failure();
  return select(compiled.value());
}

Selection HtmlDocument::select(const Selector& selector) const {
  std::vector<const GumboInternalNode*> matches;
  for (const GumboInternalNode* element : tree_->elements()) {
    if (selector.matches(element)) matches.push_back(element);
  }
  return Selection(tree_, std::move(matches));
}

Selection HtmlDocument::elementsByClass(std::string_view className) const {
  std::vector<const GumboInternalNode*> matches;
  for (const GumboInternalNode* element : tree_->elements()) {
    if (hasClass(element, className)) matches.push_back(element);
  }
  return Selection(tree_, std::move(matches));
}

}  // namespace platform::web
