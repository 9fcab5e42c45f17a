#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/HttpFields.h"

namespace platform::net {

// One open WebSocket connection, as the service holds it: text messages out, in the order
// sent. Thread-safe: any thread may send and close; the frames are written on a server
// thread.
class WebSocket {
 public:
  virtual ~WebSocket() = default;
  // Queues one text message; false (and dropped) when the connection has ended or is ending.
  virtual bool send(std::string text) = 0;
  // Sends what is queued, then a close frame, then ends the connection. Idempotent.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
};

// The service's side of one upgraded connection. Every call comes on a server thread, one
// at a time, in this order: opened() once, received() for each message, closed() exactly
// once. A handler whose upgrade never completes (the handshake failed, the server stopped)
// gets only closed(). None may block.
class WebSocketHandler {
 public:
  virtual ~WebSocketHandler() = default;
  // The handshake succeeded; `socket` stays usable (from any thread) until closed().
  virtual void opened(std::shared_ptr<WebSocket> socket) = 0;
  // One whole text message, at most WebSocketOptions::maxMessageBytes long.
  virtual void received(std::string text) = 0;
  // A message the server refused by itself: `status` 413 for one too long (the rest of it is
  // read and dropped, up to 4 MiB, and the connection closes with code 1009), 415 for a
  // binary one (dropped; the connection stays). Returns the text message that tells the peer
  // why; empty: none.
  virtual std::string refusal(int status, std::string_view reason) = 0;
  // The connection has ended for any reason: the peer closed or vanished, a write failed or
  // stalled, close(), the server stopped. The socket refuses sends from now on.
  virtual void closed() = 0;
};

// How an upgraded connection behaves.
struct WebSocketOptions {
  // Fields added to the handshake's answer (101).
  HttpFields fields;
  // The longest text message read; longer is refused (413) and ends the connection.
  size_t maxMessageBytes = 64 * 1024;
  // A peer that lets more than this wait to be sent is too slow: the connection ends.
  size_t maxQueuedBytes = 16 * 1024 * 1024;
  // A connection silent this long is pinged; one that stays silent as long again ends.
  std::chrono::milliseconds idleTimeout{30000};
  // How long the handshake may take to write.
  std::chrono::milliseconds handshakeTimeout{5000};
};

}  // namespace platform::net
