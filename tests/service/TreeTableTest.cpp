#include <gtest/gtest.h>

#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeValues.h"
#include "service/Schema.h"
#include "service/pg/PgTransaction.h"
#include "service/tree/TreeTable.h"
#include "tests/service/PgTestDatabase.h"

namespace {

using platform::json::Value;
using service::rules::PlannedWrite;
using service::tree::TreeTable;

Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

std::string text(const Value& value) { return platform::json::serialize(value).value_or("?"); }

std::vector<std::string> path(const std::string& slashes) { return platform::services::splitSlashPath(slashes); }

class TreeTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    connection_ = database_.connect();
    ASSERT_TRUE(connection_);
    auto migrated = service::pg::migrate(*connection_, service::schemaMigrations());
    ASSERT_TRUE(migrated.ok) << migrated.error;
    table_ = std::make_unique<TreeTable>(*connection_);
  }

  void write(const std::string& at, const std::string& value) {
    const std::vector<PlannedWrite> writes{{path(at), platform::services::storedForm(parse(value))}};
    service::pg::PgTransaction transaction(*connection_);
    ASSERT_TRUE(transaction.begin().ok());
    ASSERT_FALSE(table_->lockFor(writes));
    ASSERT_FALSE(table_->apply(writes));
    ASSERT_TRUE(transaction.commit().ok());
  }
  std::string read(const std::string& at) {
    auto value = table_->node(path(at));
    EXPECT_TRUE(value.ok()) << value.error().message;
    return value.ok() ? text(value.value()) : "error";
  }

  testsupport::PgTestDatabase database_;
  std::unique_ptr<service::pg::PgConnection> connection_;
  std::unique_ptr<TreeTable> table_;
};

TEST_F(TreeTableTest, KeepsTheTreeAtEveryDepth) {
  write("", R"({"channels": {"c1": {"username": "a", "terms": ["x", "y"]}, "c2": {"username": "b"}}, "version": 3})");
  EXPECT_EQ(read(""), R"({"channels":{"c1":{"terms":{"0":"x","1":"y"},"username":"a"},"c2":{"username":"b"}},"version":3})");
  EXPECT_EQ(read("channels/c1/username"), R"("a")");
  EXPECT_EQ(read("channels/c1/terms/1"), R"("y")");
  EXPECT_EQ(read("version"), "3");
  EXPECT_EQ(read("channels/c3"), "null");
  EXPECT_EQ(read("version/deeper"), "null");
  EXPECT_EQ(read("missing"), "null");

  write("channels/c1/username", R"("z")");
  write("channels/c3", R"({"username": "c"})");
  write("channels/c2", "null");
  EXPECT_EQ(read("channels"), R"({"c1":{"terms":{"0":"x","1":"y"},"username":"z"},"c3":{"username":"c"}})");
  // A plain value on the way gives way to the children written under it.
  write("version/major", "4");
  EXPECT_EQ(read("version"), R"({"major":4})");
  write("channels/c1/terms", "null");
  write("channels/c1/username", "null");
  EXPECT_EQ(read("channels/c1"), "null") << "an entry left empty vanishes";
  write("channels", "null");
  EXPECT_EQ(read("channels"), "null");
}

TEST_F(TreeTableTest, EqualToFindsChildrenByValueThroughTheIndex) {
  ASSERT_FALSE(table_->ensureIndexes({{"channels", {"username", "order"}}}));
  ASSERT_FALSE(table_->ensureIndexes({{"channels", {"username"}}})) << "made once, found again";
  write("channels", R"({"c1": {"username": "a", "order": 3}, "c2": {"username": "A", "order": 3.0},
                        "c3": {"username": "a", "order": 4}, "c4": {"username": ["a"]}})");
  auto found = table_->childrenWhereEqual("channels", "username", Value::string("a"));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(text(found.value()), R"({"c1":{"order":3,"username":"a"},"c3":{"order":4,"username":"a"}})");
  found = table_->childrenWhereEqual("channels", "order", Value::integer(3));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value().asObject()->size(), 2u) << "3 and 3.0 are one number";
  found = table_->childrenWhereEqual("channels", "username", Value::string("nobody"));
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found.value().isNull());

  connection_->exec("SET enable_seqscan = off");
  auto plan = connection_->exec(
      "EXPLAIN SELECT entry FROM tree_entries WHERE top = 'channels' AND entry <> '' AND (value -> 'username') = '\"a\"'");
  ASSERT_TRUE(plan.ok());
  std::string lines;
  for (int row = 0; row < plan.rows(); ++row) lines += std::string(plan.text(row, 0)) + "\n";
  EXPECT_NE(lines.find("tree_index_"), std::string::npos) << lines;
}

TEST_F(TreeTableTest, VersionsChangeWithEveryWriteUnderTheirNode) {
  auto version = [&](const std::string& at) { return table_->version(path(at)).value(); };
  const int64_t channels = version("channels"), requests = version("channelRequest"), all = version("");
  write("channelRequest/r1", R"({"device": "D"})");
  EXPECT_EQ(version("channels"), channels);
  EXPECT_GT(version("channelRequest"), requests);
  EXPECT_GT(version(""), all);
  const int64_t before = version("channels");
  write("", R"({"channels": {"c1": {"username": "a"}}})");
  EXPECT_GT(version("channels"), before) << "a write of the whole tree changes every node";
}

TEST(MigrationTest, UpgradesAnOlderDatabaseAndRefusesANewerOne) {
  testsupport::PgTestDatabase database;
  REQUIRE_TEST_CLUSTER(database);
  auto connection = database.connect();
  const service::pg::Migration first[] = {{1, "CREATE TABLE a (x integer)"}};
  const service::pg::Migration both[] = {{1, "CREATE TABLE a (x integer)"}, {2, "ALTER TABLE a ADD COLUMN y text"}};
  auto outcome = service::pg::migrate(*connection, first);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.versionAfter, 1);
  outcome = service::pg::migrate(*connection, both);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.versionBefore, 1);
  EXPECT_EQ(outcome.versionAfter, 2);
  EXPECT_TRUE(connection->exec("SELECT y FROM a").ok());

  outcome = service::pg::migrate(*connection, first);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("newer than this program knows"), std::string::npos) << outcome.error;

  const service::pg::Migration broken[] = {{1, "CREATE TABLE a (x integer)"},
                                           {2, "ALTER TABLE a ADD COLUMN y text"},
                                           {3, "CREATE TABLE b (x integer); SELECT nonsense"}};
  outcome = service::pg::migrate(*connection, broken);
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(connection->exec("SELECT 1 FROM b").ok()) << "a failed step leaves nothing behind";
  EXPECT_EQ(service::pg::migrate(*connection, both).versionAfter, 2);
}

TEST_F(TreeTableTest, AWriteOfManyEntriesTakesAFewLocks) {
  std::vector<PlannedWrite> writes;
  for (int i = 0; i < 5000; ++i) writes.push_back({{"channelRequest", "k" + std::to_string(i)}, Value::integer(i)});
  writes.push_back({{"stickerOrder", "one"}, Value::integer(1)});
  service::pg::PgTransaction transaction(*connection_);
  ASSERT_TRUE(transaction.begin().ok());
  ASSERT_FALSE(table_->lockFor(writes));
  auto held = connection_->exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()");
  ASSERT_TRUE(held.ok());
  // The tree, the two nodes, one entry of stickerOrder; channelRequest is locked whole.
  EXPECT_EQ(held.integer(0, 0).value_or(-1), 4);
}

TEST_F(TreeTableTest, StorageRefusesWhatCannotBeReadBack) {
  struct Case {
    std::string json;
    bool storable;
  };
  const std::vector<Case> cases = {
      {R"({"a": 1e20})", false},
      {R"([1, -1e19])", false},
      {"1.8446744073709552e19", false},
      {"\"a\\u0000b\"", false},
      {R"({"a\u0000": 1})", false},
      {"1.5e19", true},
      {"-9.2e18", true},
      {"18446744073709551615", true},
      {"-9223372036854775808", true},
      {R"({"t": 1700000000.5})", true},
      {"1e-300", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!service::tree::storageProblem(parse(c.json)), c.storable) << c.json;
  }
}

}  // namespace
