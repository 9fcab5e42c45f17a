#include "service/pg/Migrations.h"

#include "service/pg/PgTransaction.h"

namespace service::pg {
namespace {

// Any fixed number, the same in every process: the advisory lock that orders schema changes.
constexpr const char* kSchemaLock = "727365";

}  // namespace

MigrationOutcome migrate(PgConnection& connection, std::span<const Migration> migrations) {
  MigrationOutcome outcome;
  const int known = migrations.empty() ? 0 : migrations.back().version;
  PgTransaction transaction(connection);
  auto fail = [&](const std::string& what, const PgResult& result) {
    outcome.error = what + ": " + result.error().message;
    return outcome;
  };
  if (auto begun = transaction.begin(); !begun.ok()) return fail("cannot begin the schema change", begun);
  if (auto locked = connection.exec("SELECT pg_advisory_xact_lock($1::bigint)", {kSchemaLock}); !locked.ok()) {
    return fail("cannot lock the schema", locked);
  }
  auto made = connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
  if (!made.ok()) return fail("cannot make the table of schema versions", made);
  auto current = connection.exec("SELECT coalesce(max(version), 0) FROM schema_migrations");
  if (!current.ok()) return fail("cannot read the schema version", current);
  outcome.versionBefore = static_cast<int>(current.integer(0, 0).value_or(0));
  if (outcome.versionBefore > known) {
    outcome.error = "the database's schema is version " + std::to_string(outcome.versionBefore) +
                    ", newer than this program knows (" + std::to_string(known) +
                    "); run a newer version of this program";
    return outcome;
  }
  for (const Migration& migration : migrations) {
    if (migration.version <= outcome.versionBefore) continue;
    if (auto applied = connection.execScript(migration.sql); !applied.ok()) {
      return fail("schema step " + std::to_string(migration.version) + " failed", applied);
    }
    auto recorded = connection.exec("INSERT INTO schema_migrations (version) VALUES ($1::integer)",
                                    {std::to_string(migration.version)});
    if (!recorded.ok()) return fail("cannot record schema step " + std::to_string(migration.version), recorded);
  }
  if (auto committed = transaction.commit(); !committed.ok()) return fail("cannot commit the schema change", committed);
  outcome.ok = true;
  outcome.versionAfter = known > outcome.versionBefore ? known : outcome.versionBefore;
  return outcome;
}

}  // namespace service::pg
