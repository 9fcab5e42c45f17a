/*
 * Encodes StoreCache records as JSON and reads and writes them through a platform RecordFile, with
 * each disk step posted to this object's serial queue. Every task captures the shared Disk, which
 * opens the file on first use and remembers a failed open. load decodes the records and hands them
 * back on the main queue, keep encodes a batch and writes it, and whenWritten relies on the
 * queue's order.
 */
#include "app/Services/StoreCacheFile.h"

#include "app/Services/ChannelInfoJson.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/services/records/RecordFile.h"

namespace wrenfold {
namespace {

namespace services = platform::services;
using platform::json::Value;

// What the record file holds: marks a file made for these records.
constexpr const char* kRecordKind = "wrenfold channel details 1";

// {"gone": true} for a gone channel, else {"info": <the record>}.
std::optional<std::string> encode(const StoreCacheFile::Record& record) {
  platform::json::Object object;
  if (record.info) {
    object.appendUnique("info", channelInfoJson(*record.info));
  } else {
    object.appendUnique("gone", Value::boolean(true));
  }
  // serialize may yield no string, and keep then skips that record.
  return platform::json::serialize(Value::object(std::move(object)));
}

std::optional<StoreCacheFile::Record> decode(const services::KeptRecord& kept) {
  const auto parsed = platform::json::parse(kept.value);
  // A value that is not JSON is left out rather than reported.
  if (!parsed.ok()) return std::nullopt;
  StoreCacheFile::Record record{kept.key, std::nullopt, kept.keptAt};
  // A gone record needs no info; its link is the key it was kept under.
  if (parsed.value().isTrue("gone")) return record;
  const Value* info = parsed.value().find("info");
  if (!info) return std::nullopt;
  record.info = channelInfoFromJson(*info);
  // A record kept under another link than its own is not one this cache wrote.
  if (!record.info || record.info->shareLink != kept.key) return std::nullopt;
  return record;
}

}  // namespace

// The record file, opened on first use; touched on the file's queue only.
struct StoreCacheFile::Disk {
  std::filesystem::path file;
  size_t maxRecords;
  std::unique_ptr<services::RecordFile> records;
  bool openFailed = false;

  services::RecordFile* opened() {
    // After one failed open this returns null for good, so the open is tried at most once.
    if (records || openFailed) return records.get();
    services::StoreError error;
    records = services::RecordFile::open(file, kRecordKind, maxRecords, &error);
    if (!records) {
      openFailed = true;
      platform::DebugLog::write("Channel details are kept in memory only:", error.message);
    }
    return records.get();
  }
};

StoreCacheFile::StoreCacheFile(std::filesystem::path file, size_t maxRecords)
    : file_(file),
      disk_(std::make_shared<Disk>(Disk{std::move(file), maxRecords, nullptr, false})),
      queue_(platform::SerialQueue::create("StoreCache.file")) {}

StoreCacheFile::~StoreCacheFile() = default;

void StoreCacheFile::load(std::function<void(std::vector<Record>)> loaded) {
  // The task captures disk_ by shared pointer rather than this, so it can still run after this
  // object is destroyed.
  queue_->post([disk = disk_, loaded = std::move(loaded)]() mutable {
    std::vector<Record> records;
    if (services::RecordFile* file = disk->opened()) {
      services::StoreError error;
      const std::vector<services::KeptRecord> kept = file->readAll(&error);
      // On a read error, whatever records readAll returned are still decoded and delivered.
      if (error) platform::DebugLog::write("Channel details could not be read:", error.message);
      records.reserve(kept.size());
      for (const services::KeptRecord& entry : kept) {
        if (std::optional<Record> record = decode(entry)) records.push_back(std::move(*record));
      }
    }
    // The callback runs on the main queue in every case, with an empty vector when the file did
    // not open.
    platform::postToMain([loaded = std::move(loaded), records = std::move(records)]() mutable {
      loaded(std::move(records));
    });
  });
}

void StoreCacheFile::keep(std::vector<Record> records) {
  // An empty batch posts no task.
  if (records.empty()) return;
  queue_->post([disk = disk_, records = std::move(records)] {
    services::RecordFile* file = disk->opened();
    // With no file the batch is dropped; the failed open was logged once.
    if (!file) return;
    std::vector<services::KeptRecord> kept;
    kept.reserve(records.size());
    for (const Record& record : records) {
      if (std::optional<std::string> value = encode(record)) kept.push_back({record.link, *value, record.readAt});
    }
    services::StoreError error;
    if (!file->keep(kept, &error)) platform::DebugLog::write("Channel details could not be kept:", error.message);
  });
}

void StoreCacheFile::whenWritten(std::function<void()> done) {
  // Because it is posted after earlier tasks on the serial queue, this runs only after they
  // finish, then moves to the main queue.
  queue_->post([done = std::move(done)]() mutable { platform::postToMain(std::move(done)); });
}

}  // namespace wrenfold
