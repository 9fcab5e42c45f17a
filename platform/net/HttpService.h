#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Responder.h"
#include "platform/net/WebSocket.h"

namespace platform::net {

// What a request may cost, decided from its head (each route its own).
struct RequestLimits {
  // The longest body that is read. A longer one is answered 413: by its Content-Length
  // before any of it is read, a chunked one as soon as it passes the limit; either way the
  // connection is closed after the answer.
  uint64_t maxBodyBytes = 0;
  // How long the service may take to answer once the body is read; then the server answers
  // 503 itself. A stream counts as answered when it begins.
  std::chrono::milliseconds answerDeadline{30000};
};

// The service's word on a request whose head has been read: refuse it at once (its body
// unread), read its body within `limits` and hand it to HttpService::handle(), or take it
// as a WebSocket (only for a head that asks for one, HttpRequestHead::webSocketUpgrade):
// the server answers the handshake and hands the connection's messages to `handler`.
struct HeadVerdict {
  static HeadVerdict refuse(HttpResponse response) { return {std::move(response), {}, nullptr, {}}; }
  static HeadVerdict accept(RequestLimits limits) { return {std::nullopt, limits, nullptr, {}}; }
  static HeadVerdict upgrade(std::shared_ptr<WebSocketHandler> handler, WebSocketOptions options) {
    return {std::nullopt, {}, std::move(handler), std::move(options)};
  }

  std::optional<HttpResponse> refusal;
  RequestLimits limits;
  std::shared_ptr<WebSocketHandler> webSocket;
  WebSocketOptions webSocketOptions;
};

// What an HttpServer serves. Its calls come on the server's threads, one at a time for one
// connection (several connections may call at once when the server runs several threads);
// none blocks, since a blocked call holds every connection of its thread.
class HttpService {
 public:
  virtual ~HttpService() = default;

  // A request whose head has been read: refused at once, or its body read within limits.
  virtual HeadVerdict inspect(const HttpRequestHead& head) = 0;
  // A request accepted by inspect(), its body read. Answers through `responder`, now or
  // later from any thread (blocking work goes to a queue of its own).
  virtual void handle(HttpRequest request, Responder responder) = 0;
  // The answer the server gives by itself with `status`, and `reason` in words for a person:
  // 400 malformed, 408 body not read in time, 413 body too large, 414 address too long, 431
  // head too large, 500 no answer given, 503 no answer in time or the server stopping.
  virtual HttpResponse refusal(int status, std::string_view reason) = 0;
};

}  // namespace platform::net
