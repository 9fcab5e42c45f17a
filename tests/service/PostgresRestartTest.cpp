// PostgreSQL stopped and started under a running `wrenfold serve`: requests fail with 503
// meanwhile, then work again without restarting the service. Runs on a throw-away cluster of
// its own (see CMakeLists.txt), since it stops it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "service/Schema.h"
#include "service/auth/ServiceKeys.h"
#include "service/pg/Migrations.h"
#include "tests/service/PgTestDatabase.h"
#include "tests/service/ServeProcess.h"
#include "tests/service/ServiceClient.h"

namespace {

using testsupport::callService;

bool controlCluster(const std::string& action) {
  const char* version = std::getenv("PGVERSION");
  if (!version) return false;
  const std::string command = std::string("pg_ctlcluster ") + version + " regress " + action + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(PostgresRestartTest, RequestsFailWith503WhileItIsDownAndWorkOnceItIsBack) {
  testsupport::PgTestDatabase database;
  REQUIRE_TEST_CLUSTER(database);
  ASSERT_TRUE(std::getenv("PG_CLUSTER_CONF_ROOT")) << "run inside a pg_virtualenv of its own";
  std::string operatorToken;
  {
    auto connection = database.connect();
    ASSERT_TRUE(service::pg::migrate(*connection, service::schemaMigrations()).ok);
    operatorToken = service::auth::replaceOperatorToken(*connection).value();
  }
  testsupport::ServeProcess service(database.conninfo());
  ASSERT_FALSE(service.url().empty());
  const std::string device = testsupport::signUpDevice(service.url());
  ASSERT_FALSE(device.empty());
  testsupport::PushStreamReader stream(service.url(), device);
  ASSERT_TRUE(stream.waitFor(": open"));
  ASSERT_EQ(callService(service.url(), "PATCH", "/channelRequest/A.json?auth=" + device,
                        testsupport::channelRequest("A", "D")).status,
            200);

  ASSERT_TRUE(controlCluster("stop -m fast"));
  auto submitted = callService(service.url(), "PATCH", "/channelRequest/B.json?auth=" + device,
                               testsupport::channelRequest("B", "D"));
  EXPECT_EQ(submitted.status, 503) << submitted.body;
  EXPECT_NE(submitted.body.find("unavailable"), std::string::npos) << submitted.body;
  EXPECT_EQ(callService(service.url(), "GET", "/channelRequest.json?orderBy=%22device%22&equalTo=%22D%22&auth=" + device).status,
            503);
  EXPECT_EQ(callService(service.url(), "POST", "/v1/accounts:signUp?key=k", "{}").status, 503);

  ASSERT_TRUE(controlCluster("start"));
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    status = callService(service.url(), "PATCH", "/channelRequest/B.json?auth=" + device,
                         testsupport::channelRequest("B", "D")).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(status, 200);
  auto read = callService(service.url(), "GET", "/channelRequest.json?orderBy=%22device%22&equalTo=%22D%22&auth=" + device);
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find("\"A\""), std::string::npos);
  EXPECT_NE(read.body.find("\"B\""), std::string::npos);

  // The push listener found its way back too: a push now reaches the stream opened before.
  auto sent = callService(service.url(), "POST", "/v1/push/send", R"({"topic": "all", "title": "Back", "body": "again"})",
                          operatorToken);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_TRUE(stream.waitFor(R"("title":"Back")")) << stream.received();
}

}  // namespace
