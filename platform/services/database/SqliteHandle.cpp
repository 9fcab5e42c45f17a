/*
 * Wraps one SQLite connection and its prepared statements in owners that close or finalise their
 * handles, and turns SQLite result codes into StoreError values an operator can read. A connection
 * opens with extended result codes on, so errorFrom can pick out the read-only-rollback and
 * moved-file cases before it falls back to the primary code. For read-only, full-disk and I/O
 * errors it asks the operating system for the reason. A statement is prepared on a connection,
 * then used as reset, bind, step and read, and the views from text and blob belong to it until its
 * next step or reset.
 */
#include "platform/services/database/SqliteHandle.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "platform/runtime/QuotedText.h"

namespace platform::services {
namespace {

// Why a file that SQLite found read-only cannot be written, as the system sees it.
std::string readOnlyCause(const std::filesystem::path& file) {
  struct statvfs fs {};
  // Checks the mount before the file's mode, because on a read-only mount every write fails
  // whatever the permissions say.
  if (::statvfs(file.parent_path().c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) {
    return "the file system holding it is mounted read-only";
  }
  // access() checks with the real user and group ids and sets errno, which is read straight away
  // for the reason.
  if (::access(file.c_str(), W_OK) != 0) return std::string("the file is not writable: ") + std::strerror(errno);
  if (::access(file.parent_path().c_str(), W_OK) != 0) {
    return "its folder is not writable, so no journal can be made there: " + std::string(std::strerror(errno));
  }
  // Reached when the system would allow the write, so the cause is that the connection itself was
  // opened without write access.
  return "the store was opened read-only";
}

// Whether a write that found no room was stopped by the process's file-size limit (ulimit -f)
// rather than by a full disk: there is a limit, and the disk still has room. SQLite reports a
// short write as a full disk without the system's reason.
bool fileSizeLimitReached(const std::filesystem::path& file, int systemErrno) {
  if (systemErrno == EFBIG) return true;
  rlimit limit{};
  // With no file-size limit, or none that can be read, the full-disk report is taken at its word.
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  struct statvfs fs {};
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  // The product is taken as a double so that block count times block size cannot overflow. More
  // than 1 MiB free to unprivileged users means the disk was not the cause: for example, 500
  // blocks of 4096 bytes (2,048,000 bytes) gives true.
  return ::statvfs(folder.c_str(), &fs) == 0 && static_cast<double>(fs.f_bavail) * fs.f_frsize > 1024.0 * 1024.0;
}

constexpr const char* kTooLarge = "the file is too large for this system's limits (ulimit -f)";

}  // namespace

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(db_); }

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    // Closes this connection's own handle before taking the other's; the self-check keeps a
    // self-move from closing the handle it would keep.
    sqlite3_close_v2(db_);
    db_ = other.db_;
    file_ = std::move(other.file_);
    other.db_ = nullptr;
  }
  return *this;
}

bool SqliteConnection::open(const std::filesystem::path& file, int flags, StoreError* error) {
  // Opening again closes any earlier connection, and file_ is set first so that errorFrom names
  // this file even when opening fails.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  file_ = file;
  // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection mutex, so every call on this connection must
  // be serialised by its owner.
  const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = errorFrom(rc, "open");
    // sqlite3_open_v2 can hand back a handle even when it fails. errorFrom reads that handle's
    // message first, and then the handle is closed so db_ stays null.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  // errorFrom needs extended codes to test for SQLITE_READONLY_ROLLBACK and
  // SQLITE_READONLY_DBMOVED, which the primary code would merge into SQLITE_READONLY.
  sqlite3_extended_result_codes(db_, 1);
  return true;
}

bool SqliteConnection::exec(const char* sql, StoreError* error) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  if (error) *error = errorFrom(rc, "use");
  return false;
}

StoreError SqliteConnection::errorFrom(int rc, std::string_view doing) const {
  const std::string name = file_.string();
  // Without a handle, the process errno and SQLite's generic text for rc take the place of the
  // connection's own.
  const int systemErrno = db_ ? sqlite3_system_errno(db_) : errno;
  const std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  const std::string what = "cannot " + std::string(doing) + " " + name + ": ";
  if (rc == SQLITE_READONLY_ROLLBACK) {
    return {StoreError::Kind::unfinishedWrite, platform::quoted(name) + " has the journal " +
                                                   platform::quoted(name + "-journal") +
                                                   " of a write that did not finish; both files were left as they are"};
  }
  if (rc == SQLITE_READONLY_DBMOVED) {
    return {StoreError::Kind::cannotWrite, what + "the file was replaced or removed while it was open"};
  }
  // The low byte is the primary code, so each extended code falls into its family here: for
  // example, SQLITE_IOERR_WRITE masks to SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_CORRUPT: return {StoreError::Kind::damaged, name + " is damaged (" + detail + ")"};
    case SQLITE_NOTADB: return {StoreError::Kind::notAStore, name + " is not a store: " + detail};
    case SQLITE_FULL:
      if (fileSizeLimitReached(file_, systemErrno)) return {StoreError::Kind::cannotWrite, what + kTooLarge};
      return {StoreError::Kind::cannotWrite,
              what + (systemErrno ? std::strerror(systemErrno) : std::strerror(ENOSPC)) + " (the disk is full)"};
    case SQLITE_READONLY: return {StoreError::Kind::cannotWrite, what + readOnlyCause(file_)};
    case SQLITE_IOERR:
      if (systemErrno == EFBIG) return {StoreError::Kind::cannotWrite, what + kTooLarge};
      return {StoreError::Kind::cannotWrite, what + (systemErrno ? std::string(std::strerror(systemErrno)) : detail)};
    case SQLITE_CANTOPEN:
      return {StoreError::Kind::cannotOpen, what + (systemErrno ? std::string(std::strerror(systemErrno)) : detail)};
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return {StoreError::Kind::busy, what + "another process kept it locked for too long"};
    default: return {StoreError::Kind::cannotWrite, what + detail};
  }
}

bool SqliteStatement::prepare(const SqliteConnection& connection, const char* sql, StoreError* error) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  // With a length of -1, SQLite reads sql up to its NUL. SQLITE_PREPARE_PERSISTENT marks the
  // statement as one that is kept and reused.
  const int rc = sqlite3_prepare_v3(connection.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc == SQLITE_OK) return true;
  if (error) *error = connection.errorFrom(rc, "read");
  return false;
}

SqliteStatement& SqliteStatement::reset() {
  if (stmt_) {
    // Rewinds the statement for another step, and clearing sets every parameter to NULL so that no
    // value from the last use carries over.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view need not outlive the call.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t number) {
  sqlite3_bind_int64(stmt_, index, number);
  return *this;
}

std::string_view SqliteStatement::text(int column) const {
  // sqlite3_column_text is called before sqlite3_column_bytes so that the length is that of the
  // text form.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return bytes ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::string_view SqliteStatement::blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  // A zero-length blob comes back as a null pointer, and so as an empty view.
  return bytes ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

}  // namespace platform::services
