#include "service/api/ReadCache.h"

namespace service::api {

ReadCache::Bodies ReadCache::find(const std::string& key, int64_t version) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || found->second.version != version) return {};
  return found->second.bodies;
}

void ReadCache::keep(const std::string& key, int64_t version, Bodies bodies) {
  std::lock_guard lock(mutex_);
  // Few distinct nodes are read whole; when more are, start over rather than track ages.
  if (entries_.size() >= capacity_ && !entries_.count(key)) entries_.clear();
  auto& entry = entries_[key];
  // A slower reader must not put back an older answer over a newer one.
  if (entry.bodies.plain && entry.version > version) return;
  entry = {version, std::move(bodies)};
}

}  // namespace service::api
