#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/Result.h"
#include "service/auth/RevocationList.h"
#include "service/pg/PgConnection.h"

namespace service::auth {

// Revoking accounts in the database: their sessions end (their refresh tokens are refused from
// the commit on), the revocation is recorded in `revocations` and announced on
// kRevocationChannel, so that every process adds the accounts to its RevocationList. The caller
// adds them to its own list at once (the announcement reaches it too, a little later).
// Functions here run on the caller's thread with the caller's connection.

inline constexpr const char* kRevocationChannel = "wrenfold_revocations";

// What the operator names to revoke: the account that wrote channelRequest/KEY, or every account
// that wrote a channel request or a sticker order whose `device` is ID.
struct RevocationTarget {
  enum class Kind { request, device };
  Kind kind = Kind::request;
  std::string value;
};

// Revokes the accounts `target` names, in one transaction of its own; the accounts revoked, by
// id (none when nothing matched: nothing is changed).
platform::Result<std::vector<Revocation>, pg::PgError> revokeWriters(pg::PgConnection& connection,
                                                                     const RevocationTarget& target);

// Revokes `localId` inside the caller's open transaction (its effects and announcement follow
// that transaction's commit).
platform::Result<Revocation, pg::PgError> revokeAccount(pg::PgConnection& connection, const std::string& localId);

// Revocations of the last RevocationList::kRememberSeconds (by the database's clock), and the
// id of the newest revocation of all (0 when none), from which revocationsAfter() reads on.
struct RecentRevocations {
  std::vector<Revocation> revocations;
  int64_t lastId = 0;
};
platform::Result<RecentRevocations, pg::PgError> loadRecentRevocations(pg::PgConnection& connection);
// Revocations recorded after `id`, at most `limit` of them (the oldest first); lastId the newest
// of those read (`id` when none).
platform::Result<RecentRevocations, pg::PgError> revocationsAfter(pg::PgConnection& connection, int64_t id, int64_t limit);

}  // namespace service::auth
