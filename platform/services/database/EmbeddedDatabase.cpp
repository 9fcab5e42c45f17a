/*
 * Serves Database reads and writes from a TreeStore on the calling thread and defers every
 * completion through MainQueue::shared().post, so no completion runs inside the call. Store
 * failures become Unavailable results or ServiceErrors. FaultInjectingDatabase sits in front of
 * another Database and counts each call. Depending on its configured paths and error, it fails the
 * call, holds it until released, or passes it through.
 */
#include "platform/services/database/EmbeddedDatabase.h"

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"

namespace platform::services {

void EmbeddedDatabase::noteFault(const StoreError& error) {
  DebugLog::write("Store fault:", error.message);
  lastFault_ = error;
}

void EmbeddedDatabase::readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) {
  // The store reports failure through this out-parameter, so the returned value alone is not
  // enough.
  StoreError error;
  // A query with equalTo filters the node's children; without one, the plain node is read.
  auto value = query.equalTo ? store_->query(query.path, query.orderByChild, *query.equalTo, &error)
                             : store_->read(query.path, &error);
  Result<std::optional<json::Value>> result = std::move(value);
  if (error) {
    noteFault(error);
    // Once the store reports an error, the value read is discarded.
    result = unavailable(error.message);
  }
  MainQueue::shared().post(
      [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

void EmbeddedDatabase::updateChildren(const std::vector<std::string>& path, json::Object values,
                                      WriteCompletion completion) {
  StoreError error;
  std::optional<ServiceError> failure;
  if (!store_->update(path, values, &error)) {
    // A refused input is the caller's mistake rather than a store fault, so it is neither logged
    // nor kept in lastFault_.
    if (error.kind != StoreError::Kind::badInput) noteFault(error);
    failure = ServiceError{error.message};
  }
  MainQueue::shared().post(
      [completion = std::move(completion), failure = std::move(failure)]() mutable { completion(std::move(failure)); });
}

void FaultInjectingDatabase::readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) {
  // Counted before any branch, so failed and held reads are included.
  ++readsAttempted_;
  // Checked before the held path, so a path that is both failing and held fails.
  if (failingPath_ && query.path == *failingPath_) {
    MainQueue::shared().post([completion = std::move(completion)] { completion(unavailable("the read was made to fail")); });
    return;
  }
  if (heldPath_ && query.path == *heldPath_) {
    held_.emplace_back(query, std::move(completion));
    return;
  }
  inner_->readChecked(query, std::move(completion));
}

void FaultInjectingDatabase::releaseHeldReads() {
  heldPath_.reset();
  // Taking the list out first leaves held_ empty before any inner read runs; clear() puts the
  // moved-from vector in a known empty state.
  auto held = std::move(held_);
  held_.clear();
  for (auto& [query, completion] : held) inner_->readChecked(query, std::move(completion));
}

void FaultInjectingDatabase::updateChildren(const std::vector<std::string>& path, json::Object values,
                                            WriteCompletion completion) {
  ++writesAttempted_;
  if (writeError_) {
    // The error is copied now, so a later setWriteError does not change what this write reports.
    MainQueue::shared().post([completion = std::move(completion), error = *writeError_] { completion(error); });
    return;
  }
  inner_->updateChildren(path, std::move(values), std::move(completion));
}

}  // namespace platform::services
