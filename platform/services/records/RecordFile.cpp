/*
 * Keeps records in an SQLite file and replaces a bad file by moving it aside. open makes the
 * object and calls connect, which works inside an immediate transaction: it either makes the
 * schema in an empty file or checks the application id, the recorded kind and a quick integrity
 * check. A failure caused by the contents sets the file aside, and open then connects once more to
 * a new file. readAll and write use the records table; a failure they see as needing restore sets
 * the file aside too, and write then retries once on the new file.
 */
#include "platform/services/records/RecordFile.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Paths.h"

namespace platform::services {
namespace {

// "WRKF": marks a file as a record file, whatever its kind.
constexpr int64_t kApplicationId = 0x57524B46;
// Milliseconds a statement waits for another process's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// Times are kept as whole milliseconds.
int64_t milliseconds(TimeStamp time) { return static_cast<int64_t>(std::llround(time * 1000.0)); }

// The identity of the file at `file` now, to tell whether it is still the one opened.
std::pair<dev_t, ino_t> identityOf(const std::filesystem::path& file) {
  struct stat status {};
  // A missing file gives {0, 0}, so two lookups of a missing file compare equal.
  if (::stat(file.c_str(), &status) != 0) return {0, 0};
  return {status.st_dev, status.st_ino};
}

bool isSymbolicLink(const std::filesystem::path& file) {
  struct stat status {};
  // lstat does not follow the link, so this tests the name itself.
  return ::lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

std::unique_ptr<RecordFile> RecordFile::open(const std::filesystem::path& file, const std::string& kind, size_t maxRecords,
                                             StoreError* error) {
  // The constructor is private, so the object is made with new rather than make_unique.
  std::unique_ptr<RecordFile> records(new RecordFile(file, kind, maxRecords));
  StoreError failure;
  bool foreign = false;
  if (records->connect(&failure, &foreign)) return records;
  // Only a failure from the file's contents is set aside; a folder or I/O failure is returned as
  // it is.
  if (foreign && records->setAsideAndReconnect(failure.message, &failure)) return records;
  if (error) *error = failure;
  return nullptr;
}

bool RecordFile::connect(StoreError* error, bool* foreign) {
  *foreign = false;
  // A bare file name has no parent, and no folder is made for it.
  if (!file_.parent_path().empty() && !createPrivateFolder(file_.parent_path())) {
    *error = {StoreError::Kind::cannotOpen, "cannot make the folder of " + file_.string()};
    return false;
  }
  // SQLite would follow a symbolic link at the name (or at its journal's) and write into
  // whatever it leads to: such a name is set aside like a damaged file.
  for (const std::filesystem::path& name : {file_, std::filesystem::path(file_.string() + "-journal")}) {
    if (isSymbolicLink(name)) {
      *error = {StoreError::Kind::notAStore, name.string() + " is a symbolic link"};
      *foreign = true;
      return false;
    }
  }
  if (!connection_.open(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) return false;
  // Set before the first transaction, so the BEGIN IMMEDIATE below waits for another process's
  // write lock.
  sqlite3_busy_timeout(connection_.get(), kBusyTimeoutMs);
  // Every failure after opening goes through here: the rollback's own error is ignored, and the
  // file counts as foreign exactly when the error needs a restore.
  auto failed = [&](const StoreError& why) {
    connection_.exec("ROLLBACK", nullptr);
    *error = why;
    *foreign = why.needsRestore();
    return false;
  };
  StoreError why;
  // The write lock is taken before the identity is read, so checking and making the schema happen
  // with no other process in between.
  if (!connection_.exec("PRAGMA synchronous=FULL; BEGIN IMMEDIATE", &why)) return failed(why);
  SqliteStatement identity;
  if (!identity.prepare(connection_,
                        "SELECT (SELECT application_id FROM pragma_application_id),"
                        " (SELECT count(*) FROM sqlite_schema)",
                        &why)) {
    return failed(why);
  }
  if (int rc = identity.step(); rc != SQLITE_ROW) return failed(connection_.errorFrom(rc, "read"));
  const int64_t applicationId = identity.integer(0);
  const int64_t schemaObjects = identity.integer(1);
  // Both zero means a new, empty file; any other pair must carry kApplicationId to be accepted.
  if (applicationId == 0 && schemaObjects == 0) {
    // A new file: made here, inside the write lock, so a second process waits and then finds it made.
    const std::string make = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                             "; CREATE TABLE about(kind TEXT NOT NULL);"
                             " CREATE TABLE records(key TEXT PRIMARY KEY, value BLOB NOT NULL, keptAt INTEGER NOT NULL);"
                             " CREATE INDEX recordsByTime ON records(keptAt);";
    SqliteStatement about;
    if (!connection_.exec(make.c_str(), &why) || !about.prepare(connection_, "INSERT INTO about(kind) VALUES(?)", &why)) {
      return failed(why);
    }
    // The kind is written once, and every later open compares against it.
    if (int rc = about.reset().bind(1, kind_).step(); rc != SQLITE_DONE) return failed(connection_.errorFrom(rc, "write"));
  } else if (applicationId != kApplicationId) {
    return failed({StoreError::Kind::notAStore, file_.string() + " is not a record file"});
  } else {
    SqliteStatement about;
    if (!about.prepare(connection_, "SELECT kind FROM about", &why)) return failed(why);
    const int rc = about.step();
    // An empty about table means the file names no kind; any other step result is a read error.
    if (rc != SQLITE_ROW) {
      return failed(rc == SQLITE_DONE ? StoreError{StoreError::Kind::notAStore, file_.string() + " names no kind of records"}
                                      : connection_.errorFrom(rc, "read"));
    }
    if (about.text(0) != kind_) {
      return failed({StoreError::Kind::notAStore,
                     file_.string() + " holds records of another kind (" + std::string(about.text(0)) + ")"});
    }
    SqliteStatement check;
    if (!check.prepare(connection_, "PRAGMA quick_check", &why)) return failed(why);
    // quick_check gives a single "ok" row for a sound file; any other first row counts as damage.
    if (int checked = check.step(); checked != SQLITE_ROW || check.text(0) != "ok") {
      return failed({StoreError::Kind::damaged, file_.string() + " fails its check"});
    }
  }
  if (!connection_.exec("COMMIT", &why)) return failed(why);
  return true;
}

bool RecordFile::setAsideAndReconnect(const std::string& why, StoreError* error) {
  // The file's identity is taken before the connection closes and again after, to tell whether
  // another process has replaced it meanwhile.
  const auto opened = identityOf(file_);
  // Replacing the connection with an empty one closes the old file before it is renamed.
  connection_ = SqliteConnection();
  // The suffix is in whole seconds: a clock reading of 1234.5678 s gives 1234568 ms and the suffix
  // 1234.
  const std::string aside = file_.string() + ".damaged-" + std::to_string(milliseconds(SystemClock().now()) / 1000);
  // Another process may have set the same file aside and made a new one meanwhile: that one
  // stays.
  if (identityOf(file_) == opened || isSymbolicLink(file_) || isSymbolicLink(file_.string() + "-journal")) {
    // Reached when the file is still the one opened, or when a symbolic link sits at either name.
    // The journal goes first, and neither rename's result is checked, since a missing journal is
    // the usual case.
    std::rename((file_.string() + "-journal").c_str(), (aside + "-journal").c_str());
    std::rename(file_.c_str(), aside.c_str());
    DebugLog::write("Record file set aside:", file_.string(), why, "kept as", aside);
  }
  bool foreign = false;
  // foreign is ignored here: a second failure is returned, not set aside again.
  return connect(error, &foreign);
}

std::vector<KeptRecord> RecordFile::readAll(StoreError* error) {
  std::vector<KeptRecord> records;
  SqliteStatement select;
  StoreError why;
  int rc = SQLITE_OK;
  if (select.prepare(connection_, "SELECT key, value, keptAt FROM records ORDER BY keptAt DESC", &why)) {
    while ((rc = select.step()) == SQLITE_ROW) {
      // keptAt goes back from milliseconds to seconds: 1500 gives 1.5.
      records.push_back({std::string(select.text(0)), std::string(select.blob(1)), select.integer(2) / 1000.0});
    }
    if (rc == SQLITE_DONE) return records;
    why = connection_.errorFrom(rc, "read");
  }
  // On a failure needing restore the caller gets no records, and `error` is set only when the new
  // file cannot be opened.
  if (why.needsRestore()) {
    setAsideAndReconnect(why.message, error);
  } else if (error) {
    *error = why;
  }
  return {};
}

bool RecordFile::keep(const std::vector<KeptRecord>& records, StoreError* error) {
  return write(records, error, /*mayReplaceFile=*/true);
}

bool RecordFile::write(const std::vector<KeptRecord>& records, StoreError* error, bool mayReplaceFile) {
  // An empty batch writes nothing and opens no transaction.
  if (records.empty()) return true;
  StoreError why;
  auto failed = [&](const StoreError& cause) {
    connection_.exec("ROLLBACK", nullptr);
    // A file found damaged is replaced, and the records go to the new one.
    if (mayReplaceFile && cause.needsRestore() && setAsideAndReconnect(cause.message, error)) {
      // The retry passes false, so a file is replaced at most once per keep.
      return write(records, error, false);
    }
    if (error) *error = cause;
    return false;
  };
  SqliteStatement insert;
  SqliteStatement trim;
  // The write lock is taken first. On a duplicate key the insert replaces value and time, so the
  // record counts as kept now. The trim skips the maxRecords most recent rows by keptAt and
  // deletes the rest: with maxRecords 3 and five rows the two oldest go, and with 0 all go.
  if (!connection_.exec("BEGIN IMMEDIATE", &why) ||
      !insert.prepare(connection_,
                      "INSERT INTO records(key, value, keptAt) VALUES(?, ?, ?)"
                      " ON CONFLICT(key) DO UPDATE SET value = excluded.value, keptAt = excluded.keptAt",
                      &why) ||
      !trim.prepare(connection_,
                    "DELETE FROM records WHERE key IN"
                    " (SELECT key FROM records ORDER BY keptAt DESC LIMIT -1 OFFSET ?)",
                    &why)) {
    return failed(why);
  }
  for (const KeptRecord& record : records) {
    // Times are stored rounded to milliseconds: 2.0006 s is kept as 2001.
    const int rc = insert.reset().bind(1, record.key).bindBlob(2, record.value).bind(3, milliseconds(record.keptAt)).step();
    if (rc != SQLITE_DONE) return failed(connection_.errorFrom(rc, "write"));
  }
  // Trimming runs after the inserts and in the same transaction, so the new records count toward
  // the limit.
  if (int rc = trim.reset().bind(1, static_cast<int64_t>(maxRecords_)).step(); rc != SQLITE_DONE) {
    return failed(connection_.errorFrom(rc, "write"));
  }
  // Nothing reaches the disk until the commit; a failure anywhere before it rolls back the whole
  // batch.
  if (!connection_.exec("COMMIT", &why)) return failed(why);
  return true;
}

}  // namespace platform::services
