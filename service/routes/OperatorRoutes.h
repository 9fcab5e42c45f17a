#pragma once

#include <string_view>

#include "service/ServiceContext.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"

namespace service::routes {

// The operator's routes, each with Authorization: Bearer OPERATOR_TOKEN:
//   POST /v1/requests/KEY:approve and POST /v1/requests/KEY:reject — decides a pending
//     channel request in one transaction (read, check, write): approving also lists its
//     channel after the last of its category. 200 {"key", "status"}; 404 no such request;
//     409 decided already (so two operators cannot both decide it).
//   POST /v1/import — replaces `categories`, `channels` and `stickers` with those of the
//     body (each an object, {} when empty; other nodes are ignored: requests and orders are
//     never touched), in one transaction. 200 {"imported": {"channels": COUNT, …}}.
//   POST /v1/push/send {"topic", "title", "body", "data"} — a push to every stream of the topic
//     held by any service process. 200 {"name": "messages/ID"}.
// Runs on a database worker, with that worker's connection.
api::ApiAnswer serveDecision(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);
api::ApiAnswer serveImport(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);
api::ApiAnswer servePushSend(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);

inline constexpr std::string_view kDecisionPrefix = "/v1/requests/";
inline constexpr std::string_view kImportPath = "/v1/import";
inline constexpr std::string_view kPushSendPath = "/v1/push/send";

}  // namespace service::routes
