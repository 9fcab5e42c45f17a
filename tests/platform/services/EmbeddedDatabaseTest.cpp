#include <gtest/gtest.h>

#include "platform/services/database/EmbeddedDatabase.h"
#include "tests/support/MainLoop.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace platform::services;

Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

class EmbeddedDatabaseTest : public testsupport::MainQueueTest {
 protected:
  std::shared_ptr<EmbeddedDatabase> database = std::make_shared<EmbeddedDatabase>(TreeStore::inMemory(parse(R"({
    "channels": {
      "a": {"username": "durov", "categoryId": "tech"},
      "b": {"username": "Durov", "categoryId": "tech"},
      "c": {"username": "news", "categoryId": "news"},
      "d": {"categoryId": "news"},
      "e": "not an object"
    },
    "list": [{"device": "D1"}, {"device": "D2"}]
  })")));
  DatabaseReference root{database};

  std::optional<Value> read(const DatabaseQuery& query) {
    std::optional<Value> result;
    int calls = 0;
    query.readOnce([&](std::optional<Value> value) {
      result = std::move(value);
      ++calls;
    });
    EXPECT_EQ(calls, 0) << "completions never run inside the call";
    testsupport::drainMain();
    EXPECT_EQ(calls, 1);
    return result;
  }
  std::optional<Value> read(const DatabaseReference& reference) {
    return read(DatabaseQuery(database, DatabaseQuerySpec{reference.path(), {}, std::nullopt}));
  }
};

TEST_F(EmbeddedDatabaseTest, EqualToKeepsOnlyChildrenWhoseOrderingChildMatchesExactly) {
  EXPECT_EQ(read(root.child("channels").orderByChild("username").equalTo("durov")),
            parse(R"({"a": {"username": "durov", "categoryId": "tech"}})"));
  EXPECT_EQ(read(root.child("channels").orderByChild("username").equalTo("nobody")), std::nullopt);
  EXPECT_EQ(read(root.child("list").orderByChild("device").equalTo("D2")), parse(R"({"1": {"device": "D2"}})"));
}

TEST_F(EmbeddedDatabaseTest, AbsentNodesReadAsNoValueAndOrderingAloneFiltersNothing) {
  EXPECT_EQ(read(root.child("missing")), std::nullopt);
  EXPECT_EQ(read(root.child("channels").child("a").child("username")), Value::string("durov"));
  EXPECT_EQ(read(root.child("channels").orderByChild("categoryId"))->asObject()->size(), 5u);
}

TEST_F(EmbeddedDatabaseTest, UpdateWritesUnderTheNodeAndLaterReadsSeeIt) {
  std::optional<std::optional<ServiceError>> outcome;
  root.child("channelRequest").child("ID1").updateChildValues(
      Object{{"device", Value::string("D1")}, {"status", Value::string("pending")}},
      [&](std::optional<ServiceError> error) { outcome = error; });
  testsupport::drainMain();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(*outcome);
  EXPECT_EQ(read(root.child("channelRequest")), parse(R"({"ID1": {"device": "D1", "status": "pending"}})"));
}

TEST_F(EmbeddedDatabaseTest, InvalidKeysFailTheWriteAndChangeNothing) {
  for (const std::vector<std::string>& path : std::vector<std::vector<std::string>>{
           {"channelRequest", ""}, {"channelRequest", "a/b"}, {"channelRequest", "a.b"}, {"x$"}}) {
    std::optional<ServiceError> error;
    DatabaseReference reference = root;
    for (const auto& key : path) reference = reference.child(key);
    reference.updateChildValues(Object{{"k", Value::integer(1)}}, [&](std::optional<ServiceError> e) { error = e; });
    testsupport::drainMain();
    EXPECT_TRUE(error) << path.back();
  }
  std::optional<ServiceError> error;
  root.updateChildValues(Object{{"bad[key]", Value::integer(1)}}, [&](std::optional<ServiceError> e) { error = e; });
  testsupport::drainMain();
  EXPECT_TRUE(error);
  EXPECT_EQ(read(root.child("channelRequest")), std::nullopt);
}

TEST_F(EmbeddedDatabaseTest, FaultInjectionFailsWritesAndHoldsReadsUntilReleased) {
  auto faulty = std::make_shared<FaultInjectingDatabase>(database);
  DatabaseReference faultyRoot(faulty);
  faulty->setWriteError(ServiceError{"disk full"});
  std::optional<ServiceError> error;
  faultyRoot.child("x").updateChildValues(Object{{"k", Value::integer(1)}}, [&](std::optional<ServiceError> e) { error = e; });
  testsupport::drainMain();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "disk full");
  EXPECT_EQ(read(root.child("x")), std::nullopt);

  faulty->holdReadsAt({});
  bool rootArrived = false;
  bool childArrived = false;
  faultyRoot.readOnce([&](std::optional<Value>) { rootArrived = true; });
  faultyRoot.child("channels").readOnce([&](std::optional<Value>) { childArrived = true; });
  testsupport::drainMain();
  EXPECT_FALSE(rootArrived);
  EXPECT_TRUE(childArrived);
  faulty->releaseHeldReads();
  testsupport::drainMain();
  EXPECT_TRUE(rootArrived);
}

}  // namespace
