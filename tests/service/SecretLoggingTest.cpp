// No secret reaches PostgreSQL's log, even from a database set to log every statement with its
// parameters: not the token-signing secret, not a refresh token, not the operator token.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/auth/Crypto.h"
#include "tests/service/AuthFixture.h"

namespace {

namespace fs = std::filesystem;

// The file the test cluster's server logs to: the logging collector's, or, with the collector
// off (as in pg_virtualenv's clusters), the file postgresql-common's cluster folder names.
std::optional<fs::path> serverLogFile(service::pg::PgConnection& connection) {
  auto current = connection.exec("SELECT pg_current_logfile(), current_setting('data_directory')");
  if (current.ok() && current.rows() == 1 && !current.isNull(0, 0)) {
    const fs::path file(std::string(current.text(0, 0)));
    return file.is_absolute() ? file : fs::path(std::string(current.text(0, 1))) / file;
  }
  const char* root = std::getenv("PG_CLUSTER_CONF_ROOT");
  if (!root || !fs::is_directory(root)) return std::nullopt;
  for (const auto& version : fs::directory_iterator(root)) {
    if (!version.is_directory()) continue;
    for (const auto& cluster : fs::directory_iterator(version.path())) {
      if (fs::exists(cluster.path() / "log")) return fs::canonical(cluster.path() / "log");
    }
  }
  return std::nullopt;
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SecretLoggingTest : public testsupport::AuthFixture {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    // Before the service connects: every session it opens logs every statement.
    auto connection = database_.connect();
    ASSERT_TRUE(connection
                    ->exec("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET log_statement = ''all''',"
                           " current_database()); END $$")
                    .ok());
    AuthFixture::SetUp();
  }
};

TEST_F(SecretLoggingTest, TheServerLogHoldsTheStatementsButNoSecret) {
  auto connection = database_.connect();
  auto logFile = serverLogFile(*connection);
  ASSERT_TRUE(logFile) << "cannot find the test cluster's log file";

  // Every route that handles a secret: sign-up, refreshes, a replaced token presented again,
  // the operator's revocation.
  std::vector<std::string> secrets{operatorToken_};
  const Account account = newAccount();
  secrets.push_back(account.refreshToken);
  const Account renewed = tokensOf(refresh(account.refreshToken));
  secrets.push_back(renewed.refreshToken);
  ASSERT_FALSE(renewed.refreshToken.empty());
  EXPECT_EQ(refresh(account.refreshToken).status, 400);
  const Account hostile = newAccount();
  secrets.push_back(hostile.refreshToken);
  run("INSERT INTO entry_writers (top, entry, local_id) VALUES ('channelRequest', 'K1', $1)", {hostile.localId});
  ASSERT_EQ(revoke(R"({"request": "K1"})").status, 200);

  auto signing = connection->exec("SELECT secret FROM service_secrets WHERE name = 'id-token-signing'");
  ASSERT_TRUE(signing.ok() && signing.rows() == 1);
  const std::string secret = signing.bytes(0, 0);
  ASSERT_EQ(secret.size(), 32u);
  secrets.push_back(service::auth::hex(secret));
  secrets.push_back(service::auth::base64url(secret));
  // Each part of a refresh token is a secret of its own.
  for (const std::string& token : {account.refreshToken, renewed.refreshToken}) {
    secrets.push_back(token.substr(0, token.find('.')));
    secrets.push_back(token.substr(token.find('.') + 1));
  }

  const std::string marker = "wrenfold-log-marker-" + service::auth::hex(service::auth::randomBytes(8));
  ASSERT_TRUE(connection->exec("SELECT '" + marker + "'").ok());
  std::string log;
  EXPECT_TRUE(eventually([&] {
    log = contentsOf(*logFile);
    return log.find(marker) != std::string::npos;
  })) << "the statements do not reach "
      << logFile->string();
  // The statements that make and use the secrets were logged, with their parameters.
  EXPECT_NE(log.find("gen_random_uuid"), std::string::npos);
  EXPECT_NE(log.find("refresh_sessions"), std::string::npos);
  EXPECT_NE(log.find("operator_tokens"), std::string::npos);
  for (const std::string& text : secrets) {
    ASSERT_GE(text.size(), 16u);
    EXPECT_EQ(log.find(text), std::string::npos) << "the log holds a secret: " << text.substr(0, 8) << "…";
  }
}

}  // namespace
