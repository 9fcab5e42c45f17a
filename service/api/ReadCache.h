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

  // The body kept for `key` when it was read at `version`.
  std::shared_ptr<const std::string> find(const std::string& key, int64_t version) const;
  void keep(const std::string& key, int64_t version, std::shared_ptr<const std::string> body);

 private:
  struct Entry {
    int64_t version;
    std::shared_ptr<const std::string> body;
  };
  size_t capacity_ = 64;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace service::api
