#pragma once

#include <string>

#include "service/api/ApiRequest.h"
#include "service/pg/PgResult.h"

namespace service::routes {

// The answer to a request that the database could not serve: 503 when it could not be
// reached (try again later), 500 otherwise. Writes the cause to the debug log (never a
// secret: statements carry secrets only as parameters, which PostgreSQL's messages leave out).
api::ApiAnswer databaseFailure(const std::string& what, const pg::PgError& error);

}  // namespace service::routes
