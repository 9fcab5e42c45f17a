#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/Result.h"
#include "platform/web/MarkupLimits.h"
#include "platform/web/Selection.h"
#include "platform/web/Selector.h"

namespace platform::web {

class HtmlTree;

// An HTML page parsed the way browsers parse it (HTML5, by gumbo), queried with CSS
// selectors. Pages are treated as hostile: markup beyond MarkupLimits is refused before the
// parser sees it, and no byte sequence can crash the parse or the queries. A document is
// immutable once parsed; it and its selections may be used from any thread.
class HtmlDocument {
 public:
  // Parses `text` (UTF-8; invalid bytes read as U+FFFD), with an empty base address. Fails
  // only when the text breaks `limits`, with the limit it breaks.
  static Result<HtmlDocument, MarkupBreach> parse(std::string text, const MarkupLimits& limits = {});

  // The elements matching `selector` (see Selector for the subset spoken), in document
  // order. Fails when the selector is outside that subset.
  Result<Selection> select(std::string_view selector) const;
  Selection select(const Selector& selector) const;

  // The elements whose class attribute lists `className`.
  Selection elementsByClass(std::string_view className) const;

 private:
  explicit HtmlDocument(std::shared_ptr<const HtmlTree> tree) : tree_(std::move(tree)) {}

  std::shared_ptr<const HtmlTree> tree_;
};

}  // namespace platform::web
