#pragma once

#include <string>
#include <unordered_map>

#include "Services/ChannelInfo.h"

namespace wrenfold {

// Channel details fetched for the Channel list and Search screens, kept for the life of the
// process so each page is read at most once per launch by those screens. No expiry, no size
// limit, no persistence. NOT thread-safe: main queue only.
class StoreCache {
 public:
  // The one instance, created on first use and never destroyed.
  static StoreCache& shared();

  // Keyed by the record's shareLink; starts empty. Entries are added or replaced, never
  // removed.
  std::unordered_map<std::string, ChannelInfo> cache;

 private:
  StoreCache() = default;
};

}  // namespace wrenfold
