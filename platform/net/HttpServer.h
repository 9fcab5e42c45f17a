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
// - a request's head must arrive whole within `headDeadline` of the connection's waiting for
//   it (new, or kept alive after an answer), however it trickles; past that the connection is
//   closed;
// - at most `maxWaitingForHead` connections wait for a head at once, whatever their address
//   (everything on loopback shares one): one more closes the one that has waited longest;
// - a head larger than `maxHeadBytes` is answered 431, an address longer than
//   `maxTargetBytes` 414, a malformed request 400, and the connection closed;
// - a body arrives within the limit the service set from its head (413 otherwise, unread),
//   whole within `bodyDeadline` of its head and with no pause longer than `bodyStallLimit`
//   (408 otherwise, and the connection closed); a write that makes no progress for
//   `writeStallLimit` ends the connection;
// - at most `maxConnectionsPerAddress` connections (HTTP and WebSocket alike) are open at once
//   from one client address: one more is closed at once, unread, and other addresses are not
//   touched;
// - one client address opens at most `newConnectionsPerAddressPerSecond` connections a second
//   (after a burst of twice that): one more is reset at once, unread, and other addresses are
//   not touched;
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
    // A request's whole body must arrive within this of its head, however it trickles; past
    // it the request is answered 408 (the service's refusal()) and the connection closed.
    std::chrono::milliseconds bodyDeadline{30000};
    // Connections open at once from one client address; one more is closed at once, before
    // anything is read from it. A peer that is not a trusted proxy is counted as itself, at
    // accept. A trusted proxy's connection is counted once its first bytes are in: as the
    // client its PROXY header names, or, without one (or with one that names no client:
    // UNKNOWN, LOCAL), as the proxy itself, so that all the clients a proxy relays without
    // the PROXY protocol share its one address's budget. X-Forwarded-For changes no count.
    size_t maxConnectionsPerAddress = 1000;
    // New connections from one client address: a token bucket that holds twice this many
    // and refills at this many a second. A connection past it is reset at once, before
    // anything is read from it; one refused takes no token, so an address that slows down is
    // served again at this rate. Counted for the same address and at the same moment as
    // `maxConnectionsPerAddress` (a trusted proxy's connection once its first bytes are in),
    // before the count. The bound is generous by default: many devices behind one NAT share
    // an address. 0: no bound.
    size_t newConnectionsPerAddressPerSecond = 200;
    // Peers allowed to name the client: single addresses and CIDR ranges, IPv4 or IPv6
    // ("203.0.113.7", "10.0.0.0/8", "2001:db8::/32"; see AddressSet). Such a peer may begin a
    // connection with a PROXY protocol header (v1 text or v2 binary, see ProxyProtocol.h; one
    // that is malformed or too long closes the connection), and its X-Forwarded-For fields
    // are believed (see forwardedClient()). From any other peer neither is taken: the peer is
    // the client, and a PROXY header is just a malformed request (400).
    std::vector<std::string> trustedProxies;
  };

  // `service` must outlive stop().
  HttpServer(HttpService& service, Options options);
  // Stops (with no grace) if still running.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; port() is known from here on, but nothing is accepted before
  // serve(). Fails as Invalid, naming the entry, when a trusted proxy is not an address or
  // range, and as Unavailable when the address cannot be bound. Once only.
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
