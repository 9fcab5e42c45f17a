#pragma once

#include <string>

#include "service/pg/DbResult.h"
#include "service/pg/PgConnection.h"

namespace service::auth {

// The service's own secrets, kept in its database so that every process shares them. None is
// ever logged or shown, but for a new operator token, which is shown once to whoever made it;
// none is ever sent to the database as a statement's parameter (the server may log those):
// the signing secret is made by the server, tokens travel only as their SHA-256.

// The key that signs ID tokens: made by the first process that asks, then the same for all.
pg::DbResult<std::string> loadSigningSecret(pg::PgConnection& connection);

// A new operator token (64 hex digits) in place of any earlier one, which stops working.
// Only its SHA-256 is kept.
pg::DbResult<std::string> replaceOperatorToken(pg::PgConnection& connection);

// Whether `token` is the operator token.
pg::DbResult<bool> isOperatorToken(pg::PgConnection& connection, const std::string& token);

}  // namespace service::auth
