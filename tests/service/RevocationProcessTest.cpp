// Revocation between `wrenfold serve` processes over HTTP on one database: the operator revokes
// through one, the other refuses the account's tokens as soon as the announcement arrives.
#include <gtest/gtest.h>

#include "service/Schema.h"
#include "service/auth/ServiceKeys.h"
#include "service/pg/Migrations.h"
#include "tests/service/PgTestDatabase.h"
#include "tests/service/ServeProcess.h"
#include "tests/service/ServiceClient.h"

namespace {

using testsupport::callService;

TEST(RevocationProcessTest, AnAccountRevokedThroughOneProcessIsShutOutOfTheOther) {
  testsupport::PgTestDatabase database;
  REQUIRE_TEST_CLUSTER(database);
  auto connection = database.connect();
  ASSERT_TRUE(service::pg::migrate(*connection, service::schemaMigrations()).ok);
  const std::string operatorToken = service::auth::replaceOperatorToken(*connection).value();
  testsupport::ServeProcess first(database.conninfo()), second(database.conninfo());
  ASSERT_FALSE(first.url().empty());
  ASSERT_FALSE(second.url().empty());

  auto signedUp = callService(first.url(), "POST", "/v1/accounts:signUp?key=k", R"({"returnSecureToken": true})");
  ASSERT_EQ(signedUp.status, 200) << signedUp.body;
  auto account = platform::json::parse(signedUp.body);
  ASSERT_TRUE(account.ok());
  const std::string idToken = *account.value().findString("idToken");
  const std::string refreshToken = *account.value().findString("refreshToken");
  const std::string localId = *account.value().findString("localId");
  ASSERT_TRUE(
      connection->exec("INSERT INTO entry_writers (top, entry, local_id) VALUES ('channelRequest', 'K1', $1)", {localId})
          .ok());
  ASSERT_EQ(callService(second.url(), "GET", "/categories.json?auth=" + idToken).status, 200);

  auto revoked = callService(first.url(), "POST", "/v1/revoke", R"({"request": "K1"})", operatorToken);
  ASSERT_EQ(revoked.status, 200) << revoked.body;
  EXPECT_EQ(revoked.body, R"({"revoked":[")" + localId + R"("]})");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    status = callService(second.url(), "GET", "/categories.json?auth=" + idToken).status;
    if (status == 401) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 401);
  auto refreshed = callService(second.url(), "POST", "/v1/token?key=k",
                               R"({"grant_type": "refresh_token", "refresh_token": ")" + refreshToken + R"("})");
  EXPECT_EQ(refreshed.status, 400);
  EXPECT_NE(refreshed.body.find("INVALID_REFRESH_TOKEN"), std::string::npos) << refreshed.body;
}

}  // namespace
