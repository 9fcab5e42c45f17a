#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace service::pg {

// Why a statement gave no result. `unavailable` covers everything that says the database
// could not be reached or went away (no connection, a lost one, a server shutting down or
// starting): the caller may try again later. `failed` is everything else.
// The SQL state of a statement cancelled (here: because its request ran out of time).
inline constexpr std::string_view kQueryCanceled = "57014";

struct PgError {
  enum class Kind { unavailable, failed };
  Kind kind = Kind::failed;
  std::string sqlState;  // five characters when the server sent one
  std::string message;

  bool isUnavailable() const { return kind == Kind::unavailable; }
  bool isUniqueViolation() const { return sqlState == "23505"; }
};

// The outcome of one statement: its rows, or the error. Owns its libpq result. Move only.
class PgResult {
 public:
  explicit PgResult(PgError error) : error_(std::move(error)) {}
  explicit PgResult(PGresult* result) : result_(result, &PQclear) {}

  bool ok() const { return !error_; }
  const PgError& error() const;

  int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  // The text form of a field (valid while this result lives); empty for null.
  std::string_view text(int row, int column) const;
  std::optional<int64_t> integer(int row, int column) const;
  // A bytea field, decoded from its hex text form.
  std::string bytes(int row, int column) const;
  // Rows changed by an INSERT, UPDATE or DELETE.
  int64_t affectedRows() const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_{nullptr, &PQclear};
  std::optional<PgError> error_;
};

}  // namespace service::pg
