#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/services/database/StoreError.h"

namespace platform::services {

// One SQLite connection, closed with its owner. Not thread-safe: its owner serialises use.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(SqliteConnection&& other) noexcept : db_(other.db_), file_(std::move(other.file_)) { other.db_ = nullptr; }
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens `file` with the sqlite3_open_v2 `flags`; ":memory:" for a private in-memory database.
  // False with `error` set when it cannot be opened.
  bool open(const std::filesystem::path& file, int flags, StoreError* error);
  // Runs SQL statements that return no rows.
  bool exec(const char* sql, StoreError* error);
  // The error of the last call that returned `rc`, classified and naming the file.
  StoreError errorFrom(int rc, std::string_view doing) const;

  sqlite3* get() const { return db_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
};

// One prepared statement, finalised with its owner; reset before every new use.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool prepare(const SqliteConnection& connection, const char* sql, StoreError* error);
  bool prepared() const { return stmt_ != nullptr; }
  // Resets the statement and clears its bindings; returns it for binding.
  SqliteStatement& reset();
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bindBlob(int index, std::string_view bytes);
  SqliteStatement& bind(int index, int64_t number);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }

  std::string_view text(int column) const;
  std::string_view blob(int column) const;
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace platform::services
