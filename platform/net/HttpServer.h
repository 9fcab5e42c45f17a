#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpService.h"
#include "platform/runtime/Result.h"

namespace platform::net {

// An asynchronous HTTP/1.1 server: a few threads of its own hold any number of connections,
// each request handed to an HttpService (which answers now or later, whole or as a stream).
// It defends itself against clients that hold connections without finishing a request:
// - a request's head must arrive within `headDeadline` of the connection's waiting for it
//   (new, or kept alive after an answer); past that the connection is closed;
// - at most `maxWaitingForHead` connections wait for a head at once, whatever their address
//   (everything on loopback shares one): one more closes the one that has waited longest;
// - a head larger than `maxHeadBytes` is answered 431, an address longer than
//   `maxTargetBytes` 414, a malformed request 400, and the connection closed;
// - a body arrives within the limit the service set from its head (413 otherwise, unread),
//   with no pause longer than `bodyStallLimit`; a write that makes no progress for
//   `writeStallLimit` ends the connection;
// - stop() ends within its grace and a little more, whatever the clients do.
//
// Threads: start() and stop() on one thread (the owner's); the service is called on the
// server's threads (see HttpService); Responder and ResponseStream from any thread.
class HttpServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: a free port the system picks
    unsigned threads = 1;
    std::chrono::milliseconds headDeadline{5000};
    size_t maxWaitingForHead = 64;
    // Connections open at once; a new one past it is closed at once.
    size_t maxConnections = 1000;
    size_t maxHeadBytes = 16 * 1024;
    size_t maxTargetBytes = 8 * 1024;
    std::chrono::milliseconds bodyStallLimit{30000};
    std::chrono::milliseconds writeStallLimit{30000};
    // A request's whole body must arrive within this of its head, however it trickles.
    std::chrono::milliseconds bodyDeadline{30000};
    // Connections open at once from one client address; one more is closed at once.
    size_t maxConnectionsPerAddress = 1000;
    // Peers (addresses, "10.0.0.0/8" ranges) allowed to name the client: such a peer may
    // begin a connection with the PROXY protocol (v1 or v2) header, and its X-Forwarded-For
    // header is believed. From any other peer neither is taken: the peer is the client.
    std::vector<std::string> trustedProxies;
  };

  // `service` must outlive stop().
  HttpServer(HttpService& service, Options options);
  // Stops (with no grace) if still running.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; port() is known from here on, but nothing is accepted before
  // serve(). Fails as Unavailable when the address cannot be bound. Once only.
  Result<void> listen();
  // Starts the threads that accept and serve. After a listen() that succeeded; once only.
  void serve();
  // listen() then serve().
  Result<void> start();
  // Stops listening and ends every connection: those waiting for a head, reading a body or
  // streaming at once; those whose answer is being made or written get `grace` to finish,
  // then are answered 503 (if not yet answered) and closed. Returns when the server's
  // threads have ended, within `grace` plus about two seconds. Idempotent.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

  // The port listened on; 0 before start().
  uint16_t port() const;

 private:
  struct Core;
  std::unique_ptr<Core> core_;
};

}  // namespace platform::net
