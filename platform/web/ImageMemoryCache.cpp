/*
 * Pairs a list ordered by recency with an address index of list iterators, which stay valid across
 * splices, so a find or an eviction is one lookup and one list operation.
 */
#include "platform/web/ImageMemoryCache.h"

namespace platform::web {

size_t ImageMemoryCache::costOf(const ImageData& image) {
  return image.address.size() + image.mimeType.size() + image.bytes.size();
}

std::shared_ptr<const ImageData> ImageMemoryCache::find(const std::string& address) {
  const auto found = index_.find(address);
  if (found == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return *found->second;
}

void ImageMemoryCache::insert(std::shared_ptr<const ImageData> image) {
  if (!image) return;
  if (const auto found = index_.find(image->address); found != index_.end()) evict(found->second);
  const size_t cost = costOf(*image);
  // The replaced image is already gone by now, so an oversized replacement leaves nothing under
  // its address.
  if (cost > capacityBytes_) return;
  while (bytes_ + cost > capacityBytes_ && !order_.empty()) evict(std::prev(order_.end()));
  order_.push_front(std::move(image));
  index_.emplace(order_.front()->address, order_.begin());
  bytes_ += cost;
}

void ImageMemoryCache::evict(Order::iterator position) {
  bytes_ -= costOf(**position);
  index_.erase((*position)->address);
  order_.erase(position);
}

}  // namespace platform::web
