#include "Services/StoreCache.h"

namespace wrenfold {

StoreCache& StoreCache::shared() {
  static StoreCache* instance = new StoreCache();
  return *instance;
}

}  // namespace wrenfold
