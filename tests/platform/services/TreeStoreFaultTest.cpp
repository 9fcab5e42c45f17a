// Faults of the store file, with real processes and real files: a writer killed at any
// moment, bytes flipped inside a value or inside SQLite's own structure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeStore.h"
#include "tests/support/TempDir.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace platform::services;
using Path = std::vector<std::string>;

// A file that cannot be read gives an empty string.
std::string fileBytes(const std::filesystem::path& file) { return platform::readFile(file).valueOr(""); }

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Creates the store at `file` with `tree` as its seed and fails the test if that fails.
std::unique_ptr<TreeStore> makeStore(const std::filesystem::path& file, const Value& tree) {
  TreeStoreSeed seed;
  seed.initialTree = [tree](StoreError*) -> std::optional<Value> { return tree; };
  StoreError error;
  auto store = TreeStore::open(file, seed, &error);
  EXPECT_TRUE(store) << error.message;
  return store;
}

// A child writes numbered requests and reports each acknowledged one through a pipe; it is
// killed with SIGKILL at a random moment of the stream. Every acknowledged write is there
// afterwards, and the store passes its full check.
TEST(TreeStoreFaultTest, EveryAcknowledgedWriteSurvivesAWriterKilledMidStream) {
  // A fixed seed gives the same kill points on every run.
  std::mt19937 random(20261214);
  for (int trial = 0; trial < 30; ++trial) {
    testsupport::TempDir dir;
    const auto file = dir / "s.sqlite";
    makeStore(file, Value::object(Object{{"channels", Value::object(Object{{"c", Value::object(Object{{"u", Value::string("x")}})}})}}));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      StoreError error;
      auto store = TreeStore::openExisting(file, &error);
      if (!store) ::_exit(1);
      const std::string padding(1500, 'p');
      for (int i = 0;; ++i) {
        const Object request{{"device", Value::string("D")}, {"pad", Value::string(padding)}};
        if (!store->update(Path{"channelRequest"}, Object{{"r" + std::to_string(i), Value::object(request)}}, &error)) {
          ::_exit(2);
        }
        // The index is sent only after update has returned true, so every number the parent reads
        // stands for an acknowledged write.
        if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(3);
      }
    }
    ::close(pipeFds[1]);
    // The child is killed after 1 to 25 acknowledgements.
    const int killAfter = std::uniform_int_distribution<int>(1, 25)(random);
    // Reading goes on after the kill until end of file, collecting acknowledgements still in the
    // pipe; acknowledged ends as the highest index read.
    int acknowledged = -1;
    int last = -1;
    while (acknowledged < killAfter && ::read(pipeFds[0], &last, sizeof last) == sizeof last) acknowledged = last;
    ::kill(child, SIGKILL);
    while (::read(pipeFds[0], &last, sizeof last) == sizeof last) acknowledged = last;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
    ASSERT_GE(acknowledged, killAfter);

    StoreError error;
    auto store = TreeStore::openExisting(file, &error);
    ASSERT_TRUE(store) << error.message;
    const auto requests = store->read(Path{"channelRequest"}, &error);
    ASSERT_TRUE(requests) << error.message;
    // Every index from 0 to the last acknowledged one must be present; writes after it may or may
    // not be.
    for (int i = 0; i <= acknowledged; ++i) {
      ASSERT_TRUE(requests->find("r" + std::to_string(i))) << "trial " << trial << ": acknowledged write " << i << " lost";
    }
    std::vector<std::string> problems;
    ASSERT_TRUE(store->check(&problems, &error)) << error.message;
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The store still accepts writes after the crash.
    EXPECT_TRUE(store->update(Path{"after"}, Object{{"ok", Value::boolean(true)}}, &error)) << error.message;
  }
}

TEST(TreeStoreFaultTest, AFlippedByteInsideAValueIsRefusedWhereReadAndFoundByTheCheck) {
  testsupport::TempDir dir;
  const auto file = dir / "s.sqlite";
  makeStore(file, platform::json::parse(R"({"channels":{"a":{"username":"intact"},"b":{"username":"MARKER-VALUE"}},
                                            "categories":{"c":{"title":"T"}}})").value());
  std::string bytes = fileBytes(file);
  const size_t at = bytes.find("MARKER-VALUE");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] ^= 0x01;  // "MARJER-VALUE": still JSON, still a string
  writeBytes(file, bytes);

  StoreError error;
  auto store = TreeStore::openExisting(file, &error);
  ASSERT_TRUE(store) << "opening stays cheap: values are checked when read";
  EXPECT_EQ(store->read(Path{"categories"}, &error), platform::json::parse(R"({"c":{"title":"T"}})").value())
      << "values elsewhere still read";
  EXPECT_FALSE(store->read(Path{"channels"}, &error));
  EXPECT_EQ(error.kind, StoreError::Kind::damaged);
  EXPECT_NE(error.message.find("s.sqlite"), std::string::npos) << error.message;
  EXPECT_NE(error.message.find("channels/b"), std::string::npos) << error.message;
  // Cleared so the next check sees only this write's error.
  error = {};
  EXPECT_FALSE(store->update(Path{"channels", "b"}, Object{{"n", Value::integer(1)}}, &error))
      << "a write over a damaged value is refused too";
  EXPECT_TRUE(error.needsRestore());
  std::vector<std::string> problems;
  ASSERT_TRUE(store->check(&problems, &error));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("checksum"), std::string::npos) << problems[0];
  // The store is closed before the file is read back for comparison.
  store.reset();
  EXPECT_TRUE(fileBytes(file) == bytes) << "the damaged file is left byte for byte as it was";
}

TEST(TreeStoreFaultTest, AFlippedByteInABTreePageIsFoundByTheCheck) {
  testsupport::TempDir dir;
  const auto file = dir / "s.sqlite";
  Object channels;
  // 200 channels make the nodes table large enough for its root to be an interior page, as
  // asserted below.
  for (int i = 0; i < 200; ++i) {
    channels.appendUnique("c" + std::to_string(i), Value::object(Object{{"username", Value::string("u" + std::to_string(i))}}));
  }
  makeStore(file, Value::object(Object{{"channels", Value::object(channels)}}));
  sqlite3* db = nullptr;
  // Opened read-only, so finding the root page leaves the file unchanged.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'nodes'", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const int64_t rootPage = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  std::string bytes = fileBytes(file);
  // Pages are numbered from 1, so page n starts at (n - 1) * 4096; root page 3, for example, would
  // start at 8192.
  const size_t page = static_cast<size_t>(rootPage - 1) * 4096;
  ASSERT_EQ(static_cast<unsigned char>(bytes[page]), 0x02) << "an interior page of the rows";
  bytes[page + 3] ^= 0x40;  // its count of cells
  writeBytes(file, bytes);

  StoreError error;
  auto store = TreeStore::openExisting(file, &error);
  ASSERT_TRUE(store) << error.message;
  std::vector<std::string> problems;
  ASSERT_TRUE(store->check(&problems, &error)) << error.message;
  EXPECT_FALSE(problems.empty());
  store.reset();
  // The check only reports the problem; it leaves the file byte for byte as it was.
  EXPECT_TRUE(fileBytes(file) == bytes);
}

}  // namespace
