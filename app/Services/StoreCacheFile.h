#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Services/ChannelInfo.h"
#include "platform/runtime/Clock.h"

namespace platform {
class SerialQueue;
}

namespace wrenfold {

// StoreCache's records kept on disk across launches: one small record file in the data folder
// (platform::services::RecordFile, which several processes may share), worked on a serial
// queue of its own so that no disk work runs on the main queue. A file that is damaged or not
// this cache's is set aside with a log line and a new one started; a file that cannot be
// opened at all is logged, and the cache then works in memory only.
//
// Made and used on the main queue. Work already posted holds the file open until it has run,
// also after this object has gone.
class StoreCacheFile {
 public:
  // One kept record: the details read from a link's page, or none when the page named no
  // channel ("gone"), with when the page was read.
  struct Record {
    std::string link;
    std::optional<ChannelInfo> info;
    platform::TimeStamp readAt = 0;

    bool operator==(const Record&) const = default;
  };

  static constexpr const char* kFileName = "channel-details.sqlite";
  static constexpr size_t kDefaultMaxRecords = 10000;

  // Nothing is opened until the first load() or keep().
  StoreCacheFile(std::filesystem::path file, size_t maxRecords = kDefaultMaxRecords);
  ~StoreCacheFile();
  StoreCacheFile(const StoreCacheFile&) = delete;
  StoreCacheFile& operator=(const StoreCacheFile&) = delete;

  // Reads every record off the main queue; `loaded` runs once on the main queue with them, the
  // most recently read first (none when the file cannot be read; a record whose value cannot
  // be decoded is left out).
  void load(std::function<void(std::vector<Record>)> loaded);

  // Writes `records` in one transaction after the work posted before; each replaces the record
  // of its link. A failed write is logged and dropped: the records stay in memory.
  void keep(std::vector<Record> records);

  // Runs `done` on the main queue once the work posted before has ended.
  void whenWritten(std::function<void()> done);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Disk;

  const std::filesystem::path file_;
  std::shared_ptr<Disk> disk_;  // used on queue_ only
  std::shared_ptr<platform::SerialQueue> queue_;
};

}  // namespace wrenfold
