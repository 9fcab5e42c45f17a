/*
 * Parses a page with every gumbo allocation drawn from a per-tree bump arena, then lists the
 * elements parents-first using an explicit stack. Small blocks come from growing chunks; large
 * ones get their own buffers, which release() frees by address.
 */
#include "platform/web/HtmlTree.h"

#include <gumbo.h>

#include <cstdint>

namespace platform::web {
namespace {

constexpr size_t kAlignment = alignof(std::max_align_t);

}  // namespace

void* HtmlTree::Arena::allocate(size_t bytes) {
  // Rounds up to a multiple of the platform's strictest alignment: with 16, a 20-byte request
  // takes 32.
  bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
  if (bytes > left_) {
    // Large blocks get a chunk of their own so the current one keeps its free space.
    if (bytes > nextChunkBytes_ / 4) {
      auto block = std::make_unique_for_overwrite<std::byte[]>(bytes);
      void* address = block.get();
      largeBlocks_.emplace(address, std::move(block));
      return address;
    }
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(nextChunkBytes_));
    cursor_ = chunks_.back().get();
    left_ = nextChunkBytes_;
    // Chunks double from 16 KiB to 1 MiB, raising the large-block threshold (a quarter of the next
    // chunk) from 4 KiB to 256 KiB; the old chunk's leftover space is abandoned.
    if (nextChunkBytes_ < 1024 * 1024) nextChunkBytes_ *= 2;
  }
  void* block = cursor_;
  cursor_ += bytes;
  left_ -= bytes;
  return block;
}

void HtmlTree::Arena::release(void* block) {
  // Small blocks are not keys of the map, so this erases nothing for them.
  if (block) largeBlocks_.erase(block);
}

std::shared_ptr<const HtmlTree> HtmlTree::parse(std::string text) {
  std::shared_ptr<HtmlTree> tree(new HtmlTree());
  tree->text_ = std::move(text);

  GumboOptions options = kGumboDefaultOptions;
  options.userdata = &tree->arena_;
  options.allocator = [](void* arena, size_t bytes) { return static_cast<Arena*>(arena)->allocate(bytes); };
  options.deallocator = [](void* arena, void* block) { static_cast<Arena*>(arena)->release(block); };
  options.max_errors = 0;
  tree->output_ = gumbo_parse_with_options(&options, tree->text_.data(), tree->text_.size());

  // Gather the elements once, without recursion: the tree may be deep.
  std::vector<const GumboNode*> pending{tree->output_->root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    tree->elements_.push_back(node);
    const GumboVector& children = node->v.element.children;
    // Pushed last to first so the pops come in document order; only element and template nodes are
    // walked.
    for (unsigned i = children.length; i-- > 0;) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) pending.push_back(child);
    }
  }
  return tree;
}

const GumboNode* HtmlTree::root() const { return output_->root; }

}  // namespace platform::web

