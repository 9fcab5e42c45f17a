#include "service/routes/RouteFailure.h"

#include "platform/runtime/DebugLog.h"

namespace service::routes {

api::ApiAnswer databaseFailure(const std::string& what, const pg::PgError& error) {
  platform::DebugLog::write("serve: database failure", what, error.sqlState, error.message);
  if (error.isUnavailable()) return api::ApiAnswer::error(503, api::kUnavailable);
  return api::ApiAnswer::error(500, "The database could not complete the request");
}

}  // namespace service::routes
