#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Services/ChannelInfo.h"
#include "app/Services/StoreCacheFile.h"
#include "platform/runtime/Clock.h"

namespace wrenfold {

// Channel details read for the Channel list and Search screens, each with the time its page
// was read, so that a page is read at most once within maxAge. With a file (keepInFile) the
// records are also kept across launches: a launch shows the kept details at once and reads a
// page again only once its record has passed maxAge. A page that was read but named no channel
// is kept as "gone" for as long. NOT thread-safe: main queue only.
class StoreCache {
 public:
  static constexpr double kDefaultMaxAge = 24 * 60 * 60;

  // The one instance, created on first use and never destroyed.
  static StoreCache& shared();

  // Keyed by the record's shareLink. An entry here is never also in `gone`.
  std::unordered_map<std::string, ChannelInfo> cache;
  // When each entry of `cache` was read. An entry without a time was put in `cache` directly
  // and counts as fresh.
  std::unordered_map<std::string, platform::TimeStamp> readAt;
  // Links whose page was read and named no channel (no title, or 404), with when it was read.
  std::unordered_map<std::string, platform::TimeStamp> gone;
  // Seconds after which a record is stale: its page is read again at the next request, and
  // the record stays until an answer replaces it.
  double maxAge = kDefaultMaxAge;

  // Whether `link` has a record (details or gone) read less than maxAge before `now`.
  bool hasFreshRecord(const std::string& link, platform::TimeStamp now) const;

  // Keeps details read at `readTime` under their shareLink, in place of any record of it.
  void keepDetails(ChannelInfo info, platform::TimeStamp readTime);
  // Keeps `link` as gone, read at `readTime`, in place of any record of it.
  void keepGone(const std::string& link, platform::TimeStamp readTime);

  // From now on records are also written to `file` (none: memory only), and the file's records
  // are loaded: each one whose link has no record here yet is taken in. Until they have been
  // loaded, isLoaded() is false. Records kept since the last write to an earlier file are
  // written to it first.
  void keepInFile(std::shared_ptr<StoreCacheFile> file);
  std::shared_ptr<StoreCacheFile> file() const { return file_; }

  // False while a file's records are being loaded.
  bool isLoaded() const { return loaded_; }
  // Runs `ready` on the main queue once the records are loaded: at once (inside this call)
  // when they are.
  void whenLoaded(std::function<void()> ready);

 private:
  StoreCache() = default;
  void write(StoreCacheFile::Record record);
  void flush();

  std::shared_ptr<StoreCacheFile> file_;
  bool loaded_ = true;
  // Each keepInFile() starts a new load; an answer of an earlier one is dropped.
  uint64_t loadGeneration_ = 0;
  std::vector<std::function<void()>> waitingForLoad_;
  // Records kept during this turn of the main queue, written together at its end.
  std::vector<StoreCacheFile::Record> unwritten_;
};

}  // namespace wrenfold
