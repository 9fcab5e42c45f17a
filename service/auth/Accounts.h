#pragma once

#include <optional>
#include <string>

#include "service/pg/DbResult.h"
#include "service/pg/PgConnection.h"

namespace service::auth {

// Anonymous accounts, as the hosted sign-in service keeps them: an id (localId) and a
// refresh token that gets new ID tokens for it. Only the refresh token's SHA-256 is stored.

struct NewAccount {
  std::string localId;       // 28 letters and digits
  std::string refreshToken;  // shown once, to the device that signed up
};

pg::DbResult<NewAccount> createAnonymousAccount(pg::PgConnection& connection);

// The account whose refresh token is `refreshToken`; none when there is no such account.
pg::DbResult<std::optional<std::string>> accountForRefreshToken(pg::PgConnection& connection,
                                                               const std::string& refreshToken);

}  // namespace service::auth
