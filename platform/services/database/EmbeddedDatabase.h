#pragma once

#include <memory>
#include <optional>

#include "platform/services/database/Database.h"
#include "platform/services/database/TreeStore.h"

namespace platform::services {

// The database over a local TreeStore. Reads and writes run on the calling thread (the main
// thread) and complete by posting to the main queue. Reads see every acknowledged write, of
// this process and of others on the same file.
//
// A write refused by the store (a bad key or path, a value nested too deep, a store that
// cannot be written) completes with the store's message and changes nothing. A read the store
// refuses (a damaged value) delivers the store's message to readChecked() and no value to
// read(), as a refused read of the hosted database does; the fault is written to the debug log
// and kept for lastFault().
class EmbeddedDatabase final : public Database {
 public:
  explicit EmbeddedDatabase(std::shared_ptr<TreeStore> store) : store_(std::move(store)) {}

  void readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) override;
  void updateChildren(const std::vector<std::string>& path, json::Object values, WriteCompletion completion) override;

  TreeStore& store() { return *store_; }
  // The last fault a read or write met; none when every call succeeded. Main thread.
  const std::optional<StoreError>& lastFault() const { return lastFault_; }

 private:
  void noteFault(const StoreError& error);

  std::shared_ptr<TreeStore> store_;
  std::optional<StoreError> lastFault_;
};

// Wraps a database and makes its writes or reads fail, or its reads never answer, on demand
// (tests of failure paths). Thread-compatible: configure it on the main thread.
class FaultInjectingDatabase final : public Database {
 public:
  explicit FaultInjectingDatabase(std::shared_ptr<Database> inner) : inner_(std::move(inner)) {}

  void readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) override;
  void updateChildren(const std::vector<std::string>& path, json::Object values, WriteCompletion completion) override;

  // Writes complete with this error, changing nothing; none restores them.
  void setWriteError(std::optional<ServiceError> error) { writeError_ = std::move(error); }
  // Reads of exactly this node (the root for an empty path) fail, reading nothing: readChecked()
  // delivers an Unavailable error, read() no value. None restores them.
  void failReadsAt(std::optional<std::vector<std::string>> path) { failingPath_ = std::move(path); }
  size_t readsAttempted() const { return readsAttempted_; }
  // Reads of exactly this node (the root for an empty path) wait until releaseHeldReads().
  void holdReadsAt(std::vector<std::string> path) { heldPath_ = std::move(path); }
  // Lets the held reads go on to the wrapped database.
  void releaseHeldReads();
  size_t writesAttempted() const { return writesAttempted_; }

 private:
  std::shared_ptr<Database> inner_;
  std::optional<ServiceError> writeError_;
  std::optional<std::vector<std::string>> heldPath_;
  std::optional<std::vector<std::string>> failingPath_;
  std::vector<std::pair<DatabaseQuerySpec, CheckedReadCompletion>> held_;
  size_t writesAttempted_ = 0;
  size_t readsAttempted_ = 0;
};

}  // namespace platform::services
