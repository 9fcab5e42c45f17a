#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace service::api {

// Answers to whole-node reads kept in memory, each with the write counter of its node when it
// was read (TreeTable::version): a read whose counter is unchanged is answered from here
// without reading the node. Bounded; thread-safe.
class ReadCache {
 public:
  ReadCache() = default;
  explicit ReadCache(size_t capacity) : capacity_(capacity) {}

  // An answer's body, and the same in gzip form (none when not worth it or not made yet).
  struct Bodies {
    std::shared_ptr<const std::string> plain;
    std::shared_ptr<const std::string> gzipped;
  };

  // The bodies kept for `key` when it was read at `version`; plain is null when there are none.
  Bodies find(const std::string& key, int64_t version) const;
  void keep(const std::string& key, int64_t version, Bodies bodies);

 private:
  struct Entry {
    int64_t version;
    Bodies bodies;
  };
  size_t capacity_ = 64;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace service::api
