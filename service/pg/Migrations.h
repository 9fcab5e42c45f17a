#pragma once

#include <span>
#include <string>

#include "service/pg/PgConnection.h"

namespace service::pg {

// One step of a database's schema: `version` counts from 1 without gaps.
struct Migration {
  int version;
  const char* sql;
};

// What migrate() found and did.
struct MigrationOutcome {
  bool ok = false;
  int versionBefore = 0;
  int versionAfter = 0;
  std::string error;  // when !ok
};

// Brings the database up to the last of `migrations`, in one transaction under an advisory
// lock (several processes starting at once apply each step once). A database whose recorded
// version is newer than the last step known here is refused, untouched: an older program
// must not write a schema it does not know. On any failure nothing is changed.
MigrationOutcome migrate(PgConnection& connection, std::span<const Migration> migrations);

}  // namespace service::pg
