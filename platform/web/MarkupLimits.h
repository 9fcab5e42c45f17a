#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

// Bounds on markup that the HTML parser is allowed to see. The parser's cost grows with the
// square of the nesting depth and of the attributes in one tag, so a hostile page could hold
// a worker for hours without them; its memory grows with the nodes it makes, about 200 bytes
// each, so a few megabytes of tiny tags would take hundreds of megabytes.
struct MarkupLimits {
  // The text the parser works on, in bytes. Every NUL byte and every byte outside well-formed
  // UTF-8 counts three times: the parser makes each a U+FFFD, three bytes long.
  size_t maxBytes = 8 * 1024 * 1024;
  int maxDepth = 512;
  int maxAttributesPerTag = 256;
  // The most nodes the parse may cost, estimated from the tag stream (below). The default keeps
  // a tree under about 25 MB, and is some hundred times what a channel's preview page needs.
  size_t maxNodes = 100000;
};

// Why markup breaks its MarkupLimits.
struct MarkupBreach {
  enum class Kind {
    TooLarge,           // maxBytes
    TooDeep,            // maxDepth
    TooManyAttributes,  // maxAttributesPerTag
    TooManyNodes,       // maxNodes
  };
  Kind kind = Kind::TooLarge;
  std::string message;  // which limit, in words fit for a log line
};

// Scans `markup` as a tag stream (no tree) and returns why it breaks `limits`, or none.
//
// The depth is estimated from start and end tags: elements that never nest (void elements,
// paragraphs, list items, table cells and the like) do not count, an end tag closes the
// nearest open element of its name among the innermost few, formatting elements count until
// their own end tag, and a self-closing tag counts unless it stands in SVG or MathML. The
// estimate is never far below the tree's real depth, so accepted markup parses in time linear
// in its length times maxDepth.
//
// The nodes are estimated from above: one for every tag, attribute, comment and run of text,
// and for every start tag and run of text one more for each formatting element still counted
// open (the parser may re-open each of them there), up to three alike (same name and
// attributes), as the parser keeps no more for re-opening. Linear time, but for a logarithm
// of the formatting elements open.
std::optional<MarkupBreach> findMarkupLimitBreach(std::string_view markup, const MarkupLimits& limits);

}  // namespace platform::web
