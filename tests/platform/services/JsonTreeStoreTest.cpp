#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/services/database/JsonTreeStore.h"
#include "tests/support/TempDir.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using platform::services::JsonTreeStore;

Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

std::unique_ptr<JsonTreeStore> openStore(const std::filesystem::path& file) {
  std::string error;
  auto store = JsonTreeStore::open(file, &error);
  EXPECT_TRUE(store) << error;
  return store;
}

TEST(JsonTreeStoreTest, UpdatesMergeChildrenRemoveNullsAndDropEmptyNodes) {
  auto store = JsonTreeStore::inMemory(parse(R"({"a":{"x":1,"y":2},"b":3})"));
  std::string error;
  ASSERT_TRUE(store->update({"a"}, Object{{"y", Value()}, {"z", parse(R"({"k":"v","empty":{}})")}}, &error));
  EXPECT_EQ(store->snapshot(), parse(R"({"a":{"x":1,"z":{"k":"v"}},"b":3})"));
  ASSERT_TRUE(store->update({"a"}, Object{{"x", Value()}, {"z", Value()}}, &error));
  EXPECT_EQ(store->snapshot(), parse(R"({"b":3})")) << "an emptied node disappears";
  ASSERT_TRUE(store->update({"new", "deep"}, Object{{"k", Value::integer(1)}}, &error));
  EXPECT_EQ(store->snapshot(), parse(R"({"b":3,"new":{"deep":{"k":1}}})"));
}

TEST(JsonTreeStoreTest, AcknowledgedWritesSurviveReopeningAndSeedingHappensOnce) {
  testsupport::TempDir dir;
  std::string error;
  {
    auto store = openStore(dir / "tree.log");
    ASSERT_TRUE(store->seedIfEmpty(parse(R"({"channels":{"c1":{"order":1}}})"), &error));
    ASSERT_TRUE(store->update({"channelRequest", "r1"}, Object{{"status", Value::string("pending")}}, &error));
  }
  auto store = openStore(dir / "tree.log");
  ASSERT_TRUE(store->seedIfEmpty(parse(R"({"other":1})"), &error));
  EXPECT_EQ(store->snapshot(), parse(R"({"channels":{"c1":{"order":1}},"channelRequest":{"r1":{"status":"pending"}}})"));
}

TEST(JsonTreeStoreTest, ANonFiniteNumberIsRefusedAndChangesNothing) {
  testsupport::TempDir dir;
  auto store = openStore(dir / "tree.log");
  std::string error;
  EXPECT_FALSE(store->update({"a"}, Object{{"t", Value::number(std::numeric_limits<double>::infinity())}}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(store->snapshot().isNull());
  EXPECT_EQ(store->recordCount(), 0u);
}

TEST(JsonTreeStoreTest, ATornLastRecordIsIgnoredAndCutOffByTheNextWrite) {
  testsupport::TempDir dir;
  std::string error;
  {
    auto store = openStore(dir / "tree.log");
    ASSERT_TRUE(store->update({}, Object{{"a", Value::integer(1)}}, &error));
  }
  {
    std::ofstream out(dir / "tree.log", std::ios::app | std::ios::binary);
    out << "57 0badc0de {\"op\":\"u\",\"path\":[],\"val";  // a record cut short by a crash
  }
  auto store = openStore(dir / "tree.log");
  EXPECT_EQ(store->snapshot(), parse(R"({"a":1})"));
  ASSERT_TRUE(store->update({}, Object{{"b", Value::integer(2)}}, &error));
  auto reopened = openStore(dir / "tree.log");
  EXPECT_EQ(reopened->snapshot(), parse(R"({"a":1,"b":2})"));
  EXPECT_EQ(reopened->recordCount(), 2u);
}

TEST(JsonTreeStoreTest, AFileThatIsNotALogIsRefusedAndLeftAlone) {
  testsupport::TempDir dir;
  { std::ofstream(dir / "tree.log") << "not a log at all\n"; }
  std::string error;
  EXPECT_FALSE(JsonTreeStore::open(dir / "tree.log", &error));
  EXPECT_NE(error.find("is not a store log"), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::file_size(dir / "tree.log"), 17u);
}

TEST(JsonTreeStoreTest, ReadersSeeWritesOfAnotherHandleOnTheSameFile) {
  testsupport::TempDir dir;
  auto writer = openStore(dir / "tree.log");
  auto reader = openStore(dir / "tree.log");
  std::string error;
  ASSERT_TRUE(writer->update({"x"}, Object{{"k", Value::string("v")}}, &error));
  EXPECT_EQ(reader->snapshot(), parse(R"({"x":{"k":"v"}})"));
  ASSERT_TRUE(reader->update({"x"}, Object{{"k2", Value::string("w")}}, &error));
  EXPECT_EQ(writer->snapshot(), parse(R"({"x":{"k":"v","k2":"w"}})"));
}

TEST(JsonTreeStoreTest, CompactionRewritesALongLogAndOtherHandlesFollowTheNewFile) {
  testsupport::TempDir dir;
  std::string error;
  auto longLived = openStore(dir / "tree.log");
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(longLived->update({"counter"}, Object{{"value", Value::integer(i)}}, &error));
  }
  auto compacting = openStore(dir / "tree.log");
  EXPECT_EQ(compacting->recordCount(), 1u);
  EXPECT_EQ(compacting->snapshot(), parse(R"({"counter":{"value":199}})"));
  ASSERT_TRUE(longLived->update({"counter"}, Object{{"after", Value::boolean(true)}}, &error));
  EXPECT_EQ(compacting->snapshot(), parse(R"({"counter":{"value":199,"after":true}})"));
  EXPECT_EQ(openStore(dir / "tree.log")->recordCount(), 2u);
}

// A child process writes numbered entries and reports each one acknowledged through a pipe;
// it is killed in the middle of the stream.
TEST(JsonTreeStoreTest, EveryAcknowledgedWriteSurvivesAKilledWriter) {
  testsupport::TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string error;
    auto store = JsonTreeStore::open(dir / "tree.log", &error);
    if (!store) ::_exit(1);
    const std::string padding(2000, 'p');
    for (int i = 0;; ++i) {
      const std::string key = "r" + std::to_string(i);
      if (!store->update({"channelRequest"}, Object{{key, Value::object(Object{{"pad", Value::string(padding)}})}},
                         &error)) {
        ::_exit(2);
      }
      if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(3);
    }
  }
  ::close(pipeFds[1]);
  int acknowledged = -1;
  int last = -1;
  while (acknowledged < 150 && ::read(pipeFds[0], &last, sizeof last) == sizeof last) acknowledged = last;
  ::kill(child, SIGKILL);
  while (::read(pipeFds[0], &last, sizeof last) == sizeof last) acknowledged = last;
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GE(acknowledged, 150);

  auto store = openStore(dir / "tree.log");
  const Value requests = *store->snapshot().find("channelRequest");
  for (int i = 0; i <= acknowledged; ++i) {
    ASSERT_TRUE(requests.find("r" + std::to_string(i))) << "acknowledged write " << i << " lost";
  }
  std::string error;
  EXPECT_TRUE(store->update({"after"}, Object{{"ok", Value::boolean(true)}}, &error)) << error;
  EXPECT_TRUE(openStore(dir / "tree.log")->snapshot().find("after"));
}

TEST(JsonTreeStoreTest, TwoProcessesWritingAtOnceLoseNoUpdate) {
  testsupport::TempDir dir;
  { ASSERT_TRUE(openStore(dir / "tree.log")); }
  constexpr int kWrites = 60;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      std::string error;
      auto store = JsonTreeStore::open(dir / "tree.log", &error);
      if (!store) ::_exit(1);
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = "p" + std::to_string(p) + "-" + std::to_string(i);
        if (!store->update({"channelRequest"}, Object{{key, Value::object(Object{{"n", Value::integer(i)}})}}, &error)) {
          ::_exit(2);
        }
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Value tree = openStore(dir / "tree.log")->snapshot();
  ASSERT_TRUE(tree.find("channelRequest"));
  EXPECT_EQ(tree.find("channelRequest")->asObject()->size(), 2u * kWrites);
}

}  // namespace

namespace {

TEST(JsonTreeStoreTransactionTest, DecidesOnTheLatestTreeAndWritesAllChangesAsOneRecord) {
  testsupport::TempDir dir;
  std::string error;
  auto mine = openStore(dir / "tree.log");
  auto other = openStore(dir / "tree.log");
  ASSERT_TRUE(other->update({"req"}, Object{{"status", Value::string("pending")}}, &error));
  const size_t before = mine->recordCount();
  ASSERT_TRUE(mine->transaction(
      [](const Value& root) -> std::optional<std::vector<JsonTreeStore::Change>> {
        EXPECT_EQ(*root.find("req")->find("status")->asString(), "pending") << "sees the other handle's write";
        return std::vector<JsonTreeStore::Change>{{{"req", "status"}, Value::string("approved")},
                                                  {{"listed", "req"}, parse(R"({"order":1})")}};
      },
      &error));
  EXPECT_EQ(mine->recordCount(), before + 1);
  EXPECT_EQ(other->snapshot(), parse(R"({"req":{"status":"approved"},"listed":{"req":{"order":1}}})"));

  ASSERT_TRUE(mine->transaction([](const Value&) { return std::nullopt; }, &error));
  EXPECT_EQ(mine->recordCount(), before + 1) << "deciding nothing writes nothing";
}

}  // namespace
