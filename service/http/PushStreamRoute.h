#pragma once

#include "platform/net/Responder.h"
#include "service/DirectoryService.h"
#include "service/api/ApiRequest.h"

namespace service::http {

// Seconds a device refused a stream for its address is told to wait (Retry-After).
inline constexpr int kStreamRetrySeconds = 30;

// Answers `GET /v1/push/stream?topic=T&auth=ID_TOKEN` on a server thread, without blocking:
// - refused at once: 405 another method; 401 no valid ID token; 400 no topic, a name longer
//   than a topic's, or one not among the service's topics; 429 (Retry-After) when the client's
//   address holds its share of streams already;
// - else a stream of server-sent events held by the service's hub: it closes the account's
//   oldest streams past its share, replays first (read on a database worker) the kept pushes
//   of the topic after the `Last-Event-ID` it names (a malformed one is ignored), and ends
//   normally when its ID token expires. `service` must outlive the HTTP server.
void openPushStream(const api::ApiRequest& request, DirectoryService& service, platform::net::Responder responder);

}  // namespace service::http
