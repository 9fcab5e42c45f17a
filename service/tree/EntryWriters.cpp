#include "service/tree/EntryWriters.h"

namespace service::tree {

using pg::PgError;

std::optional<PgError> EntryWriters::lock(const std::string& localId, const std::string& top) {
  auto locked = connection_.exec("SELECT pg_advisory_xact_lock(hashtextextended('entry-writer' || $1 || '/' || $2, 0))",
                                 {top, localId});
  if (!locked.ok()) return locked.error();
  return std::nullopt;
}

pg::DbResult<EntryWriters::Counts> EntryWriters::count(const std::string& localId, const std::string& top) {
  auto counted = connection_.exec(
      "SELECT count(*) FILTER (WHERE w.written_at > now() - interval '1 hour'), "
      "       count(*) FILTER (WHERE t.value ->> 'status' = 'pending'), "
      "       coalesce(ceil(extract(epoch FROM min(w.written_at) FILTER (WHERE w.written_at > now() - interval '1 hour') "
      "                                      + interval '1 hour' - now()))::bigint, 0) "
      "FROM entry_writers w LEFT JOIN tree_entries t ON t.top = w.top AND t.entry = w.entry "
      "WHERE w.local_id = $1 AND w.top = $2",
      {localId, top});
  if (!counted.ok()) return counted.error();
  return Counts{counted.integer(0, 0).value_or(0), counted.integer(0, 1).value_or(0), counted.integer(0, 2).value_or(0)};
}

std::optional<PgError> EntryWriters::record(const std::string& localId, const std::string& top,
                                            std::span<const std::string> entries) {
  if (entries.empty()) return std::nullopt;
  auto recorded = connection_.exec(
      "INSERT INTO entry_writers (top, entry, local_id) SELECT $1, e, $2 FROM unnest($3::text[]) AS e "
      "ON CONFLICT (top, entry) DO UPDATE SET local_id = EXCLUDED.local_id, written_at = now()",
      {top, localId, pg::PgConnection::textArrayParam(entries)});
  if (!recorded.ok()) return recorded.error();
  return std::nullopt;
}

}  // namespace service::tree
