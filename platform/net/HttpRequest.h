#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/HttpFields.h"

namespace platform::net {

// A request as far as its head: what the server knows before it reads any of the body.
struct HttpRequestHead {
  std::string method;  // as sent: "GET", "POST", …
  std::string target;  // as sent: "/a/b?x=1"
  std::string path;    // the target before '?', percent escapes decoded
  std::string query;   // the target after '?', as sent (see queryParameter())
  HttpFields fields;
  // The body's announced length; none for a chunked body or none at all.
  std::optional<uint64_t> contentLength;
  bool chunked = false;
  // A GET that asks to become a WebSocket (Upgrade: websocket, with the handshake's fields).
  bool webSocketUpgrade = false;
  // The connection's peer ("127.0.0.1", "::1"; an IPv4-mapped IPv6 peer as IPv4), and the
  // client the request comes from: the peer itself, or, when the peer is one of the server's
  // trusted proxies, the client the proxy named: the one its PROXY header named, else the
  // right-most X-Forwarded-For address that is not itself a trusted proxy (see
  // forwardedClient(); a PROXY header that names a trusted proxy is walked on the same way).
  std::string peerAddress;
  std::string clientAddress;

  bool hasBody() const { return chunked || contentLength.value_or(0) > 0; }
};

// A whole request: its head and its body, read within the limit its head was given.
struct HttpRequest {
  HttpRequestHead head;
  std::string body;
};

}  // namespace platform::net
