#pragma once

#include <optional>
#include <string_view>

#include "service/ServiceContext.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"

namespace service::routes {

// The refusal of a request to one of the operator's routes: 405 for a method other than
// `method`, 401 without the operator token (checked against the database), 500/503 when that
// check failed. None when the caller is the operator.
std::optional<api::ApiAnswer> refusedUnlessOperator(const api::ApiRequest& request, ServiceContext& context,
                                                    pg::PgConnection& connection, std::string_view method = "POST");

}  // namespace service::routes
