#pragma once

#include "platform/net/HttpFields.h"
#include "platform/net/IpAddress.h"

namespace platform::net {

// The client a request comes from, as far as trusted proxies vouch for it. `nearest` is the
// nearest hop known (the connection's peer, or the client a PROXY protocol header named).
// While that hop is one of `trusted`, the X-Forwarded-For entries it added are believed: they
// are walked right to left (all X-Forwarded-For fields of the request in order, each a
// comma-separated list) and the first address that is not itself trusted is the client. If
// every entry is trusted, the left-most one is; a malformed entry ends the walk at the last
// good address before it (or at `nearest`). An untrusted `nearest` is the client whatever
// the fields say.
//
// An entry is an address ("192.0.2.1", "2001:db8::1"), possibly with a port ("192.0.2.1:4711",
// "[2001:db8::1]:4711") and spaces around it; empty entries are skipped. Anything else
// ("unknown", an obfuscated name, a host name) is malformed. Work is linear in the fields'
// size.
IpAddress forwardedClient(const HttpFields& fields, const IpAddress& nearest, const AddressSet& trusted);

// One X-Forwarded-For entry's address, trimmed of spaces and any port; none when malformed.
std::optional<IpAddress> forwardedAddress(std::string_view entry);

}  // namespace platform::net
