#pragma once

#include <string_view>

#include "service/ServiceContext.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"

namespace service::routes {

// The hosted database's REST forms on the JSON tree: GET (with orderBy/equalTo), PUT, PATCH
// and DELETE of /PATH.json, with auth=ID_TOKEN, the rules, and the database's errors. Reads
// carry an ETag and honour If-None-Match with 304. A write is made in one transaction, all
// or nothing, and answered only once committed.
//
// Runs on a database worker, with that worker's connection; blocks on the database.
api::ApiAnswer serveDatabase(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);

// Whether `path` addresses a node of the tree (it ends in ".json").
bool isDatabasePath(std::string_view path);

}  // namespace service::routes
