// The operator's store commands and the store's faults, through the built `wrenfold` in child
// processes on real files: concurrent approvers, a damaged value, a full disk, a read-only
// store, export, import, backup and restore.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeStore.h"
#include "tests/support/CommandRun.h"
#include "tests/support/ExportedTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnfinishedWrite.h"
#include "tests/support/SeededStore.h"

namespace {

using platform::json::Object;
using platform::json::Value;
namespace services = platform::services;
using testsupport::CommandRun;
using testsupport::finish;
using testsupport::start;
using testsupport::wrenfold;

// A missing or unreadable file reads as an empty string, so the byte comparisons below fail
// instead of throwing when a file is gone.
std::string fileBytes(const std::filesystem::path& file) { return platform::readFile(file).valueOr(""); }

// A parse failure is recorded as a non-fatal failure that shows the offending text, and the test
// goes on with whatever value the parse gave.
Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error() << "\n" << text;
  return parsed.value();
}

// Builds a pending request from device `device` whose channel id is the request's own key, so an
// approval can file the channel under that same key.
std::string requestJson(const std::string& key, const std::string& device, const std::string& username) {
  return R"({"device":")" + device + R"(","status":"pending","timestamp":5,"channel":{"id":")" + key + R"(","username":")" +
         username + R"(","categoryId":"tech","origin":"user","shareLink":"https://t.me/)" + username +
         R"(","terms":["T"],"timestamp":4.5,"order":0}})";
}

// Each test gets a fresh temporary folder; `data` is the folder every command is run against and
// `storeFile` is the SQLite file inside it.
class StoreCommandsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path storeFile = data / "store/directory.sqlite";

  // A store holding one listed channel and `requests` pending requests R0, R1, ….
  void makeStore(int requests) {
    // The listed channel has order 7, which the approval test relies on when it expects new orders
    // to start at 8.
    std::string tree = R"({"categories":{"tech":{"title":"Tech","subtitle":"","icon":"i","timestamp":1,"order":1}},
      "channels":{"c1":{"username":"listed","categoryId":"tech","origin":"admin","shareLink":"https://t.me/listed",
                        "terms":["L"],"timestamp":1,"order":7}},"channelRequest":{)";
    for (int i = 0; i < requests; ++i) {
      // A comma goes before every entry but the first; with zero requests, `channelRequest` stays
      // an empty object.
      if (i) tree += ",";
      tree += "\"R" + std::to_string(i) + "\":" + requestJson("R" + std::to_string(i), "D", "new" + std::to_string(i));
    }
    tree += "}}";
    testsupport::seedStore(storeFile, parse(tree));
  }

  Value stored() {
    return testsupport::storedTree(storeFile);
  }
};

// Ten trials give the four overlapping processes repeated chances to interleave; a single pass
// could miss a lost update.
TEST_F(StoreCommandsTest, FourApproversAtOnceLoseNothing) {
  for (int trial = 0; trial < 10; ++trial) {
    // Each trial starts from a freshly seeded store, so the previous trial's approvals cannot skew
    // the order check.
    std::filesystem::remove_all(data);
    makeStore(4);
    std::vector<std::tuple<pid_t, int, int>> runs;
    for (int i = 0; i < 4; ++i) {
      int out[2], err[2];
      ASSERT_EQ(::pipe(out), 0);
      ASSERT_EQ(::pipe(err), 0);
      // The parent closes its copies of the write ends right after starting, so reading the output
      // reaches end of file once the child exits.
      runs.emplace_back(start(data, {WRENFOLD_BINARY, "approve", "R" + std::to_string(i)}, out[1], err[1]), out[0], err[0]);
      ::close(out[1]);
      ::close(err[1]);
    }
    // The results are collected only after all four are started, so the approvals really run at
    // the same time.
    for (auto& [pid, out, err] : runs) {
      const CommandRun run = finish(pid, out, err);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("approved"), std::string::npos) << run.out;
    }
    const Value tree = stored();
    std::set<int64_t> orders;
    for (int i = 0; i < 4; ++i) {
      const std::string key = "R" + std::to_string(i);
      EXPECT_EQ(*tree.find("channelRequest")->find(key)->findString("status"), "approved") << "trial " << trial;
      const Value* channel = tree.find("channels")->find(key);
      // A missing channel means one approval's write replaced another's instead of building on it.
      ASSERT_TRUE(channel) << "trial " << trial << ": approval of " << key << " lost";
      orders.insert(*channel->find("order")->exactInt64());
    }
    // Starting after the listed channel's order 7, four approvals that each see the earlier ones
    // get 8, 9, 10 and 11; two that read the same state would share an order, and the set would
    // then hold fewer than four values.
    EXPECT_EQ(orders, (std::set<int64_t>{8, 9, 10, 11})) << "each approval saw the ones before it";
  }
}

TEST_F(StoreCommandsTest, ADamagedValueIsRefusedNamingTheFileAndTheRestoreAndTheFileIsLeftAlone) {
  makeStore(2);
  // The backup is taken while the store is still sound, so it can be restored later.
  ASSERT_EQ(wrenfold(data, {"backup", (dir / "backup.sqlite").string()}).status, 0);
  std::string bytes = fileBytes(storeFile);
  const size_t at = bytes.find("https://t.me/new1");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 14] ^= 0x02;
  { std::ofstream(storeFile, std::ios::binary | std::ios::trunc) << bytes; }

  // Both reading and writing commands must refuse, name the file and point to the restore command.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"requests"}, {"approve", "R1"}, {"check"}, {"export"}}) {
    const CommandRun run = wrenfold(data, command);
    EXPECT_EQ(run.status, 1) << command[0] << ": " << run.out;
    EXPECT_NE(run.err.find(storeFile.string()), std::string::npos) << command[0] << ": " << run.err;
    EXPECT_NE(run.err.find("wrenfold restore"), std::string::npos) << command[0] << ": " << run.err;
    // No command may rewrite or repair the damaged file, so its bytes must be unchanged.
    EXPECT_TRUE(fileBytes(storeFile) == bytes) << command[0] << " changed the damaged file";
  }
  // The check names the checksum as the cause of the damage.
  EXPECT_NE(wrenfold(data, {"check"}).err.find("checksum"), std::string::npos);

  // A backup of the damaged store is refused, and the good backup at that name stays.
  const std::string goodBackup = fileBytes(dir / "backup.sqlite");
  const CommandRun backup = wrenfold(data, {"backup", (dir / "backup.sqlite").string()});
  EXPECT_EQ(backup.status, 1);
  EXPECT_NE(backup.err.find("checksum"), std::string::npos) << backup.err;
  // The refused backup must not overwrite the earlier good backup.
  EXPECT_TRUE(fileBytes(dir / "backup.sqlite") == goodBackup);

  // The restore keeps the store it replaces, damaged as it is, and says where.
  const CommandRun restored = wrenfold(data, {"restore", (dir / "backup.sqlite").string()});
  EXPECT_EQ(restored.status, 0) << restored.err;
  const std::string keptPrefix = "The store it replaced is kept as \"";
  const size_t named = restored.out.find(keptPrefix);
  ASSERT_NE(named, std::string::npos) << restored.out;
  const size_t from = named + keptPrefix.size();
  // The kept path is the text between the quote that ends the prefix and the next quote.
  const std::string kept = restored.out.substr(from, restored.out.find('"', from) - from);
  EXPECT_NE(kept.find("directory.sqlite.before-restore-"), std::string::npos) << kept;
  // The kept file must equal the damaged bytes, not a cleaned-up copy.
  EXPECT_TRUE(fileBytes(kept) == bytes) << "the damaged store is kept byte for byte";
  const CommandRun check = wrenfold(data, {"check"});
  EXPECT_EQ(check.status, 0) << check.err;
  // After the restore the store passes the check and takes writes again.
  EXPECT_EQ(wrenfold(data, {"approve", "R1"}).status, 0);
}

TEST_F(StoreCommandsTest, AJournalFromAnotherStoreIsLeftAloneByEveryReadingCommand) {
  const std::filesystem::path other = dir / "other" / "directory.sqlite";
  std::string tree = R"({"channels":{)";
  // Builds a second, separate store whose journal will later be put next to this test's store.
  for (int i = 0; i < 300; ++i) {
    tree += std::string(i ? "," : "") + "\"o" + std::to_string(i) + R"(":{"username":"other)" + std::to_string(i) +
            R"(","categoryId":"tech","origin":"admin","shareLink":"https://t.me/other","terms":["O"],"timestamp":1,"order":1})";
  }
  tree += "}}";
  testsupport::seedStore(other, parse(tree));
  const std::string journal = testsupport::unfinishedWriteJournal(other);
  // An empty journal would leave nothing for the commands to refuse, so the test stops here.
  ASSERT_FALSE(journal.empty());

  makeStore(2);
  const std::string bytes = fileBytes(storeFile);
  // SQLite looks for a rollback journal at the database path plus "-journal", so the foreign
  // journal lands where the store would find it.
  const std::filesystem::path journalFile = storeFile.string() + "-journal";
  { std::ofstream(journalFile, std::ios::binary) << journal; }
  // Backup and the listing commands are included: even a read must not replay or delete a journal
  // that belongs to another store.
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"check"}, {"export"}, {"backup", (dir / "b.sqlite").string()}, {"requests"}, {"orders"}, {"list"}}) {
    const CommandRun run = wrenfold(data, command);
    EXPECT_EQ(run.status, 1) << command[0] << ": " << run.out;
    EXPECT_NE(run.err.find("directory.sqlite-journal"), std::string::npos) << command[0] << ": " << run.err;
    // The error points the operator to the recover command instead of repairing anything by
    // itself.
    EXPECT_NE(run.err.find("wrenfold recover"), std::string::npos) << command[0] << ": " << run.err;
    EXPECT_TRUE(fileBytes(storeFile) == bytes) << command[0] << " changed the store";
    EXPECT_TRUE(fileBytes(journalFile) == journal) << command[0] << " changed the journal";
  }
  // The refused backup must not leave a file at the target path.
  EXPECT_FALSE(std::filesystem::exists(dir / "b.sqlite"));
}

TEST_F(StoreCommandsTest, ARestoreRefusesADamagedBackupAndChangesNothing) {
  makeStore(1);
  ASSERT_EQ(wrenfold(data, {"backup", (dir / "backup.sqlite").string()}).status, 0);
  std::string bytes = fileBytes(dir / "backup.sqlite");
  // The same one-bit flip inside a username, this time applied to the backup.
  bytes[bytes.find("https://t.me/new0") + 14] ^= 0x02;
  { std::ofstream(dir / "backup.sqlite", std::ios::binary | std::ios::trunc) << bytes; }
  // Approving after the backup makes the live store differ from the backup, so a restore that went
  // ahead would show in the bytes.
  ASSERT_EQ(wrenfold(data, {"approve", "R0"}).status, 0);
  const std::string before = fileBytes(storeFile);
  const CommandRun run = wrenfold(data, {"restore", (dir / "backup.sqlite").string()});
  EXPECT_EQ(run.status, 1);
  // The error names the damaged backup, not the live store.
  EXPECT_NE(run.err.find("backup.sqlite"), std::string::npos) << run.err;
  EXPECT_TRUE(fileBytes(storeFile) == before);
}

TEST_F(StoreCommandsTest, ExportAndImportReplaceOnlyTheDirectory) {
  makeStore(1);
  const CommandRun exported = wrenfold(data, {"export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The store has no sticker packs: the export writes that node as {}, so that it imports as it is.
  platform::json::Object members = *testsupport::withoutExportVersion(parse(exported.out)).asObject();
  EXPECT_EQ(*members.find("stickers"), Value::object({}));
  members.erase("stickers");
  EXPECT_EQ(Value::object(members), stored());

  // This import carries two faults, a category order given as a string and a channel keyed "0";
  // both must be reported in one run.
  const std::string bad = R"({"categories":{"news":{"title":"News","subtitle":"","icon":"i","timestamp":1,"order":"2"}},
    "channels":{"0":{"username":"a","categoryId":"news","origin":"admin","shareLink":"l","terms":[],"timestamp":1,"order":1}},
    "stickers":{}})";
  { std::ofstream(dir / "bad.json") << bad; }
  const std::string before = fileBytes(storeFile);
  const CommandRun refused = wrenfold(data, {"import", (dir / "bad.json").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("categories/news"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("channels/0"), std::string::npos) << refused.err;
  // The channel keyed "0" is reported as one that would read back as a list.
  EXPECT_NE(refused.err.find("read back as a list"), std::string::npos) << refused.err;
  // A refused import must leave the store byte for byte as it was.
  EXPECT_TRUE(fileBytes(storeFile) == before);
  { std::ofstream(dir / "broken.json") << "{\"categories\":"; }
  // JSON that is cut off is also refused.
  EXPECT_EQ(wrenfold(data, {"import", (dir / "broken.json").string()}).status, 1);

  // The `channelRequest` entry in the import file is expected to be ignored, since the import
  // replaces only the directory.
  const std::string good = R"({"categories":{"news":{"title":"News","subtitle":"","icon":"i","timestamp":1,"order":2}},
    "channels":{"n1":{"username":"a","categoryId":"news","origin":"admin","shareLink":"l","terms":["A"],"timestamp":1,"order":1}},
    "stickers":{"p":{"username":"u","uuid":"x","title":"P","order":1,"timestamp":2,"stickers":[{"uuid":"s","emoji":"e","url":"l"}]}},
    "channelRequest":{"ignored":{"device":"X"}}})";
  { std::ofstream(dir / "good.json") << good; }
  const CommandRun imported = wrenfold(data, {"import", (dir / "good.json").string()});
  EXPECT_EQ(imported.status, 0) << imported.err;
  const Value tree = stored();
  EXPECT_EQ(*tree.find("categories"), *parse(good).find("categories"));
  EXPECT_EQ(*tree.find("channels"), *parse(good).find("channels"));
  EXPECT_EQ(*tree.find("stickers"), *parse(good).find("stickers"));
  // Only the existing R0 remains, so the imported "ignored" request was not added.
  EXPECT_EQ(tree.find("channelRequest")->asObject()->size(), 1u);
  EXPECT_TRUE(tree.find("channelRequest")->find("R0")) << "requests are left as they were";
}

TEST_F(StoreCommandsTest, AFullDiskFailsTheWriteWithItsCauseAndKeepsEarlierWrites) {
  makeStore(2);
  // This approval is written before any limit applies, so it must survive the failure that
  // follows.
  ASSERT_EQ(wrenfold(data, {"approve", "R0"}).status, 0);
  // SIGXFSZ keeps its default action (ending the process): the command itself ignores it.
  const CommandRun run = wrenfold(data, {"approve", "R1"}, {{}, [] {
                                                              // This runs only in the child, so only that process
                                                              // gets the limit: any write that would grow a file
                                                              // past 2048 bytes fails.
                                                              const rlimit limit{2048, 2048};
                                                              ::setrlimit(RLIMIT_FSIZE, &limit);
                                                            }});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the file is too large for this system's limits"), std::string::npos) << run.err;
  // The error must say the write was rolled back, which the next checks confirm: R0 stays approved
  // and R1 pending.
  EXPECT_NE(run.err.find("nothing changed"), std::string::npos) << run.err;
  const Value tree = stored();
  EXPECT_EQ(*tree.find("channelRequest")->find("R0")->findString("status"), "approved");
  EXPECT_EQ(*tree.find("channelRequest")->find("R1")->findString("status"), "pending");
  // The store is still sound after the failed write, and the same approval succeeds once the limit
  // is gone.
  EXPECT_EQ(wrenfold(data, {"check"}).status, 0);
  EXPECT_EQ(wrenfold(data, {"approve", "R1"}).status, 0);
}

// The tests run as root, who may write any file: the store's folder is bound read-only in the
// child's own mount namespace instead.
TEST_F(StoreCommandsTest, AReadOnlyStoreReadsAndRefusesWritesNamingTheCause) {
  makeStore(1);
  const std::string folder = storeFile.parent_path().string();
  auto readOnly = [&](std::vector<std::string> args) {
    // In the shell, `$0` is the folder and `$1` is "--": the folder is bound onto itself and
    // remounted read-only, then `shift` drops "--", so `"$@"` is the binary followed by its
    // arguments.
    std::vector<std::string> argv = {"/usr/bin/unshare",
                                     "-m",
                                     "/bin/sh",
                                     "-c",
                                     "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && shift && exec \"$@\"",
                                     folder,
                                     "--",
                                     WRENFOLD_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2], err[2];
    // If a pipe cannot be made, an empty result is returned and the checks below will fail.
    if (::pipe(out) != 0 || ::pipe(err) != 0) return CommandRun{};
    const pid_t child = start(data, argv, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    return finish(child, out[0], err[0]);
  };
  const CommandRun listed = readOnly({"requests"});
  // When the namespace or the mount cannot be set up, the error names `unshare` or `mount`, and
  // the test is skipped instead of failed.
  if (listed.err.find("unshare") != std::string::npos || listed.err.find("mount") != std::string::npos) {
    GTEST_SKIP() << "no private mount namespace here: " << listed.err;
  }
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Reading works on the read-only store and still lists the pending request.
  EXPECT_NE(listed.out.find("R0"), std::string::npos);
  const CommandRun approved = readOnly({"approve", "R0"});
  EXPECT_EQ(approved.status, 1);
  EXPECT_NE(approved.err.find("read-only"), std::string::npos) << approved.err;
  // The error names the store file as well as the read-only cause.
  EXPECT_NE(approved.err.find(storeFile.string()), std::string::npos) << approved.err;
  // The refused approval left the request pending.
  EXPECT_EQ(*stored().find("channelRequest")->find("R0")->findString("status"), "pending");
}

}  // namespace
