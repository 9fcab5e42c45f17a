#pragma once

#include <string_view>

#include "service/ServiceContext.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"

namespace service::routes {

// The operator's revocation of hostile accounts (Authorization: Bearer OPERATOR_TOKEN):
//   POST /v1/revoke {"request": "KEY"}  the account that wrote channelRequest/KEY
//   POST /v1/revoke {"device": "ID"}    every account that wrote a request or an order whose
//                                       `device` is ID
//   → 200 {"revoked": ["LOCAL_ID", …]} (by id); 404 when no account matches; 400 another body.
// The accounts' refresh tokens are refused from the answer on, and their ID tokens by every
// process (this one at once, the others once the announcement reaches them). What they wrote
// stays. Errors in the database's form {"error": "…"}. Runs on a database worker, with that
// worker's connection.
api::ApiAnswer serveRevoke(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);

inline constexpr std::string_view kRevokePath = "/v1/revoke";

}  // namespace service::routes
