#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace platform::services {

// A JSON tree kept durably in one append-only log file that several processes may share.
//
// Every change is appended as one checksummed record under an exclusive file lock, after
// catching up with the records other processes appended, and is flushed to disk before the
// call returns: a change that was acknowledged survives the process being killed at any later
// moment, and concurrent writers lose no update. A record cut short by a crash is ignored by
// readers and cut off by the next writer. Reads take no lock: they replay whatever complete
// records were appended since the last read. When the log has grown well past the tree it
// describes, open() rewrites it as one record and atomically replaces the file; other
// processes notice the new file and reload.
//
// Thread-safe within a process.
class JsonTreeStore {
 public:
  // Opens (creating when missing) the log at `file`. None with `error` set when the file
  // cannot be opened or holds something that is not a log of this kind.
  static std::unique_ptr<JsonTreeStore> open(const std::filesystem::path& file, std::string* error);
  // A store that lives only in memory (fakes and tests).
  static std::unique_ptr<JsonTreeStore> inMemory(json::Value initial = {});
  ~JsonTreeStore();

  // The whole tree as of now, with every complete record appended so far. Cheap: the tree is
  // shared, never copied.
  json::Value snapshot();

  // Writes each top-level key of `values` under the node at `path` (null removes the key).
  // Returns false with `error` set when the change could not be made durable; nothing is
  // changed then.
  bool update(const std::vector<std::string>& path, const json::Object& values, std::string* error);
  // Replaces the node at `path` (the whole tree for an empty path) with `value`.
  bool set(const std::vector<std::string>& path, const json::Value& value, std::string* error);
  // Sets the whole tree to `tree` only when nothing was ever written to the store; atomic
  // across processes. Returns false only when seeding was needed and failed.
  bool seedIfEmpty(const json::Value& tree, std::string* error);

  // One node replacement of a transaction: `value` at `path` (null removes it).
  struct Change {
    std::vector<std::string> path;
    json::Value value;
  };
  // Runs `decide` on the current tree while holding the store against every other writer,
  // and records the changes it returns as one atomic record. `decide` returning none changes
  // nothing (and the call returns true). Returns false with `error` set when writing failed.
  bool transaction(const std::function<std::optional<std::vector<Change>>(const json::Value& root)>& decide,
                   std::string* error);

  // Changes recorded so far (in the log file, or in memory for an in-memory store).
  size_t recordCount();

 private:
  JsonTreeStore() = default;
  // Appends the record that `makePayload` builds from the current tree (none: nothing to do).
  bool append(const std::function<std::optional<json::Value>(const json::Value& root)>& makePayload,
              std::string* error);
  // Replays records appended since the last call. Caller holds mutex_.
  bool catchUpLocked(std::string* error);
  // Reopens and reloads when the file at path_ is no longer the one open. Caller holds mutex_.
  bool followReplacementLocked(std::string* error);
  bool reloadLocked(std::string* error);
  void compactIfWorthwhileLocked();

  std::mutex mutex_;
  std::filesystem::path path_;
  int fd_ = -1;
  ino_t inode_ = 0;
  off_t offset_ = 0;  // end of the last complete record replayed
  size_t records_ = 0;
  json::Value root_;
};

}  // namespace platform::services
