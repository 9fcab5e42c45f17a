#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/IpAddress.h"

namespace platform::net {

// The PROXY protocol header (HAProxy's, version 1 text or version 2 binary) that a proxy may
// send before anything else on a connection, naming the client it relays.
struct ProxyHeader {
  // The bytes the header takes at the start of the connection.
  size_t length = 0;
  // The client it names; none when it names none (v1 UNKNOWN, v2 LOCAL, an unspecified or
  // AF_UNIX family): then the connection's peer stands for itself.
  std::optional<IpAddress> client;
};

// The longest headers read: a v1 line including its CRLF, as the protocol sets it; a v2
// header with its address block and extensions (TLVs), this server's bound (the protocol's
// own is 16 + 65535 bytes; proxies send a few hundred at most).
inline constexpr size_t kProxyV1MaxBytes = 107;
inline constexpr size_t kProxyV2MaxBytes = 4096;

// What the first bytes of a connection hold.
struct ProxyHeaderRead {
  enum class Status {
    Absent,      // no PROXY header: the bytes are the connection's own (an HTTP request)
    Incomplete,  // the start of one: more bytes are needed to tell
    Malformed,   // one that breaks the protocol or its bound: the connection must be dropped
    Complete,    // `header` holds it
  };
  Status status = Status::Absent;
  ProxyHeader header;
  std::string problem;  // for Malformed, in words for a log line
};

// Reads a PROXY header at the start of `bytes` (everything received so far). It never reads
// past kProxyV1MaxBytes or kProxyV2MaxBytes: a header not whole within them is Malformed.
ProxyHeaderRead readProxyHeader(std::string_view bytes);

}  // namespace platform::net
