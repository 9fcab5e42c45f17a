// The store's file on disk, in one process with real files: the journal a killed writer leaves
// (never played into a file it was not left beside, never rolled back by a reader, rolled back
// by a writer only after copies), a file replaced under open handles, and the refusals and
// leftovers of backup and restore.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnfinishedWrite.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace platform::services;
using Path = std::vector<std::string>;
namespace fs = std::filesystem;

// A file that is missing or cannot be read gives the empty string, so a byte comparison against it
// fails instead of throwing.
std::string fileBytes(const fs::path& file) { return platform::readFile(file).valueOr(""); }

void writeBytes(const fs::path& file, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the next step looks at it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A tree of `count` channels of about a kilobyte each, named "<prefix>0", "<prefix>1", ….
Value channels(const std::string& prefix, int count) {
  // With prefix "old" and count 100 the tree holds keys "old0" through "old99", each with a
  // username of "old" plus 1000 'u' characters, 1003 in all.
  Object entries;
  for (int i = 0; i < count; ++i) {
    entries.appendUnique(prefix + std::to_string(i),
                         Value::object(Object{{"username", Value::string(prefix + std::string(1000, 'u'))}}));
  }
  return Value::object(Object{{"channels", Value::object(std::move(entries))}});
}

// The lambda captures the tree by value, so the seed stays valid after the caller's argument is
// gone; on failure a nonfatal failure is recorded and a null handle is returned.
std::unique_ptr<TreeStore> makeStore(const fs::path& file, const Value& tree) {
  TreeStoreSeed seed;
  seed.initialTree = [tree](StoreError*) -> std::optional<Value> { return tree; };
  StoreError error;
  auto store = TreeStore::open(file, seed, &error);
  EXPECT_TRUE(store) << error.message;
  return store;
}

// An empty path reads the whole tree; on a read error a failure is recorded and a default Value is
// returned.
Value readAll(TreeStore& store) {
  StoreError error;
  auto value = store.read({}, &error);
  EXPECT_FALSE(error) << error.message;
  return value.value_or(Value());
}

// check returns false only when it cannot run; what it finds wrong goes into the vector, which is
// empty for a sound store.
std::vector<std::string> checkProblems(TreeStore& store) {
  StoreError error;
  std::vector<std::string> problems;
  EXPECT_TRUE(store.check(&problems, &error)) << error.message;
  return problems;
}

// Names in `folder` starting with `prefix`, sorted.
std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  // Sorting puts a copy's "-journal" companion right after the copy itself, since the companion's
  // name is the copy's name plus a suffix.
  std::sort(names.begin(), names.end());
  return names;
}

// The pid of a process that has ended.
pid_t endedProcess() {
  // The child exits at once and the parent reaps it, so the returned pid names no running process
  // unless the system reuses it.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The store is closed when its block ends, before the killed writer's journal is taken; the backup
// made while it was open holds the 100 "old" channels.
TEST(TreeStoreFileTest, AJournalWaitingWhereNoStoreIsIsSetAsideBeforeASeededOrRestoredFileIsPut) {
  testsupport::TempDir dir;
  const fs::path file = dir / "s.sqlite";
  std::string journal;
  {
    auto store = makeStore(file, channels("old", 100));
    StoreError error;
    ASSERT_TRUE(store->backupTo(dir / "backup.sqlite", &error)) << error.message;
  }
  journal = testsupport::unfinishedWriteJournal(file);
  ASSERT_FALSE(journal.empty());

  // The store went away (a damaged file removed by hand); the killed writer's journal stayed.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TreeStore>()> place;
    Value expected;
  };
  const Value seed = channels("seeded", 3);
  const Case cases[] = {
      {"the first run's seeding", [&] { return makeStore(file, seed); }, seed},
      {"a restore",
       [&]() -> std::unique_ptr<TreeStore> {
         StoreError error;
         fs::path kept;
         EXPECT_TRUE(TreeStore::restoreFile(file, dir / "backup.sqlite", &kept, &error)) << error.message;
         EXPECT_TRUE(kept.empty()) << "there was no store to keep";
         return TreeStore::openExisting(file, &error);
       },
       channels("old", 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round starts the same way: no store file, and the killed writer's journal beside the
    // name.
    fs::remove(file);
    writeBytes(file.string() + "-journal", journal);
    // Counted before each round because the first case's set-aside copy is still there when the
    // second case runs; each case must add exactly one.
    const size_t setAsideBefore = namesStartingWith(dir.path(), "s.sqlite-journal.set-aside-").size();
    platform::DebugLogCapture log;
    auto store = c.place();
    ASSERT_TRUE(store);
    // The tree equals what was seeded or restored, so the journal was not played into the new
    // file.
    EXPECT_EQ(readAll(*store), c.expected);
    EXPECT_TRUE(checkProblems(*store).empty());
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    const auto setAside = namesStartingWith(dir.path(), "s.sqlite-journal.set-aside-");
    ASSERT_EQ(setAside.size(), setAsideBefore + 1);
    EXPECT_TRUE(fileBytes(dir / setAside.back()) == journal);
    // The capture covers only this round, which must log exactly one line, and that line names the
    // set-aside file.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(setAside.back()), std::string::npos) << log.lines()[0];
  }
}

TEST(TreeStoreFileTest, AForeignJournalIsRefusedByReadersAndRolledBackByWritersOnlyAfterCopies) {
  testsupport::TempDir dir;
  // The store is made and closed in one statement; its journal is foreign to s.sqlite, whose bytes
  // are taken before the journal is put beside it.
  makeStore(dir / "other.sqlite", channels("other", 100));
  const std::string journal = testsupport::unfinishedWriteJournal(dir / "other.sqlite");
  ASSERT_FALSE(journal.empty());
  const fs::path file = dir / "s.sqlite";
  makeStore(file, channels("mine", 40));
  const std::string bytes = fileBytes(file);
  writeBytes(file.string() + "-journal", journal);

  StoreError error;
  // A reader refuses with unfinishedWrite and names the journal in its message.
  EXPECT_FALSE(TreeStore::openForReading(file, &error));
  EXPECT_EQ(error.kind, StoreError::Kind::unfinishedWrite);
  EXPECT_NE(error.message.find("s.sqlite-journal"), std::string::npos) << error.message;
  EXPECT_TRUE(fileBytes(file) == bytes) << "a reader changes neither file";
  EXPECT_TRUE(fileBytes(file.string() + "-journal") == journal);

  {
    platform::DebugLogCapture log;
    // The result is not checked; the test asserts only the copies made before the rollback and the
    // journal's removal.
    auto writer = TreeStore::openExisting(file, &error);  // the rollback may leave it damaged: only copies matter
    const auto copies = namesStartingWith(dir.path(), "s.sqlite.before-rollback-");
    // Sorted, copies[0] is the store's copy and copies[1] is the journal's, whose name is
    // copies[0] plus "-journal".
    ASSERT_EQ(copies.size(), 2u) << "the store and its journal";
    EXPECT_TRUE(fileBytes(dir / copies[0]) == bytes);
    EXPECT_EQ(copies[1], copies[0] + "-journal");
    EXPECT_TRUE(fileBytes(dir / copies[1]) == journal);
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    ASSERT_EQ(log.lines().size(), 1u) << "said once";
    EXPECT_NE(log.lines()[0].find(copies[0]), std::string::npos) << log.lines()[0];
  }

  // A handle open for writing meets journals placed while it is open: each is copied before
  // it is rolled back, and the two newest pairs of copies are kept.
  const fs::path second = dir / "t.sqlite";
  auto open = makeStore(second, channels("mine", 40));
  std::vector<std::string> before;
  // Each round records the file, places the journal, then reads, and the read rolls the journal
  // back. Keeping the two newest pairs drops round 0's pair, so copies[0] holds round 1's bytes
  // and copies[2] round 2's; this relies on the names sorting in the order the copies were made.
  for (int round = 0; round < 3; ++round) {
    before.push_back(fileBytes(second));
    writeBytes(second.string() + "-journal", journal);
    open->read(Path{"channels"}, &error);
    EXPECT_FALSE(fs::exists(second.string() + "-journal")) << "round " << round;
  }
  const auto copies = namesStartingWith(dir.path(), "t.sqlite.before-rollback-");
  ASSERT_EQ(copies.size(), 4u);
  EXPECT_TRUE(fileBytes(dir / copies[0]) == before[1]);
  EXPECT_TRUE(fileBytes(dir / copies[2]) == before[2]);
  EXPECT_EQ(copies[3], copies[2] + "-journal");
}

TEST(TreeStoreFileTest, AFileReplacedUnderOpenHandlesIsOpenedAnewAndWritesGoToIt) {
  testsupport::TempDir dir;
  const fs::path live = dir / "live.sqlite";
  auto app = makeStore(live, channels("a", 1));
  StoreError error;
  // The reader is a second, separate handle on the same name as app.
  auto reader = TreeStore::openForReading(live, &error);
  ASSERT_TRUE(reader) << error.message;
  const Object added{{"added", Value::object(Object{{"username", Value::string("new")}})}};

  // Another store renamed over the name.
  makeStore(dir / "other.sqlite", channels("b", 1));
  // rename swaps the file at the name while both handles still have the old one open; the reader
  // then sees the "b" tree, and app's write lands in the new file.
  ASSERT_EQ(::rename((dir / "other.sqlite").c_str(), live.c_str()), 0);
  EXPECT_EQ(readAll(*reader), channels("b", 1));
  ASSERT_TRUE(app->update(Path{"channels"}, added, &error)) << error.message;
  EXPECT_TRUE(readAll(*TreeStore::openForReading(live, &error)).find("channels")->find("added"));

  // A restore over a store too damaged to open, while the handle is open.
  ASSERT_TRUE(app->backupTo(dir / "backup.sqlite", &error)) << error.message;
  // 8192 bytes of 'x' are not a store, so the handle cannot open what is at the name.
  const std::string garbage(8192, 'x');
  writeBytes(live, garbage);
  fs::path kept;
  ASSERT_TRUE(TreeStore::restoreFile(live, dir / "backup.sqlite", &kept, &error)) << error.message;
  EXPECT_TRUE(fileBytes(kept) == garbage) << "the replaced store is kept as it was";
  // After the restore, app writes to the restored file and the reader sees the change.
  ASSERT_TRUE(app->update(Path{"channels", "added"}, Object{{"again", Value::boolean(true)}}, &error)) << error.message;
  EXPECT_TRUE(readAll(*reader).find("channels")->find("added")->find("again"));

  // A write that waited for the lock while another file took the name goes to that file.
  sqlite3* holder = nullptr;
  // BEGIN IMMEDIATE takes the write lock on the current file, so app's update has to wait for it.
  ASSERT_EQ(sqlite3_open_v2(live.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  bool written = false;
  std::thread writer([&] {
    StoreError failure;
    written =
        app->update(Path{"channels"}, Object{{"waited", Value::object(Object{{"username", Value::string("w")}})}}, &failure);
  });
  // Timing-based: 300 ms is taken to be long enough for the writer thread to start waiting on the
  // lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer waits for the lock meanwhile
  // The hard link keeps the file the writer was waiting on reachable as replaced.sqlite, so the
  // test can show the write did not go there.
  ASSERT_EQ(::link(live.c_str(), (dir / "replaced.sqlite").c_str()), 0);
  makeStore(dir / "newer.sqlite", channels("c", 1));
  ASSERT_EQ(::rename((dir / "newer.sqlite").c_str(), live.c_str()), 0);
  // Releasing the lock lets the waiting update finish; it must land in the newer file now at the
  // name.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(readAll(*TreeStore::openForReading(live, &error)).find("channels")->find("waited"));
  EXPECT_FALSE(readAll(*TreeStore::openForReading(dir / "replaced.sqlite", &error)).find("channels")->find("waited"));

  // The name removed: the handle says so.
  fs::remove(live);
  // Once the name is gone, a read through the handle fails with cannotOpen and a message saying
  // so.
  EXPECT_FALSE(app->read({}, &error));
  EXPECT_EQ(error.kind, StoreError::Kind::cannotOpen);
  EXPECT_NE(error.message.find("is gone"), std::string::npos) << error.message;
}

TEST(TreeStoreFileTest, BackupAndRestoreRefuseTheStoreItselfAndRemoveWhatKilledRunsLeft) {
  testsupport::TempDir dir;
  const fs::path live = dir / "live.sqlite";
  auto store = makeStore(live, channels("a", 3));
  // The hard link, the symlink and the path through "." each name the store's own file under
  // another spelling.
  ASSERT_EQ(::link(live.c_str(), (dir / "hard.sqlite").c_str()), 0);
  fs::create_symlink(live, dir / "soft.sqlite");
  const std::string bytes = fileBytes(live);
  for (const fs::path& target :
       {live, dir / "hard.sqlite", dir / "soft.sqlite", fs::path(live.string() + "-journal"), dir / "." / "live.sqlite"}) {
    SCOPED_TRACE(target);
    StoreError error;
    EXPECT_FALSE(store->backupTo(target, &error));
    EXPECT_EQ(error.kind, StoreError::Kind::badInput);
    EXPECT_NE(error.message.find("is the store itself"), std::string::npos) << error.message;
    // The journal's name is checked for backup only; restore is not tried from it.
    if (target.string().ends_with("-journal")) continue;
    fs::path kept;
    EXPECT_FALSE(TreeStore::restoreFile(live, target, &kept, &error));
    EXPECT_NE(error.message.find("is the store itself"), std::string::npos) << error.message;
  }
  // None of the refused calls changed the store or left a journal beside it.
  EXPECT_TRUE(fileBytes(live) == bytes);
  EXPECT_FALSE(fs::exists(live.string() + "-journal"));

  // What killed backups and restores left: removed, but a running process's file.
  const std::string ended = std::to_string(endedProcess());
  const std::string running = std::to_string(::getpid());
  // The test expects removal only for ".new-" files of a process that has ended, named after the
  // backup or the store (the store's name with a suffix as well); a running process's file, an
  // ".old-" file and one with another base name are spared.
  const std::vector<std::string> leftovers = {
      ".backup.sqlite.new-" + ended + "-17", ".backup.sqlite.new-" + ended + "-17-journal",
      ".live.sqlite.new-" + ended + "-3", ".live.sqlite.before-rollback-x.new-" + ended + "-4"};
  const std::vector<std::string> spared = {".backup.sqlite.new-" + running + "-18", ".backup.sqlite.old-" + ended + "-1",
                                           ".other.new-" + ended + "-2"};
  for (const auto& names : {leftovers, spared}) {
    for (const std::string& name : names) writeBytes(dir / name, "partial");
  }
  StoreError error;
  // The backup and the restore both run the cleanup, so all leftovers are gone after them.
  ASSERT_TRUE(store->backupTo(dir / "backup.sqlite", &error)) << error.message;
  fs::path kept;
  ASSERT_TRUE(TreeStore::restoreFile(live, dir / "backup.sqlite", &kept, &error)) << error.message;
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : spared) EXPECT_TRUE(fs::exists(dir / name)) << name;
  // Only the running process's file remains under that prefix; the backup just written left no
  // temporary of its own.
  EXPECT_EQ(namesStartingWith(dir.path(), ".backup.sqlite.new-").size(), 1u) << "only the running process's";
  EXPECT_EQ(namesStartingWith(dir.path(), ".live.sqlite.new-").size(), 0u);
}

}  // namespace
