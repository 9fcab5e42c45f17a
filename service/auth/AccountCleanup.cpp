#include "service/auth/AccountCleanup.h"

#include "platform/runtime/DebugLog.h"
#include "service/auth/RevocationList.h"

namespace service::auth {

using pg::PgConnection;
using pg::PgError;

namespace {

// Any fixed pair, the same in every process (the two-number key space, apart from the tree's
// and the schema's one-number locks).
constexpr const char* kLockClass = "727366";
constexpr const char* kLockObject = "1";
constexpr int64_t kBatch = 1000;

platform::Result<CleanupCounts, PgError> removeUnderLock(PgConnection& connection, std::chrono::seconds lifetime,
                                                         const std::function<bool()>& keepGoing) {
  CleanupCounts counts;
  counts.ran = true;
  const std::string lifetimeSeconds = std::to_string(lifetime.count());
  const std::string batch = std::to_string(kBatch);
  while (keepGoing()) {
    auto removed = connection.exec(
        "DELETE FROM refresh_sessions WHERE session_hash IN (SELECT session_hash FROM refresh_sessions"
        " WHERE issued_at <= now() - $1::bigint * interval '1 second' LIMIT $2::bigint)",
        {lifetimeSeconds, batch});
    if (!removed.ok()) return removed.error();
    counts.sessions += removed.affectedRows();
    if (removed.affectedRows() < kBatch) break;
  }
  // Walks the accounts in order of their ids, a batch at a time: each batch costs the same
  // however many accounts are kept.
  std::string after;
  while (keepGoing()) {
    auto removed = connection.exec(
        "WITH batch AS (SELECT local_id FROM accounts WHERE local_id > $1 ORDER BY local_id LIMIT $2::bigint),"
        " gone AS (DELETE FROM accounts a USING batch b WHERE a.local_id = b.local_id"
        " AND NOT EXISTS (SELECT 1 FROM refresh_sessions s WHERE s.local_id = a.local_id)"
        " AND NOT EXISTS (SELECT 1 FROM entry_writers w WHERE w.local_id = a.local_id) RETURNING 1)"
        " SELECT (SELECT max(local_id) FROM batch), (SELECT count(*) FROM gone)",
        {after, batch});
    if (!removed.ok()) return removed.error();
    counts.accounts += removed.integer(0, 1).value_or(0);
    if (removed.isNull(0, 0)) break;
    after = std::string(removed.text(0, 0));
  }
  if (keepGoing()) {
    auto removed = connection.exec("DELETE FROM revocations WHERE revoked_at < now() - $1::bigint * interval '1 second'",
                                   {std::to_string(RevocationList::kRememberSeconds)});
    if (!removed.ok()) return removed.error();
    counts.revocations = removed.affectedRows();
  }
  return counts;
}

}  // namespace

platform::Result<CleanupCounts, PgError> removeAbandonedAccounts(PgConnection& connection,
                                                                 std::chrono::seconds refreshLifetime,
                                                                 const std::function<bool()>& keepGoing) {
  auto locked = connection.exec("SELECT pg_try_advisory_lock($1::integer, $2::integer)", {kLockClass, kLockObject});
  if (!locked.ok()) return locked.error();
  if (locked.text(0, 0) != "t") return CleanupCounts{};
  auto counts = removeUnderLock(connection, refreshLifetime, keepGoing);
  auto unlocked = connection.exec("SELECT pg_advisory_unlock($1::integer, $2::integer)", {kLockClass, kLockObject});
  if (counts.ok() && !unlocked.ok()) return unlocked.error();
  return counts;
}

AccountCleanup::AccountCleanup(std::string conninfo, std::chrono::seconds refreshLifetime, std::chrono::seconds every)
    : conninfo_(std::move(conninfo)), refreshLifetime_(refreshLifetime), every_(every) {}

AccountCleanup::~AccountCleanup() { stop(); }

void AccountCleanup::start() {
  thread_ = std::thread([this] { run(); });
}

void AccountCleanup::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AccountCleanup::run() {
  const auto keepGoing = [this] {
    std::lock_guard lock(mutex_);
    return !stopping_;
  };
  while (keepGoing()) {
    PgError error;
    if (auto connection = PgConnection::open(conninfo_, &error)) {
      auto counts = removeAbandonedAccounts(*connection, refreshLifetime_, keepGoing);
      if (!counts.ok()) {
        platform::DebugLog::write("serve: the cleanup of accounts failed", counts.failure().message);
      } else if (counts.value().accounts > 0 || counts.value().sessions > 0) {
        platform::DebugLog::write("serve: removed abandoned accounts", std::to_string(counts.value().accounts),
                                  "and expired sessions", std::to_string(counts.value().sessions));
      }
    } else {
      platform::DebugLog::write("serve: the cleanup of accounts cannot reach the database", error.message);
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, every_, [this] { return stopping_; });
  }
}

}  // namespace service::auth
