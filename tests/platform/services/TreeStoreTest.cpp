/*
 * Tests TreeStore's behaviour: updates that merge children, take slash-separated keys and drop
 * nodes left empty; lists read back by position; equal-to queries and their index; refusal of bad
 * input; seeding only of a missing file, even with six processes starting at once; taking over an
 * older log; refusal of files that are not stores; and backup and restore seen through open
 * handles. Small helpers parse JSON, build a seed from JSON text, open a store and read at a path.
 * Some tests use in-memory stores; others use files in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/services/database/TreeStore.h"
#include "tests/support/TempDir.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace platform::services;

// A parse failure records a nonfatal failure that shows the text.
Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

using Path = std::vector<std::string>;

// A missing node gives a default Value with no failure; only a reported error records one.
Value readAt(TreeStore& store, const Path& path) {
  StoreError error;
  auto value = store.read(path, &error);
  EXPECT_FALSE(error) << error.message;
  return value.value_or(Value());
}

// The JSON text is captured by value and parsed each time the seed callback runs.
TreeStoreSeed seedOf(const std::string& json) {
  TreeStoreSeed seed;
  seed.initialTree = [json](StoreError*) -> std::optional<Value> { return parse(json); };
  return seed;
}

std::unique_ptr<TreeStore> openStore(const std::filesystem::path& file, const TreeStoreSeed& seed = {}) {
  StoreError error;
  auto store = TreeStore::open(file, seed, &error);
  EXPECT_TRUE(store) << error.message;
  return store;
}

TEST(TreeStoreTest, UpdatesMergeChildrenTakeSlashPathsAndDropEmptyNodes) {
  auto store = TreeStore::inMemory(parse(R"({"a":{"x":{"k":1},"y":{"k":2}},"b":3})"));
  StoreError error;
  // Under "a", null removes "x", and "z/deep/er" builds nested objects z, deep and er.
  ASSERT_TRUE(store->update(Path{"a"}, Object{{"x", Value()}, {"z/deep/er", Value::string("v")}}, &error)) << error.message;
  EXPECT_EQ(readAt(*store, {}), parse(R"({"a":{"y":{"k":2},"z":{"deep":{"er":"v"}}},"b":3})"));
  // "b/c" replaces the scalar 3 with an object; removing "a/y/k" leaves y empty, so y vanishes
  // too.
  ASSERT_TRUE(store->update(Path{}, Object{{"b/c", Value::integer(1)}, {"a/y/k", Value()}}, &error)) << error.message;
  EXPECT_EQ(readAt(*store, {}), parse(R"({"a":{"z":{"deep":{"er":"v"}}},"b":{"c":1}})"))
      << "a scalar on the way becomes an object; a node left empty vanishes";
  EXPECT_EQ(readAt(*store, {"a", "z", "deep", "er"}), Value::string("v"));
  EXPECT_EQ(readAt(*store, {"b", "c"}), Value::integer(1));
  // Removing "deep" empties z, then a, and both vanish, so only b is left.
  ASSERT_TRUE(store->update(Path{"a", "z"}, Object{{"deep", Value()}}, &error));
  EXPECT_EQ(readAt(*store, {}), parse(R"({"b":{"c":1}})"));
}

// Lists written, read back by node, by child and as the whole tree; and objects keyed by
// positions read back as lists, at every level of the layout.
TEST(TreeStoreTest, ListsKeepTheirPositionsAndTheListRuleAppliesToReadsNotQueries) {
  auto store = TreeStore::inMemory();
  StoreError error;
  ASSERT_TRUE(store->update(Path{},
                            Object{{"stickers", parse(R"({"p":{"s":[{"u":"a"},null,{"u":"c"}]}})")},
                                   {"byPosition", parse(R"({"0":{"d":"x"},"1":{"d":"y"}})")},
                                   {"sparse", parse(R"({"5":{"d":"x"}})")}},
                            &error))
      << error.message;
  // The null in the middle keeps its slot: the list reads back with three elements.
  EXPECT_EQ(readAt(*store, {"stickers", "p", "s"}), parse(R"([{"u":"a"},null,{"u":"c"}])"));
  // A position is addressed as a string key, here "2".
  EXPECT_EQ(readAt(*store, {"stickers", "p", "s", "2", "u"}), Value::string("c"));
  // An object whose keys are "0" and "1" reads back as a list; "sparse", with only "5", stays an
  // object.
  EXPECT_EQ(readAt(*store, {"byPosition"}), parse(R"([{"d":"x"},{"d":"y"}])"));
  EXPECT_EQ(readAt(*store, {"sparse"}), parse(R"({"5":{"d":"x"}})"));
  EXPECT_EQ(*readAt(*store, {}).find("byPosition"), parse(R"([{"d":"x"},{"d":"y"}])"));
  // A query returns an object keyed by position, not a list.
  EXPECT_EQ(store->query(Path{"byPosition"}, "d", "y", &error), parse(R"({"1":{"d":"y"}})"));
  // Removing "0" leaves only "2", which reads as an object, so the null at position 1 was never
  // stored as a node.
  ASSERT_TRUE(store->update(Path{"stickers", "p", "s"}, Object{{"0", Value()}}, &error));
  EXPECT_EQ(readAt(*store, {"stickers", "p", "s"}), parse(R"({"2":{"u":"c"}})"));
}

TEST(TreeStoreTest, EqualToMatchesExactTextOnIndexedAndDeeperNodes) {
  auto store = TreeStore::inMemory(parse(R"({
    "channels": {"a": {"username": "durov", "n": 1}, "b": {"username": "Durov"}, "c": {"username": 7},
                 "d": {"username": "durov"}},
    "deep": {"node": {"x": {"username": "durov"}, "y": {"username": "other"}}}})"));
  StoreError error;
  // Matching is on exact text: "Durov" differs in case, and the number 7 is not the string "7".
  EXPECT_EQ(store->query(Path{"channels"}, "username", "durov", &error),
            parse(R"({"a": {"username": "durov", "n": 1}, "d": {"username": "durov"}})"));
  EXPECT_EQ(store->query(Path{"channels"}, "username", "7", &error), std::nullopt) << "only strings match";
  EXPECT_EQ(store->query(Path{"deep", "node"}, "username", "durov", &error), parse(R"({"x": {"username": "durov"}})"));
  ASSERT_TRUE(store->update(Path{"channels", "a"}, Object{{"username", Value::string("renamed")}}, &error));
  EXPECT_EQ(store->query(Path{"channels"}, "username", "durov", &error), parse(R"({"d": {"username": "durov"}})"))
      << "the index follows the rows";
  EXPECT_EQ(store->query(Path{"channels"}, "username", "renamed", &error)->asObject()->size(), 1u);
  // Removing the whole collection also removes its index rows, as the clean check that follows
  // shows.
  ASSERT_TRUE(store->update(Path{}, Object{{"channels", Value()}}, &error));
  EXPECT_EQ(store->query(Path{"channels"}, "username", "durov", &error), std::nullopt);
  std::vector<std::string> problems;
  ASSERT_TRUE(store->check(&problems, &error));
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The plan SQLite picks for the equal-to query on a node's children: the index, bounded to
// that node, never a scan of the table.
TEST(TreeStoreTest, EqualToQueriesUseTheIndex) {
  testsupport::TempDir dir;
  // The seeding handle is closed at the end of the statement; the file is then opened read-only
  // directly through SQLite.
  openStore(dir / "s.sqlite", seedOf(R"({"channels":{"a":{"username":"x"}}})"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir / "s.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "EXPLAIN QUERY PLAN SELECT n.parent, n.key, n.value, n.checksum FROM fields f JOIN nodes n"
                               " ON n.parent = f.parent AND n.key = f.key"
                               " WHERE f.parent = 'channels' AND f.name = 'username' AND f.digest = 1",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  std::string plan;
  // Column 3 of each EXPLAIN QUERY PLAN row is its detail text, gathered one row per line.
  while (sqlite3_step(stmt) == SQLITE_ROW)
    plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) + "\n";
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_NE(plan.find("SEARCH f USING PRIMARY KEY (parent=? AND name=? AND digest=?)"), std::string::npos) << plan;
  EXPECT_NE(plan.find("SEARCH n USING PRIMARY KEY (parent=? AND key=?)"), std::string::npos) << plan;
  // No table is scanned, on either side of the join.
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

TEST(TreeStoreTest, BadInputIsRefusedAndChangesNothing) {
  auto store = TreeStore::inMemory(parse(R"({"a":{"b":{"c":1}}})"));
  const Value before = readAt(*store, {});
  Value deep = Value::integer(1);
  // The value ends up as 32 nested objects under "k" around the integer 1.
  for (int i = 0; i < 32; ++i) deep = Value::object(Object{{"k", deep}});
  struct Case {
    Path path;
    Object values;
  };
  // Refused cases: an empty path segment, a key holding ']', a value nested too deep, "b" set
  // alongside "b/c", and a key with a newline. In most of them a good key sits beside the bad one,
  // and the unchanged tree shows no part was applied.
  for (const Case& c : std::initializer_list<Case>{
           {{"a", ""}, Object{{"k", Value::integer(1)}}},
           {{"a"}, Object{{"ok", Value::integer(1)}, {"bad]", Value::integer(1)}}},
           {{"a"}, Object{{"ok", Value::integer(1)}, {"x", deep}}},
           {{"a"}, Object{{"b", Value::integer(1)}, {"b/c", Value::integer(2)}}},
           {{"a"}, Object{{"x\ny", Value::integer(1)}}},
       }) {
    StoreError error;
    EXPECT_FALSE(store->update(c.path, c.values, &error));
    EXPECT_EQ(error.kind, StoreError::Kind::badInput) << error.message;
  }
  StoreError error;
  // A '.' in a read path is refused as well.
  EXPECT_FALSE(store->read(Path{"a", "b.c"}, &error));
  EXPECT_EQ(error.kind, StoreError::Kind::badInput);
  EXPECT_EQ(readAt(*store, {}), before);

  // A key's controls are written as escapes in the message, a NUL among them: whoever shows it
  // (a log, a dialog, a terminal) gets the whole message and no control.
  const std::string key("k\0z\x1b[2J\x7f", 8);
  for (const Path& path : {Path{"a", key}, Path{"a", "b", key}}) {
    EXPECT_FALSE(store->update(path, Object{{"v", Value::integer(1)}}, &error));
    EXPECT_NE(error.message.find("\"k\\0z\\u{1B}[2J\\u{7F}\""), std::string::npos) << error.message;
    EXPECT_TRUE(std::none_of(error.message.begin(), error.message.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
  }
}

TEST(TreeStoreTest, AStoreIsSeededOnlyWhenItsFileDoesNotExist) {
  testsupport::TempDir dir;
  StoreError error;
  {
    auto store = openStore(dir / "store/s.sqlite", seedOf(R"({"categories":{"c":{"title":"T"}}})"));
    // Removing "c" empties "categories", so the stored tree becomes empty.
    ASSERT_TRUE(store->update(Path{"categories"}, Object{{"c", Value()}}, &error));
  }
  auto store = openStore(dir / "store/s.sqlite", seedOf(R"({"other":1})"));
  EXPECT_FALSE(store->read({}, &error)) << "an emptied store is not seeded again";
  // The folder "store" was created by open and holds only the store file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "store"), {}), 1) << "no temporary file left";
}

TEST(TreeStoreTest, SixFirstRunsAtOnceSeedTheStoreOnce) {
  testsupport::TempDir dir;
  const auto file = dir / "s.sqlite";
  std::vector<pid_t> children;
  // Each child opens with its own seed, then adds a mark. The exit codes are 1 when open fails and
  // 2 when the update fails; one seed entry and six marks mean the store was seeded once.
  for (int p = 0; p < 6; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StoreError error;
      auto store = TreeStore::open(file, seedOf(R"({"seeds":{"s":{"by":)" + std::to_string(p) + "}}}"), &error);
      if (!store) ::_exit(1);
      // Every process adds its own mark; a seed laid over another's store would lose marks.
      ::_exit(store->update(Path{"marks"}, Object{{"p" + std::to_string(p), Value::boolean(true)}}, &error) ? 0 : 2);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto store = openStore(file);
  EXPECT_EQ(readAt(*store, {"marks"}).asObject()->size(), 6u);
  EXPECT_EQ(readAt(*store, {"seeds"}).asObject()->size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Standard CRC-32 (reflected polynomial 0xEDB88320, starting value and final xor all ones); the
// payload "123456789" gives the header "9 cbf43926 ". The damage flips bit 0x20 of the middle byte
// after the CRC has been computed, so the record no longer matches it.
std::string logRecord(const std::string& payload, bool damage = false) {
  // The earlier store's record: "<length> <crc32> <payload>\n".
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : payload) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  char header[32];
  std::snprintf(header, sizeof header, "%zu %08x ", payload.size(), crc);
  std::string body = payload;
  if (damage) body[body.size() / 2] ^= 0x20;
  return header + body + "\n";
}

TEST(TreeStoreTest, AnOldLogIsTakenOverOnceAndKeptRenamed) {
  testsupport::TempDir dir;
  {
    std::ofstream log(dir / "tree.log", std::ios::binary);
    log << logRecord(R"({"op":"s","path":[],"value":{"channels":{"c1":{"username":"a"}},"t":["x",null,"z"]}})")
        << logRecord(R"({"op":"u","path":["channelRequest"],"value":{"r1":{"device":"D"}}})")
        << logRecord(R"({"op":"m","changes":[{"path":["channels","c2"],"value":{"username":"b"}}]})")
        << "57 0badc0de {\"op\":\"u\"";  // cut short by a crash: never acknowledged
  }
  // The seed's tree is not used, since the result holds only what the log records give; the
  // cut-short last record is dropped.
  TreeStoreSeed seed = seedOf(R"({"demo":1})");
  seed.legacyLog = dir / "tree.log";
  auto store = openStore(dir / "s.sqlite", seed);
  EXPECT_EQ(readAt(*store, {}), parse(R"({"channels":{"c1":{"username":"a"},"c2":{"username":"b"}},
                                          "channelRequest":{"r1":{"device":"D"}},"t":["x",null,"z"]})"));
  // The log is renamed with ".imported", so a later open does not take it over again.
  EXPECT_FALSE(std::filesystem::exists(dir / "tree.log"));
  EXPECT_TRUE(std::filesystem::exists(dir / "tree.log.imported"));
}

TEST(TreeStoreTest, ADamagedOrListShapedLogIsRefusedAndNothingIsMade) {
  const std::string good = logRecord(R"({"op":"u","path":["channels"],"value":{"c1":{"username":"a"}}})");
  // The cases are a damaged record between two good ones, a write shaped as a list under the named
  // collection "channels", and text that is no log at all.
  for (const std::string& log : {good + logRecord(R"({"op":"u","path":["x"],"value":{"k":1}})", true) + good,
                                 logRecord(R"({"op":"s","path":["channels"],"value":{"0":{"u":"a"},"1":{"u":"b"}}})"),
                                 std::string("not a log at all\n")}) {
    testsupport::TempDir dir;
    { std::ofstream(dir / "tree.log", std::ios::binary) << log; }
    TreeStoreSeed seed;
    seed.legacyLog = dir / "tree.log";
    seed.namedCollections = {"channels"};
    StoreError error;
    EXPECT_FALSE(TreeStore::open(dir / "s.sqlite", seed, &error)) << log;
    EXPECT_FALSE(error.message.empty());
    // Refusal leaves no store file behind and the log in place.
    EXPECT_FALSE(std::filesystem::exists(dir / "s.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tree.log"));
  }
}

TEST(TreeStoreTest, AFileThatIsNotAStoreIsRefusedAndLeftAlone) {
  testsupport::TempDir dir;
  // Both plain text and an empty file are refused as needing a restore, named in the message and
  // left at their size.
  for (const std::string& content :
       {std::string("not a database at all, but long enough to be looked at\n"), std::string()}) {
    { std::ofstream(dir / "s.sqlite", std::ios::binary) << content; }
    StoreError error;
    EXPECT_FALSE(TreeStore::open(dir / "s.sqlite", seedOf("{}"), &error));
    EXPECT_TRUE(error.needsRestore()) << error.message;
    EXPECT_NE(error.message.find("s.sqlite"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(dir / "s.sqlite"), content.size());
  }
}

TEST(TreeStoreTest, BackupAndRestoreCopyTheWholeStoreAndOpenHandlesSeeTheChange) {
  testsupport::TempDir dir;
  auto live = openStore(dir / "live.sqlite", seedOf(R"({"channels":{"a":{"username":"one"}}})"));
  StoreError error;
  // The backup is taken before "b" is added, so it holds only "a".
  ASSERT_TRUE(live->backupTo(dir / "backup.sqlite", &error)) << error.message;
  ASSERT_TRUE(live->update(Path{"channels"}, Object{{"b", parse(R"({"username":"two"})")}}, &error));
  auto other = openStore(dir / "live.sqlite");
  std::filesystem::path kept;
  ASSERT_TRUE(TreeStore::restoreFile(dir / "live.sqlite", dir / "backup.sqlite", &kept, &error)) << error.message;
  // The kept file is the replaced store, still holding "a" and "b".
  EXPECT_EQ(readAt(*TreeStore::openExisting(kept, &error), {"channels"}).asObject()->size(), 2u)
      << "the store replaced is kept beside it";
  EXPECT_EQ(readAt(*other, {}), parse(R"({"channels":{"a":{"username":"one"}}})"));
  // The other handle's query sees the restored rows, with no stale index entry for "two".
  EXPECT_EQ(other->query(Path{"channels"}, "username", "two", &error), std::nullopt);
  EXPECT_TRUE(live->update(Path{"channels"}, Object{{"c", parse(R"({"username":"three"})")}}, &error));
  // The live handle writes into the restored file: "a" and "c" make two channels.
  EXPECT_EQ(readAt(*other, {"channels"}).asObject()->size(), 2u);
}

}  // namespace

namespace {

TEST(TreeStoreOpenTest, AFolderThatCannotBeMadeIsNamedWithItsCause) {
  testsupport::TempDir dir;
  { std::ofstream(dir / "file") << "x"; }
  StoreError error;
  // A regular file stands where a folder is needed; the message names the folder and the system's
  // cause.
  EXPECT_FALSE(TreeStore::open(dir / "file/store/s.sqlite", TreeStoreSeed{}, &error));
  EXPECT_EQ(error.kind, StoreError::Kind::cannotOpen);
  EXPECT_NE(error.message.find("cannot create the folder"), std::string::npos) << error.message;
  EXPECT_NE(error.message.find("Not a directory"), std::string::npos) << error.message;
}

}  // namespace
