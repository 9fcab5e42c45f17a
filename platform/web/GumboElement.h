#pragma once

#include <string>
#include <string_view>

struct GumboInternalNode;

namespace platform::web {

// Read-only questions about one element node of a parsed tree, shared by the selector engine
// and selections.

// The element's tag name, lower-case ("div"; unknown tags by their own written name).
std::string tagNameOf(const GumboInternalNode* element);

// The value of attribute `name` (any ASCII case), or null when the element has none.
const char* attributeOf(const GumboInternalNode* element, std::string_view name);

// Whether the element's class attribute lists `className` (exact, blank-separated).
bool hasClass(const GumboInternalNode* element, std::string_view className);

// The parent element, or null at the root.
const GumboInternalNode* parentElementOf(const GumboInternalNode* element);

// Appends the element's text to `out`: its descendant text in document order, with each run
// of ASCII blanks (a <br> counting as one) collapsed to one space and no blank at either end.
// The content of <script> and <style> is not text. A space separates it from what `out`
// already held when both are non-empty.
void appendNormalizedText(const GumboInternalNode* element, std::string& out);

}  // namespace platform::web
