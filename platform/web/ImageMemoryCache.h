#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/web/ImageData.h"

namespace platform::web {

// Images by address, bounded in bytes (address, type and bytes of each image count); the
// least recently found or inserted go first when room is needed. Not thread-safe: its owner
// guards it.
class ImageMemoryCache {
 public:
  explicit ImageMemoryCache(size_t capacityBytes) : capacityBytes_(capacityBytes) {}

  // The image kept for `address`, now the most recently used; null when none is kept.
  std::shared_ptr<const ImageData> find(const std::string& address);

  // Keeps `image` under its address (replacing any image kept there) and evicts the least
  // recently used until the total fits. An image larger than the whole capacity is not kept.
  void insert(std::shared_ptr<const ImageData> image);

  size_t bytes() const { return bytes_; }
  size_t count() const { return index_.size(); }

  static size_t costOf(const ImageData& image);

 private:
  using Order = std::list<std::shared_ptr<const ImageData>>;  // most recently used first

  void evict(Order::iterator position);

  const size_t capacityBytes_;
  size_t bytes_ = 0;
  Order order_;
  std::unordered_map<std::string, Order::iterator> index_;
};

}  // namespace platform::web
