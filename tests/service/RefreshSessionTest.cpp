// Refresh tokens: each works once, its replacement next; a replaced one presented again ends the
// account's sessions; they expire; two refreshes of one token cannot both win; and the accounts
// of a database made before sessions keep working.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "service/Schema.h"
#include "service/auth/Crypto.h"
#include "service/pg/Migrations.h"
#include "tests/service/AuthFixture.h"

namespace {

class RefreshSessionTest : public testsupport::AuthFixture {};

TEST_F(RefreshSessionTest, ARefreshTokenWorksOnceAndItsReplacementWorksNext) {
  const Account account = newAccount();
  const Account first = tokensOf(refresh(account.refreshToken));
  ASSERT_FALSE(first.refreshToken.empty());
  EXPECT_EQ(first.localId, account.localId);
  EXPECT_NE(first.refreshToken, account.refreshToken);
  EXPECT_EQ(readAs(first.idToken), 200);

  const Account second = tokensOf(refresh(first.refreshToken));
  ASSERT_FALSE(second.refreshToken.empty());
  EXPECT_EQ(second.localId, account.localId);
  EXPECT_NE(second.refreshToken, first.refreshToken);
  EXPECT_EQ(readAs(second.idToken), 200);
}

TEST_F(RefreshSessionTest, AReplacedTokenPresentedAgainEndsEverySessionOfItsAccount) {
  const Account victim = newAccount();
  const Account bystander = newAccount();
  const Account rotated = tokensOf(refresh(victim.refreshToken));
  ASSERT_FALSE(rotated.refreshToken.empty());

  // The replaced token, as a thief holding a copy would present it.
  auto reused = refresh(victim.refreshToken);
  EXPECT_EQ(reused.status, 400);
  EXPECT_NE(bodyOf(reused).find("INVALID_REFRESH_TOKEN"), std::string::npos) << bodyOf(reused);

  // The account's current token is refused too, and its ID tokens at once.
  auto current = refresh(rotated.refreshToken);
  EXPECT_EQ(current.status, 400);
  EXPECT_NE(bodyOf(current).find("INVALID_REFRESH_TOKEN"), std::string::npos);
  auto answer = call({"GET", "/categories.json?auth=" + rotated.idToken});
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(bodyOf(answer), R"({"error":"Permission denied"})");
  EXPECT_EQ(readAs(victim.idToken), 401);

  // Nobody else is touched.
  EXPECT_EQ(readAs(bystander.idToken), 200);
  EXPECT_EQ(refresh(bystander.refreshToken).status, 200);
}

TEST_F(RefreshSessionTest, TokensNotOursAreRefusedWithoutHarm) {
  const Account account = newAccount();
  const std::string session = account.refreshToken.substr(0, account.refreshToken.find('.'));
  for (const std::string& token : {std::string("nope"), std::string("a.b.c"), std::string(".") + "x",
                                   std::string("bad token"), std::string(5000, 'a'), session + ".%00"}) {
    auto answer = refresh(token);
    EXPECT_EQ(answer.status, 400) << token.substr(0, 40);
    EXPECT_NE(bodyOf(answer).find("INVALID_REFRESH_TOKEN"), std::string::npos) << bodyOf(answer);
  }
  // None of them was taken for a replaced token of the account.
  EXPECT_EQ(refresh(account.refreshToken).status, 200);
}

TEST_F(RefreshSessionTest, TokensExpireAfterTheLifetimeCountedFromTheirIssue) {
  // The service's lifetime is 30 days; each case ages one session's last issue.
  struct Case {
    const char* age;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"29 days 23 hours", 200, "id_token"},
      {"30 days 1 minute", 400, "TOKEN_EXPIRED"},
      {"400 days", 400, "TOKEN_EXPIRED"},
  };
  for (const Case& c : cases) {
    const Account account = newAccount();
    run("UPDATE refresh_sessions SET issued_at = now() - $2::interval WHERE local_id = $1", {account.localId, c.age});
    auto answer = refresh(account.refreshToken);
    EXPECT_EQ(answer.status, c.status) << c.age << ": " << bodyOf(answer);
    EXPECT_NE(bodyOf(answer).find(c.says), std::string::npos) << c.age << ": " << bodyOf(answer);
  }
  // A refresh starts the lifetime again.
  const Account account = newAccount();
  run("UPDATE refresh_sessions SET issued_at = now() - interval '29 days' WHERE local_id = $1", {account.localId});
  const Account renewed = tokensOf(refresh(account.refreshToken));
  ASSERT_FALSE(renewed.refreshToken.empty());
  EXPECT_EQ(count("SELECT count(*) FROM refresh_sessions WHERE issued_at > now() - interval '1 minute' AND local_id = '" +
                  account.localId + "'"),
            1);
}

TEST_F(RefreshSessionTest, ALifetimeSetShorterIsKept) {
  service::ServiceLimits limits;
  limits.refreshTokenLifetime = std::chrono::hours(24);
  auto shorter = openAnother(limits);
  ASSERT_TRUE(shorter);
  const Account account = newAccount(shorter.get());
  run("UPDATE refresh_sessions SET issued_at = now() - interval '25 hours' WHERE local_id = $1", {account.localId});
  auto answer = refresh(account.refreshToken, shorter.get());
  EXPECT_EQ(answer.status, 400);
  EXPECT_NE(bodyOf(answer).find("TOKEN_EXPIRED"), std::string::npos) << bodyOf(answer);
}

TEST_F(RefreshSessionTest, OfRefreshesRacingWithOneTokenExactlyOneWins) {
  const Account account = newAccount();
  constexpr int kRacers = 8;
  std::vector<int> statuses(kRacers);
  std::vector<std::string> tokens(kRacers);
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&, i] {
      auto answer = refresh(account.refreshToken);
      statuses[i] = answer.status;
      tokens[i] = tokensOf(answer).refreshToken;
    });
  }
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), kRacers - 1);
  // The losers presented a replaced token: the account's sessions have ended.
  const std::string winner = *std::find_if(tokens.begin(), tokens.end(), [](auto& t) { return !t.empty(); });
  EXPECT_EQ(refresh(winner).status, 400);
  EXPECT_EQ(count("SELECT count(*) FROM refresh_sessions WHERE local_id = '" + account.localId + "'"), 0);
}

// A database at schema version 2, its accounts holding refresh tokens that devices keep, then
// opened by this service.
class SessionMigrationTest : public testsupport::AuthFixture {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    auto connection = database_.connect();
    ASSERT_TRUE(service::pg::migrate(*connection, service::schemaMigrations().first(2)).ok);
    // Tokens as the earlier service made them: 32 random bytes, base64url; only their hash kept.
    for (int i = 0; i < 3; ++i) {
      const std::string token = service::auth::base64url(service::auth::randomBytes(32));
      const std::string localId = "OldAccount" + std::to_string(i);
      ASSERT_TRUE(connection
                      ->exec("INSERT INTO accounts (local_id, refresh_hash, created_at)"
                             " VALUES ($1, $2::bytea, now() - interval '2 years')",
                             {localId, service::pg::PgConnection::byteaParam(service::auth::sha256(token))})
                      .ok());
      devices_.emplace_back(localId, token);
    }
    AuthFixture::SetUp();
  }

  std::vector<std::pair<std::string, std::string>> devices_;  // local id, refresh token
};

TEST_F(SessionMigrationTest, EveryDeviceKeepsItsAccountAndMovesToRotatingTokens) {
  EXPECT_EQ(count("SELECT max(version) FROM schema_migrations"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE created_at < now() - interval '1 year'"), 3);
  for (const auto& [localId, token] : devices_) {
    const Account renewed = tokensOf(refresh(token));
    ASSERT_EQ(renewed.localId, localId);
    EXPECT_EQ(readAs(renewed.idToken), 200);
    const Account next = tokensOf(refresh(renewed.refreshToken));
    EXPECT_EQ(next.localId, localId);
    EXPECT_FALSE(next.refreshToken.empty());
  }
  // The old token is now a replaced one like any other.
  const auto& [localId, token] = devices_.front();
  EXPECT_EQ(refresh(token).status, 400);
  EXPECT_EQ(count("SELECT count(*) FROM refresh_sessions WHERE local_id = '" + localId + "'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM refresh_sessions"), 2);
}

}  // namespace
