// The kept pushes on PostgreSQL: what a reconnecting stream is replayed, and what is pruned.
#include "service/push/KeptPushes.h"

#include <gtest/gtest.h>

#include "service/Schema.h"
#include "service/pg/Migrations.h"
#include "tests/service/PgTestDatabase.h"

namespace {

using namespace std::chrono_literals;

class KeptPushesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    connection_ = database_.connect();
    ASSERT_TRUE(service::pg::migrate(*connection_, service::schemaMigrations()).ok);
  }

  // Keeps `count` pushes to `topic` sent `hoursAgo`; the id of the last.
  int64_t keep(const std::string& topic, int hoursAgo = 0, int count = 1) {
    auto kept = connection_->exec(
        "WITH kept AS (INSERT INTO pushes (topic, message, sent_at) "
        "  SELECT $1, $2::jsonb, now() - $3::int * interval '1 hour' FROM generate_series(1, $4::int) "
        "  RETURNING id) "
        "SELECT max(id) FROM kept",
        {topic, R"({"title": "t", "body": "b", "data": {}})", std::to_string(hoursAgo), std::to_string(count)});
    EXPECT_TRUE(kept.ok()) << kept.error().message;
    return kept.integer(0, 0).value_or(0);
  }

  std::vector<int64_t> replayedIds(const service::push::Replay& replay) {
    std::vector<int64_t> ids;
    for (const auto& push : replay.pushes) ids.push_back(push.id);
    return ids;
  }

  testsupport::PgTestDatabase database_;
  std::unique_ptr<service::pg::PgConnection> connection_;
};

TEST_F(KeptPushesTest, AReplayIsTheNewestRecentPushesOfItsTopicAfterTheLastOneHad) {
  const int64_t old = keep("all", 30);
  const int64_t a = keep("all");
  const int64_t b = keep("all");
  keep("news");
  const int64_t c = keep("all");
  const int64_t d = keep("all");
  const int64_t newest = keep("news");

  struct Case {
    int64_t after;
    size_t limit;
    std::chrono::seconds maxAge;
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      {old - 1, 100, 24h, {a, b, c, d}},  // the one sent 30 hours ago is too old
      {old - 1, 100, 48h, {old, a, b, c, d}},
      {b, 100, 24h, {c, d}},
      {old - 1, 2, 24h, {c, d}},  // at most `limit`: the newest, oldest first
      {d, 100, 24h, {}},
      {newest + 1000, 100, 24h, {}},  // past anything kept
  };
  for (const Case& c : cases) {
    auto replay = service::push::readReplay(*connection_, "all", c.after, c.limit, c.maxAge);
    ASSERT_TRUE(replay.ok()) << replay.error();
    EXPECT_EQ(replayedIds(replay.value()), c.expected) << "after " << c.after << ", limit " << c.limit;
    EXPECT_EQ(replay.value().newestSeen, newest);
  }
  auto replay = service::push::readReplay(*connection_, "all", b, 100, 24h);
  ASSERT_TRUE(replay.ok());
  EXPECT_EQ(replay.value().pushes[0].event.substr(0, 4 + std::to_string(c).size() + 1), "id: " + std::to_string(c) + "\n");
}

TEST_F(KeptPushesTest, PruningKeepsOnlyWhatCouldBeReplayed) {
  keep("old", 30, 5);
  keep("all", 0, 250);
  keep("news", 0, 3);
  const int64_t newestAll = keep("all");
  auto pruned = service::push::prunePushes(*connection_, 100, 24h);
  ASSERT_TRUE(pruned.ok()) << pruned.error();
  EXPECT_EQ(pruned.value(), 5 + 151);
  auto left = connection_->exec("SELECT topic, count(*), max(id) FROM pushes GROUP BY topic ORDER BY topic");
  ASSERT_TRUE(left.ok());
  ASSERT_EQ(left.rows(), 2);
  EXPECT_EQ(left.text(0, 0), "all");
  EXPECT_EQ(left.integer(0, 1), 100);
  EXPECT_EQ(left.integer(0, 2), newestAll);
  EXPECT_EQ(left.text(1, 0), "news");
  EXPECT_EQ(left.integer(1, 1), 3);
  auto again = service::push::prunePushes(*connection_, 100, 24h);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), 0);
}

}  // namespace
