#include "service/auth/Revocations.h"

#include <algorithm>

#include "service/pg/PgTransaction.h"

namespace service::auth {

using pg::PgConnection;
using pg::PgError;

namespace {

const std::string kRemember = std::to_string(RevocationList::kRememberSeconds);

// The accounts that wrote what $1 names, as the CTE `writers`.
const char* writersOf(RevocationTarget::Kind kind) {
  switch (kind) {
    case RevocationTarget::Kind::request:
      return "writers AS (SELECT DISTINCT local_id FROM entry_writers WHERE top = 'channelRequest' AND entry = $1)";
    case RevocationTarget::Kind::device:
      // One select per node, so that each can use that node's index on `device` where the rules
      // make one.
      return "writers AS ("
             " SELECT w.local_id FROM tree_entries t JOIN entry_writers w ON w.top = t.top AND w.entry = t.entry"
             " WHERE t.top = 'channelRequest' AND (t.value -> 'device') = to_jsonb($1::text)"
             " UNION"
             " SELECT w.local_id FROM tree_entries t JOIN entry_writers w ON w.top = t.top AND w.entry = t.entry"
             " WHERE t.top = 'stickerOrder' AND (t.value -> 'device') = to_jsonb($1::text))";
  }
  return "";
}

std::vector<Revocation> revocationsOf(const pg::PgResult& rows, int localIdColumn, int timeColumn) {
  std::vector<Revocation> out;
  out.reserve(static_cast<size_t>(rows.rows()));
  for (int row = 0; row < rows.rows(); ++row) {
    out.push_back({std::string(rows.text(row, localIdColumn)), rows.integer(row, timeColumn).value_or(0)});
  }
  return out;
}

// `values` as a PostgreSQL array of text, in the array's input form.
std::string textArray(const std::vector<std::string>& values) {
  std::string out = "{";
  for (const std::string& value : values) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// Records the revocation of `localIds`. Revocations are recorded one transaction at a time (the
// table's lock, held until commit), so that their ids are committed in order and a reader that
// has seen id N has seen every id below it.
platform::Result<std::vector<Revocation>, PgError> note(PgConnection& connection, const std::vector<std::string>& localIds) {
  if (auto locked = connection.exec("LOCK TABLE revocations IN EXCLUSIVE MODE"); !locked.ok()) return locked.error();
  auto noted = connection.exec(
      "INSERT INTO revocations (local_id) SELECT unnest($1::text[])"
      " RETURNING local_id, floor(extract(epoch FROM revoked_at))::bigint",
      {textArray(localIds)});
  if (!noted.ok()) return noted.error();
  return revocationsOf(noted, 0, 1);
}

// Wakes every process's listener when the transaction commits.
platform::Result<void, PgError> announce(PgConnection& connection) {
  if (auto sent = connection.exec("SELECT pg_notify($1, '')", {kRevocationChannel}); !sent.ok()) return sent.error();
  return {};
}

}  // namespace

platform::Result<std::vector<Revocation>, PgError> revokeWriters(PgConnection& connection, const RevocationTarget& target) {
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return begun.error();
  // The sessions first, the revocations' lock after: the order a refresh takes them in too.
  auto ended = connection.exec(std::string("WITH ") + writersOf(target.kind) +
                                   ", ended AS (DELETE FROM refresh_sessions s USING writers w"
                                   " WHERE s.local_id = w.local_id)"
                                   " SELECT local_id FROM writers ORDER BY local_id",
                               {target.value});
  if (!ended.ok()) return ended.error();
  if (ended.rows() == 0) return std::vector<Revocation>();
  std::vector<std::string> localIds;
  for (int row = 0; row < ended.rows(); ++row) localIds.emplace_back(ended.text(row, 0));
  auto revoked = note(connection, localIds);
  if (!revoked.ok()) return revoked.failure();
  if (auto announced = announce(connection); !announced.ok()) return announced.failure();
  if (auto committed = transaction.commit(); !committed.ok()) return committed.error();
  return std::move(revoked).value();
}

platform::Result<Revocation, PgError> revokeAccount(PgConnection& connection, const std::string& localId) {
  auto ended = connection.exec("DELETE FROM refresh_sessions WHERE local_id = $1", {localId});
  if (!ended.ok()) return ended.error();
  auto noted = note(connection, {localId});
  if (!noted.ok()) return noted.failure();
  if (noted.value().size() != 1) return PgError{PgError::Kind::failed, "", "the revocation was not recorded"};
  if (auto announced = announce(connection); !announced.ok()) return announced.failure();
  return noted.value().front();
}

platform::Result<RecentRevocations, PgError> loadRecentRevocations(PgConnection& connection) {
  // The newest id first: whatever is recorded after it is read by revocationsAfter(); what is
  // recorded in between is read twice, which changes nothing.
  auto newest = connection.exec("SELECT coalesce(max(id), 0) FROM revocations");
  if (!newest.ok()) return newest.error();
  auto rows = connection.exec(
      "SELECT local_id, floor(extract(epoch FROM revoked_at))::bigint FROM revocations"
      " WHERE revoked_at > now() - $1::bigint * interval '1 second'",
      {kRemember});
  if (!rows.ok()) return rows.error();
  return RecentRevocations{revocationsOf(rows, 0, 1), newest.integer(0, 0).value_or(0)};
}

platform::Result<RecentRevocations, PgError> revocationsAfter(PgConnection& connection, int64_t id, int64_t limit) {
  auto rows = connection.exec(
      "SELECT local_id, floor(extract(epoch FROM revoked_at))::bigint, id FROM revocations"
      " WHERE id > $1::bigint ORDER BY id LIMIT $2::bigint",
      {std::to_string(id), std::to_string(limit)});
  if (!rows.ok()) return rows.error();
  RecentRevocations after{revocationsOf(rows, 0, 1), id};
  for (int row = 0; row < rows.rows(); ++row) after.lastId = std::max(after.lastId, rows.integer(row, 2).value_or(id));
  return after;
}

}  // namespace service::auth
