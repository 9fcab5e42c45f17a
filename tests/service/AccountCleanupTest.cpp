// The removal of what sign-in keeps that nobody can use: expired sessions, accounts left with no
// session and nothing written, old revocations; one process at a time.
#include <gtest/gtest.h>

#include "service/auth/AccountCleanup.h"
#include "tests/service/AuthFixture.h"

namespace {

using service::auth::removeAbandonedAccounts;

class AccountCleanupTest : public testsupport::AuthFixture {
 protected:
  static constexpr std::chrono::seconds kLifetime = std::chrono::hours(24 * 30);

  bool exists(const Account& account) {
    return count("SELECT count(*) FROM accounts WHERE local_id = '" + account.localId + "'") == 1;
  }
  void age(const Account& account) {
    run("UPDATE refresh_sessions SET issued_at = now() - interval '31 days' WHERE local_id = $1", {account.localId});
  }
  // A run of the cleanup, once the one the service made at its start is over.
  platform::Result<service::auth::CleanupCounts, service::pg::PgError> cleanUp(
      service::pg::PgConnection& connection, const std::function<bool()>& keepGoing = [] { return true; }) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto counts = removeAbandonedAccounts(connection, kLifetime, keepGoing);
      if (!counts.ok() || counts.value().ran) return counts;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return removeAbandonedAccounts(connection, kLifetime, keepGoing);
  }
  void wrote(const Account& account, const std::string& key) {
    run("INSERT INTO entry_writers (top, entry, local_id) VALUES ('channelRequest', $1, $2)", {key, account.localId});
  }
};

TEST_F(AccountCleanupTest, RemovesAccountsNobodyCanUseAndKeepsTheRest) {
  const Account active = newAccount();
  const Account abandoned = newAccount();
  age(abandoned);
  const Account abandonedWriter = newAccount();
  age(abandonedWriter);
  wrote(abandonedWriter, "K1");
  const Account revoked = newAccount();
  const Account revokedWriter = newAccount();
  wrote(revokedWriter, "K2");
  run("DELETE FROM refresh_sessions WHERE local_id IN ($1, $2)", {revoked.localId, revokedWriter.localId});
  run("INSERT INTO revocations (local_id, revoked_at) VALUES ('Gone', now() - interval '2 hours'), ('Recent', now())");

  auto connection = database_.connect();
  auto counts = cleanUp(*connection);
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_TRUE(counts.value().ran);
  EXPECT_EQ(counts.value().sessions, 2);
  EXPECT_EQ(counts.value().accounts, 2);
  EXPECT_EQ(counts.value().revocations, 1);

  EXPECT_TRUE(exists(active));
  EXPECT_FALSE(exists(abandoned));
  EXPECT_TRUE(exists(abandonedWriter));
  EXPECT_FALSE(exists(revoked));
  EXPECT_TRUE(exists(revokedWriter));
  EXPECT_EQ(refresh(active.refreshToken).status, 200);
  EXPECT_EQ(count("SELECT count(*) FROM revocations WHERE local_id = 'Recent'"), 1);
}

TEST_F(AccountCleanupTest, WalksManyAccountsInBatches) {
  // More than two batches of abandoned accounts, among accounts that are kept.
  run("INSERT INTO accounts (local_id) SELECT 'Abandoned' || lpad(i::text, 5, '0') FROM generate_series(1, 2500) i");
  run("INSERT INTO accounts (local_id) SELECT 'Kept' || lpad(i::text, 5, '0') FROM generate_series(1, 1500) i");
  run("INSERT INTO entry_writers (top, entry, local_id) SELECT 'channelRequest', local_id, local_id FROM accounts"
      " WHERE local_id LIKE 'Kept%'");
  run("INSERT INTO refresh_sessions (session_hash, local_id, token_hash, issued_at)"
      " SELECT sha256(local_id::bytea), local_id, sha256(local_id::bytea), now() - interval '40 days' FROM accounts");
  auto connection = database_.connect();
  auto counts = cleanUp(*connection);
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts.value().sessions, 4000);
  EXPECT_EQ(counts.value().accounts, 2500);
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE local_id LIKE 'Kept%'"), 1500);
}

TEST_F(AccountCleanupTest, OneProcessAtATimeAndAnEarlyStopKeepsWhatWasDone) {
  const Account abandoned = newAccount();
  age(abandoned);
  auto holder = database_.connect();
  ASSERT_TRUE(holder->exec("SELECT pg_advisory_lock(727366, 1)").ok());
  auto connection = database_.connect();
  auto skipped = removeAbandonedAccounts(*connection, kLifetime);
  ASSERT_TRUE(skipped.ok());
  EXPECT_FALSE(skipped.value().ran);
  EXPECT_TRUE(exists(abandoned));

  ASSERT_TRUE(holder->exec("SELECT pg_advisory_unlock(727366, 1)").ok());
  auto stopped = cleanUp(*connection, [] { return false; });
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped.value().ran);
  EXPECT_TRUE(exists(abandoned));
  // The lock was given back: the next run does the work.
  EXPECT_EQ(cleanUp(*connection).value().accounts, 1);
  EXPECT_FALSE(exists(abandoned));
}

}  // namespace
