#pragma once

#include <memory>

#include "platform/services/database/Database.h"
#include "platform/services/database/JsonTreeStore.h"

namespace platform::services {

// The database over a local JsonTreeStore. Reads and writes run on the calling thread (the
// main thread) and complete by posting to the main queue. Reads see every acknowledged write.
// A write whose path or top-level keys are not valid keys fails and changes nothing.
class EmbeddedDatabase final : public Database {
 public:
  explicit EmbeddedDatabase(std::shared_ptr<JsonTreeStore> store) : store_(std::move(store)) {}

  void read(const DatabaseQuerySpec& query, ReadCompletion completion) override;
  void updateChildren(const std::vector<std::string>& path, json::Object values,
                      WriteCompletion completion) override;

  // The query's result computed from `root` now (shared by read and by tools).
  static std::optional<json::Value> evaluate(const json::Value& root, const DatabaseQuerySpec& query);

  // Keys are non-empty, at most 768 bytes, without control characters or . # $ [ ] /.
  static bool isValidKey(std::string_view key);

  JsonTreeStore& store() { return *store_; }

 private:
  std::shared_ptr<JsonTreeStore> store_;
};

// Wraps a database and makes its writes or reads fail, or its reads never answer, on demand
// (tests of failure paths). Thread-compatible: configure it on the main thread.
class FaultInjectingDatabase final : public Database {
 public:
  explicit FaultInjectingDatabase(std::shared_ptr<Database> inner) : inner_(std::move(inner)) {}

  void read(const DatabaseQuerySpec& query, ReadCompletion completion) override;
  void updateChildren(const std::vector<std::string>& path, json::Object values,
                      WriteCompletion completion) override;

  // Writes complete with this error, changing nothing; none restores them.
  void setWriteError(std::optional<ServiceError> error) { writeError_ = std::move(error); }
  // Reads of exactly this node (the root for an empty path) wait until releaseHeldReads().
  void holdReadsAt(std::vector<std::string> path) { heldPath_ = std::move(path); }
  // Lets the held reads go on to the wrapped database.
  void releaseHeldReads();
  size_t writesAttempted() const { return writesAttempted_; }

 private:
  std::shared_ptr<Database> inner_;
  std::optional<ServiceError> writeError_;
  std::optional<std::vector<std::string>> heldPath_;
  std::vector<std::pair<DatabaseQuerySpec, ReadCompletion>> held_;
  size_t writesAttempted_ = 0;
};

}  // namespace platform::services
