#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "service/ServiceLimits.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"
#include "service/rules/AccessCheck.h"
#include "service/rules/TreeSource.h"

namespace service::routes {

// The entries a device makes that count against its account (channel requests and sticker
// orders: the entries of `channelRequest` and `stickerOrder`), for one write: counted inside
// the write's transaction, in PostgreSQL (so that every service process sees the same counts),
// and recorded with the account that wrote them. Not thread-safe; one per write.
class EntryQuotas {
 public:
  // For a write by the device account `localId` of `writes`.
  EntryQuotas(const ServiceLimits& limits, std::string localId, std::span<const rules::PlannedWrite> writes);

  // Locks the account's counts of every counted node the write touches. Call first in the
  // transaction, before TreeTable::lockFor.
  std::optional<api::ApiAnswer> lock(pg::PgConnection& connection);
  // Once the rules allowed the write, under the locks: the entries it makes that `data` (the
  // tree before it) does not hold are counted with the account's; the answer 429 (with
  // Retry-After) when that passes an hourly or a pending bound, or a database failure.
  std::optional<api::ApiAnswer> check(pg::PgConnection& connection, rules::TreeSource& data);
  // Records the account as the writer of the entries the write made.
  std::optional<api::ApiAnswer> record(pg::PgConnection& connection);

 private:
  const ServiceLimits& limits_;
  std::string localId_;
  std::map<std::string, std::set<std::string>> touched_;  // counted node → its entries written
  std::map<std::string, std::set<std::string>> made_;     // counted node → entries new
};

}  // namespace service::routes
