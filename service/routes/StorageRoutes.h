#pragma once

#include <string_view>

#include "service/ServiceContext.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"

namespace service::routes {

// Files in the shape of the hosted storage service (one bucket, whatever its name):
//   GET /v0/b/BUCKET/o/NAME?alt=media with Authorization: Firebase ID_TOKEN → the bytes;
//     without alt=media → {"name", "bucket", "contentType", "size"};
//   POST /v0/b/BUCKET/o?name=NAME (the operator only) → stores the body under NAME.
// Any signed-in device may download any file (the files are the application's configuration).
// Errors as that service gives them: {"error": {"code", "message"}}.
// Runs on a database worker, with that worker's connection.
api::ApiAnswer serveStorage(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);

inline constexpr std::string_view kStoragePrefix = "/v0/b/";

}  // namespace service::routes
