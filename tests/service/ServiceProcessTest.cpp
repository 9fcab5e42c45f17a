// `wrenfold serve` as processes over HTTP, on one real PostgreSQL database.
#include <gtest/gtest.h>

#include <set>

#include "service/Schema.h"
#include "service/auth/ServiceKeys.h"
#include "service/pg/Migrations.h"
#include "tests/service/PgTestDatabase.h"
#include "tests/service/ServeProcess.h"
#include "tests/service/ServiceClient.h"

namespace {

using testsupport::callService;

class ServiceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    connection_ = database_.connect();
    ASSERT_TRUE(service::pg::migrate(*connection_, service::schemaMigrations()).ok);
    operatorToken_ = service::auth::replaceOperatorToken(*connection_).value();
  }

  testsupport::PgTestDatabase database_;
  std::unique_ptr<service::pg::PgConnection> connection_;
  std::string operatorToken_;
};

TEST_F(ServiceProcessTest, TwoProcessesServeOneDirectory) {
  testsupport::ServeProcess first(database_.conninfo()), second(database_.conninfo());
  ASSERT_FALSE(first.url().empty());
  ASSERT_FALSE(second.url().empty());
  const std::string device = testsupport::signUpDevice(first.url());
  ASSERT_FALSE(device.empty());

  // A request written through one is read through the other, with a token the other issued.
  auto written = callService(first.url(), "PATCH", "/channelRequest/K1.json?auth=" + device,
                             testsupport::channelRequest("K1", "D1"));
  ASSERT_EQ(written.status, 200) << written.body;
  auto read = callService(second.url(), "GET", "/channelRequest.json?orderBy=%22device%22&equalTo=%22D1%22&auth=" + device);
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find("\"K1\""), std::string::npos) << read.body;
  EXPECT_EQ(callService(second.url(), "PATCH", "/channelRequest/K1.json?auth=" + device,
                        testsupport::channelRequest("K1", "D1")).status,
            401)
      << "the second write of the request is refused by the other process too";

  // A push sent through one reaches a stream held by the other.
  testsupport::PushStreamReader stream(second.url(), device);
  ASSERT_TRUE(stream.waitFor(": open"));
  auto sent = callService(first.url(), "POST", "/v1/push/send",
                          R"({"topic": "all", "title": "Hello", "body": "from the first"})", operatorToken_);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_TRUE(stream.waitFor(R"(data: {"title":"Hello","body":"from the first","data":{"gcm.message_id":)"))
      << stream.received();
}

TEST_F(ServiceProcessTest, BodiesOverTheirRoutesLimitAreRefusedUnread) {
  testsupport::ServeProcess service(database_.conninfo());
  ASSERT_FALSE(service.url().empty());
  const std::string device = testsupport::signUpDevice(service.url());
  const std::string large = "{\"device\": \"" + std::string(300 * 1024, 'x') + "\"}";
  auto refused = callService(service.url(), "PATCH", "/channelRequest/K2.json?auth=" + device, large);
  EXPECT_EQ(refused.status, 413);
  EXPECT_NE(refused.body.find("{\"error\":"), std::string::npos) << refused.body;
  // The operator's import takes a whole directory: far more than 256 KiB.
  std::string channels = "{";
  for (int i = 0; i < 3000; ++i) {
    if (i) channels += ",";
    channels += "\"c" + std::to_string(i) + R"(": {"username": "u)" + std::to_string(i) +
                R"(", "categoryId": "tech", "origin": "admin", "terms": ["a", "b"], "shareLink": "https://t.me/u", )"
                R"("timestamp": 1, "order": 1})";
  }
  const std::string directory =
      R"({"categories": {"tech": {"title": "Tech", "subtitle": "", "icon": "i", "timestamp": 1, "order": 1}}, )"
      R"("stickers": {}, "channels": )" +
      channels + "}}";
  ASSERT_GT(directory.size(), 256u * 1024);
  auto imported = callService(service.url(), "POST", "/v1/import", directory, operatorToken_);
  EXPECT_EQ(imported.status, 200) << imported.body.substr(0, 200);
  EXPECT_NE(imported.body.find(R"("channels":3000)"), std::string::npos) << imported.body;
}

TEST_F(ServiceProcessTest, ASubmissionIsAcknowledgedAndKeptOrReportedAsFailedAcrossARestart) {
  // One device sends them all: its quotas are raised out of the way.
  const std::vector<std::string> roomy{"--limit", "requests-per-account-per-hour=1000", "--limit",
                                       "pending-requests-per-account=1000"};
  auto service = std::make_unique<testsupport::ServeProcess>(database_.conninfo(), "127.0.0.1:0", roomy);
  ASSERT_FALSE(service->url().empty());
  const int port = service->port();
  const std::string device = testsupport::signUpDevice(service->url());
  std::set<std::string> acknowledged, failed;
  constexpr int kSubmissions = 120;
  for (int i = 0; i < kSubmissions; ++i) {
    if (i == kSubmissions / 3) service->stop(SIGKILL);  // killed between two submissions' answers
    if (i == kSubmissions / 2) {
      service =
          std::make_unique<testsupport::ServeProcess>(database_.conninfo(), "127.0.0.1:" + std::to_string(port), roomy);
      ASSERT_FALSE(service->url().empty());
    }
    const std::string key = "S" + std::to_string(i);
    auto answer = callService("http://127.0.0.1:" + std::to_string(port), "PATCH",
                              "/channelRequest/" + key + ".json?auth=" + device, testsupport::channelRequest(key, "D9"));
    (answer.status == 200 ? acknowledged : failed).insert(key);
  }
  EXPECT_GE(acknowledged.size(), static_cast<size_t>(kSubmissions / 2)) << "the restarted service took submissions";
  EXPECT_FALSE(failed.empty()) << "some were sent while no service ran";
  auto kept = connection_->exec("SELECT entry FROM tree_entries WHERE top = 'channelRequest'");
  ASSERT_TRUE(kept.ok());
  std::set<std::string> stored;
  for (int row = 0; row < kept.rows(); ++row) stored.insert(std::string(kept.text(row, 0)));
  for (const auto& key : acknowledged) EXPECT_TRUE(stored.count(key)) << key << " was acknowledged but not kept";
}

}  // namespace
