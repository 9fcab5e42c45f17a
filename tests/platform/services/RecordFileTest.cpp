/*
 * Tests RecordFile, a store of keyed records with a size bound, kept in an SQLite file, against
 * real files and forked processes. The helpers open a file with a given bound and kind, reduce
 * records to their keys, and list the files set aside next to the store. LogLines swaps the
 * DebugLog sink to capture lines while it lives and puts the earlier sink back when destroyed. The
 * cases cover records lasting across handles in newest-first order, eviction past the bound, and
 * setting aside damaged, foreign or linked files. They also cover a parent path that is not a
 * folder and several processes writing one file.
 */
#include "platform/services/records/RecordFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/runtime/DebugLog.h"
#include "tests/support/TempDir.h"

namespace platform::services {
namespace {

// The kind each file is opened with; a file written under another kind is set aside, as the
// foreign-file case shows.
constexpr const char* kKind = "test records 1";

// Reports the open's error message on failure; the caller still receives the null pointer.
std::unique_ptr<RecordFile> openFile(const std::filesystem::path& file, size_t maxRecords = 100, const char* kind = kKind) {
  StoreError error;
  auto records = RecordFile::open(file, kind, maxRecords, &error);
  EXPECT_TRUE(records) << error.message;
  return records;
}

std::vector<std::string> keysOf(const std::vector<KeptRecord>& records) {
  std::vector<std::string> keys;
  for (const KeptRecord& record : records) keys.push_back(record.key);
  return keys;
}

// Files in `folder` whose names start with `prefix`.
std::vector<std::string> filesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// Collects the debug log's lines while it lives.
class LogLines {
 public:
  LogLines() {
    // Appends under the mutex, because lines() copies the list under the same lock.
    previous_ = DebugLog::setSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // Puts back whatever sink was installed before, so the capture does not leak into later tests.
  ~LogLines() { DebugLog::setSink(previous_); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  DebugLog::Sink previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(RecordFileTest, RecordsOutliveTheirFileHandleNewestFirstEachKeyOnce) {
  testsupport::TempDir dir;
  const auto file = dir / "cache/records.sqlite";
  {
    auto records = openFile(file);
    StoreError error;
    ASSERT_TRUE(records->keep({{"a", "one", 100.25}, {"b", "two", 200.5}}, &error)) << error.message;
    // Keeping "a" again replaces its value and time. So "a" appears once, and its newer time of
    // 300 sorts it first.
    ASSERT_TRUE(records->keep({{"a", "one again", 300.0}}, &error)) << error.message;
  }
  auto records = openFile(file);
  StoreError error;
  EXPECT_EQ(records->readAll(&error), (std::vector<KeptRecord>{{"a", "one again", 300.0}, {"b", "two", 200.5}}));
  EXPECT_FALSE(error);
  // The folder created to hold the file is limited to its owner.
  EXPECT_EQ((std::filesystem::status(dir / "cache").permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);
}

TEST(RecordFileTest, TheOldestRecordsGoBeyondTheBound) {
  testsupport::TempDir dir;
  auto records = openFile(dir / "records.sqlite", 3);
  StoreError error;
  ASSERT_TRUE(records->keep({{"a", "", 1}, {"b", "", 2}, {"c", "", 3}}, &error));
  // Trace: the first keep fills the bound of 3 with a1, b2 and c3. The second adds d4 and moves a
  // to 5, making four keys. b, the oldest, is evicted, which leaves a, d and c, newest first.
  ASSERT_TRUE(records->keep({{"d", "", 4}, {"a", "", 5}}, &error));
  EXPECT_EQ(keysOf(records->readAll(&error)), (std::vector<std::string>{"a", "d", "c"}));
}

// Whatever lies at the file's place, opening gives a working, empty file and keeps the old
// one beside it, with a log line saying so.
TEST(RecordFileTest, ADamagedOrForeignFileIsSetAsideAndANewOneMade) {
  struct Case {
    const char* name;
    // Lays down the bad contents at the given file path before the open under test.
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"garbage", [](const auto& file) { std::ofstream(file) << std::string(5000, 'x'); }},
      {"a truncated header", [](const auto& file) { std::ofstream(file) << "SQLite format 3"; }},
      {"another program's database",
       [](const auto& file) {
         // Writes a table of its own, so the file is valid SQLite but not a record file.
         SqliteConnection other;
         ASSERT_TRUE(other.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
         ASSERT_TRUE(other.exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine')", nullptr));
       }},
      {"records of another kind",
       [](const auto& file) {
         StoreError error;
         // A sound record file, but of a different kind from the one openFile asks for.
         auto other = RecordFile::open(file, "other records", 10, &error);
         ASSERT_TRUE(other && other->keep({{"k", "v", 1}}, &error));
       }},
      {"a damaged page",
       [](const auto& file) {
         {
           auto records = openFile(file);
           std::vector<KeptRecord> many;
           // Sixty records with 500-byte values spread the data over many pages, so the
           // overwritten range falls on record data.
           for (int i = 0; i < 60; ++i) many.push_back({"key" + std::to_string(i), std::string(500, 'v'), 1.0 * i});
           StoreError error;
           ASSERT_TRUE(records->keep(many, &error));
         }
         // Overwrite the middle of the file: the records' pages, not its header.
         std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
         // Overwrites 8192 bytes starting at offset 12288: two 4096-byte blocks, beginning with
         // the fourth.
         bytes.seekp(4096 * 3);
         bytes << std::string(4096 * 2, '\x5a');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const auto file = dir / "records.sqlite";
    c.make(file);
    // Capture starts after the damage is made, so only the open's own log line is counted.
    LogLines log;
    auto records = openFile(file);
    ASSERT_TRUE(records);
    StoreError error;
    EXPECT_TRUE(records->readAll(&error).empty());
    ASSERT_TRUE(records->keep({{"fresh", "value", 1}}, &error)) << error.message;
    // Reopening shows the new file holds only the record written after the old one was set aside.
    EXPECT_EQ(keysOf(openFile(file)->readAll(&error)), std::vector<std::string>{"fresh"});
    // Exactly one file is set aside, named after the original plus ".damaged-" and a suffix.
    EXPECT_EQ(filesStartingWith(dir.path(), "records.sqlite.damaged-").size(), 1u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("\"Record file set aside:\"")) << lines[0];
  }
}

// SQLite would follow a link and make its tables in whatever the link leads to.
TEST(RecordFileTest, ASymbolicLinkAtTheNameIsSetAsideAndWhatItLeadsToIsNeverWritten) {
  // A link is tried at the database name and at its journal name; either one must be set aside.
  for (const std::string linked : {"records.sqlite", "records.sqlite-journal"}) {
    SCOPED_TRACE(linked);
    testsupport::TempDir dir;
    const auto file = dir / "records.sqlite";
    { std::ofstream(dir / "elsewhere"); }
    std::filesystem::create_symlink(dir / "elsewhere", dir / linked);
    LogLines log;
    auto records = openFile(file);
    ASSERT_TRUE(records);
    StoreError error;
    ASSERT_TRUE(records->keep({{"fresh", "value", 1}}, &error)) << error.message;
    EXPECT_EQ(std::filesystem::file_size(dir / "elsewhere"), 0u);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    // The journal name is free after the keep, whichever name held the link.
    EXPECT_FALSE(std::filesystem::exists(dir / "records.sqlite-journal"));
    const auto aside = filesStartingWith(dir.path(), "records.sqlite.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / aside[0])) << "the link itself is set aside";
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST(RecordFileTest, AFolderThatCannotHoldTheFileIsAnError) {
  testsupport::TempDir dir;
  // A plain file sits where the parent folder should be, so nothing can be created below it.
  std::ofstream(dir / "plain") << "a file, not a folder";
  StoreError error;
  EXPECT_FALSE(RecordFile::open(dir / "plain/records.sqlite", kKind, 10, &error));
  EXPECT_TRUE(error);
  // The failed open leaves the blocking file under its own name.
  EXPECT_TRUE(std::filesystem::exists(dir / "plain")) << "nothing set aside";
}

// Processes writing one file at once each keep all their records, and the file stays sound.
TEST(RecordFileTest, ProcessesSharingTheFileLoseNothing) {
  testsupport::TempDir dir;
  const auto file = dir / "records.sqlite";
  constexpr int kProcesses = 4;
  constexpr int kWrites = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child opens its own handle after fork, so no connection is shared between processes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StoreError error;
      auto records = RecordFile::open(file, kKind, 1000, &error);
      // _exit skips the test framework's cleanup in the child; the exit code tells the parent
      // which step failed.
      if (!records) ::_exit(1);
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = "p" + std::to_string(p) + "-" + std::to_string(i);
        // Each keep pairs a key unique to the process with a write of "shared", so every process
        // contends for the same record.
        if (!records->keep({{key, key, 1.0 * i}, {"shared", key, 1.0 * i}}, &error)) ::_exit(2);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  StoreError error;
  const auto keys = keysOf(openFile(file, 1000)->readAll(&error));
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  // 4 processes times 40 unique keys is 160, plus the one "shared" key, giving 161. A bound of
  // 1000 evicts none of them.
  EXPECT_EQ(keys.size(), size_t{kProcesses * kWrites + 1});
  EXPECT_TRUE(filesStartingWith(dir.path(), "records.sqlite.damaged-").empty());
}

}  // namespace
}  // namespace platform::services
