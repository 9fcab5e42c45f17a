/*
 * Holds channel records in maps used on the main queue and mirrors each change to an optional
 * StoreCacheFile. keepDetails and keepGone update the maps and queue a record, and write batches
 * the records of one main-queue turn for flush. keepInFile switches files and starts a load whose
 * records fill only unknown links, then runs the whenLoaded callbacks.
 */
#include "app/Services/StoreCache.h"

#include "platform/runtime/MainQueue.h"

namespace wrenfold {

StoreCache& StoreCache::shared() {
  static StoreCache* instance = new StoreCache();
  return *instance;
}

bool StoreCache::hasFreshRecord(const std::string& link, platform::TimeStamp now) const {
  if (cache.contains(link)) {
    const auto time = readAt.find(link);
    return time == readAt.end() || now - time->second < maxAge;
  }
  // Reached only for links not in cache. With maxAge 86400, a gone record read at 1000 stays fresh
  // until now reaches 87400.
  const auto lost = gone.find(link);
  return lost != gone.end() && now - lost->second < maxAge;
}

void StoreCache::keepDetails(ChannelInfo info, platform::TimeStamp readTime) {
  const std::string link = info.shareLink;
  gone.erase(link);
  readAt.insert_or_assign(link, readTime);
  cache.insert_or_assign(link, info);
  write({link, std::move(info), readTime});
}

void StoreCache::keepGone(const std::string& link, platform::TimeStamp readTime) {
  cache.erase(link);
  readAt.erase(link);
  gone.insert_or_assign(link, readTime);
  write({link, std::nullopt, readTime});
}

void StoreCache::write(StoreCacheFile::Record record) {
  if (!file_) return;
  unwritten_.push_back(std::move(record));
  // Only the first record of a turn posts a flush; later ones join that batch.
  if (unwritten_.size() == 1) platform::postToMain([] { shared().flush(); });
}

void StoreCache::flush() {
  if (file_) file_->keep(std::move(unwritten_));
  unwritten_.clear();
}

void StoreCache::keepInFile(std::shared_ptr<StoreCacheFile> file) {
  // Sends records queued for the old file to it before file_ changes.
  flush();
  file_ = std::move(file);
  const uint64_t generation = ++loadGeneration_;
  if (!file_) {
    loaded_ = true;
  } else {
    loaded_ = false;
    file_->load([generation](std::vector<StoreCacheFile::Record> records) {
      StoreCache& self = shared();
      // Drops an answer from a load that a later keepInFile has replaced.
      if (generation != self.loadGeneration_) return;
      for (StoreCacheFile::Record& record : records) {
        // Records kept in memory during this launch win over the file's.
        if (self.cache.contains(record.link) || self.gone.contains(record.link)) continue;
        if (record.info) {
          self.readAt.emplace(record.link, record.readAt);
          self.cache.emplace(record.link, std::move(*record.info));
        } else {
          self.gone.emplace(record.link, record.readAt);
        }
      }
      self.loaded_ = true;
      std::vector<std::function<void()>> ready = std::move(self.waitingForLoad_);
      self.waitingForLoad_.clear();
      for (auto& run : ready) run();
    });
  }
  // Without a file no load runs, so the waiting callbacks run here.
  if (loaded_) {
    std::vector<std::function<void()>> ready = std::move(waitingForLoad_);
    waitingForLoad_.clear();
    for (auto& run : ready) run();
  }
}

void StoreCache::whenLoaded(std::function<void()> ready) {
  if (loaded_) {
    ready();
    return;
  }
  waitingForLoad_.push_back(std::move(ready));
}

}  // namespace wrenfold
