#include "platform/services/database/EmbeddedDatabase.h"

#include <algorithm>

#include "platform/runtime/MainQueue.h"
#include "platform/services/database/JsonTree.h"

namespace platform::services {

bool EmbeddedDatabase::isValidKey(std::string_view key) {
  if (key.empty() || key.size() > 768) return false;
  for (char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '.' || c == '#' || c == '$' || c == '[' || c == ']' || c == '/') {
      return false;
    }
  }
  return true;
}

std::optional<json::Value> EmbeddedDatabase::evaluate(const json::Value& root, const DatabaseQuerySpec& query) {
  json::Value node = nodeAt(root, query.path);
  if (query.equalTo) node = childrenWhereEqual(node, query.orderByChild, *query.equalTo);
  if (node.isNull()) return std::nullopt;
  return node;
}

void EmbeddedDatabase::read(const DatabaseQuerySpec& query, ReadCompletion completion) {
  auto result = evaluate(store_->snapshot(), query);
  MainQueue::shared().post(
      [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

void EmbeddedDatabase::updateChildren(const std::vector<std::string>& path, json::Object values,
                                      WriteCompletion completion) {
  std::string message;
  std::optional<ServiceError> error;
  const bool keysValid = std::all_of(path.begin(), path.end(), isValidKey) &&
                         std::all_of(values.begin(), values.end(), [](const auto& m) { return isValidKey(m.first); });
  if (!keysValid) {
    error = ServiceError{"invalid key in the path or the values"};
  } else if (!store_->update(path, values, &message)) {
    error = ServiceError{message};
  }
  MainQueue::shared().post(
      [completion = std::move(completion), error = std::move(error)]() mutable { completion(std::move(error)); });
}

void FaultInjectingDatabase::read(const DatabaseQuerySpec& query, ReadCompletion completion) {
  if (heldPath_ && query.path == *heldPath_) {
    held_.emplace_back(query, std::move(completion));
    return;
  }
  inner_->read(query, std::move(completion));
}

void FaultInjectingDatabase::releaseHeldReads() {
  heldPath_.reset();
  auto held = std::move(held_);
  held_.clear();
  for (auto& [query, completion] : held) inner_->read(query, std::move(completion));
}

void FaultInjectingDatabase::updateChildren(const std::vector<std::string>& path, json::Object values,
                                            WriteCompletion completion) {
  ++writesAttempted_;
  if (writeError_) {
    MainQueue::shared().post([completion = std::move(completion), error = *writeError_] { completion(error); });
    return;
  }
  inner_->updateChildren(path, std::move(values), std::move(completion));
}

}  // namespace platform::services
