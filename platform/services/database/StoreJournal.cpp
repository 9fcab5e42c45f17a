/*
 * Deals with a rollback journal beside a store file by probing it through short-lived SQLite
 * connections. A read-only connection is the test for a hot journal, because it reports
 * SQLITE_READONLY_ROLLBACK instead of rolling back. A read-write connection to the same file then
 * does the rollback. Before that, the folder lock is taken, the test is repeated, and the store
 * and journal are copied durably.
 */
#include "platform/services/database/StoreJournal.h"

#include <unistd.h>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/QuotedText.h"
#include "platform/services/database/SqliteHandle.h"
#include "platform/services/database/StoreFiles.h"

namespace platform::services::storejournal {
namespace {

using storefiles::anythingAt;
using storefiles::journalOf;

constexpr size_t kCopiesKept = 2;

// Reads the schema through a connection opened with `flags`: SQLite looks at the journal as it
// takes its shared lock, and a read-only connection refuses a hot journal instead of rolling it
// back (SQLITE_READONLY_ROLLBACK).
int readSchema(const std::filesystem::path& file, int flags, StoreError* error) {
  SqliteConnection connection;
  // When opening fails, open has already set the error, and SQLITE_CANTOPEN is returned in its
  // place.
  if (!connection.open(file, flags, error)) return SQLITE_CANTOPEN;
  // The busy timeout lets the probe wait up to kPatience for another process's lock instead of
  // failing at once.
  sqlite3_busy_timeout(connection.get(), static_cast<int>(kPatience.count()));
  // Any statement that reads makes SQLite take its shared lock and inspect the journal; counting
  // sqlite_master rows is enough for that.
  const int rc = sqlite3_exec(connection.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && error) *error = connection.errorFrom(rc, "read");
  return rc;
}

bool journalIsHot(const std::filesystem::path& file) {
  // The existence check comes first, so no connection is opened when there is no journal. A
  // journal that exists but is not hot gives false.
  return anythingAt(journalOf(file)) && readSchema(file, SQLITE_OPEN_READONLY, nullptr) == SQLITE_READONLY_ROLLBACK;
}

}  // namespace

bool rollBackUnfinishedWrite(const std::filesystem::path& file, StoreError* error) {
  if (!journalIsHot(file)) return true;
  // Whether the lock was actually got is not checked; the steps go on either way.
  const storefiles::FolderLock lock(storefiles::folderOf(file), kPatience);
  // Another process may have rolled it back while this one waited for the lock.
  if (!journalIsHot(file)) return true;
  const std::string stem = file.filename().string() + ".before-rollback-";
  const std::filesystem::path folder = storefiles::folderOf(file);
  const std::filesystem::path copy = storefiles::unusedNameWithTime(folder, stem);
  std::string why;
  // The store is copied before its journal. If either copy fails, the store copy is removed. A
  // journal copy that failed leaves nothing, because copyDurably cleans up after itself.
  if (!storefiles::copyDurably(file, copy, &why) || !storefiles::copyDurably(journalOf(file), journalOf(copy), &why)) {
    ::unlink(copy.c_str());
    if (error) {
      *error = {StoreError::Kind::cannotWrite, platform::quoted(file.string()) +
                                                   " has the journal of a write that did not finish, and no copy of the two "
                                                   "files could be kept before rolling it back (" +
                                                   why + "); both were left as they are"};
    }
    return false;
  }
  // Pruning runs after the new pair exists, so the new pair counts among the two kept.
  storefiles::keepNewest(folder, stem, kCopiesKept);
  DebugLog::writeLine("Store " + platform::quoted(file.string()) +
                      ": rolling back the journal of a write that did not finish; " +
                      "the store and the journal as they were are kept as " + platform::quoted(copy.string()) + " and " +
                      platform::quoted(journalOf(copy).string()));
  // A file too damaged to read after the rollback is the opener's to report.
  StoreError failure;
  // Opening read-write is what makes SQLite roll the journal back. An error counts as a failed
  // rollback only while the journal is still hot.
  if (readSchema(file, SQLITE_OPEN_READWRITE, &failure) != SQLITE_OK && journalIsHot(file)) {
    if (error) *error = failure;
    return false;
  }
  return true;
}

bool setAsideOrphanedJournal(const std::filesystem::path& file, StoreError* error) {
  const std::filesystem::path journal = journalOf(file);
  if (!anythingAt(journal)) return true;
  std::string why;
  // Whether `file` exists is not checked here; the caller must already know it is missing.
  const auto aside = storefiles::renameWithTime(journal, journal.filename().string() + ".set-aside-", &why);
  if (!aside) {
    if (error) *error = {StoreError::Kind::cannotWrite, why + "; nothing was put at " + platform::quoted(file.string())};
    return false;
  }
  DebugLog::writeLine("Store " + platform::quoted(file.string()) +
                      ": a journal waited where no store file was; set aside as " + platform::quoted(aside->string()) +
                      " before a new file is put there");
  return true;
}

}  // namespace platform::services::storejournal
