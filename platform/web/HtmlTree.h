#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace platform::web {

// A parsed page: the text it was parsed from and gumbo's tree over it, all of whose nodes live
// in one arena that is released at once. Releasing the arena instead of walking the tree keeps
// teardown linear and free of recursion, whatever the page's depth. Large blocks that the
// parser gives back (the buffers of long texts as they grow) are freed at once, so a long text
// costs its length rather than the sum of its buffers. Immutable after parse();
// shared read-only between a document and its selections, on any thread.
class HtmlTree {
 public:
  // Parses `text` (UTF-8; invalid bytes become U+FFFD). Never fails: HTML has a tree for every
  // input. Call only on text that passed findMarkupLimitBreach.
  static std::shared_ptr<const HtmlTree> parse(std::string text);

  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  const GumboInternalNode* root() const;

  // Every element of the tree in document order (tree order, parents first).
  const std::vector<const GumboInternalNode*>& elements() const { return elements_; }

 private:
  HtmlTree() = default;

  class Arena {
   public:
    void* allocate(size_t bytes);
    // Takes back a block from allocate(): a large one is freed now, a small one with the arena.
    void release(void* block);

   private:
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::unordered_map<const void*, std::unique_ptr<std::byte[]>> largeBlocks_;
    std::byte* cursor_ = nullptr;
    size_t left_ = 0;
    size_t nextChunkBytes_ = 16 * 1024;
  };

  std::string text_;
  Arena arena_;
  GumboInternalOutput* output_ = nullptr;
  std::vector<const GumboInternalNode*> elements_;
};

}  // namespace platform::web
