#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/runtime/Result.h"
#include "service/pg/PgConnection.h"

namespace service::auth {

// What sign-in keeps that nobody can use any more, and its removal:
// - sessions that issued their last token longer than `refreshLifetime` ago (their tokens are
//   refused already);
// - accounts with no session left and no entry in `entry_writers` (an account that wrote a
//   request or an order is kept, so that the operator can still tell who wrote it);
// - revocations older than RevocationList::kRememberSeconds.
struct CleanupCounts {
  bool ran = false;  // false: another process was cleaning up just then
  int64_t sessions = 0;
  int64_t accounts = 0;
  int64_t revocations = 0;
};

// Removes all that, in batches of bounded size, under a session advisory lock that makes one
// process at a time do it (the others return `ran` false at once). `keepGoing` is asked between
// batches; false ends the run early (what was removed stays removed). On the caller's thread
// and connection, outside any transaction of the caller's.
platform::Result<CleanupCounts, pg::PgError> removeAbandonedAccounts(
    pg::PgConnection& connection, std::chrono::seconds refreshLifetime,
    const std::function<bool()>& keepGoing = [] { return true; });

// Runs removeAbandonedAccounts() on a thread of its own, on a connection opened for each run:
// at start, then every `every`. A run that fails is logged and tried again at the next.
class AccountCleanup {
 public:
  AccountCleanup(std::string conninfo, std::chrono::seconds refreshLifetime,
                 std::chrono::seconds every = std::chrono::hours(1));
  // Stops.
  ~AccountCleanup();
  AccountCleanup(const AccountCleanup&) = delete;
  AccountCleanup& operator=(const AccountCleanup&) = delete;

  // Starts the thread (the first run starts at once; this does not wait for it). Once only.
  void start();
  // Ends the thread, a run in progress after its current batch; returns when it has. Idempotent.
  void stop();

 private:
  void run();

  const std::string conninfo_;
  const std::chrono::seconds refreshLifetime_;
  const std::chrono::seconds every_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace service::auth
