#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/pg/PgResult.h"

namespace service::pg {

// A statement's parameter in text form; none is SQL NULL.
using PgParam = std::optional<std::string>;

// One connection to PostgreSQL. Not thread-safe: one thread uses it at a time. A connection
// that was lost stays lost (isBroken()); open a new one.
class PgConnection {
 public:
  // Connects with a libpq connection string ("host=… dbname=…", a postgresql:// address, or
  // empty for the PG* environment variables). None with `error` set when it cannot connect;
  // the message never holds the password.
  static std::unique_ptr<PgConnection> open(const std::string& conninfo, PgError* error);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with parameters $1, $2, … (text form, types inferred or cast in SQL).
  PgResult exec(std::string_view sql, const std::vector<PgParam>& params = {});
  // Runs statements without parameters, several separated by ';' (schema changes).
  PgResult execScript(std::string_view sql);
  // Ends the transaction under way without its changes, whatever the deadline.
  PgResult rollback();

  // Bounds the work under way on this connection: past `deadline`, a statement that has not
  // begun fails at once (kind unavailable, SQL state 57014, as a cancelled one does) and
  // cancelRunning() stops one that has. None: unbounded. Set by the connection's user.
  using Deadline = std::chrono::steady_clock::time_point;
  void setDeadline(std::optional<Deadline> deadline) { deadline_ = deadline; }
  // Asks the server to cancel the statement this connection runs now, if any; it then fails
  // with SQL state 57014. Any thread, while the connection exists (the caller makes sure).
  void cancelRunning();

  // Runs a COPY … FROM STDIN statement, sending `data` (rows in COPY's text format).
  PgResult copyIn(std::string_view sql, std::string_view data);

  bool isBroken() const;
  // Whether the connection still stands, noticing a server that closed it while it was idle
  // (which isBroken() learns only at the next statement). Not for a connection that listens
  // for notifications.
  bool checkAlive();
  // The socket, for waiting on notifications.
  int socket() const;
  PGconn* raw() { return conn_; }

  // `value` as a bytea parameter in hex text form.
  static std::string byteaParam(std::string_view value);
  // `items` as a text[] parameter: {"a","b"}.
  static std::string textArrayParam(std::span<const std::string> items);
  // `name` quoted as an SQL identifier / `text` as an SQL literal (for statements that take
  // no parameters, such as CREATE INDEX).
  std::string quoteIdentifier(std::string_view name);
  std::string quoteLiteral(std::string_view text);

 private:
  explicit PgConnection(PGconn* conn);
  PgResult resultOf(PGresult* result);
  // The refusal of a statement begun after the deadline; none while there is time.
  std::optional<PgResult> refusedForTime() const;

  PGconn* conn_ = nullptr;
  PGcancel* cancel_ = nullptr;
  std::optional<Deadline> deadline_;
};

}  // namespace service::pg
