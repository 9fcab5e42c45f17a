// The operator's whole-store operations on a TreeStore: the full check, backup and restore.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/StoreJournal.h"
#include "platform/services/database/TreeRows.h"
#include "platform/services/database/TreeStore.h"

namespace platform::services {

namespace {

using storefiles::anythingAt;
using storefiles::journalOf;
using storefiles::syncFolder;

void removeTemporary(const std::filesystem::path& temporary) {
  ::unlink(temporary.c_str());
  ::unlink(journalOf(temporary).c_str());
}

StoreError systemError(const std::string& doing, const std::filesystem::path& file, int number) {
  return {StoreError::Kind::cannotWrite,
          "cannot " + doing + " " + platform::quoted(file.string()) + ": " + std::strerror(number)};
}

// Copies every page of `source` into `target` in one step, retrying while either is busy.
bool copyPages(SqliteConnection& target, const SqliteConnection& source, StoreError* error) {
  sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  if (!backup) {
    if (error) *error = target.errorFrom(sqlite3_errcode(target.get()), "write");
    return false;
  }
  int rc;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    if (error) *error = target.errorFrom(rc, "write");
    return false;
  }
  return true;
}

// Writes a copy of `source` to the new file `temporary`, on disk when it returns, and checks the
// copy: false with `error` set (Kind::damaged, naming `shownAs`, when the copy fails its check).
bool writeCheckedCopy(const SqliteConnection& source, const std::filesystem::path& temporary,
                      const std::filesystem::path& shownAs, StoreError* error) {
  SqliteConnection copy;
  bool ok = copy.open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) &&
            copy.exec("PRAGMA synchronous=FULL", error) && copyPages(copy, source, error);
  copy = SqliteConnection();
  if (!ok) {
    if (error && error->needsRestore())
      error->message = platform::quoted(shownAs.string()) + " cannot be copied: " + error->message;
    return false;
  }
  auto written = TreeStore::openForReading(temporary, error);
  std::vector<std::string> problems;
  if (!written || !written->check(&problems, error)) return false;
  if (!problems.empty()) {
    if (error) {
      *error = {StoreError::Kind::damaged,
                platform::quoted(shownAs.string()) + " fails its check (" + platform::escaped(problems.front()) +
                    (problems.size() > 1 ? "; " + std::to_string(problems.size()) + " problems in all" : "") + ")"};
    }
    return false;
  }
  return true;
}

}  // namespace

bool TreeStore::check(std::vector<std::string>* problems, StoreError* error) {
  std::lock_guard lock(mutex_);
  if (!ready(error)) return false;
  SqliteStatement integrity;
  if (!integrity.prepare(connection_, "PRAGMA integrity_check", error)) return false;
  int rc;
  while ((rc = integrity.step()) == SQLITE_ROW) {
    const std::string_view line = integrity.text(0);
    if (line != "ok") problems->push_back("SQLite: " + std::string(line));
  }
  if (rc != SQLITE_DONE) {
    // A file too broken to check at all is a damaged file, not a failed check.
    const StoreError failure = connection_.errorFrom(rc, "check");
    if (!failure.needsRestore()) {
      if (error) *error = failure;
      return false;
    }
    problems->push_back(failure.message);
    return true;
  }
  if (!connection_.exec("BEGIN", error)) return false;
  StoreError failure;
  const bool checked = rows_->checkAll(problems, &failure);
  rows_->release();
  connection_.exec("COMMIT", nullptr);
  if (!checked) {
    if (!failure.needsRestore()) {
      if (error) *error = failure;
      return false;
    }
    problems->push_back(failure.message);
  }
  return true;
}

bool TreeStore::backupTo(const std::filesystem::path& target, StoreError* error) {
  std::lock_guard lock(mutex_);
  if (storefiles::sameFile(target, file_) || storefiles::sameFile(target, journalOf(file_))) {
    if (error) {
      *error = {StoreError::Kind::badInput, platform::quoted(target.string()) + " is the store itself (" +
                                                platform::quoted(file_.string()) +
                                                "); name another file for the backup. Nothing was written"};
    }
    return false;
  }
  if (!ready(error)) return false;
  storefiles::removeLeftoverTemporaries(target);
  const std::filesystem::path temporary = storefiles::temporaryBeside(target);
  if (!writeCheckedCopy(connection_, temporary, file_, error)) {
    removeTemporary(temporary);
    if (error) error->message += "; " + platform::quoted(target.string()) + " was left as it was";
    return false;
  }
  // A journal beside the target would be rolled back into the new copy at its first open.
  StoreError failure;
  if (!storejournal::setAsideOrphanedJournal(target, &failure) && anythingAt(journalOf(target))) {
    removeTemporary(temporary);
    if (error) *error = failure;
    return false;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    if (error) *error = systemError("write", target, errno);
    removeTemporary(temporary);
    return false;
  }
  syncFolder(storefiles::folderOf(target));
  return true;
}

bool TreeStore::restoreFile(const std::filesystem::path& live, const std::filesystem::path& backup,
                            std::filesystem::path* keptAs, StoreError* error) {
  keptAs->clear();
  if (storefiles::sameFile(live, backup)) {
    if (error) {
      *error = {StoreError::Kind::badInput, platform::quoted(backup.string()) + " is the store itself (" +
                                                platform::quoted(live.string()) + "); name a backup of it"};
    }
    return false;
  }
  storefiles::removeLeftoverTemporaries(live);
  auto source = openForReading(backup, error);
  if (!source) return false;
  const std::filesystem::path temporary = storefiles::temporaryBeside(live);
  {
    std::lock_guard sourceLock(source->mutex_);
    if (!source->ready(error) || !writeCheckedCopy(source->connection_, temporary, backup, error)) {
      removeTemporary(temporary);
      if (error && error->kind == StoreError::Kind::damaged) error->message += "; nothing was restored";
      return false;
    }
  }
  source.reset();

  const std::filesystem::path folder = storefiles::folderOf(live);
  const storefiles::FolderLock folderLock(folder, storejournal::kPatience);
  auto fail = [&](const StoreError& why) {
    removeTemporary(temporary);
    if (error) *error = why;
    return false;
  };
  StoreError failure;
  if (anythingAt(live)) {
    // The store being replaced is opened for writing (which rolls back a journal a killed
    // writer left, keeping copies first) and its write lock held until the new file is in
    // place: no write is then lost between the copy kept and the rename, and a writer that
    // waited for the lock finds the new file (beginWrite). A store too damaged to open is
    // replaced as it is, with its journal.
    auto current = openExisting(live, &failure);
    if (!current && !failure.needsRestore()) return fail(failure);
    if (current && !current->beginWrite(&failure)) return fail(failure);
    const std::filesystem::path kept = storefiles::unusedNameWithTime(folder, live.filename().string() + ".before-restore-");
    if (::link(live.c_str(), kept.c_str()) != 0) return fail(systemError("keep a copy of", live, errno));
    if (anythingAt(journalOf(live)) && ::rename(journalOf(live).c_str(), journalOf(kept).c_str()) != 0) {
      const int number = errno;
      ::unlink(kept.c_str());
      return fail(systemError("keep the journal of", live, number));
    }
    if (::rename(temporary.c_str(), live.c_str()) != 0) {
      const int number = errno;
      ::rename(journalOf(kept).c_str(), journalOf(live).c_str());
      ::unlink(kept.c_str());
      return fail(systemError("write", live, number));
    }
    *keptAs = kept;
    if (current) current->connection_.exec("ROLLBACK", nullptr);
  } else {
    if (!storejournal::setAsideOrphanedJournal(live, &failure)) return fail(failure);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, live.c_str(), RENAME_NOREPLACE) != 0) {
      return fail(errno == EEXIST ? StoreError{StoreError::Kind::busy, "another process made a store at " +
                                                                           platform::quoted(live.string()) +
                                                                           " meanwhile; nothing was restored"}
                                  : systemError("write", live, errno));
    }
  }
  syncFolder(folder);
  return true;
}

}  // namespace platform::services
