// The operator's whole-store operations on a TreeStore: the full check, backup and restore.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/services/database/TreeRows.h"
#include "platform/services/database/TreeStore.h"

namespace platform::services {

namespace {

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

}  // namespace

bool TreeStore::check(std::vector<std::string>* problems, StoreError* error) {
  std::lock_guard lock(mutex_);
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
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::filesystem::path temporary = temporaryBeside(target);
  SqliteConnection copy;
  bool ok = copy.open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) &&
            copy.exec("PRAGMA synchronous=FULL", error) && copyPages(copy, connection_, error);
  copy = SqliteConnection();
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    if (error) *error = {StoreError::Kind::cannotWrite, "cannot write " + target.string() + ": " + std::strerror(errno)};
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    ::unlink((temporary.string() + "-journal").c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

bool TreeStore::restoreFrom(TreeStore& source, StoreError* error) {
  std::vector<std::string> problems;
  if (!source.check(&problems, error)) return false;
  if (!problems.empty()) {
    if (error) {
      *error = {StoreError::Kind::damaged, source.file().string() + " fails its check (" + problems.front() +
                                               "); nothing was restored"};
    }
    return false;
  }
  std::scoped_lock lock(mutex_, source.mutex_);
  // The copy is one write transaction on the live file: other connections see the old
  // content or the restored one, and notice the change at their next read.
  return copyPages(connection_, source.connection_, error);
}

}  // namespace platform::services

namespace platform::services {

bool TreeStore::restoreFile(const std::filesystem::path& live, const std::filesystem::path& backup, StoreError* error) {
  auto source = openExisting(backup, error);
  if (!source) return false;
  std::error_code ec;
  if (std::filesystem::exists(live, ec)) {
    StoreError opening;
    if (auto store = openExisting(live, &opening)) return store->restoreFrom(*source, error);
    if (!opening.needsRestore()) {
      if (error) *error = opening;
      return false;
    }
  }
  // No live store, or one too damaged to open: a checked copy is put in its place, and the
  // damaged file (with any journal of it) is kept beside it.
  std::vector<std::string> problems;
  if (!source->check(&problems, error)) return false;
  if (!problems.empty()) {
    if (error) {
      *error = {StoreError::Kind::damaged, backup.string() + " fails its check (" + problems.front() + "); nothing was restored"};
    }
    return false;
  }
  const std::filesystem::path folder = live.parent_path().empty() ? "." : live.parent_path();
  const std::filesystem::path copy = live.string() + ".restoring";
  if (!source->backupTo(copy, error)) return false;
  if (std::filesystem::exists(live, ec)) {
    const std::string kept = live.string() + ".damaged";
    std::filesystem::remove(kept, ec);
    std::filesystem::rename(live.string() + "-journal", kept + "-journal", ec);
    if (::link(live.c_str(), kept.c_str()) != 0) {
      if (error) *error = {StoreError::Kind::cannotWrite, "cannot keep the damaged " + live.string() + ": " + std::strerror(errno)};
      ::unlink(copy.c_str());
      return false;
    }
  }
  if (::rename(copy.c_str(), live.c_str()) != 0) {
    if (error) *error = {StoreError::Kind::cannotWrite, "cannot write " + live.string() + ": " + std::strerror(errno)};
    ::unlink(copy.c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

}  // namespace platform::services
