#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

// Bounds on markup that the HTML parser is allowed to see. The parser's cost grows with the
// square of the nesting depth and of the attributes in one tag, so a hostile page could hold
// a worker for hours without them.
struct MarkupLimits {
  size_t maxBytes = 8 * 1024 * 1024;
  int maxDepth = 512;
  int maxAttributesPerTag = 256;
};

// Scans `markup` as a tag stream (no tree) and returns why it breaks `limits`, or none. The
// depth is estimated from start and end tags: elements that never nest (void elements,
// paragraphs, list items, table cells and the like) do not count, an end tag closes the
// nearest open element of its name among the innermost few, formatting elements count until
// their own end tag, and a self-closing tag counts unless it stands in SVG or MathML. The
// estimate is never far below the tree's real depth, so
// accepted markup parses in time linear in its length times maxDepth. Linear time.
std::optional<std::string> findMarkupLimitBreach(std::string_view markup, const MarkupLimits& limits);

}  // namespace platform::web
