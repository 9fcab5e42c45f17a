#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/services/database/SqliteHandle.h"
#include "platform/services/database/StoreError.h"

namespace platform::services {

// One record of a RecordFile: a value kept under a key, with the time it was kept.
struct KeptRecord {
  std::string key;
  std::string value;
  TimeStamp keptAt = 0;

  bool operator==(const KeptRecord&) const = default;
};

// A small file of records kept by key across runs, for caches: an SQLite file (rollback
// journal, each write on disk before it returns), which several processes may open at once;
// a write waits up to a few seconds for another process's. It holds at most `maxRecords`
// records: a write that would exceed it drops the records kept longest ago.
//
// Opening never fails on the file's contents: a file that is damaged, is not a record file,
// or belongs to another kind of records is set aside (renamed to "<file>.damaged-<time>",
// with a debug log line) and a new, empty one made in its place. So is a symbolic link at the
// file's name or its journal's (the link itself is renamed; what it leads to is never opened).
// Only a folder or file system that cannot hold the file is an error.
//
// NOT thread-safe: its owner serialises every call (one serial queue). Blocking disk work:
// never call it on the main queue.
class RecordFile {
 public:
  // Opens `file`, or makes it (and its folder, mode 0700). `kind` names what the records are
  // (a file made for another kind is set aside). None with `error` set when no file can be
  // opened or made there.
  static std::unique_ptr<RecordFile> open(const std::filesystem::path& file, const std::string& kind, size_t maxRecords,
                                          StoreError* error);

  // Every record, the most recently kept first. A read that finds the file damaged since it
  // was opened sets it aside, starts a new one and gives no records; other failures give none
  // with `error` set.
  std::vector<KeptRecord> readAll(StoreError* error);

  // Keeps `records` in one transaction, each replacing the record of its key, then drops the
  // oldest beyond maxRecords. False with `error` set when nothing was written.
  bool keep(const std::vector<KeptRecord>& records, StoreError* error);

  const std::filesystem::path& file() const { return file_; }

 private:
  RecordFile(std::filesystem::path file, std::string kind, size_t maxRecords)
      : file_(std::move(file)), kind_(std::move(kind)), maxRecords_(maxRecords) {}

  // Opens the connection and makes sure the file is a record file of kind_; false with
  // `error` set, and `foreign` telling whether the file's contents were the reason.
  bool connect(StoreError* error, bool* foreign);
  bool write(const std::vector<KeptRecord>& records, StoreError* error, bool mayReplaceFile);
  // Closes the connection, renames the file (and its journal) aside and opens a new one.
  bool setAsideAndReconnect(const std::string& why, StoreError* error);

  const std::filesystem::path file_;
  const std::string kind_;
  const size_t maxRecords_;
  SqliteConnection connection_;
};

}  // namespace platform::services
