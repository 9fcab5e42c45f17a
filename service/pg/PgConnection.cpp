#include "service/pg/PgConnection.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace service::pg {
namespace {

// SQL states that say the server is not there to answer (connection exceptions, a server
// shutting down or starting, too many connections): worth trying again later.
bool meansUnavailable(std::string_view state) {
  return state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03" || state == "53300" ||
         state == kQueryCanceled;
}

std::string trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<PgConnection> PgConnection::open(const std::string& conninfo, PgError* error) {
  // A server that does not answer must not hold a thread for ever: 5 seconds to connect,
  // unless the connection string says otherwise (its settings come later and win).
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"5", conninfo.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    if (error) {
      error->kind = PgError::Kind::unavailable;
      error->message = conn ? trimmed(PQerrorMessage(conn)) : "out of memory";
    }
    if (conn) PQfinish(conn);
    return nullptr;
  }
  // Notices (such as "relation already exists, skipping") are not worth a line.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::PgConnection(PGconn* conn) : conn_(conn), cancel_(PQgetCancel(conn)) {}

PgConnection::~PgConnection() {
  if (cancel_) PQfreeCancel(cancel_);
  PQfinish(conn_);
}

void PgConnection::cancelRunning() {
  if (!cancel_) return;
  char reason[256];
  PQcancel(cancel_, reason, sizeof reason);
}

std::optional<PgResult> PgConnection::refusedForTime() const {
  if (!deadline_ || std::chrono::steady_clock::now() < *deadline_) return std::nullopt;
  return PgResult(
      PgError{PgError::Kind::unavailable, std::string(kQueryCanceled), "the request ran out of time before this statement"});
}

PgResult PgConnection::rollback() { return resultOf(PQexec(conn_, "ROLLBACK")); }

PgResult PgConnection::resultOf(PGresult* result) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(result);
  PgError error;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  error.sqlState = state ? state : "";
  error.message = trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  if (error.message.empty()) error.message = trimmed(PQerrorMessage(conn_));
  if (PQstatus(conn_) != CONNECTION_OK || meansUnavailable(error.sqlState)) error.kind = PgError::Kind::unavailable;
  if (result) PQclear(result);
  return PgResult(std::move(error));
}

PgResult PgConnection::exec(std::string_view sql, const std::vector<PgParam>& params) {
  if (auto refused = refusedForTime()) return std::move(*refused);
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  lengths.reserve(params.size());
  for (const auto& param : params) {
    values.push_back(param ? param->c_str() : nullptr);
    lengths.push_back(param ? static_cast<int>(param->size()) : 0);
  }
  const std::string statement(sql);
  return resultOf(PQexecParams(conn_, statement.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), nullptr, 0));
}

PgResult PgConnection::execScript(std::string_view sql) {
  if (auto refused = refusedForTime()) return std::move(*refused);
  const std::string script(sql);
  return resultOf(PQexec(conn_, script.c_str()));
}

PgResult PgConnection::copyIn(std::string_view sql, std::string_view data) {
  if (auto refused = refusedForTime()) return std::move(*refused);
  const std::string statement(sql);
  PGresult* started = PQexec(conn_, statement.c_str());
  if (!started || PQresultStatus(started) != PGRES_COPY_IN) return resultOf(started);
  PQclear(started);
  constexpr size_t kChunk = 1 << 20;
  bool sent = true;
  for (size_t offset = 0; offset < data.size() && sent; offset += kChunk) {
    const size_t length = std::min(kChunk, data.size() - offset);
    sent = PQputCopyData(conn_, data.data() + offset, static_cast<int>(length)) == 1;
  }
  PQputCopyEnd(conn_, sent ? nullptr : "the rows could not be sent");
  PGresult* finished = PQgetResult(conn_);
  // Drain what else the server sent for this statement.
  while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
  return resultOf(finished);
}

bool PgConnection::isBroken() const { return PQstatus(conn_) != CONNECTION_OK; }

bool PgConnection::checkAlive() {
  // An idle connection has nothing to read; something readable is the server's farewell (a
  // shutdown, a terminated backend) or the end of the socket.
  // libpq learns of the end of the socket only on a read that finds nothing, so the farewell
  // message and the end are read until nothing is left (a few rounds at most).
  for (int round = 0; round < 8 && !isBroken(); ++round) {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    if (socket.fd < 0 || ::poll(&socket, 1, 0) <= 0) break;
    if (!PQconsumeInput(conn_)) break;
  }
  return !isBroken();
}

int PgConnection::socket() const { return PQsocket(conn_); }

std::string PgConnection::byteaParam(std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + value.size() * 2);
  for (unsigned char c : value) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string PgConnection::textArrayParam(std::span<const std::string> items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string PgConnection::quoteIdentifier(std::string_view name) {
  char* quoted = PQescapeIdentifier(conn_, name.data(), name.size());
  std::string out = quoted ? quoted : "";
  PQfreemem(quoted);
  return out;
}

std::string PgConnection::quoteLiteral(std::string_view text) {
  char* quoted = PQescapeLiteral(conn_, text.data(), text.size());
  std::string out = quoted ? quoted : "";
  PQfreemem(quoted);
  return out;
}

}  // namespace service::pg
