#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;

namespace platform::web {

class HtmlTree;

// Elements of one parsed document, in document order, without repeats. Keeps its document's
// tree alive, so it may outlive the HtmlDocument it came from. Immutable; any thread.
class Selection {
 public:
  Selection() = default;
  Selection(std::shared_ptr<const HtmlTree> tree, std::vector<const GumboInternalNode*> elements);

  bool empty() const { return elements_.empty(); }
  size_t size() const { return elements_.size(); }

  // A selection of the one element at `index` (empty when out of range).
  Selection at(size_t index) const;

  // The combined text: each element's text (descendant text, <br> as a blank, script and
  // style left out) trimmed with inner runs of ASCII blanks collapsed to one space; elements
  // whose text is empty are skipped and the rest joined by one space. Empty text for an empty
  // selection. An element nested in another selected element adds its text again.
  std::string text() const;

  // The value of attribute `name` (any ASCII case) on the first element that has it; empty
  // text when none has it.
  std::string attribute(std::string_view name) const;

  // The lower-case tag name of the first element; empty text for an empty selection.
  std::string tagName() const;

  const std::vector<const GumboInternalNode*>& elements() const { return elements_; }

 private:
  std::shared_ptr<const HtmlTree> tree_;
  std::vector<const GumboInternalNode*> elements_;
};

}  // namespace platform::web
