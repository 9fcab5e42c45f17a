#include "service/routes/EntryQuotas.h"

#include <vector>

#include "service/routes/RouteFailure.h"
#include "service/tree/EntryWriters.h"

namespace service::routes {

using api::ApiAnswer;

namespace {

struct CountedNode {
  const char* top;
  const char* what;  // in words, for the refusal
  size_t ServiceLimits::*perHour;
  size_t ServiceLimits::*pending;
};

constexpr CountedNode kCountedNodes[] = {
    {"channelRequest", "channel requests", &ServiceLimits::requestsPerAccountPerHour,
     &ServiceLimits::pendingRequestsPerAccount},
    {"stickerOrder", "sticker orders", &ServiceLimits::ordersPerAccountPerHour, &ServiceLimits::pendingOrdersPerAccount},
};

const CountedNode* countedNode(const std::string& top) {
  for (const CountedNode& node : kCountedNodes) {
    if (top == node.top) return &node;
  }
  return nullptr;
}

// A pending entry frees its place only when the operator decides it: the device is asked to
// come back in an hour.
constexpr int64_t kPendingRetrySeconds = 3600;

ApiAnswer tooMany(const std::string& message, int64_t retryAfterSeconds) {
  ApiAnswer answer = ApiAnswer::error(429, message);
  answer.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds < 1 ? 1 : retryAfterSeconds));
  return answer;
}

}  // namespace

EntryQuotas::EntryQuotas(const ServiceLimits& limits, std::string localId, std::span<const rules::PlannedWrite> writes)
    : limits_(limits), localId_(std::move(localId)) {
  for (const rules::PlannedWrite& write : writes) {
    if (write.path.size() >= 2 && !write.value.isNull() && countedNode(write.path[0])) {
      touched_[write.path[0]].insert(write.path[1]);
    }
  }
}

std::optional<ApiAnswer> EntryQuotas::lock(pg::PgConnection& connection) {
  tree::EntryWriters writers(connection);
  for (const auto& [top, entries] : touched_) {
    if (auto failed = writers.lock(localId_, top)) return databaseFailure("locking an account's entries", *failed);
  }
  return std::nullopt;
}

std::optional<ApiAnswer> EntryQuotas::check(pg::PgConnection& connection, rules::TreeSource& data) {
  tree::EntryWriters writers(connection);
  for (const auto& [top, entries] : touched_) {
    std::set<std::string>& made = made_[top];
    for (const std::string& entry : entries) {
      const std::vector<std::string> at{top, entry};
      if (data.nodeAt(at).isNull()) made.insert(entry);
    }
    if (made.empty()) continue;
    auto counts = writers.count(localId_, top);
    if (!counts.ok()) return databaseFailure("counting an account's entries", counts.error());
    const CountedNode& node = *countedNode(top);
    const auto adding = static_cast<int64_t>(made.size());
    const auto perHour = static_cast<int64_t>(limits_.*node.perHour);
    const auto pending = static_cast<int64_t>(limits_.*node.pending);
    if (counts.value().lastHour + adding > perHour) {
      return tooMany(
          "Too many " + std::string(node.what) + " from this account: at most " + std::to_string(perHour) + " an hour",
          counts.value().secondsUntilOneFrees);
    }
    if (counts.value().pending + adding > pending) {
      return tooMany("Too many " + std::string(node.what) + " of this account wait for the operator: at most " +
                         std::to_string(pending),
                     kPendingRetrySeconds);
    }
  }
  return std::nullopt;
}

std::optional<ApiAnswer> EntryQuotas::record(pg::PgConnection& connection) {
  tree::EntryWriters writers(connection);
  for (const auto& [top, made] : made_) {
    const std::vector<std::string> entries(made.begin(), made.end());
    if (auto failed = writers.record(localId_, top, entries)) return databaseFailure("recording a writer", *failed);
  }
  return std::nullopt;
}

}  // namespace service::routes
