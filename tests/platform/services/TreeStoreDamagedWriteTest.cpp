// Writes over a damaged store file: a value or entries of the query index changed behind the
// store's back (as a flipped byte or a stray tool would) are met by the writes that touch them,
// which are refused and change nothing; writes elsewhere go ahead. And the store's count of
// writes per node.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeStore.h"
#include "tests/support/TempDir.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace platform::services;
using Path = std::vector<std::string>;

// value() is taken unchecked; every input here is a fixed literal.
Value parse(const char* text) { return platform::json::parse(text).value(); }

// Channel b's username "MARKER" is the text the value damage rewrites; channel a stays intact as
// the untouched sibling.
const char* kTree = R"({"channels":{"a":{"username":"intact","categoryId":"t"},"b":{"username":"MARKER","categoryId":"t"}},
                        "categories":{"t":{"title":"T"}},"channelRequest":{"r":{"status":"pending"}}})";

// Opens the store at `file`, filled from kTree through the seed, and fails the test if the open
// fails.
std::unique_ptr<TreeStore> makeStore(const std::filesystem::path& file) {
  TreeStoreSeed seed;
  seed.initialTree = [](StoreError*) -> std::optional<Value> { return parse(kTree); };
  StoreError error;
  auto store = TreeStore::open(file, seed, &error);
  EXPECT_TRUE(store) << error.message;
  return store;
}

// Runs `sql` on the file through a connection of its own, as another program would.
void tamper(const std::filesystem::path& file, const std::string& sql) {
  // A failing statement is reported with SQLite's message, which is freed afterwards; the
  // connection is closed in either case.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// Runs the store's full check, fails the test if the check itself cannot run, and returns the
// problems it lists.
std::vector<std::string> problemsOf(TreeStore& store) {
  std::vector<std::string> problems;
  StoreError error;
  EXPECT_TRUE(store.check(&problems, &error)) << error.message;
  return problems;
}

struct Damage {
  const char* name;
  const char* sql;
  const char* entry;  // the entry it damages
  // Whether a write of that entry alone meets the damage. An index entry of a key without a
  // value is found only by writes of its whole node; a write of the entry leaves it as it is.
  bool entryWritesMeetIt = true;
};

// Replacing MARKER with MARJER keeps the value valid JSON but breaks its checksum. Changing the
// digest points b's index entry at another text. Deleting an entry leaves b's username unindexed.
// The insert adds an index entry for a key "ghost" that has no node.
const Damage kDamages[] = {
    {"a value whose checksum fails",
     "UPDATE nodes SET value = CAST(replace(CAST(value AS TEXT), 'MARKER', 'MARJER') AS BLOB)"
     " WHERE parent = 'channels' AND key = 'b'",
     "channels/b"},
    {"an index entry of another text", "UPDATE fields SET digest = digest + 1 WHERE parent = 'channels' AND key = 'b'",
     "channels/b"},
    {"an index entry missing", "DELETE FROM fields WHERE parent = 'channels' AND key = 'b' AND name = 'username'",
     "channels/b"},
    {"an index entry of a key without a value",
     "INSERT INTO fields(parent, name, digest, key) VALUES('channels', 'username', 42, 'ghost')", "channels/ghost",
     false},
};

TEST(TreeStoreDamagedWriteTest, AWriteThatWouldReplaceOrRemoveADamagedEntryIsRefusedAndChangesNothing) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    testsupport::TempDir dir;
    const auto file = dir / "s.sqlite";
    // The returned store is dropped at once, which closes it before another connection changes the
    // file.
    makeStore(file);
    tamper(file, damage.sql);
    StoreError error;
    // Reopened after the change so the store reads the altered rows.
    auto store = TreeStore::openExisting(file, &error);
    ASSERT_TRUE(store) << error.message;
    const std::vector<std::string> before = problemsOf(*store);
    ASSERT_FALSE(before.empty()) << "the check sees the damage";
    // The file's bytes before the writes, compared afterwards to show the refused writes changed
    // nothing.
    const std::string bytes = platform::readFile(file).valueOr("");

    // "channels/b" gives the key "b", and "channels/ghost" gives "ghost".
    const std::string key = std::string(damage.entry).substr(std::string("channels/").size());
    using Write = std::function<bool(StoreError*)>;
    // Each of these replaces or removes the whole channels node, or the root above it, so each one
    // reaches the damaged entry.
    const std::vector<std::pair<const char*, Write>> nodeWrites = {
        {"its node replaced", [&](StoreError* e) { return store->set(Path{"channels"}, parse(R"({"z":{"username":"z"}})"), e); }},
        {"its node removed", [&](StoreError* e) { return store->update(Path{}, Object{{"channels", Value()}}, e); }},
        {"the whole tree replaced", [&](StoreError* e) { return store->set(Path{}, parse(R"({"x":{"y":{"z":1}}})"), e); }},
    };
    const std::vector<std::pair<const char*, Write>> entryWrites = {
        {"a member of the entry",
         [&](StoreError* e) { return store->update(Path{"channels", key}, Object{{"order", Value::integer(1)}}, e); }},
        {"the entry replaced", [&](StoreError* e) { return store->set(Path{"channels", key}, parse(R"({"username":"x"})"), e); }},
        {"the entry removed", [&](StoreError* e) { return store->set(Path{"channels", key}, Value(), e); }},
    };
    // Each refused write must report damage and name both the file and the damaged entry's path.
    auto expectRefused = [&](const char* what, const Write& write) {
      error = {};
      EXPECT_FALSE(write(&error)) << what;
      EXPECT_EQ(error.kind, StoreError::Kind::damaged) << what << ": " << error.message;
      EXPECT_NE(error.message.find(file.string()), std::string::npos) << what << ": " << error.message;
      EXPECT_NE(error.message.find(damage.entry), std::string::npos) << what << ": " << error.message;
    };
    for (const auto& [what, write] : nodeWrites) expectRefused(what, write);
    if (damage.entryWritesMeetIt) {
      for (const auto& [what, write] : entryWrites) expectRefused(what, write);
    }
    EXPECT_TRUE(platform::readFile(file).valueOr("") == bytes) << "refused writes leave the file as it was";
    // For the ghost entry, writes of the entry itself succeed and leave the problem list exactly
    // as it was.
    if (!damage.entryWritesMeetIt) {
      for (const auto& [what, write] : entryWrites) {
        error = {};
        EXPECT_TRUE(write(&error)) << what << ": " << error.message;
        EXPECT_EQ(problemsOf(*store), before) << what;
      }
    }

    // Writes that touch no damaged entry go ahead, and add no problem.
    error = {};
    // Channel a sits in the same node as the damaged b, yet its own write is allowed.
    EXPECT_TRUE(store->update(Path{"channels", "a"}, Object{{"order", Value::integer(3)}}, &error)) << error.message;
    EXPECT_TRUE(store->update(Path{"channelRequest", "r"}, Object{{"status", Value::string("approved")}}, &error))
        << error.message;
    EXPECT_TRUE(store->set(Path{"categories"}, parse(R"({"n":{"title":"N"}})"), &error)) << error.message;
    EXPECT_EQ(problemsOf(*store), before);
  }
}

TEST(TreeStoreDamagedWriteTest, TheDamagedEntriesOfANodeAreListedAndDiscardedOnlyWhenAsked) {
  testsupport::TempDir dir;
  const auto file = dir / "s.sqlite";
  makeStore(file);
  for (const Damage& damage : kDamages) {
    // Applies every damage except the missing entry. That leaves b's checksum failure, b's changed
    // digest, and the ghost entry.
    if (std::string(damage.name) != "an index entry missing") tamper(file, damage.sql);
  }
  StoreError error;
  auto store = TreeStore::openExisting(file, &error);
  ASSERT_TRUE(store) << error.message;

  std::vector<DamagedEntry> listed;
  std::vector<DamagedEntry> elsewhere;
  ASSERT_TRUE(store->transaction(
      [&](TreeTransaction& tx) {
        listed = tx.damagedIn("channels");
        elsewhere = tx.damagedIn("categories");
        return true;
      },
      &error))
      << error.message;
  // b appears once although it has two damages, reported as the checksum failure; ghost comes
  // second.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, "channels/b");
  EXPECT_EQ(listed[0].problem, "fails its checksum");
  EXPECT_EQ(listed[1].path, "channels/ghost");
  EXPECT_EQ(listed[1].problem, "has entries in the query index but no stored value");
  EXPECT_TRUE(elsewhere.empty());

  ASSERT_TRUE(store->transaction(
      [&](TreeTransaction& tx) {
        // Discarding the node first lets through a replacement that, on its own, would be refused
        // as in the test above.
        tx.discard("channels");
        const Path channels{"channels"};
        tx.set(channels, parse(R"({"n":{"username":"new","categoryId":"t"}})"));
        return true;
      },
      &error))
      << error.message;
  EXPECT_TRUE(problemsOf(*store).empty()) << "the damage went with the node";
  // The query finds the new username through the rebuilt index.
  EXPECT_EQ(store->query(Path{"channels"}, "username", "new", &error), parse(R"({"n":{"username":"new","categoryId":"t"}})"));
}

TEST(TreeStoreDamagedWriteTest, EachNodeCountsTheWritesToItInTheirOwnTransaction) {
  auto store = TreeStore::inMemory(parse(kTree));
  const std::vector<std::string> directory{"channels", "categories"};
  StoreError error;
  // Reads the version of the directory's nodes through a read of channels; the value read is
  // returned as is.
  auto versionNow = [&] {
    int64_t version = -1;
    (void)store->readWithVersion(Path{"channels"}, directory, &version, &error);
    EXPECT_FALSE(error) << error.message;
    return version;
  };
  const int64_t start = versionNow();
  ASSERT_TRUE(store->update(Path{"channelRequest", "r"}, Object{{"status", Value::string("approved")}}, &error));
  EXPECT_EQ(versionNow(), start) << "a write elsewhere counts elsewhere";
  ASSERT_TRUE(store->update(Path{"channels", "a"}, Object{{"order", Value::integer(1)}}, &error));
  EXPECT_EQ(versionNow(), start + 1);
  // Removing categories counts, because categories is one of the directory's nodes.
  ASSERT_TRUE(store->set(Path{"categories"}, Value(), &error));
  EXPECT_EQ(versionNow(), start + 2);
  // Replacing the root adds one to the count, not one for each node of the directory.
  ASSERT_TRUE(store->set(Path{}, parse(R"({"other":{"k":{"v":1}}})"), &error));
  EXPECT_EQ(versionNow(), start + 3) << "a write of the whole tree counts for every node";

  // A transaction sees its own writes counted; one rolled back leaves no count behind.
  ASSERT_TRUE(store->transaction(
      [&](TreeTransaction& tx) {
        tx.set(Path{"channels", "n"}, parse(R"({"username":"n"})"));
        // Inside the transaction its own write already shows as start + 4. Returning false rolls
        // it back, and transaction still reports success.
        EXPECT_EQ(tx.version(directory), start + 4);
        return false;
      },
      &error));
  EXPECT_EQ(versionNow(), start + 3);
}

}  // namespace
